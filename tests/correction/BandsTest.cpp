// The row kernels run in bands on the worker pool: every one must give the
// bytes (and measurements) it gives on one thread, report once per row of the
// whole picture in order up to 1, and stop at a cancel; and on every
// instruction-set level those of the plain path.
#include <gtest/gtest.h>

#include <random>

#include "EngineTestSupport.h"
#include "base/WorkerPool.h"
#include "correction/Correction.h"
#include "correction/FilterGray.h"
#include "correction/LayerOperations.h"
#include "correction/Measurements.h"
#include "correction/TableKernels.h"

namespace {
// A photograph-like picture with noisy rows mixed in (both ways of counting
// histograms), large enough that the kernels use the pool.
std::unique_ptr<TDIBImage> BandPicture(int width, int height) {
  auto image = PatternImage(width, height, 3);
  std::mt19937 rng(static_cast<uint32_t>(width));
  for (int y = 0; y < height; ++y) {
    if (y % 7 == 3) continue;  // noise
    uint8_t* row = image->Row(y);
    for (int x = 0; x < width; ++x) {
      const int n = static_cast<int>(rng() % 5);
      row[3 * x] = static_cast<uint8_t>(40 + (x + y) % 160 + n);
      row[3 * x + 1] = static_cast<uint8_t>(90 + (y / 3) % 120 + n);
      row[3 * x + 2] = static_cast<uint8_t>(200 - (x / 2 + y) % 180 + n);
    }
  }
  return image;
}

TBitMask StripedMask(const TDIBImage& image) {
  TBitMask m;
  m.Width = image.Width();
  m.Height = image.Height();
  EXPECT_TRUE(AllocateMask(m));
  for (int y = 0; y < m.Height; ++y)
    for (int x = 0; x < m.Width; ++x)
      if ((x * 7 + y * 3) % 11 < 6) m.Rows[static_cast<size_t>(y)][x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  return m;
}

std::vector<uint8_t> MaskBytes(const TBitMask& m) {
  std::vector<uint8_t> out;
  for (int y = 0; y < m.Height; ++y) out.insert(out.end(), m.Rows[static_cast<size_t>(y)], m.Rows[static_cast<size_t>(y)] + m.RowBytes());
  return out;
}

// What every kernel makes of the picture, with the progress fractions of one.
struct TResults {
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<THistogram> histograms;
  std::vector<float> fractions;
};

TResults RunAll(const TDIBImage& source) {
  TResults out;
  std::mt19937 rng(9);
  TCorrectionParams p;
  auto t = std::make_unique<TTableTriple>();
  for (auto& table : *t)
    for (auto& v : table) v = static_cast<uint8_t>(rng());
  p.Tables.Add(std::move(t));
  GammaMultipliers(p.GammaTable, 1.8f);
  SuppressionCurve(230, p.BackgroundCurve, 0.7f);
  const TBitMask mask = StripedMask(source);
  auto run = [&](const std::function<bool(TDIBImage&, const TProgress&)>& kernel) {
    auto copy = std::make_unique<TDIBImage>();
    EXPECT_TRUE(copy->CreateLike(source));
    std::memcpy(copy->Bits, source.Bits, source.ImageBytes());
    out.fractions.clear();
    EXPECT_TRUE(kernel(*copy, [&](float f) {
      out.fractions.push_back(f);
      return true;
    }));
    out.pictures.push_back(Bytes(*copy));
  };
  for (int form = 0; form < 3; ++form)
    run([&](TDIBImage& image, const TProgress& progress) {
      p.GammaOn = form >= 1;
      p.BackgroundOn = form == 2;
      p.WeakChannel = 2;
      p.UseMask = form == 1;
      if (p.UseMask) {
        p.Mask = StripedMask(source);
      } else {
        FreeMask(p.Mask);
      }
      return ApplyCorrection(source, image, p, progress);
    });
  run([&](TDIBImage& image, const TProgress& progress) { return GrayKernel(image, image, &mask, progress); });
  run([&](TDIBImage& image, const TProgress& progress) { return FilterKernel(source, image, nullptr, progress); });
  for (int op : {loReplaceColor, loFillLayer, loTransferLayer})
    run([&](TDIBImage& image, const TProgress& progress) {
      return LayerKernel(source, image, mask, progress, BGR(200, 100, 50), op);
    });
  for (TLayerSelectWay way : {TLayerSelectWay::Memo, TLayerSelectWay::ColourSet}) {
    ForceLayerSelectWay(way);
    TLayerRangeList list;
    for (int i = 0; i < 40; ++i) {
      const int a = static_cast<int>(rng() % 400), b = static_cast<int>(rng() % 400), v = static_cast<int>(rng() % 256);
      list.Add(std::make_unique<TLayerRange>(TLayerRange{uint16_t(a), uint16_t(a + 80), uint16_t(b),
                                                         uint16_t(b + 80), uint16_t(v), uint16_t(v + 90)}));
    }
    TBitMask selected = StripedMask(source);
    TRefRegion region;
    region.Rect = {0, 1, source.Width(), source.Height() - 1};
    EXPECT_TRUE(SelectLayer(source, list, selected, &region, nullptr));
    out.pictures.push_back(MaskBytes(selected));
  }
  ForceLayerSelectWay(TLayerSelectWay::Auto);
  for (bool dominant : {false, true}) {
    THistogram b{}, g{}, r{};
    ChannelHistograms(source, nullptr, dominant, true, b, g, r);
    out.histograms.insert(out.histograms.end(), {b, g, r});
  }
  return out;
}
}  // namespace

TEST(Bands, KernelsGiveTheBytesAndCountsOfOneThread) {
  if (TWorkerPool::Shared().Threads() < 2) GTEST_SKIP() << "one thread only";
  SetKernelBandMinimum(1 << 16);  // bands on these small pictures
  for (int width : {1, 3, 63, 65, 1025}) {
    // Above the lowered threshold; the widest above that of the pair histograms.
    const int height = width == 1025 ? 1031 : (1 << 16) / width + 7 + (width % 2);
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    const auto picture = BandPicture(width, height);
    TResults one;
    {
      TCoreShare single(1);
      one = RunAll(*picture);
    }
    const TResults many = RunAll(*picture);
    ASSERT_EQ(one.pictures.size(), many.pictures.size());
    for (size_t i = 0; i < one.pictures.size(); ++i) EXPECT_TRUE(one.pictures[i] == many.pictures[i]) << "kernel " << i;
    EXPECT_EQ(one.histograms, many.histograms);
    // Once per row of the whole picture, in order, ending at 1.
    ASSERT_EQ(many.fractions.size(), static_cast<size_t>(height));
    EXPECT_TRUE(std::is_sorted(many.fractions.begin(), many.fractions.end()));
    EXPECT_EQ(many.fractions.back(), 1.0f);
  }
  SetKernelBandMinimum(int64_t{1} << 22);
}

// Every instruction-set level the processor has gives the plain path's bytes
// and counts in every kernel (corrections with and without the steps, grey,
// layers, selection, histograms), on odd widths and several heights.
TEST(Bands, EveryLevelGivesTheBytesAndCountsOfThePlainPath) {
  for (int width : {1, 3, 63, 65, 1025})
    for (int height : {1, 9, 40}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height);
      const auto picture = BandPicture(width, height);
      ForceSimdLevel(TSimdLevel::Scalar);
      const TResults plain = RunAll(*picture);
      for (TSimdLevel level : {TSimdLevel::Ssse3, TSimdLevel::Avx2, TSimdLevel::Vbmi}) {
        if (level > BestSimdLevel()) continue;
        ForceSimdLevel(level);
        const TResults vector = RunAll(*picture);
        ASSERT_EQ(plain.pictures.size(), vector.pictures.size());
        for (size_t i = 0; i < plain.pictures.size(); ++i)
          EXPECT_TRUE(plain.pictures[i] == vector.pictures[i]) << SimdLevelName(level) << " kernel " << i;
        EXPECT_EQ(plain.histograms, vector.histograms) << SimdLevelName(level);
      }
      ForceSimdLevel(std::nullopt);
    }
}

TEST(Bands, CancelStopsABandedCorrection) {
  SetKernelBandMinimum(1 << 16);
  const auto picture = BandPicture(257, 1000);
  TCorrectionParams p;
  auto t = std::make_unique<TTableTriple>();
  for (auto& table : *t) table.fill(7);
  p.Tables.Add(std::move(t));
  int calls = 0;
  EXPECT_FALSE(ApplyCorrection(*picture, *picture, p, [&](float) { return ++calls < 10; }));
  EXPECT_EQ(calls, 10);
  // A report counts the rows done over all bands: at least the ten
  // reported are. (Bands may run ahead of the reports, so how far they got
  // after the cancel is the pool's business.)
  int done = 0;
  for (int y = 0; y < 1000; ++y) done += GetPixel(*picture, 128, y) == BGR(7, 7, 7);
  EXPECT_GE(done, 10);
  SetKernelBandMinimum(int64_t{1} << 22);
}
