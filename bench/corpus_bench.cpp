// The colour engine's and geometry's kernels on one picture of the corpus
// (a binary PPM from make_corpus), into warm buffers, with memcpy of the
// same bytes into a warm buffer as the bound. Rates are the median of REPS
// runs (default 7, more for short measures, to about 50 ms); ratios the
// median of the ratios of REPS or more pairs of runs, the two kernels
// alternated. Prints one line per measure: NAME VALUE UNIT, for bench/corpus.sh
// to gather the worst over the corpus. Kernels run on the worker pool's
// threads (TINTWELL_THREADS) unless the name says "1 thread".
// Usage: corpus_bench PICTURE.ppm
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/WorkerPool.h"
#include "correction/Correction.h"
#include "correction/FilterGray.h"
#include "correction/LayerOperations.h"
#include "correction/Measurements.h"
#include "correction/RefLists.h"
#include "correction/TableKernels.h"
#include "image/DIBImage.h"
#include "image/Geometry.h"

namespace {
int reps = 7;

std::unique_ptr<TDIBImage> ReadPpm(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  int w = 0, h = 0, max = 0;
  if (std::fscanf(f, "P6 %d %d %d", &w, &h, &max) != 3 || max != 255 || std::fgetc(f) == EOF) {
    std::fclose(f);
    return nullptr;
  }
  auto image = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER header = MakeHeader24(w, h);
  if (!image->CreateFromHeader(&header)) return nullptr;
  std::vector<uint8_t> row(static_cast<size_t>(3 * w));
  for (int y = 0; y < h; ++y) {
    if (std::fread(row.data(), 1, row.size(), f) != row.size()) {
      std::fclose(f);
      return nullptr;
    }
    uint8_t* d = image->Row(y);
    for (int x = 0; x < w; ++x) {
      d[3 * x] = row[3 * x + 2];
      d[3 * x + 1] = row[3 * x + 1];
      d[3 * x + 2] = row[3 * x];
    }
  }
  std::fclose(f);
  return image;
}

// Median milliseconds of `reps` runs of f, or of as many as fill about
// 50 ms: a 1-MP pass takes a tenth of a millisecond, where seven runs
// are at the mercy of one interruption.
double MedianMs(const std::function<void()>& f) {
  std::vector<double> t;
  const auto w0 = std::chrono::steady_clock::now();
  f();  // warm
  const double warm = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
  const int runs = std::max(reps, std::min(201, static_cast<int>(50.0 / std::max(warm, 1e-3))));
  for (int i = 0; i < runs; ++i) {
    const auto a = std::chrono::steady_clock::now();
    f();
    const auto b = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::milli>(b - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The median of the ratios f / g over pairs of runs of each, alternated
// (as many pairs as fill about 100 ms, at least `reps`): the machine's
// drift between two separate medians stays out of the ratio, as with the
// peers' whole processes.
double MedianRatio(const std::function<void()>& f, const std::function<void()>& g) {
  auto time = [](const std::function<void()>& h) {
    const auto a = std::chrono::steady_clock::now();
    h();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
  };
  const double warm = time(f) + time(g);
  const int pairs = std::max(reps, std::min(201, static_cast<int>(100.0 / std::max(warm, 1e-3))));
  std::vector<double> r;
  for (int i = 0; i < pairs; ++i) {
    const double a = time(f), b = time(g);
    r.push_back(a / b);
  }
  std::sort(r.begin(), r.end());
  return r[r.size() / 2];
}

void Print(const char* name, double value, const char* unit) { std::printf("%s\t%.3f\t%s\n", name, value, unit); }

TTableTriple SomeTriple(int seed) {
  TTableTriple t;
  for (int c = 0; c < 3; ++c) LinearMap(t[c], uint8_t(10 + seed + c), 0, uint8_t(240 - seed), 255);
  return t;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corpus_bench PICTURE.ppm\n");
    return 2;
  }
  if (const char* r = std::getenv("REPS")) reps = std::max(1, std::atoi(r));
  auto source = ReadPpm(argv[1]);
  if (!source) {
    std::fprintf(stderr, "corpus_bench: cannot read %s\n", argv[1]);
    return 1;
  }
  TDIBImage dst;
  if (!dst.CreateLike(*source)) return 1;
  std::memcpy(dst.Bits, source->Bits, source->ImageBytes());
  const size_t bytes = source->ImageBytes();
  const double mp = double(source->Width()) * source->Height() / 1e6;
  std::printf("# %s: %d x %d, %d threads, %s kernels\n", argv[1], source->Width(), source->Height(),
              TWorkerPool::Shared().Threads(), SimdLevelName(SimdLevel()));

  const auto copy = [&] { std::memcpy(dst.Bits, source->Bits, bytes); };
  Print("memcpy", MedianMs(copy), "ms");

  TCorrectionParams one;
  one.Tables.Add(std::make_unique<TTableTriple>(SomeTriple(0)));
  TCorrectionParams eight;
  for (int i = 0; i < 8; ++i) eight.Tables.Add(std::make_unique<TTableTriple>(SomeTriple(i)));
  TCorrectionParams steps;
  steps.Tables.Add(std::make_unique<TTableTriple>(SomeTriple(0)));
  steps.GammaOn = true;
  GammaMultipliers(steps.GammaTable, 1.8f);
  steps.BackgroundOn = true;
  steps.WeakChannel = 3;
  SuppressionCurve(230, steps.BackgroundCurve, 0.7f);

  // Every ratio below is a median of alternated pairs (MedianRatio). The
  // kernels run on the pool unless under TCoreShare(1).
  const auto triple = [&] { ApplyCorrection(*source, dst, one, nullptr); };
  {
    TCoreShare single(1);
    Print("triple 1 thread / memcpy", MedianRatio(triple, copy), "x");
    Print("8 triples 1 thread / 1 triple 1 thread",
          MedianRatio([&] { ApplyCorrection(*source, dst, eight, nullptr); }, triple), "x");
    Print("gamma+background 1 thread / triple 1 thread",
          MedianRatio([&] { ApplyCorrection(*source, dst, steps, nullptr); }, triple), "x");
  }
  Print("triple / memcpy", MedianRatio(triple, copy), "x");
  Print("8 triples / 1 triple", MedianRatio([&] { ApplyCorrection(*source, dst, eight, nullptr); }, triple), "x");
  Print("gamma+background / memcpy", MedianRatio([&] { ApplyCorrection(*source, dst, steps, nullptr); }, copy), "x");
  Print("grey / memcpy", MedianRatio([&] { GrayKernel(*source, dst, nullptr, nullptr); }, copy), "x");

  // 10,000 boxes from 3 x 3 patches sampled over the whole picture, 10 % wide.
  {
    TLayerRangeList boxes;
    std::mt19937 rng(3);
    for (int i = 0; i < 10000; ++i) {
      TRefRegion patch;
      const int x = static_cast<int>(rng() % static_cast<unsigned>(source->Width() - 3));
      const int y = static_cast<int>(rng() % static_cast<unsigned>(source->Height() - 3));
      patch.Rect = {x, y, x + 3, y + 3};
      boxes.Add(std::make_unique<TLayerRange>(LayerRangeFromStats(RegionRatioStats(*source, &patch), 10)));
    }
    TBitMask mask;
    mask.Width = source->Width();
    mask.Height = source->Height();
    if (!AllocateMask(mask)) return 1;
    Print("select 10000 sampled boxes / triple", MedianRatio([&] {
            FillMaskRect(mask, nullptr, true);
            SelectLayer(*source, boxes, mask, nullptr, nullptr);
          }, triple),
          "x");
    TLayerRangeList few;
    for (int i = 0; i < 10; ++i) few.Add(std::make_unique<TLayerRange>(*boxes.Items(i)));
    Print("select 10 sampled boxes / triple", MedianRatio([&] {
            FillMaskRect(mask, nullptr, true);
            SelectLayer(*source, few, mask, nullptr, nullptr);
          }, triple),
          "x");
    // The look-ups alone, without the build: the pixel kernel over every row
    // against two random runs of blues (one look-up per pixel, the set never
    // asked), on the pool's threads and on one.
    {
      std::vector<uint64_t> set(size_t{1} << 18, 0);
      std::vector<uint32_t> runs(65536);
      std::mt19937 bits(7);
      for (uint32_t& e : runs) {
        e = 0;
        for (int k = 0; k < 2; ++k) {
          const unsigned lo = bits() % 256;
          e |= (lo | (lo + bits() % (256 - lo)) << 8) << 16 * k;
        }
      }
      auto lookups = [&](int first, int end) {
        for (int y = first; y < end; ++y) {
          uint8_t* m = mask.Rows[static_cast<size_t>(y)];
          const uint8_t* row = source->Row(y);
          const int done = KeepColoursInSet(row, source->Width(), m, runs.data(), set.data());
          for (int x = done; x < source->Width(); ++x) {  // the vector path's rest, as SelectLayer does it
            const uint8_t* p = row + 3 * x;
            const uint32_t e = runs[size_t{p[1]} << 8 | p[2]];
            auto in = [&](uint32_t run) { return p[0] >= (run & 255) && p[0] <= (run >> 8 & 255); };
            if (!in(e) && !in(e >> 16)) m[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
          }
        }
      };
      Print("select look-ups alone / triple", MedianRatio([&] {
              FillMaskRect(mask, nullptr, true);
              TWorkerPool::Shared().RunBands(source->Height(), lookups);
            }, triple),
            "x");
      TCoreShare single(1);
      Print("select look-ups alone 1 thread / triple 1 thread", MedianRatio([&] {
              FillMaskRect(mask, nullptr, true);
              lookups(0, source->Height());
            }, triple),
            "x");
    }
    // The two ways forced: the colour set's build alone (a one-pixel
    // region), and the per-colour memory on the whole picture.
    TRefRegion dot;
    dot.Rect = {0, 0, 1, 1};
    ForceLayerSelectWay(TLayerSelectWay::ColourSet);
    Print("select colour set build 10000 boxes", MedianMs([&] { SelectLayer(*source, boxes, mask, &dot, nullptr); }),
          "ms");
    ForceLayerSelectWay(TLayerSelectWay::Memo);
    Print("select memo 10000 sampled boxes / triple", MedianRatio([&] {
            FillMaskRect(mask, nullptr, true);
            SelectLayer(*source, boxes, mask, nullptr, nullptr);
          }, triple),
          "x");
    ForceLayerSelectWay(TLayerSelectWay::Auto);
  }

  for (bool dominant : {false, true}) {
    THistogram b, g, r;
    const double ms = MedianMs([&] { ChannelHistograms(*source, nullptr, dominant, true, b, g, r); });
    Print(dominant ? "histograms dominant" : "histograms all", mp / ms * 1000, "MP/s");
    TCoreShare single(1);
    const double ms1 = MedianMs([&] { ChannelHistograms(*source, nullptr, dominant, true, b, g, r); });
    Print(dominant ? "histograms dominant 1 thread" : "histograms all 1 thread", mp / ms1 * 1000, "MP/s");
  }

  // Geometry into a warm result (the block of the previous run reused, as
  // memcpy writes into a warm buffer), and rotate 180 into a fresh one.
  for (int angle : {rot90, rot270}) {
    std::unique_ptr<TDIBImage> result;
    const double ms = MedianMs([&] { RotateImage(*source, angle, result, nullptr); });
    Print(angle == rot90 ? "rotate 90" : "rotate 270", mp / ms * 1000, "MP/s");
  }
  std::unique_ptr<TDIBImage> result;
  Print("rotate 180 / memcpy", MedianRatio([&] { RotateImage(*source, rot180, result, nullptr); }, copy), "x");
  Print("rotate 180 fresh block / memcpy", MedianRatio([&] {
          result.reset();
          RotateImage(*source, rot180, result, nullptr);
        }, copy),
        "x");
  result.reset();
  const TRect most{source->Width() / 10, source->Height() / 10, source->Width() - 1, source->Height() - 1};
  const double cutBytes = double(most.Width()) * most.Height() * 3;
  Print("cut / memcpy", MedianRatio([&] { CutImage(*source, most, result, nullptr); }, copy) /
                            (cutBytes / static_cast<double>(bytes)),
        "x");
  return 0;
}
