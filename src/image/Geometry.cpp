#include "image/Geometry.h"

#include "base/WorkerPool.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include <immintrin.h>

namespace {

// Bytes per copied pixel: 3 for 24-bit, 1 for 8-bit, 0 for depths whose
// pixels the kernels do not copy.
int PixelBytes(const TDIBImage& image) {
  switch (image.Header->biBitCount) {
    case 24: return 3;
    case 8: return 1;
    default: return 0;
  }
}

bool Usable(const TDIBImage& image) {
  return image.Header && image.Bits && image.Width() > 0 && image.Height() > 0;
}

// The result is made from the source's own header: the new size (and for
// quarter turns the swapped resolution) is written into it for CreateLike,
// and the 40 bytes are put back on every path.
// `result` may come in holding the result of an earlier call: when its
// header and colour table are those the new result gets, its pixel block
// is reused (a fresh block costs a first touch of every page); otherwise it
// is dropped.
bool MakeResult(const TDIBImage& source, int32_t width, int32_t height, bool swapResolution,
                std::unique_ptr<TDIBImage>& result) {
  BITMAPINFOHEADER* const header = source.Header;
  const BITMAPINFOHEADER saved = *header;
  header->biWidth = width;
  header->biHeight = height;
  if (swapResolution) {
    header->biXPelsPerMeter = saved.biYPelsPerMeter;
    header->biYPelsPerMeter = saved.biXPelsPerMeter;
  }
  if (result && result->Header && result->Bits && result->HeaderSize() == source.HeaderSize()) {
    // Equal apart from the stated image size, which follows the block below.
    BITMAPINFOHEADER wanted = *header, had = *result->Header;
    wanted.biSizeImage = had.biSizeImage = 0;
    const uint32_t size = source.HeaderSize();
    if (std::memcmp(&wanted, &had, sizeof wanted) == 0 &&
        std::memcmp(reinterpret_cast<const uint8_t*>(header) + sizeof wanted,
                    reinterpret_cast<const uint8_t*>(result->Header) + sizeof wanted, size - sizeof wanted) == 0) {
      *header = saved;
      result->Processed = false;
      result->Header->biSizeImage = saved.biSizeImage;
      if (result->Header->biSizeImage != 0) result->Header->biSizeImage = static_cast<uint32_t>(result->ImageBytes());
      return true;
    }
  }
  bool ok = false;
  try {
    result = std::make_unique<TDIBImage>();
    ok = result->CreateLike(source);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  *header = saved;
  if (!ok) {
    result.reset();
    return false;
  }
  // The source's biSizeImage describes the source's pixel block. Carried
  // over unchanged to a different size it would make a saved BMP claim the
  // wrong pixel count, and reading that file back loses or garbles rows; a
  // stated size follows the new block, a 0 stays 0.
  if (result->Header->biSizeImage != 0) result->Header->biSizeImage = static_cast<uint32_t>(result->ImageBytes());
  return true;
}

void ZeroPadding(TDIBImage& image, int pixelBytes) {
  const int64_t rowBytes = image.RowBytes();
  const int64_t used = pixelBytes ? int64_t{image.Width()} * pixelBytes : 0;
  if (pixelBytes == 0) {
    std::memset(image.Bits, 0, static_cast<size_t>(image.ImageBytes()));
    return;
  }
  if (used == rowBytes) return;
  for (int64_t r = 0; r < image.Height(); ++r)
    std::memset(image.Bits + r * rowBytes + used, 0, static_cast<size_t>(rowBytes - used));
}

// The thread limit for the pool: small pictures stay on this thread, where
// handing out bands costs more than it saves.
std::atomic<int64_t> bandMinimum{int64_t{1} << 22};
int BandThreads(int64_t pixels) { return pixels >= bandMinimum.load(std::memory_order_relaxed) ? 0 : 1; }

// Quarter turns work on square tiles of Strip x Strip pixels: a tile's
// source rows and destination rows both stay in the first-level cache, so
// every byte is fetched once and every destination line written whole. The
// result is the same pixel for pixel as the row-by-row rule; progress is
// reported for each source row once its strip is done.
constexpr int Strip = 64;

template <int P>
inline void CopyPixel(uint8_t* d, const uint8_t* s) {
  std::memcpy(d, s, P);
}

// n pixels from a source row (sStep bytes apart) to a destination column
// (dStep bytes apart).
template <int P>
inline void CopyColumn(const uint8_t* sp, int64_t sStep, uint8_t* d, int64_t dStep, int64_t n, bool wide) {
  if (P == 3 && wide) {
    for (int64_t t = 0; t < n; ++t, sp += sStep, d += dStep) CopyPixel<4>(d, sp);
  } else {
    for (int64_t t = 0; t < n; ++t, sp += sStep, d += dStep) CopyPixel<P>(d, sp);
  }
}

// Source rows i0 .. i0 + rows - 1 of a band that ends (exclusive) at bandEnd.
template <int P>
void RotateQuarter(const TDIBImage& src, TDIBImage& dst, bool clockwise90, int64_t i0, int rows, int64_t bandEnd) {
  const int64_t w = src.Width(), h = src.Height();
  const int64_t sRow = src.RowBytes(), dRow = dst.RowBytes();
  const uint8_t* const s = src.Bits + i0 * sRow;
  // Tiles in the order that walks the destination forwards in memory: for
  // 90 degrees from the right end of the source rows.
  const int64_t tiles = (w + Strip - 1) / Strip;
  for (int64_t tile = 0; tile < tiles; ++tile) {
    const int64_t j0 = (clockwise90 ? tiles - 1 - tile : tile) * Strip;
    const int64_t j1 = std::min<int64_t>(w, j0 + Strip);
    // The next tile's source lines are fetched while this one is copied:
    // Strip rows read side by side are more streams than the hardware
    // prefetcher follows.
    if (tile + 1 < tiles) {
      const int64_t n0 = (clockwise90 ? tiles - 2 - tile : tile + 1) * Strip;
      const int64_t bytes = (std::min<int64_t>(w, n0 + Strip) - n0) * P;
      for (int k = 0; k < rows; ++k)
        for (int64_t b = 0; b < bytes + 63; b += 64) __builtin_prefetch(s + k * sRow + n0 * P + std::min(b, bytes - 1));
    }
    // Inside the tile: source rows read along, destination written down a
    // column. 24-bit pixels move as 4 bytes where the extra byte is the next
    // pixel of the same destination row, which a later source row writes.
    const int64_t n = j1 - j0;
    if (clockwise90) {
      // (j, i) -> (i, w - 1 - j); source row i0 + k fills destination column i0 + k.
      // The tile's source pixels are taken from its right end, so that the
      // destination rows are visited in increasing address order.
      uint8_t* const lowest = dst.Bits + (w - j1) * dRow + i0 * P;
      for (int k = 0; k < rows; ++k) {
        // Not the band's last row: the column after it belongs to another
        // band (or is past the row's end for the picture's last).
        const bool wide = i0 + k != bandEnd - 1;
        CopyColumn<P>(s + k * sRow + (j1 - 1) * P, -P, lowest + k * P, dRow, n, wide);
      }
    } else {
      // (j, i) -> (h - 1 - i, j); source rows from the last of the strip, so
      // that each destination row is written in increasing address order.
      uint8_t* const first = dst.Bits + j0 * dRow + (h - 1 - i0) * P;
      for (int k = rows - 1; k >= 0; --k) {
        // k = 0 writes next to the previous strip's column (already done,
        // or another band's); the picture's last source row may end the
        // buffer.
        const bool wide = k != 0 && i0 + k != h - 1;
        CopyColumn<P>(s + k * sRow + j0 * P, P, first - k * P, dRow, n, wide);
      }
    }
  }
}

template <int P>
void ReverseRowPlain(uint8_t* d, const uint8_t* s, int64_t w) {
  const uint8_t* e = s + (w - 1) * P;
  for (int64_t j = 0; j < w; ++j, d += P, e -= P) CopyPixel<P>(d, e);
}

template <int P>
void ReverseRow(uint8_t* d, const uint8_t* s, int64_t w) {
  ReverseRowPlain<P>(d, s, w);
}

// Five pixels per byte shuffle. The 16-byte load ends at the group's last
// byte and so never reads before the row; the 16th byte stored belongs to
// the next pixel, which is always written afterwards (six or more pixels are
// left whenever a group is done), so nothing outside the row is touched.
__attribute__((target("ssse3"))) void ReverseRow3Ssse3(uint8_t* d, const uint8_t* s, int64_t w) {
  const __m128i order = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, 0);
  const uint8_t* e = s + w * 3;
  int64_t left = w;
  for (; left >= 6; left -= 5, d += 15) {
    e -= 15;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e - 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(v, order));
  }
  for (; left > 0; --left, d += 3) {
    e -= 3;
    CopyPixel<3>(d, e);
  }
}

template <>
void ReverseRow<3>(uint8_t* d, const uint8_t* s, int64_t w) {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3)
    ReverseRow3Ssse3(d, s, w);
  else
    ReverseRowPlain<3>(d, s, w);
}

// Nearest neighbour: the source index of result index `index` at `scale`.
// Scale factors are singles; the divisions are extended, rounded half to even.
int64_t PickSource(int64_t index, float scale, int32_t limit) {
  const long double v = std::nearbyintl(static_cast<long double>(index) / static_cast<long double>(scale));
  return v > limit - 1 ? int64_t{limit} - 1 : static_cast<int64_t>(v);
}

// Byte offset of each result column's source pixel.
bool ColumnOffsets(const TDIBImage& source, int newWidth, int P, std::vector<uint32_t>& offsets) {
  const float sx = static_cast<float>(newWidth) / static_cast<float>(source.Width());
  try {
    offsets.resize(static_cast<size_t>(newWidth));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int64_t j = 0; j < newWidth; ++j) offsets[j] = static_cast<uint32_t>(PickSource(j, sx, source.Width()) * P);
  return true;
}

// The header block (with colour table) MakeResult gives a result of the new
// size, without allocating its pixels.
bool ResultHeader(const TDIBImage& source, int32_t width, int32_t height, bool swapResolution,
                  std::vector<uint8_t>& block) {
  try {
    block.assign(reinterpret_cast<const uint8_t*>(source.Header),
                 reinterpret_cast<const uint8_t*>(source.Header) + source.HeaderSize());
  } catch (const std::bad_alloc&) {
    return false;
  }
  BITMAPINFOHEADER h;
  std::memcpy(&h, block.data(), sizeof h);
  h.biWidth = width;
  h.biHeight = height;
  if (swapResolution) std::swap(h.biXPelsPerMeter, h.biYPelsPerMeter);
  if (h.biSizeImage != 0) h.biSizeImage = static_cast<uint32_t>(TDIBImage::ImageBytesOf(h));
  std::memcpy(block.data(), &h, sizeof h);
  return true;
}

// A kernel's result row by row, straight from the source.
class TGeometryBands final : public TBandSource {
 public:
  enum TKind { kRotate90, kRotate180, kRotate270, kResize, kCut };

  TGeometryBands(const TDIBImage& source, TKind kind, const TProgress& progress)
      : source_(source), kind_(kind), P_(PixelBytes(source)), progress_(progress) {}

  const TDIBImage& Source() const { return source_; }
  std::vector<uint8_t> HeaderBlock;
  std::vector<uint32_t> ColumnOffset;  // resize
  TRect Rect{};                        // cut

  const BITMAPINFOHEADER* Header() const override {
    return reinterpret_cast<const BITMAPINFOHEADER*>(HeaderBlock.data());
  }

  bool Fill(int first, int count, uint8_t* bits) override {
    const BITMAPINFOHEADER& h = *Header();
    const int64_t dRow = TDIBImage::RowBytesOf(h);
    const int64_t used = int64_t{h.biWidth} * P_;
    auto row = [&](int k) { return bits + static_cast<int64_t>(count - 1 - k) * dRow; };
    for (int k = 0; k < count; ++k) std::memset(row(k) + used, 0, static_cast<size_t>(dRow - used));
    // A band's rows (or, turned, its columns) on the pool, as the whole
    // kernel would run them: each byte is written by one thread, so the
    // band is the same as on one. A band of the half turn or the cut is a
    // few row copies at memory speed, less work than handing it out: on the
    // pool their bands took longer than on one thread (12 against 11 ms and
    // 15 against 5 ms for 24 MP, bench/geometry_kernels BM_Bands).
    const bool copies = kind_ == kRotate180 || kind_ == kCut;
    const int threads = copies ? 1 : BandThreads(int64_t{h.biWidth} * h.biHeight);
    if (P_ == 3) FillRows<3>(first, count, row, threads);
    if (P_ == 1) FillRows<1>(first, count, row, threads);
    for (int k = 0; k < count; ++k)
      if (!ReportTo(progress_, static_cast<float>(++done_) / static_cast<float>(h.biHeight))) return false;
    return true;
  }

 private:
  template <int P, typename TRowOf>
  void FillRows(int first, int count, const TRowOf& row, int threads) const {
    const int64_t w = source_.Width(), h = source_.Height(), sRow = source_.RowBytes();
    const uint8_t* const s = source_.Bits;
    TWorkerPool& pool = TWorkerPool::Shared();
    switch (kind_) {
      case kRotate90:
      case kRotate270: {
        // Result row y is a source column: for 90 degrees column y read from
        // the bottom row up, for 270 column w - 1 - y from the top down.
        // Source rows in groups, so that their few bytes of this band stay
        // in the cache while each result row gets its run of the group; the
        // threads share out the groups, each reading whole runs of source
        // rows and writing its own stretch of every result row.
        constexpr int64_t Group = 32;
        pool.RunBands(
            static_cast<int>((h + Group - 1) / Group),
            [&](int g0, int g1) {
              for (int64_t c0 = g0 * Group; c0 < std::min(h, g1 * Group); c0 += Group) {
                const int64_t c1 = std::min(h, c0 + Group);
                for (int k = 0; k < count; ++k) {
                  uint8_t* d = row(k) + c0 * P;
                  if (kind_ == kRotate90) {
                    const uint8_t* sp = s + c0 * sRow + (first + k) * int64_t{P};
                    for (int64_t c = c0; c < c1; ++c, d += P, sp += sRow) CopyPixel<P>(d, sp);
                  } else {
                    const uint8_t* sp = s + (h - 1 - c0) * sRow + (w - 1 - first - k) * int64_t{P};
                    for (int64_t c = c0; c < c1; ++c, d += P, sp -= sRow) CopyPixel<P>(d, sp);
                  }
                }
              }
            },
            threads);
        break;
      }
      case kRotate180:
        pool.RunBands(
            count,
            [&](int k0, int k1) {
              for (int k = k0; k < k1; ++k) ReverseRow<P>(row(k), s + (first + k) * sRow, w);
            },
            threads);
        break;
      case kResize: {
        const BITMAPINFOHEADER& r = *Header();
        const float sy = static_cast<float>(r.biHeight) / static_cast<float>(h);
        const int64_t width = r.biWidth;
        pool.RunBands(
            count,
            [&](int k0, int k1) {
              for (int k = k0; k < k1; ++k) {
                // Rows are picked in storage order, counted from the bottom.
                const uint8_t* sp = s + PickSource(r.biHeight - 1 - (first + k), sy, source_.Height()) * sRow;
                uint8_t* d = row(k);
                const uint32_t* c = ColumnOffset.data();
                for (int64_t j = 0; j < width; ++j, d += P) CopyPixel<P>(d, sp + c[j]);
              }
            },
            threads);
        break;
      }
      case kCut:
        pool.RunBands(
            count,
            [&](int k0, int k1) {
              for (int k = k0; k < k1; ++k)
                std::memcpy(row(k), source_.Row(Rect.Top + first + k) + int64_t{Rect.Left} * P,
                            size_t(Rect.Right - Rect.Left) * P);
            },
            threads);
        break;
    }
  }

  const TDIBImage& source_;
  TKind kind_;
  int P_;
  TProgress progress_;
  int64_t done_ = 0;
};

int MakeBands(std::unique_ptr<TGeometryBands> made, int32_t width, int32_t height, bool swap,
              std::unique_ptr<TBandSource>& bands) {
  if (!ResultHeader(made->Source(), width, height, swap, made->HeaderBlock)) return geoOutOfMemory;
  bands = std::move(made);
  return geoOk;
}

}  // namespace

int RotateBands(const TDIBImage& source, int angle, std::unique_ptr<TBandSource>& bands, const TProgress& progress) {
  bands.reset();
  if (!Usable(source) || angle < rot90 || angle > rot270) return geoBadArgument;
  const auto kind = angle == rot90    ? TGeometryBands::kRotate90
                    : angle == rot180 ? TGeometryBands::kRotate180
                                      : TGeometryBands::kRotate270;
  auto made = std::make_unique<TGeometryBands>(source, kind, progress);
  const bool quarter = angle != rot180;
  return MakeBands(std::move(made), quarter ? source.Height() : source.Width(),
                   quarter ? source.Width() : source.Height(), quarter, bands);
}

int ResizeBands(const TDIBImage& source, int newWidth, int newHeight, std::unique_ptr<TBandSource>& bands,
                const TProgress& progress) {
  bands.reset();
  if (!Usable(source) || newWidth < 1 || newHeight < 1) return geoBadArgument;
  auto made = std::make_unique<TGeometryBands>(source, TGeometryBands::kResize, progress);
  if (!ColumnOffsets(source, newWidth, PixelBytes(source), made->ColumnOffset)) return geoOutOfMemory;
  return MakeBands(std::move(made), newWidth, newHeight, false, bands);
}

int CutBands(const TDIBImage& source, const TRect& rect, std::unique_ptr<TBandSource>& bands,
             const TProgress& progress) {
  bands.reset();
  if (!Usable(source) || rect.Left < 0 || rect.Top < 0 || rect.Right > source.Width() ||
      rect.Bottom > source.Height() || rect.Right <= rect.Left || rect.Bottom <= rect.Top)
    return geoBadArgument;
  auto made = std::make_unique<TGeometryBands>(source, TGeometryBands::kCut, progress);
  made->Rect = rect;
  return MakeBands(std::move(made), rect.Right - rect.Left, rect.Bottom - rect.Top, false, bands);
}

int RotateImage(const TDIBImage& source, int angle, std::unique_ptr<TDIBImage>& result, const TProgress& progress) {
  std::unique_ptr<TDIBImage> out = std::move(result);  // an earlier result to reuse, if it fits
  result.reset();
  if (!Usable(source) || angle < rot90 || angle > rot270) return geoBadArgument;
  const int32_t w = source.Width(), h = source.Height();
  const bool quarter = angle != rot180;
  if (!MakeResult(source, quarter ? h : w, quarter ? w : h, quarter, out)) return geoOutOfMemory;
  const int P = PixelBytes(source);
  ZeroPadding(*out, P);

  bool done;
  if (quarter) {
    // Bands of source rows, each in strips from its first row.
    done = TWorkerPool::Shared().RunBandsReporting(
        h, progress,
        [&](int first, int end, TRowTicker& ticker) {
          for (int64_t i0 = first; i0 < end; i0 += Strip) {
            const int rows = static_cast<int>(std::min<int64_t>(Strip, end - i0));
            if (P == 3) RotateQuarter<3>(source, *out, angle == rot90, i0, rows, end);
            if (P == 1) RotateQuarter<1>(source, *out, angle == rot90, i0, rows, end);
            for (int k = 0; k < rows; ++k)
              if (!ticker.RowDone()) return;
          }
        },
        BandThreads(int64_t{w} * h));
  } else {
    const int64_t rowBytes = source.RowBytes();
    done = TWorkerPool::Shared().RunRows(
        h, progress,
        [&](int i) {
          const uint8_t* s = source.Bits + i * rowBytes;
          uint8_t* d = out->Bits + (h - 1 - i) * rowBytes;
          if (P == 3) ReverseRow<3>(d, s, w);
          if (P == 1) ReverseRow<1>(d, s, w);
        },
        BandThreads(int64_t{w} * h));
  }
  if (!done) return geoCancelled;
  result = std::move(out);
  return geoOk;
}

int ResizeImage(const TDIBImage& source, int newWidth, int newHeight, std::unique_ptr<TDIBImage>& result,
                const TProgress& progress) {
  std::unique_ptr<TDIBImage> out = std::move(result);  // an earlier result to reuse, if it fits
  result.reset();
  if (!Usable(source) || newWidth < 1 || newHeight < 1) return geoBadArgument;
  const int32_t h = source.Height();
  if (!MakeResult(source, newWidth, newHeight, false, out)) return geoOutOfMemory;
  const int P = PixelBytes(source);
  ZeroPadding(*out, P);

  const float sy = static_cast<float>(newHeight) / static_cast<float>(h);
  auto pick = PickSource;
  std::vector<uint32_t> columnOffset;  // byte offset of each result column's source pixel
  if (!ColumnOffsets(source, newWidth, P, columnOffset)) return geoOutOfMemory;

  const int64_t sRow = source.RowBytes(), dRow = out->RowBytes();
  const int64_t used = int64_t{newWidth} * P;
  const bool done = TWorkerPool::Shared().RunBandsReporting(
      newHeight, progress,
      [&](int first, int end, TRowTicker& ticker) {
        int64_t previous = -1;  // a band starts with a row of its own
        for (int64_t i = first; i < end; ++i) {
          const int64_t row = pick(i, sy, h);
          uint8_t* d = out->Bits + i * dRow;
          if (P && row == previous) {
            std::memcpy(d, d - dRow, static_cast<size_t>(used));  // same source row as the last one
          } else if (P == 3) {
            const uint8_t* s = source.Bits + row * sRow;
            const uint32_t* c = columnOffset.data();
            for (int64_t j = 0; j < newWidth; ++j, d += 3) CopyPixel<3>(d, s + c[j]);
          } else if (P == 1) {
            const uint8_t* s = source.Bits + row * sRow;
            for (int64_t j = 0; j < newWidth; ++j) d[j] = s[columnOffset[j]];
          }
          previous = row;
          if (!ticker.RowDone()) return;
        }
      },
      BandThreads(int64_t{newWidth} * newHeight));
  if (!done) return geoCancelled;
  result = std::move(out);
  return geoOk;
}

int CutImage(const TDIBImage& source, const TRect& rect, std::unique_ptr<TDIBImage>& result,
             const TProgress& progress) {
  std::unique_ptr<TDIBImage> out = std::move(result);  // an earlier result to reuse, if it fits
  result.reset();
  if (!Usable(source) || rect.Left < 0 || rect.Top < 0 || rect.Right > source.Width() ||
      rect.Bottom > source.Height() || rect.Right <= rect.Left || rect.Bottom <= rect.Top)
    return geoBadArgument;
  const int32_t width = rect.Right - rect.Left, height = rect.Bottom - rect.Top;
  if (!MakeResult(source, width, height, false, out)) return geoOutOfMemory;
  const int P = PixelBytes(source);
  ZeroPadding(*out, P);
  const bool done = TWorkerPool::Shared().RunRows(
      height, progress,
      [&](int k) {
        const int y = rect.Top + k;
        if (P) std::memcpy(out->Row(k), source.Row(y) + int64_t{rect.Left} * P, size_t(width) * P);
      },
      BandThreads(int64_t{width} * height));
  if (!done) return geoCancelled;
  result = std::move(out);
  return geoOk;
}

void SetGeometryBandMinimum(int64_t pixels) { bandMinimum.store(pixels, std::memory_order_relaxed); }

std::string FormatInUnit(int pixels, int32_t pixelsPerMetre, int unit) {
  if (unit == unPixels) return std::to_string(pixels);
  if (pixelsPerMetre <= 0) return "0";  // no resolution: no physical size
  const long double value = unit == unInches ? pixels / (pixelsPerMetre * 0.0254L) : pixels * 100.0L / pixelsPerMetre;
  char text[64];
  std::snprintf(text, sizeof text, "%.4Lf", value);  // the C locale: a point
  std::string s = text;
  return s.substr(0, 5);
}

int ParseInUnit(const std::string& text, int32_t pixelsPerMetre, int unit) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (unit == unPixels) {
    if (first != last && *first == '+') ++first;
    int value = 0;
    auto [p, ec] = std::from_chars(first, last, value);
    return (ec == std::errc() && p == last && first != last) ? value : -1;
  }
  long double value = 0;
  auto [p, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (ec != std::errc() || p != last || first == last || !std::isfinite(value)) return -1;
  const long double pixels = unit == unInches ? std::nearbyintl(pixelsPerMetre * (value * 0.0254L))
                                              : std::nearbyintl(value * 0.01L * pixelsPerMetre);
  if (pixels < std::numeric_limits<int>::min() || pixels > std::numeric_limits<int>::max()) return -1;
  return static_cast<int>(pixels);
}

int32_t DpiFromPelsPerMeter(int32_t pelsPerMeter) {
  return static_cast<int32_t>(std::nearbyintl(pelsPerMeter * 0.0254L));
}

int32_t PelsPerMeterFromDpi(int32_t dpi) {
  const long double v = std::nearbyintl(dpi * 39.370078740157L);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
