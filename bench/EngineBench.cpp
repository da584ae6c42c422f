// Colour engine kernels on one 24-megapixel image (6000 x 4000), with memcpy
// of the same bytes as the physical bound. bench/engine_vs_peers.sh runs this
// together with ImageMagick and libvips and prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <memory>
#include <random>

#include "correction/Correction.h"
#include "correction/FilterGray.h"
#include "correction/LayerOperations.h"
#include "correction/Measurements.h"
#include "correction/TableKernels.h"
#include "image/Bitmap.h"

namespace {
constexpr int kWidth = 6000, kHeight = 4000;

// A scan-like picture: smooth gradients with noise, so that colours repeat
// the way they do in photographs and scans (many, but far fewer than pixels).
std::unique_ptr<TDIBImage> MakeScan() {
  auto image = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER h = MakeHeader24(kWidth, kHeight);
  if (!image->CreateFromHeader(&h)) std::abort();
  std::mt19937 rng(1);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* p = image->Row(y);
    for (int x = 0; x < kWidth; ++x, p += 3) {
      const int n = static_cast<int>(rng() % 9) - 4;
      p[0] = static_cast<uint8_t>(std::clamp(40 + x * 180 / kWidth + n, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(60 + y * 160 / kHeight + n, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(200 - (x + y) * 150 / (kWidth + kHeight) + n, 0, 255));
    }
  }
  return image;
}

TDIBImage& Source() {
  static std::unique_ptr<TDIBImage> image = MakeScan();
  return *image;
}
TDIBImage& Destination() {
  static std::unique_ptr<TDIBImage> image = [] {
    auto d = std::make_unique<TDIBImage>();
    if (!d->CreateLike(Source())) std::abort();
    std::memcpy(d->Bits, Source().Bits, Source().ImageBytes());
    return d;
  }();
  return *image;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Source().ImageBytes()));
  state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                benchmark::Counter::kIsRate);
}

TTableTriple SomeTriple(int seed) {
  TTableTriple t;
  for (int c = 0; c < 3; ++c) LinearMap(t[c], uint8_t(10 + seed + c), 0, uint8_t(240 - seed), 255);
  return t;
}

// Gamma 1.8 and background suppression up to 230, curved (coefficient 0.7)
// or, with `straight`, the straight line of the default coefficient 1,
// whose multiplier 1/2 rounds exact halves to even.
void AddGammaAndBackground(TCorrectionParams& p, bool straight = false) {
  p.GammaOn = true;
  GammaMultipliers(p.GammaTable, 1.8f);
  p.BackgroundOn = true;
  p.WeakChannel = 3;
  SuppressionCurve(230, p.BackgroundCurve, straight ? 1.0f : 0.7f);
}

void BM_Memcpy(benchmark::State& state) {
  for (auto _ : state) {
    std::memcpy(Destination().Bits, Source().Bits, Source().ImageBytes());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): number of table triples; range(1): 1 vector path, 0 plain path;
// range(2): 0 no mask, 1 mask all set, 2 mask all clear, 3 mask all clear in
// place (nothing to copy); range(3): 1 gamma +
// curved background, 2 gamma + straight background.
void BM_ApplyCorrection(benchmark::State& state) {
  TCorrectionParams p;
  for (int i = 0; i < state.range(0); ++i) p.Tables.Add(std::make_unique<TTableTriple>(SomeTriple(i)));
  EnableVectorKernels(state.range(1) != 0);
  if (state.range(2)) {
    p.UseMask = true;
    p.Mask.Width = kWidth;
    p.Mask.Height = kHeight;
    AllocateMask(p.Mask);
    FillMaskRect(p.Mask, nullptr, state.range(2) == 1);
  }
  const TDIBImage& source = state.range(2) == 3 ? Destination() : Source();
  if (state.range(3)) AddGammaAndBackground(p, state.range(3) == 2);
  for (auto _ : state) {
    if (!ApplyCorrection(source, Destination(), p, nullptr)) std::abort();
    benchmark::ClobberMemory();
  }
  EnableVectorKernels(true);
  SetBytes(state);
}
BENCHMARK(BM_ApplyCorrection)
    ->ArgNames({"triples", "vector", "mask", "gammabg"})
    ->Args({1, 1, 0, 0})
    ->Args({1, 0, 0, 0})
    ->Args({8, 1, 0, 0})
    ->Args({1, 1, 1, 0})
    ->Args({1, 1, 2, 0})
    ->Args({1, 1, 3, 0})
    ->Args({1, 1, 0, 1})
    ->Args({1, 1, 0, 2})
    ->Args({1, 0, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same on noise, where no block's values lie near each other: the cost
// of pictures without the coherence of scans and photographs.
TDIBImage& Noise() {
  static std::unique_ptr<TDIBImage> image = [] {
    auto n = std::make_unique<TDIBImage>();
    if (!n->CreateLike(Source())) std::abort();
    std::mt19937 rng(2);
    for (size_t i = 0; i < n->ImageBytes(); ++i) n->Bits[i] = static_cast<uint8_t>(rng());
    return n;
  }();
  return *image;
}

void BM_ApplyCorrectionNoise(benchmark::State& state) {
  TCorrectionParams p;
  p.Tables.Add(std::make_unique<TTableTriple>(SomeTriple(0)));
  if (state.range(0)) AddGammaAndBackground(p);
  for (auto _ : state) {
    if (!ApplyCorrection(Noise(), Destination(), p, nullptr)) std::abort();
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_ApplyCorrectionNoise)->ArgName("gammabg")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The progress callback once per row, as the front ends pass it.
void BM_ApplyCorrectionWithProgress(benchmark::State& state) {
  TCorrectionParams p;
  p.Tables.Add(std::make_unique<TTableTriple>(SomeTriple(0)));
  volatile float last = 0;
  TProgress progress = [&last](float f) {
    last = f;
    return true;
  };
  for (auto _ : state) {
    if (!ApplyCorrection(Source(), Destination(), p, progress)) std::abort();
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_ApplyCorrectionWithProgress)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 boxes: one per pixel of a 100 x 100 region, range 10 %.
void BM_SelectLayer10000(benchmark::State& state) {
  TRefRegionList regions, areas;
  regions.Add(std::make_unique<TRefRegion>(TRefRegion{{2000, 1500, 2100, 1600}, rkColor, 0, 0, false}));
  TImageWindowData window{&Source(), &regions, &areas};
  TLayerRangeList list;
  struct : TEnginePrompts {
    void ShowError(const std::string&) override {}
    void ShowInformation(const std::string&) override {}
    void ShowWarning(const std::string&) override {}
    bool AskYesNo(const std::string&) override { return true; }
    bool AskWarning(const std::string&) override { return true; }
    TBackgroundAnswer AskBackground(long double&) override { return TBackgroundAnswer::Usual; }
  } prompts;
  BuildPixelRanges(window, 10, list, prompts);
  if (list.Count() != 10000) std::abort();
  TBitMask mask;
  mask.Width = kWidth;
  mask.Height = kHeight;
  AllocateMask(mask);
  int64_t selected = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FillMaskRect(mask, nullptr, true);
    state.ResumeTiming();
    SelectLayer(Source(), list, mask, nullptr, nullptr);
  }
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) selected += mask.Bit(x, y);
  state.counters["selected%"] = 100.0 * static_cast<double>(selected) / (double(kWidth) * kHeight);
  SetBytes(state);
}
BENCHMARK(BM_SelectLayer10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChannelHistograms(benchmark::State& state) {
  THistogram b, g, r;
  for (auto _ : state) {
    ChannelHistograms(Source(), nullptr, state.range(0) != 0, true, b, g, r);
    benchmark::DoNotOptimize(b);
  }
  SetBytes(state);
}
BENCHMARK(BM_ChannelHistograms)->ArgName("dominant")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NaturalWhiteBlack(benchmark::State& state) {
  TRGBTriple w, b;
  for (auto _ : state) {
    NaturalWhiteBlack(Source(), w, b);
    benchmark::DoNotOptimize(w);
  }
  SetBytes(state);
}
BENCHMARK(BM_NaturalWhiteBlack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutoWhiteBlack100(benchmark::State& state) {
  TRGBTriple w, b;
  for (auto _ : state) {
    AutoWhiteBlack(Source(), nullptr, nullptr, 100, 100, true, true, w, b);
    benchmark::DoNotOptimize(w);
  }
  SetBytes(state);
}
BENCHMARK(BM_AutoWhiteBlack100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GrayKernel(benchmark::State& state) {
  for (auto _ : state) GrayKernel(Source(), Destination(), nullptr, nullptr);
  SetBytes(state);
}
BENCHMARK(BM_GrayKernel)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

// The benchmark picture as a binary PPM (RGB, top row first), for the peers.
int WritePpm(const char* fileName) {
  FILE* f = std::fopen(fileName, "wb");
  if (!f) return 1;
  std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
  std::vector<uint8_t> row(3 * kWidth);
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* p = Source().Row(y);
    for (int x = 0; x < kWidth; ++x) {
      row[3 * x] = p[3 * x + 2];
      row[3 * x + 1] = p[3 * x + 1];
      row[3 * x + 2] = p[3 * x];
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

// --write-image FILE.bmp / --write-ppm FILE.ppm: the picture, for the peers.
int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--write-image") == 0)
      return WriteBitmapFile(argv[i + 1], Source().Header, Source().Bits) == 0 ? 0 : 1;
    if (std::strcmp(argv[i], "--write-ppm") == 0) return WritePpm(argv[i + 1]);
  }
  // Made before the first benchmark so that no measurement includes them.
  Destination();
  Noise();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
