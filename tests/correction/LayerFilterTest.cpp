#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "EngineTestSupport.h"
#include "correction/FilterGray.h"
#include "correction/LayerOperations.h"
#include "correction/TableKernels.h"

namespace {
TLayerRange Box(int loRG, int hiRG, int loBG, int hiBG, int loV, int hiV) {
  return TLayerRange{uint16_t(loRG), uint16_t(hiRG), uint16_t(loBG), uint16_t(hiBG), uint16_t(loV), uint16_t(hiV)};
}
TBitMask FullMask(const TDIBImage& image) {
  TBitMask m;
  m.Width = image.Width();
  m.Height = image.Height();
  EXPECT_TRUE(AllocateMask(m));
  FillMaskRect(m, nullptr, true);
  return m;
}
}  // namespace

TEST(LayerRanges, BoxesFromRegionStatistics) {
  auto image = SolidImage(4, 2, BGR(60, 120, 180));
  TRatioStats s = RegionRatioStats(*image, nullptr);
  struct {
    int percent;
    TLayerRange expect;
  } cases[] = {{0, Box(150, 150, 50, 50, 180, 180)},
               {10, Box(135, 165, 45, 55, 162, 198)},
               // Lo x 1.99 and Hi x 0.01: every box turns empty (Lo > Hi)
               {-99, Box(298, 2, 100, 1, 358, 2)},
               {100, Box(0, 300, 0, 100, 0, 360)}};
  for (const auto& c : cases) EXPECT_EQ(LayerRangeFromStats(s, c.percent), c.expect) << c.percent;
  SetPixel(*image, 0, 0, BGR(30, 120, 90));

  TRefRegionList regions, areas;
  TImageWindowData window{image.get(), &regions, &areas};
  TScriptedPrompts prompts;
  TLayerRangeList list;
  EXPECT_FALSE(BuildLayerRanges(window, 0, list, prompts));
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0], std::string("warning: ") + EngineTexts::NoReferenceRegion);
  regions.Add(Region(rkWhite, {0, 0, 1, 1}));  // a region, but no colour region: an empty layer
  EXPECT_TRUE(BuildLayerRanges(window, 0, list, prompts));
  EXPECT_EQ(list.Count(), 0);
  regions.Add(Region(rkColor, {1, 0, 4, 2}));
  regions.Add(Region(rkColor, {0, 0, 1, 1}));
  EXPECT_TRUE(BuildLayerRanges(window, 0, list, prompts));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(*list.Items(0), Box(150, 150, 50, 50, 180, 180));
  EXPECT_EQ(*list.Items(1), Box(75, 75, 25, 25, 120, 120));
  // One box per pixel for the Filter: a 2 x 2 region gives 4.
  TLayerRangeList pixels;
  EXPECT_TRUE(BuildPixelRanges(window, 0, pixels, prompts));
  EXPECT_EQ(pixels.Count(), 6 + 1);
  EXPECT_EQ(*pixels.Items(6), Box(75, 75, 25, 25, 120, 120));
}

// The remembered, indexed selection must agree with testing every box in turn.
// On a pattern and on a photograph-like picture (gradients with noise, whose
// blocks take the short look-ups of the vector path), with the boxes of a
// marked region's pixels as well as random ones. Rows are wide enough for
// blocks of 64 pixels, some of them partly cleared in the mask before.
TEST(SelectLayer, AgreesWithTheBoxTestForEveryPixel) {
  constexpr int kWidth = 161;
  auto pattern = PatternImage(kWidth, 47, 11);
  // Some grey and green-0 pixels as well.
  for (int x = 0; x < kWidth; ++x) SetPixel(*pattern, x, 3, BGR(uint8_t(x * 4), 0, uint8_t(x * 3)));
  for (int x = 0; x < kWidth; ++x) SetPixel(*pattern, x, 4, BGR(uint8_t(x * 4), uint8_t(x * 4), uint8_t(x * 4)));
  // One green, red in steps of 1 to 3: sixteen neighbours' runs lie near
  // each other or just too far apart to be fetched together.
  for (int y = 10; y < 13; ++y)
    for (int x = 0; x < kWidth; ++x) SetPixel(*pattern, x, y, BGR(uint8_t(x * 5), 100, uint8_t((y - 9) * x)));
  // One green, and one red in three pixels of four; the fourth's red lies
  // just inside or just outside the 32 reds around it (in the middle of the
  // reds and at both ends).
  for (int y = 14; y < 17; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int red = std::array{120, 250, 5}[static_cast<size_t>(y - 14)];
      const int off = x % 4 == 1 ? std::array{-17, -16, 15, 16}[static_cast<size_t>(x / 4 % 4)] : 0;
      SetPixel(*pattern, x, y, BGR(uint8_t(x * 5), 100, uint8_t(std::clamp(red + off, 0, 255))));
    }
  std::mt19937 rng(5);
  auto photo = PatternImage(kWidth, 47, 0);
  for (int y = 0; y < 47; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int n = static_cast<int>(rng() % 7) - 3;
      SetPixel(*photo, x, y, BGR(uint8_t(60 + x + n), uint8_t(90 + y + n), uint8_t(150 - x / 2 - y + n)));
    }
  const std::mt19937 afterPictures = rng;
  for (TLayerSelectWay way : {TLayerSelectWay::Memo, TLayerSelectWay::ColourSet}) {
    ForceLayerSelectWay(way);
    rng = afterPictures;  // the same boxes for both ways
    for (const TDIBImage* image : {pattern.get(), photo.get()})
      for (int boxes : {1, 7, 300, 3000, -20000, 0}) {
        TLayerRangeList list;
        // 0: the boxes of the pixels of a small region, 10 % wide.
        for (int y = 20; y < 24 && boxes == 0; ++y)
          for (int x = 30; x < 34; ++x) {
            TRefRegion px;
            px.Rect = {x, y, x + 1, y + 1};
            list.Add(std::make_unique<TLayerRange>(LayerRangeFromStats(RegionRatioStats(*image, &px), 10)));
          }
        // Negative: that many boxes over every brightness and ratio, too many for the index.
        for (int i = 0; i < -boxes; ++i)
          list.Add(std::make_unique<TLayerRange>(Box(0, 25500, 3 * i + 1, 3 * i + 1, 0, 255)));
        for (int i = 0; i < boxes; ++i) {
          int a = rng() % 600, b = rng() % 600, v = rng() % 256;
          int wide = rng() % 8 == 0 ? 25000 : 40;
          list.Add(std::make_unique<TLayerRange>(Box(a, a + rng() % wide, b, b + rng() % wide, v, v + rng() % 120)));
        }
        if (boxes != 0) {
          list.Add(std::make_unique<TLayerRange>(Box(9000, 8000, 0, 60000, 0, 255)));  // empty box
          list.Add(std::make_unique<TLayerRange>(Box(0, 25500, 0, 300, 0, 0)));        // only v = 0
        }
        TBitMask mask = FullMask(*image);
        TRect hole{5, 5, 120, 9};
        FillMaskRect(mask, &hole, false);  // candidates come in through the mask
        TRefRegion region;
        region.Rect = {2, 1, kWidth - 3, 45};
        ASSERT_TRUE(SelectLayer(*image, list, mask, &region, nullptr));
        const uint16_t* ratio = RatioTable();
        int selected = 0;
        for (int y = 0; y < 47; ++y)
          for (int x = 0; x < kWidth; ++x) {
            const TRGBTriple p = GetPixel(*image, x, y);
            bool expect = !hole.Contains(x, y);
            if (expect && region.Rect.Contains(x, y)) {
              const int rg = ratio[p.Red * 256 + p.Green], bg = ratio[p.Blue * 256 + p.Green];
              const int v = Max3(p.Blue, p.Green, p.Red);
              bool in = false;
              for (int i = 0; i < list.Count() && !in; ++i) {
                const TLayerRange& b = *list.Items(i);
                in = b.LoRG <= rg && rg <= b.HiRG && b.LoBG <= bg && bg <= b.HiBG && b.LoV <= v && v <= b.HiV;
              }
              expect = in;
            }
            if (region.Rect.Contains(x, y) && !hole.Contains(x, y)) selected += mask.Bit(x, y);
            ASSERT_EQ(mask.Bit(x, y), expect) << boxes << " boxes, pixel " << x << "," << y;
          }
        if (boxes == 3000 || boxes == 0) {
          EXPECT_GT(selected, 50);  // the comparison saw both answers
          EXPECT_LT(selected, (kWidth - 5) * 44 - 115 * 4 - 50);
        }
      }
  }
  ForceLayerSelectWay(TLayerSelectWay::Auto);
}

// The colour set decides every one of the 2^24 colours as the box loop does:
// a picture holding each colour once, against boxes of every kind (empty,
// all colours, one colour, narrow and wide, brightness-cut, ratio bounds
// beyond any pixel), and enough overlapping ones to fill the planes by the
// difference array.
TEST(SelectLayer, ColourSetAgreesWithTheBoxLoopOnEveryColour) {
  auto image = PatternImage(4096, 4096);
  for (int y = 0; y < 4096; ++y) {
    uint8_t* row = image->Row(y);
    for (int x = 0; x < 4096; ++x) {
      const uint32_t c = static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x);
      row[3 * x] = static_cast<uint8_t>(c);
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  const uint16_t* ratio = RatioTable();
  std::mt19937 rng(23);
  auto randomBox = [&](int wide) {
    const int a = rng() % 26000, b = rng() % 26000, v = rng() % 300;
    return Box(a, a + rng() % wide, b, b + rng() % wide, v, v + rng() % 200);
  };
  // rg, bg and v of colour (b 30, g 70, r 200), alone.
  const TLayerRange single =
      Box(ratio[200 * 256 + 70], ratio[200 * 256 + 70], ratio[30 * 256 + 70], ratio[30 * 256 + 70], 200, 200);
  std::vector<std::vector<TLayerRange>> sets = {
      {},
      {Box(9000, 8000, 0, 60000, 0, 255)},  // empty
      {Box(0, 65535, 0, 65535, 0, 65535)},  // everything
      {single},
      {Box(0, 25500, 0, 300, 0, 0), Box(26000, 30000, 0, 100, 0, 255), Box(100, 100, 0, 25500, 250, 300)},
      {},
      {},
      {},
      {},
      {},
      {}};
  for (int i = 0; i < 12; ++i) sets[5].push_back(randomBox(i % 3 == 0 ? 26000 : 200));
  for (int i = 0; i < 3000; ++i) sets[6].push_back(randomBox(i % 50 == 0 ? 20000 : 3000));
  // Wide boxes with many boxes inside them, repeats among them, and a few
  // outside: what busy patches give, where boxes and rectangles held by
  // others are dropped.
  for (int i = 0; i < 40; ++i) sets[7].push_back(randomBox(26000));
  for (int i = 0; i < 2000; ++i) {
    const TLayerRange& outer = sets[7][static_cast<size_t>(rng() % 40)];
    auto inside = [&](int lo, int hi) {
      const int a = lo + static_cast<int>(rng() % static_cast<unsigned>(std::max(hi - lo, 0) + 1));
      return std::pair<int, int>(a, a + static_cast<int>(rng() % static_cast<unsigned>(hi - a + 1)));
    };
    const auto [rgLo, rgHi] = inside(outer.LoRG, outer.HiRG);
    const auto [bgLo, bgHi] = inside(outer.LoBG, outer.HiBG);
    const auto [vLo, vHi] = inside(outer.LoV, outer.HiV);
    sets[7].push_back(Box(rgLo, rgHi, bgLo, bgHi, vLo, vHi));
    if (i % 10 == 0) sets[7].push_back(sets[7].back());
  }
  for (int i = 0; i < 20; ++i) sets[7].push_back(randomBox(3000));
  // Wide boxes side by side, none holding another: on a plane their
  // rectangles overlap, and each still adds colours of its own.
  for (int i = 0; i < 40; ++i) sets[8].push_back(Box(0, 25500, 100 + 5 * i, 150 + 5 * i, 0, 255));
  // Narrow boxes side by side on a grid of ratios, none touching another:
  // at most greens each makes one or two rectangles of its own, sixteen
  // boxes at a time, and every rectangle counts.
  for (int k = 0; k < 15; ++k)
    for (int j = 0; j < 15; ++j) sets[9].push_back(Box(50 + 10 * k, 55 + 10 * k, 50 + 10 * j, 55 + 10 * j, (k + j) % 2 ? 0 : 200, 255));
  // More narrow boxes than 16-bit counts can hold on a plane: each makes a
  // small rectangle at most greens, and the sums are summed in 32 bits.
  for (int i = 0; i < 34000; ++i) {
    const int a = 50 + static_cast<int>(rng() % 350), b = 50 + static_cast<int>(rng() % 350);
    sets[10].push_back(Box(a, a + 20, b, b + 20, 0, 255));
  }
  ForceLayerSelectWay(TLayerSelectWay::ColourSet);
  for (size_t k = 0; k < sets.size(); ++k) {
    TLayerRangeList list;
    for (const TLayerRange& b : sets[k]) list.Add(std::make_unique<TLayerRange>(b));
    TBitMask mask = FullMask(*image);
    ASSERT_TRUE(SelectLayer(*image, list, mask, nullptr, nullptr));
    // The plain paths of the set's build and of the pixel look-ups give the
    // same mask, from a start that is not a whole mask byte.
    {
      TBitMask plain = FullMask(*image), vector = FullMask(*image);
      TRefRegion region;
      region.Rect = {3, 0, 4093, 4096};
      ForceSimdLevel(TSimdLevel::Scalar);
      ASSERT_TRUE(SelectLayer(*image, list, plain, &region, nullptr));
      ForceSimdLevel(std::nullopt);
      ASSERT_TRUE(SelectLayer(*image, list, vector, &region, nullptr));
      for (int y = 0; y < 4096; ++y)
        ASSERT_EQ(std::memcmp(plain.Rows[static_cast<size_t>(y)], vector.Rows[static_cast<size_t>(y)],
                              static_cast<size_t>(plain.RowBytes())),
                  0)
            << "set " << k << " row " << y;
    }
    // The box loop, per colour: in the big set only a sample of colours.
    int64_t selected = 0;
    const int step = sets[k].size() > 10000 ? 9973 : sets[k].size() > 100 ? 97 : 1;
    for (uint32_t c = 0; c < (1u << 24); c += static_cast<uint32_t>(step)) {
      const int b = c & 255, g = c >> 8 & 255, r = c >> 16;
      const int rg = ratio[r * 256 + g], bg = ratio[b * 256 + g], v = std::max({r, g, b});
      bool in = false;
      for (const TLayerRange& e : sets[k])
        if (e.LoRG <= rg && rg <= e.HiRG && e.LoBG <= bg && bg <= e.HiBG && e.LoV <= v && v <= e.HiV) {
          in = true;
          break;
        }
      const bool got = mask.Bit(static_cast<int>(c & 4095), static_cast<int>(c >> 12));
      selected += got;
      ASSERT_EQ(got, in) << "set " << k << " colour b" << b << " g" << g << " r" << r;
    }
    if (k == 2) {
      EXPECT_EQ(selected, int64_t{1} << 24);
    } else if (k == 3) {
      EXPECT_GE(selected, 1);
    } else if (k >= 5) {
      EXPECT_GT(selected, k == 10 ? 100 : 1000);  // the last set is sampled sparsely
    }
  }
  ForceLayerSelectWay(TLayerSelectWay::Auto);
}

TEST(SelectLayer, GreenZeroAndProgress) {
  auto image = SolidImage(3, 2, BGR(40, 0, 80));
  SetPixel(*image, 1, 0, BGR(40, 1, 80));  // same box? rg 8000 as well, but bg 4000: yes
  SetPixel(*image, 2, 0, BGR(40, 2, 80));  // rg 4000: no
  TLayerRangeList list;
  TRatioStats s = RegionRatioStats(*image, nullptr);
  TRefRegion first;
  first.Rect = {0, 0, 1, 1};
  list.Add(std::make_unique<TLayerRange>(LayerRangeFromStats(RegionRatioStats(*image, &first), 0)));
  EXPECT_EQ(*list.Items(0), Box(8000, 8000, 4000, 4000, 80, 80));
  TBitMask mask = FullMask(*image);
  std::vector<float> seen;
  ASSERT_TRUE(SelectLayer(*image, list, mask, nullptr, [&](float f) {
    seen.push_back(f);
    return true;
  }));
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f}));
  EXPECT_TRUE(mask.Bit(0, 0));
  EXPECT_TRUE(mask.Bit(1, 0));
  EXPECT_FALSE(mask.Bit(2, 0));
  EXPECT_FALSE(SelectLayer(*image, list, mask, nullptr, [](float) { return false; }));
  (void)s;
}

TEST(LayerKernel, ReplaceFillTransfer) {
  auto image = SolidImage(4, 1, BGR(10, 20, 100));
  SetPixel(*image, 3, 0, BGR(1, 2, 3));
  TBitMask mask = FullMask(*image);
  TRect unselected{3, 0, 4, 1};
  FillMaskRect(mask, &unselected, false);
  struct Case {
    int op;
    TRGBTriple color, selected, other;
  } cases[] = {
      {loReplaceColor, BGR(50, 100, 200), BGR(25, 50, 100), BGR(1, 2, 3)},  // keeps brightness 100
      {loReplaceColor, BGR(0, 0, 0), BGR(0, 0, 0), BGR(1, 2, 3)},           // d = 1
      {loReplaceColor, BGR(30, 60, 90), BGR(33, 66, 100), BGR(1, 2, 3)},    // trunc(30 x single(100/90))
      {loFillLayer, BGR(7, 8, 9), BGR(7, 8, 9), BGR(1, 2, 3)},
      {loTransferLayer, BGR(7, 8, 9), BGR(10, 20, 100), BGR(255, 255, 255)},
  };
  for (const auto& c : cases) {
    auto dest = SolidImage(4, 1, BGR(0xAA, 0xAA, 0xAA));
    ASSERT_TRUE(LayerKernel(*image, *dest, mask, nullptr, c.color, c.op));
    EXPECT_EQ(GetPixel(*dest, 0, 0), c.selected) << c.op;
    EXPECT_EQ(GetPixel(*dest, 2, 0), c.selected) << c.op;
    EXPECT_EQ(GetPixel(*dest, 3, 0), c.other) << c.op;
  }
  auto dest = SolidImage(4, 1, BGR(0, 0, 0));
  EXPECT_FALSE(LayerKernel(*image, *dest, mask, nullptr, BGR(1, 1, 1), 7));
}

// The integer shortcut of the grey value against the extended-precision definition.
TEST(FilterGray, GreyValueMatchesTheDefinitionOnAGrid) {
  int ties = 0;
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; ++b) {
        const long long expect = std::llrint(0.3L * r + 0.59L * g + 0.11L * b);
        ASSERT_EQ(GrayOf(uint8_t(b), uint8_t(g), uint8_t(r)), expect) << r << " " << g << " " << b;
        ties += (30 * r + 59 * g + 11 * b) % 100 == 50;
      }
  EXPECT_GT(ties, 1000);  // the long way was taken often
}

TEST(FilterGray, KernelsAndTies) {
  auto image = SolidImage(3, 1, BGR(30, 60, 200));
  SetPixel(*image, 1, 0, BGR(0, 0, 255));
  SetPixel(*image, 2, 0, BGR(255, 255, 255));
  auto dest = SolidImage(3, 1, BGR(0, 0, 0));
  ASSERT_TRUE(FilterKernel(*image, *dest, nullptr, nullptr));
  EXPECT_EQ(GetPixel(*dest, 0, 0), BGR(200, 200, 200));
  ASSERT_TRUE(GrayKernel(*image, *dest, nullptr, nullptr));
  EXPECT_EQ(GetPixel(*dest, 1, 0), BGR(76, 76, 76));  // 76.5 ties to even
  EXPECT_EQ(GetPixel(*dest, 0, 0), BGR(99, 99, 99));  // 60 + 35.4 + 3.3 = 98.7
  EXPECT_EQ(GetPixel(*dest, 2, 0), BGR(255, 255, 255));
  // With a mask only selected pixels change.
  TBitMask mask;
  mask.Width = 3;
  mask.Height = 1;
  ASSERT_TRUE(AllocateMask(mask));
  TRect one{1, 0, 2, 1};
  FillMaskRect(mask, &one, true);
  ASSERT_TRUE(FilterKernel(*image, *image, &mask, nullptr));
  EXPECT_EQ(GetPixel(*image, 0, 0), BGR(30, 60, 200));
  EXPECT_EQ(GetPixel(*image, 1, 0), BGR(255, 255, 255));
}

// The grey kernel's vector path gives the bytes of the plain one for every
// colour (exact halves included), in place and into another picture, and at
// widths whose rows end in part groups.
TEST(FilterGray, VectorPathMatchesThePlainPathOnEveryColour) {
  std::vector<TSimdLevel> levels;
  for (TSimdLevel l : {TSimdLevel::Ssse3, TSimdLevel::Avx2, TSimdLevel::Vbmi})
    if (l <= BestSimdLevel()) levels.push_back(l);
  if (levels.empty()) GTEST_SKIP() << "no vector path on this processor";
  auto all = PatternImage(4096, 4096);
  for (int y = 0; y < 4096; ++y)
    for (int x = 0; x < 4096; ++x) {
      const uint32_t c = static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x);
      std::memcpy(all->Row(y) + 3 * x, &c, 3);
    }
  std::vector<std::unique_ptr<TDIBImage>> pictures;
  for (int width : {1, 3, 31, 63, 65, 97}) pictures.push_back(PatternImage(width, 37, static_cast<uint32_t>(width)));
  pictures.push_back(std::move(all));
  for (const auto& picture : pictures) {
    auto plain = SolidImage(picture->Width(), picture->Height(), BGR(1, 2, 3));
    ForceSimdLevel(TSimdLevel::Scalar);
    ASSERT_TRUE(GrayKernel(*picture, *plain, nullptr, nullptr));
    for (TSimdLevel level : levels) {
      ForceSimdLevel(level);
      auto other = SolidImage(picture->Width(), picture->Height(), BGR(1, 2, 3));
      ASSERT_TRUE(GrayKernel(*picture, *other, nullptr, nullptr));
      EXPECT_TRUE(SamePicturePixels(*plain, *other)) << SimdLevelName(level) << " width " << picture->Width();
      auto inPlace = SolidImage(picture->Width(), picture->Height(), BGR(0, 0, 0));
      std::memcpy(inPlace->Bits, picture->Bits, picture->ImageBytes());
      ASSERT_TRUE(GrayKernel(*inPlace, *inPlace, nullptr, nullptr));
      EXPECT_TRUE(SamePicturePixels(*plain, *inPlace)) << SimdLevelName(level) << " in place";
    }
  }
  ForceSimdLevel(std::nullopt);
  // And it is the definition: every colour against GrayOf.
  for (int y = 0; y < 4096; y += 17) {
    auto grey = SolidImage(4096, 1, BGR(0, 0, 0));
    std::memcpy(grey->Row(0), pictures.back()->Row(y), 3 * 4096);
    ASSERT_TRUE(GrayKernel(*grey, *grey, nullptr, nullptr));
    for (int x = 0; x < 4096; ++x) {
      const uint8_t* p = pictures.back()->Row(y) + 3 * x;
      ASSERT_EQ(grey->Row(0)[3 * x], GrayOf(p[0], p[1], p[2]));
    }
  }
}
