/*
 * Converts along single axes between canvas pixels, display pixels (the canvas at the current
 * zoom, before scrolling) and client or screen pixels. The bar functions turn the edges of a
 * picture or rectangle into ruler borders, and their counterparts turn a moved border back into an
 * edge. The anchor functions reduce a screen point to a part number, a relative point and packed
 * data; the way back goes through a TPanoramaAnchorSite, whose zoom and scroll may change before
 * the point is found. No state is kept here.
 */
#include "panorama/PanoramaView.h"

#include "panorama/PanoramaModel.h"

#include <algorithm>
#include <cmath>

std::string PanoramaCaption(int zoom) {
  if (zoom < 2) return "Panorama (1:" + std::to_string(zoom < 0 ? -zoom : zoom) + ")";
  return "Panorama (" + std::to_string(zoom) + ":1)";
}

// A window without area gives 1:1 instead of a division by zero. An extent of 1700 x 500 in a
// window of 800 x 600 has m = 2.125, whose fraction exceeds 0.1, so n = 4; at m = 2.05 n is 3.
int InitialPanoramaZoom(int extentWidth, int extentHeight, int windowWidth, int windowHeight) {
  if (windowWidth <= 0 || windowHeight <= 0) return 1;
  const float m = std::max(static_cast<float>(extentWidth) / static_cast<float>(windowWidth),
                           static_cast<float>(extentHeight) / static_cast<float>(windowHeight));
  const float whole = std::trunc(m);
  const float n = (m - whole <= 0.1f) ? whole + 1 : whole + 2;
  // Beyond 1:16 the zoom is limited anyway; keep the conversion in range.
  return NormalizeZoom(-static_cast<int>(std::nearbyint(std::min(n, 64.0f))));
}

namespace {
// The first screen pixel (display coordinate) that shows canvas pixel c or
// one right of it: c * n at n:1, c div m rounded up at 1:m.
int64_t FirstShown(int64_t c, int zoom) { return ScreenSpan(c, c, zoom).First; }
// The canvas pixel a display coordinate shows.
int64_t CanvasAt(int64_t d, int zoom) { return zoom > 0 ? d / zoom : d * -zoom; }
int32_t Narrow(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Each edge is rounded to a display pixel before the difference is taken, so that the borders
// agree with what is painted. At 1:4 and scroll 5, a picture at 10 of length 100 with the frame
// [20, 50) has first = 3, which gives StartPosition -2, Range 25, Border1 8 - 3 = 5 and Border2 15
// - 3 - 1 = 11.
TBarAxis AxisOver(int64_t lo, int64_t hi, int64_t bandLo, int64_t bandHi, int32_t scroll, int zoom) {
  const int64_t first = FirstShown(lo, zoom);
  TBarAxis a;
  a.StartPosition = Narrow(first - scroll);
  a.Range = Narrow(FirstShown(hi, zoom) - first);
  a.Border1 = Narrow(FirstShown(bandLo, zoom) - first);
  a.Border2 = Narrow(FirstShown(bandHi, zoom) - first - 1);
  return a;
}
}  // namespace

TBarAxis ImageBarAxis(int32_t position, int32_t length, int32_t frameLo, int32_t frameHi, int32_t scroll, int zoom) {
  return AxisOver(position, int64_t{position} + length, int64_t{position} + frameLo, int64_t{position} + frameHi,
                  scroll, zoom);
}

int32_t FrameLoFromBorder(int32_t border1, int32_t position, int32_t length, int zoom) {
  // The near edge needs its own case at 1:m: a picture at 10 is first shown at 1:4 by display
  // pixel 3, which is canvas pixel 12, so border 0 would otherwise cut two columns off.
  if (border1 <= 0) return 0;
  const int64_t c = CanvasAt(FirstShown(position, zoom) + border1, zoom) - position;
  return Narrow(std::clamp<int64_t>(c, 0, length));
}

int32_t FrameHiFromBorder(int32_t border2, int32_t range, int32_t position, int32_t length, int zoom) {
  if (border2 >= range - 1) return length;
  const int64_t c = CanvasAt(FirstShown(position, zoom) + border2 + 1, zoom) - position;
  return Narrow(std::clamp<int64_t>(c, 0, length));
}

TBarAxis RectBarAxis(int32_t extentLo, int32_t extentHi, int32_t rectLo, int32_t rectHi, int32_t scroll, int zoom) {
  return AxisOver(extentLo, extentHi, rectLo, rectHi, scroll, zoom);
}

int32_t RectLoFromBorder(const TBarAxis& bar, int32_t extentLo, int zoom) {
  // As in FrameLoFromBorder, the rounding up at 1:m would otherwise move the edge inward although
  // the border stands at the ruler's start.
  if (bar.Border1 <= 0) return extentLo;
  return Narrow(CanvasAt(FirstShown(extentLo, zoom) + bar.Border1, zoom));
}

int32_t RectHiFromBorder(const TBarAxis& bar, int32_t extentLo, int32_t extentHi, int zoom) {
  // The result below is not clamped, so the far edge must be caught here. An extent [0, 110) at
  // 1:4 has Range 28, and Border2 = 27 would give 28 * 4 = 112, past the extent.
  if (bar.Border2 >= bar.Range - 1) return extentHi;
  return Narrow(CanvasAt(FirstShown(extentLo, zoom) + bar.Border2 + 1, zoom));
}

TPoint EnsureVisibleScroll(TPoint p, TPoint scroll, int clientWidth, int clientHeight, int zoom) {
  const TPoint q{CanvasToClientAxis(p.X, scroll.X, zoom), CanvasToClientAxis(p.Y, scroll.Y, zoom)};
  // The client position of the canvas origin; q - o is therefore the display distance of p from
  // the origin, whatever the scroll is.
  const TPoint o{CanvasToClientAxis(0, scroll.X, zoom), CanvasToClientAxis(0, scroll.Y, zoom)};
  if (q.X >= 0 && q.Y >= 0 && q.X < clientWidth - 40 && q.Y < clientHeight - 40) return scroll;
  TPoint s = scroll;
  if (q.Y < 0) s.Y = q.Y - o.Y <= 10 ? 0 : q.Y - o.Y;
  if (q.X < 0) s.X = q.X - o.X <= 10 ? 0 : q.X - o.X;
  // This puts the point 42 pixels before the far edge, just inside the 40 pixel limit tested
  // above: with a client width of 400, scroll 0 and q.X = 500, s.X becomes 142 and the point lands
  // at 358.
  if (q.Y >= clientHeight - 40) s.Y = q.Y + scroll.Y - clientHeight + 42;
  if (q.X >= clientWidth - 40) s.X = q.X + scroll.X - clientWidth + 42;
  return s;
}

TAnchorData PackAnchorData(int subAnchor, int zoom, const TAnchorData& keep) {
  TAnchorData d = keep;
  d[0] = static_cast<uint8_t>(subAnchor);
  const uint32_t z = static_cast<uint32_t>(zoom);
  // Shifting the unsigned value makes the byte order independent of the machine; a zoom of -4 is
  // stored as FC FF FF FF.
  for (int i = 0; i < 4; ++i) d[4 + i] = static_cast<uint8_t>(z >> (8 * i));
  return d;
}

int AnchorSubAnchor(const TAnchorData& data) { return data[0]; }

int32_t AnchorZoom(const TAnchorData& data) {
  uint32_t z = 0;
  for (int i = 0; i < 4; ++i) z |= uint32_t{data[4 + i]} << (8 * i);
  return static_cast<int32_t>(z);
}

namespace {
bool Inside(const TRect& r, TPoint p) { return r.Contains(p.X, p.Y); }

TPoint CanvasOf(const TPanoramaLayout& l, TPoint scroll, int zoom, TPoint screen) {
  return {ClientToCanvasAxis(screen.X - l.Canvas.Left, scroll.X, zoom),
          ClientToCanvasAxis(screen.Y - l.Canvas.Top, scroll.Y, zoom)};
}

TPoint ScreenOf(const TPanoramaLayout& l, TPoint scroll, int zoom, TPoint canvas) {
  return {CanvasToClientAxis(canvas.X, scroll.X, zoom) + l.Canvas.Left,
          CanvasToClientAxis(canvas.Y, scroll.Y, zoom) + l.Canvas.Top};
}

// A stored 1:m zoom is restored, so that a canvas point recorded far out
// lands on the same place of the pictures.
void RestoreZoom(TPanoramaAnchorSite& site, int32_t stored) {
  // Only reductions are restored; a stored zoom of 1:1 or n:1 leaves the window at its present
  // scale.
  if (stored < 0 && stored != site.Zoom()) site.SetZoom(stored);
}
}  // namespace

TPanoramaAnchor PanoramaPointToAnchor(const TPanoramaAnchorSite& site, TPoint p) {
  const TPanoramaLayout l = site.Layout();
  const int zoom = site.Zoom();
  const TPoint scroll = site.Scroll();
  TPanoramaAnchor a;
  // The first match wins, so the arrow buttons must be tested before the bars that contain them.
  if (Inside(l.ButtonPanel, p))
    a.SubAnchor = 6;
  else if (Inside(l.ListView, p))
    a.SubAnchor = 5;
  else if (Inside(l.Canvas, p))
    a.SubAnchor = 4;
  else if (Inside(l.VertUpDown, p))
    a.SubAnchor = 3;
  else if (Inside(l.VertBar, p))
    a.SubAnchor = 8;
  else if (Inside(l.HorzUpDown, p))
    a.SubAnchor = 2;
  else if (Inside(l.HorzBar, p))
    a.SubAnchor = 7;
  else if (p.Y >= l.BottomPanelTop)
    a.SubAnchor = 3;
  else
    a.SubAnchor = 1;
  const TRect& w = l.Window;
  // Part 2 is measured from the window's top right corner and part 3 from its bottom left, so both
  // follow a resize. ScaleX and ScaleY are cleared for exactly those axes that hold canvas pixels.
  switch (a.SubAnchor) {
    case 1: a.Relative = {p.X - w.Left, p.Y - w.Top}; break;
    case 2: a.Relative = {p.X - w.Left - w.Width(), p.Y - w.Top}; break;
    case 3: a.Relative = {p.X - w.Left, p.Y - w.Top - w.Height()}; break;
    case 4:
      a.Relative = CanvasOf(l, scroll, zoom, p);
      a.ScaleX = a.ScaleY = false;
      break;
    case 5: a.Relative = {p.X - l.ListView.Left, p.Y - l.ListView.Top}; break;
    case 6: a.Relative = {p.X - l.ButtonPanel.Left, p.Y - l.ButtonPanel.Top}; break;
    case 7:
      a.Relative = {CanvasOf(l, scroll, zoom, p).X, p.Y - w.Top};
      a.ScaleX = false;
      break;
    case 8:
      a.Relative = {p.X - w.Left, CanvasOf(l, scroll, zoom, p).Y};
      a.ScaleY = false;
      break;
  }
  a.Data = PackAnchorData(a.SubAnchor, zoom);
  return a;
}

TPoint PanoramaAnchorToPoint(TPanoramaAnchorSite& site, TPoint rel, const TAnchorData& data) {
  const int sub = AnchorSubAnchor(data);
  const int32_t stored = AnchorZoom(data);
  TPanoramaLayout l = site.Layout();
  const TRect& w = l.Window;
  switch (sub) {
    case 1: return {rel.X + w.Left, rel.Y + w.Top};
    case 2: return {rel.X + w.Left + w.Width(), rel.Y + w.Top};
    case 3: return {rel.X + w.Left, rel.Y + w.Top + w.Height()};
    case 5: return {rel.X + l.ListView.Left, rel.Y + l.ListView.Top};
    case 6: return {rel.X + l.ButtonPanel.Left, rel.Y + l.ButtonPanel.Top};
    case 4: {
      RestoreZoom(site, stored);
      site.EnsureCanvasPointVisible(rel);
      // Layout and scroll are read again because the two calls above may have changed them.
      l = site.Layout();
      return ScreenOf(l, site.Scroll(), site.Zoom(), rel);
    }
    case 7:
    case 8: {
      RestoreZoom(site, stored);
      // The other axis is pinned a few screen pixels inside the canvas so
      // that only this axis scrolls.
      const int zoom = site.Zoom();
      // The corner pixel itself would not do: at 4:1 and scroll 6 the leftmost canvas pixel begins
      // at client -2 and would cause a scroll. Going k = 4 pixels inward finds one that begins at
      // 2.
      const int k = zoom < 0 ? -zoom : zoom;
      const TPoint inner = CanvasOf(l, site.Scroll(), zoom, {l.Canvas.Left + k, l.Canvas.Top + k});
      site.EnsureCanvasPointVisible(sub == 7 ? TPoint{rel.X, inner.Y} : TPoint{inner.X, rel.Y});
      l = site.Layout();
      const TPoint s = ScreenOf(l, site.Scroll(), site.Zoom(), rel);
      if (sub == 7) return {s.X, rel.Y + l.Window.Top};
      return {rel.X + l.Window.Left, s.Y};
    }
    default: return rel;
  }
}
