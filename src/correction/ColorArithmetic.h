#pragma once
// Colour arithmetic: transfer tables, multiplier tables, channel order and
// histogram statistics, the channel-ratio table and the one-bit-per-pixel
// mask that restricts a processing step. Everything here is a pure function
// of its arguments except the mask, which its operation allocates and frees.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "correction/RefLists.h"
#include "image/DIBImage.h"
#include "base/Rect.h"

// One pixel in image byte order (the Windows RGBTRIPLE): blue, green, red.
// Channel index 0, 1, 2 is blue, green, red; channel numbers 1, 2, 3 (as in
// TCorrectionParams::WeakChannel) are index + 1.
struct TRGBTriple {
  uint8_t Blue = 0, Green = 0, Red = 0;
  uint8_t& operator[](int c) { return c == 0 ? Blue : c == 1 ? Green : Red; }
  uint8_t operator[](int c) const { return c == 0 ? Blue : c == 1 ? Green : Red; }
  bool operator==(const TRGBTriple&) const = default;
};
static_assert(sizeof(TRGBTriple) == 3);

using TTransferTable = std::array<uint8_t, 256>;
// Blue table, then green, then red: 768 bytes.
using TTableTriple = std::array<TTransferTable, 3>;
static_assert(sizeof(TTableTriple) == 768);
using THistogram = std::array<uint32_t, 256>;
using TMultiplierTable = std::array<float, 256>;

TRGBTriple MakeTriple(uint8_t r, uint8_t g, uint8_t b);
TTableTriple IdentityTriple();
// The table triple that applies `first` and then `second`.
TTableTriple ComposeTriples(const TTableTriple& first, const TTableTriple& second);
TRGBTriple ApplyTriple(const TTableTriple& t, TRGBTriple p);

void LinearMap(TTransferTable& table, uint8_t x0, uint8_t y0, uint8_t x1, uint8_t y1);
int ChannelRank(int a, int b, int c, int rank);
uint8_t Max3(uint8_t a, uint8_t b, uint8_t c);
int HistogramMean(const THistogram& hist);
uint8_t HistogramLevel(const THistogram& hist, uint16_t n, bool fromDark);
int ChannelOrderClass(int r, int g, int b);
// The same class from the six comparisons it is made of, without branches
// (inline: the measurements call it for every pixel).
namespace ColorArithmeticDetail {
constexpr std::array<uint8_t, 64> OrderClasses() {
  std::array<uint8_t, 64> cls{};
  for (int bits = 0; bits < 64; ++bits) {
    const bool rg = bits & 1, rb = bits & 2, gb = bits & 4, gr = bits & 8, br = bits & 16, bg = bits & 32;
    cls[bits] = rg && gb ? 1 : rb && bg ? 2 : gr && rb ? 3 : gb && br ? 4 : br && rg ? 5 : 6;
  }
  return cls;
}
inline constexpr std::array<uint8_t, 64> kOrderClasses = OrderClasses();
}  // namespace ColorArithmeticDetail
inline int ChannelOrderClassFast(int r, int g, int b) {
  const int bits = (r >= g) | (r >= b) << 1 | (g >= b) << 2 | (g >= r) << 3 | (b >= r) << 4 | (b >= g) << 5;
  return ColorArithmeticDetail::kOrderClasses[static_cast<size_t>(bits)];
}

struct TCurvePoint {
  int X = 0, Y = 0;
};
void ThreePointCurve(TCurvePoint s, TCurvePoint m, TCurvePoint e, TTransferTable& table);
void GammaMultipliers(TMultiplierTable& table, float gamma);
void SuppressionCurve(uint8_t n, TMultiplierTable& table, float x);

// 256 x 256 entries indexed [n * 256 + d]: round(100 n / d), 100 n for d = 0.
// Built on first use (thread-safe), read-only afterwards.
const uint16_t* RatioTable();

// One bit per pixel, rows top-down, leftmost pixel in the most significant
// bit of its byte, rows padded to 4 bytes. A set bit selects the pixel.
struct TBitMask {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t*> Rows;  // empty until AllocateMask

  int RowBytes() const { return (Width + 31) / 32 * 4; }
  bool Bit(int x, int y) const { return Rows[static_cast<size_t>(y)][x >> 3] & (0x80 >> (x & 7)); }
  std::unique_ptr<uint8_t[]> Storage;
};

// Zero-filled rows for Width x Height; false (nothing allocated) on failure
// or on a negative size.
bool AllocateMask(TBitMask& mask);
void FreeMask(TBitMask& mask);
// Sets or clears the bits of rect (clipped to the mask), or of every pixel for null.
void FillMaskRect(TBitMask& mask, const TRect* rect, bool value);
// Internal areas set their bits (the whole mask when there is none); external
// areas then clear theirs. Other bits keep their value.
void BuildAreaMask(const TRefRegionList& areas, TBitMask& mask);

// The region's rectangle normalised, or the whole image for null. The result
// is clipped to the image so that no measurement or kernel can leave it.
TRect RegionBounds(const TRefRegion* region, const TDIBImage& image);

// A 24-bit image with pixels: the only kind the engine reads or writes.
bool IsPixelImage(const TDIBImage& image);
