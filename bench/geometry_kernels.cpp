// The geometry kernels on a 24-megapixel picture (6000 x 4000), against
// memcpy of the same bytes. Megapixels per second are reported as items.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "image/Geometry.h"

namespace {

constexpr int W = 6000, H = 4000;

TDIBImage& Source() {
  static TDIBImage image;
  if (!image.Header) {
    BITMAPINFOHEADER h = MakeHeader24(W, H);
    image.CreateFromHeader(&h);
    for (uint64_t i = 0; i < image.ImageBytes(); ++i) image.Bits[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
  }
  return image;
}

void Finish(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * int64_t{W} * H);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Source().ImageBytes()));
}

void BM_Memcpy(benchmark::State& state) {
  TDIBImage& src = Source();
  std::unique_ptr<uint8_t[]> dst(new uint8_t[src.ImageBytes()]);
  std::memset(dst.get(), 1, src.ImageBytes());
  for (auto _ : state) {
    std::memcpy(dst.get(), src.Bits, src.ImageBytes());
    benchmark::DoNotOptimize(dst.get());
  }
  Finish(state);
}

// memcpy into a new block each time, as a kernel must deliver a new image:
// the kernel's clearing of fresh pages is then part of both sides.
void BM_MemcpyFresh(benchmark::State& state) {
  TDIBImage& src = Source();
  for (auto _ : state) {
    auto* dst = static_cast<uint8_t*>(TDIBImage::AllocBlock(src.ImageBytes()));
    std::memcpy(dst, src.Bits, src.ImageBytes());
    benchmark::DoNotOptimize(dst);
    TDIBImage::FreeBlock(dst);
  }
  Finish(state);
}

// Each run allocates its result, as the program does; the first touch of
// the new pages is part of the cost.
void BM_Rotate(benchmark::State& state) {
  TDIBImage& src = Source();
  for (auto _ : state) {
    std::unique_ptr<TDIBImage> r;
    if (RotateImage(src, static_cast<int>(state.range(0)), r) != geoOk) state.SkipWithError("rotate failed");
    benchmark::DoNotOptimize(r->Bits);
  }
  Finish(state);
}

void BM_Cut(benchmark::State& state) {
  TDIBImage& src = Source();
  for (auto _ : state) {
    std::unique_ptr<TDIBImage> r;
    if (CutImage(src, TRect{0, 0, W, H}, r) != geoOk) state.SkipWithError("cut failed");
    benchmark::DoNotOptimize(r->Bits);
  }
  Finish(state);
}

void BM_Resize(benchmark::State& state) {
  TDIBImage& src = Source();
  const int nw = static_cast<int>(state.range(0)), nh = static_cast<int>(state.range(1));
  for (auto _ : state) {
    std::unique_ptr<TDIBImage> r;
    if (ResizeImage(src, nw, nh, r) != geoOk) state.SkipWithError("resize failed");
    benchmark::DoNotOptimize(r->Bits);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{nw} * nh);
}

// The streamed kernels: every band of the result filled into one band
// buffer from the top, as a writer asks for them, without the writing; on
// one thread (arg 1 = 1) or on the pool (0; the half turn and the cut keep
// to one thread either way). Kinds: 0 rotate 90, 1 rotate 180, 2 the cut of
// the whole picture, 3 resize to half.
void BM_Bands(benchmark::State& state) {
  TDIBImage& src = Source();
  const int kind = static_cast<int>(state.range(0));
  SetGeometryBandMinimum(state.range(1) ? int64_t{1} << 40 : int64_t{1} << 22);
  int64_t pixels = 0;
  for (auto _ : state) {
    std::unique_ptr<TBandSource> bands;
    const int code = kind == 0   ? RotateBands(src, rot90, bands)
                     : kind == 1 ? RotateBands(src, rot180, bands)
                     : kind == 2 ? CutBands(src, TRect{0, 0, W, H}, bands)
                                 : ResizeBands(src, W / 2, H / 2, bands);
    if (code != geoOk) {
      state.SkipWithError("bands failed");
      break;
    }
    const BITMAPINFOHEADER& h = *bands->Header();
    const int64_t rowBytes = TDIBImage::RowBytesOf(h);
    const int bandRows = std::min(h.biHeight, BandRowsFor(rowBytes));
    std::unique_ptr<uint8_t[]> band(new uint8_t[static_cast<size_t>(bandRows * rowBytes)]);
    for (int first = 0; first < h.biHeight; first += bandRows)
      bands->Fill(first, std::min(bandRows, h.biHeight - first), band.get());
    benchmark::DoNotOptimize(band.get());
    pixels += int64_t{h.biWidth} * h.biHeight;
  }
  SetGeometryBandMinimum(int64_t{1} << 22);
  state.SetItemsProcessed(pixels);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyFresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate)->Arg(rot90)->Arg(rot180)->Arg(rot270)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cut)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Resize)->Args({3000, 2000})->Args({7000, 5000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bands)->ArgsProduct({{0, 1, 2, 3}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
