/*
 * Turns stored mouse commands into points on the present screen, steps the pointer toward them,
 * and packs or unpacks an example's settings. CommandScreenPoint enters Resolve, which scales the
 * stored offsets, adds them to the anchor's origin and clamps the result to the screen. Relative
 * commands make Resolve and RelativeBase call each other, with depth limiting the recursion. The
 * settings reader depends on the block order the writer uses.
 */
#include "examples/Playback.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "correction/CollectionFile.h"

int32_t ScaleCoordinate(int32_t value, int32_t current, int32_t recorded) {
  if (recorded == 0) return value;
  // The product is formed in long double because two 32-bit factors can exceed int32_t. With
  // current 100 and recorded 200, value 5 gives 2.5 and rounds to 2, while value 3 gives 1.5 and
  // also rounds to 2.
  const long double scaled = static_cast<long double>(current) * value / recorded;
  const long double r = std::nearbyintl(scaled);
  // The clamp must come before the cast, since converting an out-of-range floating value to an
  // integer is undefined.
  return static_cast<int32_t>(std::clamp<long double>(r, INT32_MIN, INT32_MAX));
}

namespace {

constexpr int32_t MaxCoordinate = 1 << 24;

// Returns null for an index outside the list as well as for other command kinds, so callers may
// probe index + 1 or index + 3 unchecked.
const TShowCmdMouse* MouseAt(const TShowList& list, int index) {
  if (index < 0 || index >= list.Count()) return nullptr;
  return std::get_if<TShowCmdMouse>(list.Items(index));
}

// 64-bit sums so that hostile coordinates cannot overflow before the clamp.
TPoint Offset(TPoint base, int64_t x, int64_t y) {
  auto c = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return {c(base.X + x), c(base.Y + y)};
}

std::optional<TPoint> Resolve(const TShowList& list, int index, const TPlaybackGeometry& g, int depth);

// The point a snRelative command at index adds to: the nearest earlier mouse
// command with another anchor, else command 0. When that is no mouse command
// (or the command itself) the screen origin stands in for it.
TPoint RelativeBase(const TShowList& list, int index, const TPlaybackGeometry& g, int depth) {
  int base = 0;
  // Relative commands do not chain. With a top-left command at 0, a delay at 1 and relative
  // commands at 2 and 3, both of the latter are measured from command 0.
  for (int i = index - 1; i >= 0; --i) {
    const auto* m = MouseAt(list, i);
    if (m && m->Anchor != snRelative) {
      base = i;
      break;
    }
  }
  // Only a command 0 that is itself relative can lead back here; the depth
  // bound keeps a hostile file from recursing further.
  if (base == index || depth > 1) return {0, 0};
  // The base comes back already clamped to the screen, and the relative offset is added to that
  // clamped point.
  return Resolve(list, base, g, depth + 1).value_or(TPoint{0, 0});
}

std::optional<TPoint> Resolve(const TShowList& list, int index, const TPlaybackGeometry& g, int depth) {
  const auto* m = MouseAt(list, index);
  if (!m) return std::nullopt;
  const ExampleHeader& h = list.Header;
  int32_t x = m->ScaleX == 1 ? ScaleCoordinate(m->X, g.ToolbarX(), h.RecordedToolbarX) : m->X;
  int32_t y = m->ScaleY == 1 ? ScaleCoordinate(m->Y, g.PanelHeight(), h.RecordedPanelHeight) : m->Y;
  // Far beyond any screen or picture, yet small enough that the windows'
  // own conversions (offsets, zoom) cannot overflow.
  x = std::clamp(x, -MaxCoordinate, MaxCoordinate);
  y = std::clamp(y, -MaxCoordinate, MaxCoordinate);

  std::optional<TPoint> p;
  switch (m->Anchor) {
    case snTopLeft: {
      const TRect r = g.MainWindowRect();
      p = Offset({r.Left, r.Top}, x, y);
      break;
    }
    case snBottomLeft: {
      const TRect r = g.MainWindowRect();
      p = Offset({r.Left, r.Bottom}, x, y);
      break;
    }
    case snDialog:
      if (auto d = g.DialogRect())
        p = Offset({d->Left, d->Top}, x, y);
      else
        p = TPoint{x, y};
      break;
    case snChildImage:
      p = g.ImageToScreen(m->WindowNumber, {x, y});
      break;
    case snRelative:
      p = Offset(RelativeBase(list, index, g, depth), x, y);
      break;
    case snChildTopLeft:
      // An offset wider than the window falls back to its middle: x = 100 in a window 80 wide
      // becomes 40. The y offset is kept.
      if (auto c = g.ChildRect(m->WindowNumber)) p = Offset({c->Left, c->Top}, c->Width() < x ? c->Width() / 2 : x, y);
      break;
    case snChildTopRight:
      if (auto c = g.ChildRect(m->WindowNumber)) p = Offset({c->Right, c->Top}, x, y);
      break;
    case snPanorama:
      p = g.PanoramaAnchorToPoint({x, y}, m->AnchorData);
      break;
    default:
      if (m->Anchor >= FirstControlAnchor && m->Anchor <= LastControlAnchor) p = g.ControlToScreen(m->Anchor, {x, y});
      break;  // snNone and unknown codes act nowhere
  }
  if (!p) return std::nullopt;
  const TRect s = g.ScreenRect();
  // Right and Bottom are exclusive, so a screen from 0 to 1920 allows x up to 1919. The inner max
  // keeps the upper bound from dropping below the lower one on an empty screen rectangle, which
  // std::clamp does not permit.
  p->X = std::clamp(p->X, s.Left, std::max(s.Left, s.Right - 1));
  p->Y = std::clamp(p->Y, s.Top, std::max(s.Top, s.Bottom - 1));
  return p;
}

}  // namespace

std::optional<TPoint> CommandScreenPoint(const TShowList& list, int index, const TPlaybackGeometry& geometry) {
  return Resolve(list, index, geometry, 0);
}

TPoint GlideStep(TPoint pointer, TPoint target, int32_t speed) {
  // The minimum of 2 guarantees progress despite truncation: a diagonal step of 1 would move 0.7
  // pixels per axis and be cut to 0, while a step of 2 moves 1.4 and is cut to 1.
  const int32_t step = std::max<int32_t>(speed, 2);
  const double dx = static_cast<double>(pointer.X) - target.X;
  const double dy = static_cast<double>(pointer.Y) - target.Y;
  if (dx == 0 && dy == 0) return pointer;
  // f is the share of the remaining way covered now. From (0, 0) to (12, 16) the distance is 20,
  // so speed 10 gives f = 0.5 and the point (6, 8). Capped at 1, it lands exactly on the target.
  const double f = std::min(step / std::sqrt(dx * dx + dy * dy), 1.0);
  return {static_cast<int32_t>(pointer.X - std::trunc(f * dx)), static_cast<int32_t>(pointer.Y - std::trunc(f * dy))};
}

// Speeds 1 and 2 share the same 2-pixel step in GlideStep, so this interval is what tells them
// apart.
int GlideInterval(int32_t speed) { return speed <= 1 ? 3 : speed == 2 ? 2 : 1; }

std::optional<TRect> PreScrollRect(const TShowList& list, int index) {
  const auto* move = MouseAt(list, index);
  if (!move || move->Anchor != snChildImage || move->Action != saMouseMove) return std::nullopt;
  const auto* next = MouseAt(list, index + 1);
  // Stored points are image pixels only on the image window's own anchor.
  if (!next || next->Anchor != snChildImage) return std::nullopt;
  if (next->Action == saLButtonDown || next->Action == saRButtonDown) {
    // The command at index + 2, between press and release, is not examined. Either button's
    // release is accepted.
    const auto* up = MouseAt(list, index + 3);
    if (!up || up->Anchor != snChildImage || (up->Action != saLButtonUp && up->Action != saRButtonUp))
      return std::nullopt;
    const TRect r = NormalizedRect({next->X, next->Y, up->X, up->Y});
    // The added 1 includes the far corner pixel: a drag between (10, 20) and (50, 40) yields 10,
    // 20, 51, 41.
    return TRect{r.Left, r.Top, r.Right + 1, r.Bottom + 1};
  }
  if (next->Action == saLButtonClick || next->Action == saRButtonClick)
    return TRect{next->X, next->Y, next->X + 1, next->Y + 1};
  return std::nullopt;
}

std::vector<uint8_t> MakeSettingsSnapshot(const TProgramConfiguration& config, const TRefColorList& collection) {
  TMemoryStream s;
  WriteConfigBlock(s, config, false);
  WriteCollection(s, collection);
  return s.Data();
}

TSettingsReadResult ReadSettingsSnapshot(const std::vector<uint8_t>& settings, TProgramConfiguration& config,
                                         TRefColorList& collection, const std::string& programFolder) {
  TSettingsReadResult result;
  // Reading the block can overwrite these user settings, so they are saved first and put back
  // whether or not the read succeeds.
  const int32_t speed = config.ExampleSpeed;
  const int32_t nextTechnique = config.NextTechnique;
  const bool showTips = config.ShowTipsAtStartup;
  const TConfigStrings strings = config.Strings;

  TMemoryStream s(settings);
  result.ConfigurationRead = ReadConfigBlock(s, config, false, programFolder);
  config.ExampleSpeed = speed;
  config.NextTechnique = nextTechnique;
  config.ShowTipsAtStartup = showTips;
  config.Strings = strings;
  if (!result.ConfigurationRead) {
    // The collection block follows the configuration block as the stored
    // size places it; without a readable size it cannot be found.
    TMemoryStream probe(settings);
    // The layout is a 4-byte len, len bytes, a 4-byte size, size bytes, then the collection. With
    // len 3 and size 20, the size field is at offset 7 and the collection at 31. The separate
    // probe stream starts again from 0, wherever the failed read left s.
    int32_t len, size;
    bool found = probe.ReadInt32(len) && len >= 0 && static_cast<uint64_t>(len) <= settings.size();
    if (found) {
      probe.Seek(4 + static_cast<size_t>(len));
      found = probe.ReadInt32(size) && size >= 0 && size <= ConfigBlockSize;
    }
    if (!found) {
      collection.Clear();
      return result;
    }
    s.Seek(8 + static_cast<size_t>(len) + static_cast<size_t>(size));
  }
  result.CollectionRead = ReadCollection(s, collection);
  // A failed read may leave some entries behind, so the list is emptied to match CollectionRead
  // being false.
  if (!result.CollectionRead) collection.Clear();
  return result;
}
