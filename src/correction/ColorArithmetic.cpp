/*
 * Does the byte arithmetic behind colour correction: it builds, composes and applies 256-entry
 * tables, derives curves and multipliers, reads levels from histograms and paints one-bit area
 * masks. Table triples hold blue, green and red in that order, as ApplyTriple indexes them. The
 * curve code computes in long double and narrows only when it stores an entry. A mask needs
 * AllocateMask first, because FillMaskRect, and BuildAreaMask through it, leave a mask without
 * rows alone.
 */
#include "correction/ColorArithmetic.h"

#include "base/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

TRGBTriple MakeTriple(uint8_t r, uint8_t g, uint8_t b) { return TRGBTriple{b, g, r}; }

TTableTriple IdentityTriple() {
  TTableTriple t;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) t[c][i] = static_cast<uint8_t>(i);
  return t;
}

// Using the result equals using first and then second: if first maps 10 to 20 and second maps 20
// to 35, entry 10 becomes 35.
TTableTriple ComposeTriples(const TTableTriple& first, const TTableTriple& second) {
  TTableTriple t;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) t[c][i] = second[c][first[c][i]];
  return t;
}

TRGBTriple ApplyTriple(const TTableTriple& t, TRGBTriple p) {
  return TRGBTriple{t[0][p.Blue], t[1][p.Green], t[2][p.Red]};
}

namespace {
// round (halves to even) of an extended value, clamped to a byte.
uint8_t RoundToByte(long double v) {
  if (!(v > -0.5L)) return 0;  // also catches NaN
  // Large values stop here, so llrint never gets one that its result type cannot hold.
  if (v >= 255.5L) return 255;
  long long r = std::llrint(v);
  return static_cast<uint8_t>(std::clamp<long long>(r, 0, 255));
}
long double Clamp255(long double v) { return v < 0 ? 0.0L : v > 255 ? 255.0L : v; }
}  // namespace

// Draws the line through both points, clamped to bytes. From (50, 0) to (200, 255) the slope is
// 1.7 and f is 85, so entry 100 becomes 170 - 85 = 85. With equal x the slope of 255 makes nearly
// a step: for (100, 0), entry 100 is 0 and entry 101 is 255.
void LinearMap(TTransferTable& table, uint8_t x0, uint8_t y0, uint8_t x1, uint8_t y1) {
  float k;
  if (x1 == x0)
    k = 255.0f;
  else
    k = static_cast<float>(static_cast<long double>(int{y1} - int{y0}) / static_cast<long double>(int{x1} - int{x0}));
  const float f = static_cast<float>(static_cast<long double>(x0) * k - static_cast<long double>(y0));
  for (int i = 0; i < 256; ++i) table[i] = RoundToByte(static_cast<long double>(i) * k - f);
}

int ChannelRank(int a, int b, int c, int rank) {
  int v[3] = {a, b, c};
  // Two passes of neighbour exchanges, swapping only when the right one is smaller.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 2; ++i)
      if (v[i + 1] < v[i]) std::swap(v[i], v[i + 1]);
  // Rank 1 is the smallest and 3 the largest; other ranks are clamped, so 0 also gives the
  // smallest.
  return v[std::clamp(rank, 1, 3) - 1];
}

uint8_t Max3(uint8_t a, uint8_t b, uint8_t c) { return std::max(a, std::max(b, c)); }

int HistogramMean(const THistogram& hist) {
  double sum = 0, total = 0;
  for (int i = 0; i < 256; ++i) {
    sum += static_cast<double>(i) * hist[i];
    total += hist[i];
  }
  if (total == 0) return 0;
  return static_cast<int>(std::llrint(static_cast<long double>(sum) / total));
}

// Returns the level where the count, summed from the chosen end, first reaches n. With 3 pixels at
// level 0, 4 at level 1 and n = 5, the dark end gives 1. If n is 0 or exceeds the total, the
// result is the starting end itself, 0 or 255.
uint8_t HistogramLevel(const THistogram& hist, uint16_t n, bool fromDark) {
  uint64_t running = 0;
  if (fromDark) {
    for (int i = 0; i < 256; ++i) {
      running += hist[i];
      if (running >= n) return static_cast<uint8_t>(i);
    }
    return 0;
  }
  for (int i = 255; i >= 0; --i) {
    running += hist[i];
    if (running >= n) return static_cast<uint8_t>(i);
  }
  return 255;
}

// The order of the tests settles ties: equal channels give 1, and 6 is left for strictly b > g >
// r.
int ChannelOrderClass(int r, int g, int b) {
  if (r >= g && g >= b) return 1;
  if (r >= b && b >= g) return 2;
  if (g >= r && r >= b) return 3;
  if (g >= b && b >= r) return 4;
  if (b >= r && r >= g) return 5;
  return 6;
}

// Lays a straight line through s and e outside their span, then overwrites the span with a cubic
// Bezier curve whose two inner control points coincide at (x1, yc).
void ThreePointCurve(TCurvePoint s, TCurvePoint m, TCurvePoint e, TTransferTable& table) {
  using ld = long double;
  const ld x0 = s.X, y0 = s.Y, x1 = m.X, y1 = m.Y, x2 = e.X, y2 = e.Y;
  const ld k = e.X == s.X ? 255.0L : (y2 - y0) / (x2 - x0);
  const ld b = y2 - k * x2;
  for (int i = 0; i < 256; ++i) {
    if (s.X < i && i < e.X)
      table[i] = 0;
    else
      table[i] = RoundToByte(Clamp255(k * i + b));
  }
  auto X = [&](ld t) {
    const ld u = 1 - t;
    return u * u * u * x0 + 3 * t * u * u * x1 + 3 * t * t * u * x1 + t * t * t * x2;
  };
  ld t = 0;
  ld tStar;
  for (;;) {
    if (!(t <= 1)) {
      tStar = t;
      break;
    }
    // Accepts the first t that lands anywhere in column x1, since steps of 0.001 would seldom hit
    // it exactly.
    if (std::trunc(X(t)) == x1) {
      tStar = t;
      break;
    }
    t += 0.001L;
  }
  const ld u = 1 - tStar;
  const ld denominator = 3 * tStar * u * u + 3 * tStar * tStar * u;
  // The caller keeps m strictly between s and e, so t* lies inside (0, 1);
  // a degenerate call keeps the straight line instead of dividing by zero.
  if (denominator == 0) {
    for (int i = std::max(s.X + 1, 0); i < std::min(e.X, 256); ++i) table[i] = RoundToByte(Clamp255(k * i + b));
    return;
  }
  // Solves the Bezier equation for the control height that takes the curve through y1 at t*. With
  // t* = 0.5, y0 = 0, y1 = 150 and y2 = 240 this is (150 - 30) / 0.75 = 160.
  const ld yc = (y1 - u * u * u * y0 - tStar * tStar * tStar * y2) / denominator;
  for (t = 0; t <= 1; t += 0.001L) {
    const ld v = 1 - t;
    const ld xt = Clamp255(X(t));
    const ld yt = Clamp255(v * v * v * y0 + 3 * t * v * v * yc + 3 * t * t * v * yc + t * t * t * y2);
    // Both coordinates are truncated, and of several samples in one column the last stands.
    table[static_cast<int>(xt)] = static_cast<uint8_t>(yt);
  }
}

// Stores factors, not levels: level times entry gives the curve's value. Gamma 2 takes level 64 to
// about 127.7, a factor of about 2. Below 1 the curve is mirrored and darkens.
void GammaMultipliers(TMultiplierTable& table, float gamma) {
  using ld = long double;
  const ld c = gamma > 1 ? 1 / static_cast<ld>(gamma) : static_cast<ld>(gamma);
  auto power = [](ld x, ld e) -> ld { return e == 0 ? 1.0L : x == 0 ? 0.0L : std::pow(x, e); };
  for (int i = 0; i < 256; ++i) {
    const ld x = i * (1 / 255.0L);
    const ld f = gamma >= 1 ? power(x, c) * 255 : 255 - power(1 - x, c) * 255;
    table[i] = static_cast<float>(f);
  }
  // Entry 0 is left out to avoid dividing by zero; the curve already made it 0.
  for (int j = 1; j < 256; ++j) table[j] = table[j] / static_cast<float>(j);
}

void SuppressionCurve(uint8_t n, TMultiplierTable& table, float x) {
  using ld = long double;
  const ld c = x > 1 ? 1 / static_cast<ld>(x) : static_cast<ld>(x);
  auto power = [](ld b, ld e) -> ld { return e == 0 ? 1.0L : b == 0 ? 0.0L : std::pow(b, e); };
  if (n > 0)
    for (int i = 0; i <= n; ++i) {
      const ld u = static_cast<ld>(i) / n;
      table[i] = static_cast<float>(x >= 1 ? power(u, c) : 1 - power(1 - u, c));
    }
  // Starts at n, overwriting the loop's last entry, so full strength begins exactly there; n = 0
  // makes the whole table 1.
  for (int i = n; i < 256; ++i) table[i] = 1.0f;
}

// Holds 100 * n / d, rounded, at index n * 256 + d: 50 over 200 gives 25. A zero d counts as 1,
// and the largest entry, 25500, fits 16 bits. The table is built on the first call and stays owned
// here.
const uint16_t* RatioTable() {
  static const std::unique_ptr<uint16_t[]> table = [] {
    auto t = std::make_unique<uint16_t[]>(65536);
    for (int n = 0; n < 256; ++n)
      for (int d = 0; d < 256; ++d)
        t[n * 256 + d] = static_cast<uint16_t>(
            d == 0 ? 100 * n : std::llrint(100.0L * n / d));
    return t;
  }();
  return table.get();
}

// Width and Height must be set beforehand. Success leaves every bit clear; failure leaves no rows.
bool AllocateMask(TBitMask& mask) {
  FreeMask(mask);
  if (mask.Width < 0 || mask.Height < 0) return false;
  const size_t stride = static_cast<size_t>(mask.RowBytes());
  const uint64_t bytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(mask.Height);
  if (bytes > AvailableMemoryBytes()) return false;
  try {
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[bytes ? bytes : 1]());
    if (!storage) return false;
    mask.Rows.resize(static_cast<size_t>(mask.Height));
    for (int y = 0; y < mask.Height; ++y) mask.Rows[static_cast<size_t>(y)] = storage.get() + stride * static_cast<size_t>(y);
    // Moving the owner does not move the bytes, so the row pointers stay valid.
    mask.Storage = std::move(storage);
  } catch (const std::bad_alloc&) {
    FreeMask(mask);
    return false;
  }
  return true;
}

void FreeMask(TBitMask& mask) {
  mask.Rows.clear();
  mask.Rows.shrink_to_fit();
  mask.Storage.reset();
}

void FillMaskRect(TBitMask& mask, const TRect* rect, bool value) {
  if (mask.Rows.empty()) return;
  TRect r = rect ? NormalizedRect(*rect) : TRect{0, 0, mask.Width, mask.Height};
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, mask.Width);
  r.Bottom = std::min(r.Bottom, mask.Height);
  if (r.IsEmpty()) return;
  auto fill = [&](int first, int end) {
    for (int y = r.Top + first; y < r.Top + end; ++y) {
      uint8_t* row = mask.Rows[static_cast<size_t>(y)];
      int x = r.Left;
      // Leading bits, whole bytes, trailing bits.
      for (; x < r.Right && (x & 7); ++x) value ? row[x >> 3] |= 0x80 >> (x & 7) : row[x >> 3] &= ~(0x80 >> (x & 7));
      // For columns 3 to 20 the first loop sets 3 to 7, memset covers 8 to 15 and the last loop
      // sets 16 to 20. A rectangle ending inside its first byte is finished by the first loop.
      const int wholeEnd = r.Right & ~7;
      if (x < wholeEnd) {
        std::memset(row + (x >> 3), value ? 0xFF : 0x00, static_cast<size_t>((wholeEnd - x) >> 3));
        x = wholeEnd;
      }
      for (; x < r.Right; ++x) value ? row[x >> 3] |= 0x80 >> (x & 7) : row[x >> 3] &= ~(0x80 >> (x & 7));
    }
  };
  // From 2 MB of mask bytes (16 MP) on the pool: waking it costs about a
  // third of filling that much on one thread.
  constexpr int64_t kPoolPixels = int64_t{1} << 24;
  TWorkerPool::Shared().RunBands(r.Height(), fill, int64_t{r.Width()} * r.Height() >= kPoolPixels ? 0 : 1);
}

// Expects a cleared mask, as it never clears one first. External areas are cut out last, so they
// win where they overlap internal ones.
void BuildAreaMask(const TRefRegionList& areas, TBitMask& mask) {
  if (areas.FindKind(rkInternalArea)) {
    for (int i = 0; i < areas.Count(); ++i)
      if (areas.Items(i)->Kind == rkInternalArea) FillMaskRect(mask, &areas.Items(i)->Rect, true);
  } else {
    FillMaskRect(mask, nullptr, true);
  }
  for (int i = 0; i < areas.Count(); ++i)
    if (areas.Items(i)->Kind == rkExternalArea) FillMaskRect(mask, &areas.Items(i)->Rect, false);
}

TRect RegionBounds(const TRefRegion* region, const TDIBImage& image) {
  const TRect whole{0, 0, image.Width(), image.Height()};
  if (!region) return whole;
  TRect r = NormalizedRect(region->Rect);
  // Clamping both edges makes a region wholly outside empty, not inverted: 120 to 150 in a width
  // of 100 becomes 100 to 100.
  r.Left = std::clamp(r.Left, 0, whole.Right);
  r.Right = std::clamp(r.Right, 0, whole.Right);
  r.Top = std::clamp(r.Top, 0, whole.Bottom);
  r.Bottom = std::clamp(r.Bottom, 0, whole.Bottom);
  return r;
}

bool IsPixelImage(const TDIBImage& image) {
  // The pointer tests come first because the bit count is read through Header.
  return image.Header && image.Bits && image.Header->biBitCount == 24 && image.Width() > 0 && image.Height() > 0;
}
