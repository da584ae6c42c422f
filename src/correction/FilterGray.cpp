#include "correction/FilterGray.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/WorkerPool.h"
#include "correction/LayerOperations.h"
#include "correction/TableKernels.h"

bool BuildPixelRanges(const TImageWindowData& window, int percent, TLayerRangeList& list, TEnginePrompts& prompts) {
  if (!window.Regions || window.Regions->Count() == 0) {
    prompts.ShowWarning(EngineTexts::NoReferenceRegion);
    return false;
  }
  // A box per pixel: refuse a size the machine cannot hold before building
  // it (the run reports "Out of memory.").
  uint64_t boxes = 0;
  for (int i = 0; i < window.Regions->Count(); ++i) {
    const TRefRegion* region = window.Regions->Items(i);
    if (region->Kind != rkColor) continue;
    const TRect r = RegionBounds(region, *window.Image);
    boxes += static_cast<uint64_t>(r.Width()) * static_cast<uint64_t>(r.Height());
  }
  if (boxes * 64 > AvailableMemoryBytes()) throw std::bad_alloc();
  for (int i = 0; i < window.Regions->Count(); ++i) {
    const TRefRegion* region = window.Regions->Items(i);
    if (region->Kind != rkColor) continue;
    const TRect r = RegionBounds(region, *window.Image);
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        TRefRegion pixel;
        pixel.Rect = {x, y, x + 1, y + 1};
        list.Add(std::make_unique<TLayerRange>(
            LayerRangeFromStats(RegionRatioStats(*window.Image, &pixel), percent)));
      }
  }
  return true;
}

namespace {
bool Fits(const TDIBImage& source, const TDIBImage& destination, const TBitMask* mask) {
  if (!IsPixelImage(source) || !IsPixelImage(destination) || source.Width() != destination.Width() ||
      source.Height() != destination.Height())
    return false;
  return !mask || (!mask->Rows.empty() && mask->Width == source.Width() && mask->Height == source.Height());
}

// Runs `change` over the selected pixels of each row and copies the others.
template <class F>
bool MaskedRows(const TDIBImage& source, TDIBImage& destination, const TBitMask* mask, const TProgress& progress,
                int weight, F change) {
  const int width = source.Width(), height = source.Height();
  const bool inPlace = source.Bits == destination.Bits;
  // Rows are independent: bands on the pool, each row written by one band,
  // from the last up (forwards in memory, as rows are stored bottom-up).
  return TWorkerPool::Shared().RunRows(height, progress, [&](int k) {
    const int y = height - 1 - k;
    const uint8_t* src = source.Row(y);
    uint8_t* dst = destination.Row(y);
    if (!mask) {
      change(src, dst, width);
    } else {
      const uint8_t* m = mask->Rows[static_cast<size_t>(y)];
      for (int x = 0; x < width;) {
        const bool set = m[x >> 3] & (0x80 >> (x & 7));
        const int end = MaskRunEnd(m, x, width, set);
        if (set)
          change(src + 3 * x, dst + 3 * x, end - x);
        else if (!inPlace)
          std::memcpy(dst + 3 * x, src + 3 * x, static_cast<size_t>(3 * (end - x)));
        x = end;
      }
    }
  }, KernelThreads(int64_t{width} * height, weight));
}
}  // namespace

bool FilterKernel(const TDIBImage& source, TDIBImage& destination, const TBitMask* mask, const TProgress& progress) {
  if (!Fits(source, destination, mask)) return false;
  return MaskedRows(source, destination, mask, progress, 1, [](const uint8_t* s, uint8_t* d, int n) {
    for (int i = 0; i < n; ++i, s += 3, d += 3) {
      const uint8_t v = Max3(s[0], s[1], s[2]);
      d[0] = d[1] = d[2] = v;
    }
  });
}

namespace {
// The grey value round(0.3 red + 0.59 green + 0.11 blue), evaluated as the
// definition does in extended precision. The exact value is s / 100 with
// s = 30 red + 59 green + 11 blue, and the extended result lies within 1e-16
// of it, so only an exact half (s ending in 50) can round differently from
// the integer answer; those few colours are evaluated the long way.
struct TGrayTerms {
  long double r[256], g[256], b[256];
  TGrayTerms() {
    for (int i = 0; i < 256; ++i) {
      r[i] = 0.3L * i;
      g[i] = 0.59L * i;
      b[i] = 0.11L * i;
    }
  }
};

inline uint8_t GrayValue(const TGrayTerms& t, unsigned b, unsigned g, unsigned r) {
  const unsigned s = 30 * r + 59 * g + 11 * b;
  const unsigned q = s / 100, rest = s % 100;
  if (rest != 50) return static_cast<uint8_t>(rest < 50 ? q : q + 1);
  const long long v = std::llrint(t.r[r] + t.g[g] + t.b[b]);
  return static_cast<uint8_t>(v > 255 ? 255 : v < 0 ? 0 : v);
}
}  // namespace

uint8_t GrayOf(uint8_t blue, uint8_t green, uint8_t red) {
  static const TGrayTerms terms;
  return GrayValue(terms, blue, green, red);
}

void GraySpan(const uint8_t* s, uint8_t* d, int pixels) {
  static const TGrayTerms terms;
  const TGrayTerms& t = terms;
  const int done = GreyGroups(s, d, pixels, GrayOf);
  s += 3 * done;
  d += 3 * done;
  for (int i = done; i < pixels; ++i, s += 3, d += 3) d[0] = d[1] = d[2] = GrayValue(t, s[0], s[1], s[2]);
}

bool GrayKernel(const TDIBImage& source, TDIBImage& destination, const TBitMask* mask, const TProgress& progress) {
  if (!Fits(source, destination, mask)) return false;
  return MaskedRows(source, destination, mask, progress, 4, GraySpan);
}
