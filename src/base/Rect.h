#pragma once
// Rectangles and points in picture pixels (y = 0 at the top; Right and
// Bottom exclusive) and the Windows colour reference layout.
#include <cstdint>

struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int32_t x, int32_t y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  bool operator==(const TRect&) const = default;
};

// Left <= Right and Top <= Bottom.
inline TRect NormalizedRect(TRect r) {
  if (r.Left > r.Right) { auto t = r.Left; r.Left = r.Right; r.Right = t; }
  if (r.Top > r.Bottom) { auto t = r.Top; r.Top = r.Bottom; r.Bottom = t; }
  return r;
}

// COLORREF: red in the low byte, then green, then blue.
using TColorRef = uint32_t;
constexpr TColorRef MakeColorRef(uint8_t r, uint8_t g, uint8_t b) {
  return TColorRef{r} | TColorRef{g} << 8 | TColorRef{b} << 16;
}
constexpr uint8_t GetRValue(TColorRef c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GetGValue(TColorRef c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t GetBValue(TColorRef c) { return static_cast<uint8_t>(c >> 16); }
