#include "correction/ColorArithmetic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "EngineTestSupport.h"
#include "correction/TableKernels.h"
#include "SkipUnlessCi.h"

TEST(LinearMap, EdgeCases) {
  struct Case {
    uint8_t x0, y0, x1, y1;
    std::vector<std::pair<int, int>> expect;  // (input, output)
  } cases[] = {
      {0, 0, 255, 255, {{0, 0}, {1, 1}, {127, 127}, {254, 254}, {255, 255}}},
      {10, 10, 10, 200, {{0, 0}, {9, 0}, {10, 10}, {11, 255}, {255, 255}}},  // slope 255
      {20, 0, 235, 255, {{0, 0}, {20, 0}, {21, 1}, {234, 254}, {235, 255}, {255, 255}}},
      {0, 255, 255, 0, {{0, 255}, {255, 0}, {128, 127}}},  // falling line
      // 0 -> 0, 250 -> 200: slope 0.8f; 255 * 0.8f = 204.000003 -> 204
      {0, 0, 250, 200, {{250, 200}, {255, 204}, {5, 4}}},
      // slope 200/240 held as a single (0.83333331): 255 gives 212.49999 -> 212
      {0, 0, 240, 200, {{240, 200}, {255, 212}}},
  };
  for (const auto& c : cases) {
    TTransferTable t;
    LinearMap(t, c.x0, c.y0, c.x1, c.y1);
    for (auto [in, out] : c.expect)
      EXPECT_EQ(t[in], out) << int(c.x0) << "," << int(c.y0) << " " << int(c.x1) << "," << int(c.y1) << " at " << in;
  }
  // Every step of the identity is exact.
  TTransferTable id;
  LinearMap(id, 0, 0, 255, 255);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(id[i], i);
}

TEST(ChannelHelpers, RankClassMax) {
  EXPECT_EQ(ChannelRank(7, 7, 3, 2), 7);
  EXPECT_EQ(ChannelRank(200, 10, 90, 1), 10);
  EXPECT_EQ(ChannelRank(200, 10, 90, 3), 200);
  EXPECT_EQ(ChannelRank(200, 10, 90, 2), 90);
  struct {
    int r, g, b, cls;
  } classes[] = {{100, 100, 100, 1}, {10, 20, 20, 4}, {30, 20, 10, 1}, {30, 10, 20, 2}, {20, 30, 10, 3},
                 {10, 30, 20, 4},    {20, 10, 30, 5}, {10, 20, 30, 6}, {20, 20, 10, 1}, {10, 20, 10, 3}};
  for (auto c : classes) EXPECT_EQ(ChannelOrderClass(c.r, c.g, c.b), c.cls) << c.r << " " << c.g << " " << c.b;
  const int levels[] = {0, 1, 2, 100, 101, 254, 255};
  for (int r : levels)
    for (int g : levels)
      for (int b : levels) ASSERT_EQ(ChannelOrderClassFast(r, g, b), ChannelOrderClass(r, g, b)) << r << g << b;
  EXPECT_EQ(Max3(3, 250, 7), 250);
  EXPECT_EQ(MakeTriple(1, 2, 3), BGR(3, 2, 1));
}

TEST(Histogram, MeanAndLevel) {
  THistogram h{};
  EXPECT_EQ(HistogramMean(h), 0);  // empty: no division
  EXPECT_EQ(HistogramLevel(h, 50, true), 0);
  EXPECT_EQ(HistogramLevel(h, 50, false), 255);
  h[3] = 20;
  h[9] = 40;
  EXPECT_EQ(HistogramLevel(h, 50, true), 9);
  EXPECT_EQ(HistogramLevel(h, 20, true), 3);
  EXPECT_EQ(HistogramLevel(h, 40, false), 9);
  EXPECT_EQ(HistogramLevel(h, 41, false), 3);
  EXPECT_EQ(HistogramLevel(h, 61, false), 255);  // never reached
  // Means with exact halves round to even: (2 + 3) / 2 = 2.5 -> 2, (3 + 4) / 2 -> 4.
  THistogram a{}, b{};
  a[2] = 1, a[3] = 1;
  b[3] = 1, b[4] = 1;
  EXPECT_EQ(HistogramMean(a), 2);
  EXPECT_EQ(HistogramMean(b), 4);
  EXPECT_EQ(HistogramMean(h), 7);  // (60 + 360) / 60
}

TEST(RatioTable, RoundsHalvesToEvenAndHandlesZero) {
  const uint16_t* t = RatioTable();
  EXPECT_EQ(t[1 * 256 + 8], 12);    // 12.5 -> 12
  EXPECT_EQ(t[3 * 256 + 8], 38);    // 37.5 -> 38
  EXPECT_EQ(t[180 * 256 + 120], 150);
  EXPECT_EQ(t[200 * 256 + 0], 20000);
  EXPECT_EQ(t[255 * 256 + 0], 25500);
  EXPECT_EQ(t[0 * 256 + 0], 0);
  EXPECT_EQ(t[2 * 256 + 3], 67);
}

TEST(MultiplierTables, GammaAndSuppression) {
  TMultiplierTable g;
  GammaMultipliers(g, 1.0f);
  EXPECT_EQ(g[0], 0.0f);
  for (int j = 1; j < 256; ++j) ASSERT_FLOAT_EQ(g[j], 1.0f) << j;
  GammaMultipliers(g, 2.0f);
  EXPECT_EQ(std::nearbyint(100 * g[100]), 160);  // 255 * (100/255)^0.5 = 159.69
  GammaMultipliers(g, 0.5f);                      // mirror image: darkens
  EXPECT_LT(g[100], 1.0f);
  EXPECT_FLOAT_EQ(g[255], 1.0f);

  TMultiplierTable s;
  s.fill(-1);
  SuppressionCurve(0, s, 0.5f);
  for (float v : s) ASSERT_EQ(v, 1.0f);
  SuppressionCurve(100, s, 1.0f);  // x = 1: the straight ramp u
  EXPECT_EQ(s[0], 0.0f);
  EXPECT_FLOAT_EQ(s[50], 0.5f);
  EXPECT_EQ(s[100], 1.0f);
  EXPECT_EQ(s[200], 1.0f);
  SuppressionCurve(100, s, 2.0f);  // c = 0.5: u^0.5
  EXPECT_FLOAT_EQ(s[25], 0.5f);
  SuppressionCurve(100, s, 0.5f);  // 1 - (1 - u)^0.5
  EXPECT_FLOAT_EQ(s[75], 0.5f);
}

TEST(ThreePointCurve, PassesThroughItsPointsAndStaysMonotonic) {
  TTransferTable t;
  ThreePointCurve({0, 0}, {128, 100}, {255, 255}, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[255], 255);
  EXPECT_NEAR(t[128], 100, 1);
  for (int i = 1; i < 256; ++i) ASSERT_GE(t[i], t[i - 1]) << i;
  // Outside the span the straight line through s and e holds.
  ThreePointCurve({50, 20}, {100, 150}, {200, 220}, t);
  EXPECT_EQ(t[0], 0);     // 20 - 50 * 200/150 < 0
  EXPECT_EQ(t[49], 19);     // round(49 * 4/3 - 46.67)
  EXPECT_GE(t[50], 20);     // the curve's later steps may overwrite the start point
  EXPECT_EQ(t[230], 255);  // clamped above
  EXPECT_NEAR(t[100], 150, 1);
  for (int i = 51; i < 200; ++i) ASSERT_GT(t[i], 0) << "a point inside the span was left unfilled: " << i;
}

TEST(ThreePointCurve, AMiddlePointOnTheStartKeepsTheLine) {
  // No t inside (0, 1) can place the middle point: the straight line, no division by zero.
  TTransferTable t, line;
  ThreePointCurve({10, 10}, {10, 50}, {200, 200}, t);
  LinearMap(line, 10, 10, 200, 200);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(t[i], line[i], 1) << i;
}

TEST(BitMask, FillAndAreas) {
  TBitMask m;
  m.Width = 40;
  m.Height = 3;
  ASSERT_TRUE(AllocateMask(m));
  EXPECT_EQ(m.RowBytes(), 8);  // rows padded to 4 bytes
  TRect r{3, 1, 13, 2};
  FillMaskRect(m, &r, true);
  EXPECT_EQ(m.Rows[1][0], 0x1F);  // pixels 3..7: leftmost pixel is the top bit
  EXPECT_EQ(m.Rows[1][1], 0xF8);  // pixels 8..12
  EXPECT_EQ(m.Rows[0][0], 0);
  TRect outside{-5, -5, 100, 1};  // clipped to the mask
  FillMaskRect(m, &outside, true);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.Rows[0][i], 0xFF);
  EXPECT_EQ(m.Rows[0][5], 0);  // padding bits stay clear

  // One external area and no internal one: everything but that rectangle.
  TRefRegionList areas;
  areas.Add(Region(rkExternalArea, {2, 0, 4, 2}));
  TBitMask a;
  a.Width = 6;
  a.Height = 3;
  ASSERT_TRUE(AllocateMask(a));
  BuildAreaMask(areas, a);
  const char* expect[] = {"110011", "110011", "111111"};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(a.Bit(x, y), expect[y][x] == '1') << x << "," << y;
  // An internal area restricts, an external one inside it cuts a hole.
  areas.Add(Region(rkInternalArea, {1, 1, 6, 3}));
  FillMaskRect(a, nullptr, false);
  BuildAreaMask(areas, a);
  const char* expect2[] = {"000000", "010011", "011111"};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(a.Bit(x, y), expect2[y][x] == '1') << x << "," << y;
}

TEST(RegionBounds, NormalisesAndStaysInsideTheImage) {
  auto image = SolidImage(10, 8, BGR(0, 0, 0));
  EXPECT_EQ(RegionBounds(nullptr, *image), (TRect{0, 0, 10, 8}));
  TRefRegion r;
  r.Rect = {7, 6, 2, 1};
  EXPECT_EQ(RegionBounds(&r, *image), (TRect{2, 1, 7, 6}));
  r.Rect = {-3, 5, 20, 30};
  EXPECT_EQ(RegionBounds(&r, *image), (TRect{0, 5, 10, 8}));
  r.Rect = {12, 0, 15, 3};
  EXPECT_TRUE(RegionBounds(&r, *image).IsEmpty());
}

namespace {
// Every vector level this processor has, to compare with the plain path.
std::vector<TSimdLevel> VectorLevels() {
  std::vector<TSimdLevel> levels;
  for (TSimdLevel l : {TSimdLevel::Ssse3, TSimdLevel::Avx2, TSimdLevel::Vbmi})
    if (l <= BestSimdLevel()) levels.push_back(l);
  return levels;
}
}  // namespace

// TINTWELL_SIMD names every level, and never lifts one above the best.
TEST(TableKernels, SimdLevelNamedPicksTheNamedLevelUpToTheBest) {
  const struct {
    const char* name;
    TSimdLevel best, want;
  } cases[] = {
      {"scalar", TSimdLevel::Vbmi, TSimdLevel::Scalar}, {"ssse3", TSimdLevel::Vbmi, TSimdLevel::Ssse3},
      {"avx2", TSimdLevel::Vbmi, TSimdLevel::Avx2},     {"vbmi", TSimdLevel::Vbmi, TSimdLevel::Vbmi},
      {"ssse3", TSimdLevel::Avx2, TSimdLevel::Ssse3},   {"avx2", TSimdLevel::Ssse3, TSimdLevel::Ssse3},
      {"vbmi", TSimdLevel::Scalar, TSimdLevel::Scalar}, {"ssse3", TSimdLevel::Scalar, TSimdLevel::Scalar},
      {nullptr, TSimdLevel::Avx2, TSimdLevel::Avx2},    {"", TSimdLevel::Ssse3, TSimdLevel::Ssse3},
      {"SSE3", TSimdLevel::Vbmi, TSimdLevel::Vbmi},     {"sse2", TSimdLevel::Avx2, TSimdLevel::Avx2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SimdLevelNamed(c.name, c.best), c.want)
        << (c.name ? c.name : "(unset)") << " on " << SimdLevelName(c.best);
  for (TSimdLevel l : {TSimdLevel::Scalar, TSimdLevel::Ssse3, TSimdLevel::Avx2, TSimdLevel::Vbmi})
    EXPECT_EQ(SimdLevelNamed(SimdLevelName(l), TSimdLevel::Vbmi), l);
}

// The SSSE3 level has only the table steps and grey: every AVX2 helper
// answers as it does without a vector path, so that a processor without
// AVX2 never runs its code.
TEST(TableKernels, Ssse3LevelRunsNoAvx2Helper) {
  if (BestSimdLevel() < TSimdLevel::Ssse3) {
    SKIP_UNLESS_CI("no SSSE3 on this processor");
  }
  ForceSimdLevel(TSimdLevel::Ssse3);
  EXPECT_EQ(SimdLevel(), TSimdLevel::Ssse3);
  EXPECT_FALSE(VectorKernelsActive());
  std::vector<uint8_t> row(3 * 64, 7), mask(8, 0xFF);
  uint32_t masks[6];
  EXPECT_FALSE(OrderClasses32(row.data(), masks));
  uint64_t counts[7] = {};
  uint8_t noted[2];
  EXPECT_FALSE(CountOrderClasses(row.data(), 2, counts, noted));
  EXPECT_EQ(SumOutliers32(row.data(), 0, 100), ~uint32_t{0});
  TChannelBounds::TByGreen zero{}, full;
  full.fill(255);
  EXPECT_EQ(TChannelBounds(full, zero, full, zero, 255, 0).Within32(row.data()), ~uint32_t{0});
  std::vector<uint64_t> noColour(uint64_t{1} << 18, 0);
  std::vector<uint32_t> noRun(65536, kNoBlueRuns);
  EXPECT_EQ(KeepColoursInSet(row.data(), 64, mask.data(), noRun.data(), noColour.data()), 0);
  EXPECT_TRUE(TTableKernel(IdentityTriple()).Vectorised());
  ForceSimdLevel(std::nullopt);
}

// The vector path must give the very bytes of the plain path, for every
// length (tails), offset and table, on noise and on picture-like blocks
// whose values stay near each other (the short look-up), near 0 and 255 too.
TEST(TableKernels, VectorPathIsBitIdenticalToPlainPath) {
  if (VectorLevels().empty()) {
    SKIP_UNLESS_CI("no vector path on this processor");
  }
  std::mt19937 rng(7);
  TTableTriple t;
  for (auto& table : t)
    for (auto& v : table) v = static_cast<uint8_t>(rng());
  std::vector<uint8_t> noise(3 * 5000 + 20), blocks(noise.size());
  for (auto& v : noise) v = static_cast<uint8_t>(rng());
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Blocks of 32 pixels around a base that walks over every value, with
    // spreads from none to beyond the window.
    const int block = static_cast<int>(i / 96), spread = std::array{0, 7, 8, 9, 16, 40}[block % 6];
    const int base = (block * 37 + static_cast<int>(i % 3) * 85) % 256;
    const int v = base + (spread ? static_cast<int>(rng() % (2 * spread + 1)) - spread : 0);
    blocks[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
  }
  for (TSimdLevel level : VectorLevels()) {
    SCOPED_TRACE(SimdLevelName(level));
    for (const auto& src : {noise, blocks})
      for (int offset : {0, 1, 5, 14, 64})
        for (int n : {0, 1, 3, 31, 32, 33, 63, 64, 65, 95, 127, 129, 257, 300 - 2, 2048, 2113, 4935}) {
          std::vector<uint8_t> plain(src.size(), 0x55), vec(src.size(), 0x55);
          ForceSimdLevel(TSimdLevel::Scalar);
          ApplyTablesSpan(src.data() + offset, plain.data() + offset, n, t);
          ForceSimdLevel(level);
          ApplyTablesSpan(src.data() + offset, vec.data() + offset, n, t);
          ASSERT_EQ(plain, vec) << "n=" << n << " offset=" << offset;
          for (int i = 0; i < n; ++i)
            ASSERT_EQ(plain[offset + 3 * i + 1], t[1][src[offset + 3 * i + 1]]);  // and it is the table
        }
    // In place as well.
    for (const auto& src : {noise, blocks}) {
      std::vector<uint8_t> a(src), b(src);
      ForceSimdLevel(TSimdLevel::Scalar);
      ApplyTablesSpan(a.data(), a.data(), 4000, t);
      ForceSimdLevel(level);
      ApplyTablesSpan(b.data(), b.data(), 4000, t);
      EXPECT_EQ(a, b);
    }
  }
  ForceSimdLevel(std::nullopt);
}

// Background suppression and gamma on the vector path: every (multiplier
// index, value) pair, as pixels, must come out as on the plain path. The
// straight suppression lines have multipliers such as 1/2 whose exact halves
// round to even (n = 80: a few, taken from the exact table; n = 128: so many
// that the step is done in single precision); gamma 1.8 has products that a
// single-precision multiplication rounds the other way, and a copy of it gets
// one such multiplier.
TEST(TableKernels, StepsVectorPathIsBitIdenticalToPlainPath) {
  if (VectorLevels().empty()) {
    SKIP_UNLESS_CI("no vector path on this processor");
  }
  std::mt19937 rng(11);
  std::vector<uint8_t> pairs;  // (v, m, 0) for every m, v: the largest other channel and largest are m where v <= m
  for (int m = 0; m < 256; ++m)
    for (int v = 0; v < 256; ++v) pairs.insert(pairs.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(m), 0});
  std::vector<uint8_t> noise(3 * 4099);
  for (auto& v : noise) v = static_cast<uint8_t>(rng());
  TTableTriple randomTables;
  for (auto& table : randomTables)
    for (auto& v : table) v = static_cast<uint8_t>(rng());
  TMultiplierTable gamma18, gamma35, straight, straight128, curve;
  GammaMultipliers(gamma18, 1.8f);
  GammaMultipliers(gamma35, 0.35f);
  SuppressionCurve(80, straight, 1.0f);
  SuppressionCurve(128, straight128, 1.0f);
  TMultiplierTable gammaWithHalf = gamma18;
  gammaWithHalf[200] = 0.5f;
  SuppressionCurve(230, curve, 0.7f);
  struct Case {
    const TTableTriple tables;
    int weak;
    const TMultiplierTable *background, *gamma;
  } cases[] = {
      {IdentityTriple(), 0, &straight, nullptr}, {IdentityTriple(), 0, nullptr, &gamma18},
      {IdentityTriple(), 0, &curve, &gamma35},   {randomTables, 1, &curve, &gamma18},
      {randomTables, 2, &straight, &gamma35},    {randomTables, 2, nullptr, &gamma35},
      {IdentityTriple(), 1, &straight128, &gamma18}, {IdentityTriple(), 0, &curve, &gammaWithHalf},
  };
  for (TSimdLevel level : VectorLevels())
    for (const Case& c : cases)
      for (const auto& src : {pairs, noise})
        for (int n : {1, 3, 63, 65, static_cast<int>(src.size() / 3)}) {
          std::vector<uint8_t> plain(src.size()), vec(src.size());
          ForceSimdLevel(TSimdLevel::Scalar);
          TTableKernel(c.tables, c.weak, c.background, c.gamma).Apply(src.data(), plain.data(), n);
          ForceSimdLevel(level);
          const TTableKernel kernel(c.tables, c.weak, c.background, c.gamma);
          EXPECT_EQ(kernel.Vectorised(), level >= TSimdLevel::Avx2);  // SSSE3: the triple alone
          kernel.Apply(src.data(), vec.data(), n);
          ASSERT_EQ(plain, vec) << SimdLevelName(level) << " weak " << c.weak << (c.background ? " background" : "")
                                << (c.gamma ? " gamma" : "") << " n=" << n;
        }
  ForceSimdLevel(std::nullopt);
}

TEST(TableKernels, MaskRunEnd) {
  // bits: 1111 1111 | 0000 0001 | 1...
  uint8_t row[16] = {0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0, 0};
  EXPECT_EQ(MaskRunEnd(row, 0, 128, true), 8);
  EXPECT_EQ(MaskRunEnd(row, 8, 128, false), 15);
  EXPECT_EQ(MaskRunEnd(row, 15, 128, true), 80);
  EXPECT_EQ(MaskRunEnd(row, 80, 128, false), 128);
  EXPECT_EQ(MaskRunEnd(row, 3, 5, true), 5);  // stops at the width
}
