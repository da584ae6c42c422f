#include "correction/Measurements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "EngineTestSupport.h"
#include "correction/MeasureKernels.h"
#include "correction/TableKernels.h"
#include "SkipUnlessCi.h"

TEST(ExtremePixel, ClippedPixelsAndStartingColours) {
  // Only pixels with a zero channel: darkest with exclusion finds none.
  auto image = SolidImage(3, 2, BGR(0, 50, 60));
  SetPixel(*image, 1, 0, BGR(10, 0, 5));  // sum 15: the darkest
  SetPixel(*image, 2, 1, BGR(0, 5, 10));  // sum 15 too, found later
  EXPECT_EQ(ExtremePixel(*image, nullptr, false, true), BGR(255, 255, 255));
  EXPECT_EQ(ExtremePixel(*image, nullptr, false, false), BGR(10, 0, 5));
  auto black = SolidImage(2, 2, BGR(0, 0, 0));
  EXPECT_EQ(ExtremePixel(*black, nullptr, true, false), BGR(0, 0, 0));
  // Brightest: a pixel with a 255 channel is skipped only with exclusion.
  auto bright = SolidImage(3, 1, BGR(100, 100, 100));
  SetPixel(*bright, 0, 0, BGR(255, 200, 200));
  SetPixel(*bright, 2, 0, BGR(250, 200, 180));
  EXPECT_EQ(ExtremePixel(*bright, nullptr, true, false), BGR(255, 200, 200));
  EXPECT_EQ(ExtremePixel(*bright, nullptr, true, true), BGR(250, 200, 180));
  // A region restricts the search; an empty one gives the starting colour.
  TRefRegion r;
  r.Rect = {1, 0, 2, 1};
  EXPECT_EQ(ExtremePixel(*bright, &r, true, true), BGR(100, 100, 100));
  r.Rect = {1, 0, 1, 1};
  EXPECT_EQ(ExtremePixel(*bright, &r, true, true), BGR(0, 0, 0));
}

TEST(AverageColor, CountsOnlyTheDominantChannelOrder) {
  // 6 pixels blue >= green >= red (class 6), 4 pixels red >= green >= blue (class 1).
  auto image = SolidImage(10, 1, BGR(200, 100, 50));
  for (int x = 0; x < 4; ++x) SetPixel(*image, x, 0, BGR(10, 20, 250));
  SetPixel(*image, 9, 0, BGR(201, 101, 51));
  // Mean of five 200s and one 201 = 200.17 -> 200, and likewise per channel.
  EXPECT_EQ(AverageColor(*image, nullptr), BGR(200, 100, 50));
  TRefRegion empty;
  empty.Rect = {3, 0, 3, 1};
  EXPECT_EQ(AverageColor(*image, &empty), BGR(0, 0, 0));
  // A tie of classes goes to the lower class number.
  auto tie = SolidImage(2, 1, BGR(10, 20, 30));  // class 1
  SetPixel(*tie, 1, 0, BGR(30, 20, 10));          // class 6
  EXPECT_EQ(AverageColor(*tie, nullptr), BGR(10, 20, 30));
}

TEST(ChannelHistograms, PoolsWithoutClearAndIgnoresOtherDepths) {
  auto image = SolidImage(2, 2, BGR(1, 2, 3));
  THistogram b{}, g{}, r{};
  ChannelHistograms(*image, nullptr, false, true, b, g, r);
  ChannelHistograms(*image, nullptr, false, false, b, g, r);
  EXPECT_EQ(b[1], 8u);
  EXPECT_EQ(g[2], 8u);
  EXPECT_EQ(r[3], 8u);
  image->Header->biBitCount = 8;
  ChannelHistograms(*image, nullptr, false, true, b, g, r);
  EXPECT_EQ(b[1], 8u);  // untouched
}

// Large regions are counted by pairs of bytes in smooth rows and by single
// bytes in noisy ones, and the dominant channel order is found 32 pixels at a
// time on the vector path; either way, and on the plain path, every count
// must be the per-pixel one.
TEST(ChannelHistograms, LargeRegionsCountExactlyInSmoothAndNoisyRows) {
  const int width = 1031, height = 1100;  // odd width: a pixel left over from the pairs
  auto image = PatternImage(width, height, 5);
  for (int y = 0; y < height; ++y) {
    const int band = y / 50 % 4;  // 0 noise, 1 gradient with a little noise, 2 flat extremes, 3 gradient
    if (band == 0) continue;
    for (int x = 0; x < width; ++x) {
      const int n = static_cast<int>((x * 7 + y * 13) % 5) - 2;
      if (band == 2)
        SetPixel(*image, x, y, x < width / 2 ? BGR(255, 255, 0) : BGR(0, 255, 255));
      else
        SetPixel(*image, x, y,
                 BGR(uint8_t(std::clamp(x / 5 + n, 0, 255)), uint8_t(std::clamp(30 + y / 5 + n, 0, 255)),
                     uint8_t(std::clamp(250 - (x + y) / 9 + n, 0, 255))));
    }
  }
  TRefRegion region;
  struct TCase {
    TRect rect;
    bool clear;
  };
  // The whole picture, a large region with odd edges, and a small one.
  for (const TCase& c : {TCase{{0, 0, width, height}, true}, TCase{{1, 3, 1030, 1100}, false},
                         TCase{{7, 40, 300, 160}, true}})
    for (bool dominantOnly : {false, true}) {
      region.Rect = c.rect;
      int64_t classes[7] = {};
      for (int y = c.rect.Top; y < c.rect.Bottom; ++y)
        for (int x = c.rect.Left; x < c.rect.Right; ++x) {
          const uint8_t* p = image->Row(y) + 3 * x;
          ++classes[ChannelOrderClass(p[2], p[1], p[0])];
        }
      const int dominant = static_cast<int>(std::max_element(classes + 1, classes + 7) - classes);
      THistogram want[3]{};
      for (int k = 0; k < 3; ++k) want[k].fill(c.clear ? 0 : 9);
      for (int y = c.rect.Top; y < c.rect.Bottom; ++y)
        for (int x = c.rect.Left; x < c.rect.Right; ++x) {
          const uint8_t* p = image->Row(y) + 3 * x;
          if (dominantOnly && ChannelOrderClass(p[2], p[1], p[0]) != dominant) continue;
          for (int k = 0; k < 3; ++k) ++want[k][p[k]];
        }
      for (bool vector : {false, true}) {
        THistogram got[3]{};
        for (int k = 0; k < 3; ++k) got[k].fill(9);
        EnableVectorKernels(vector);
        ChannelHistograms(*image, &region, dominantOnly, c.clear, got[0], got[1], got[2]);
        EnableVectorKernels(true);
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(got[k], want[k]) << c.rect.Left << (dominantOnly ? " dominant" : "") << (vector ? " vector" : "")
                                     << " channel " << k;
      }
    }
}

TEST(AutoWhiteBlack, CountsTiesClippingAndMask) {
  // Sums: 300 (a), 450 (b), 600 (c), 450 (d), and one clipped pixel.
  auto image = SolidImage(5, 1, BGR(0, 0, 0));
  SetPixel(*image, 0, 0, BGR(100, 100, 100));
  SetPixel(*image, 1, 0, BGR(150, 150, 150));
  SetPixel(*image, 2, 0, BGR(200, 200, 200));
  SetPixel(*image, 3, 0, BGR(140, 160, 150));
  SetPixel(*image, 4, 0, BGR(255, 250, 250));
  TRGBTriple white{1, 2, 3}, black{4, 5, 6};
  // Five wanted, three qualify (and the zero pixel is excluded): the dimmest of them.
  AutoWhiteBlack(*image, nullptr, nullptr, 5, 5, true, true, white, black);
  EXPECT_EQ(white, BGR(100, 100, 100));
  // The two of sum 450 keep their order: the 2nd brightest is the first of them.
  AutoWhiteBlack(*image, nullptr, nullptr, 2, 2, true, true, white, black);
  EXPECT_EQ(white, BGR(150, 150, 150));
  EXPECT_EQ(black, BGR(150, 150, 150));
  AutoWhiteBlack(*image, nullptr, nullptr, 3, 3, true, true, white, black);
  EXPECT_EQ(white, BGR(140, 160, 150));
  EXPECT_EQ(black, BGR(140, 160, 150));
  // Without clipping the 255 pixel counts as the brightest.
  AutoWhiteBlack(*image, nullptr, nullptr, 1, 1, false, false, white, black);
  EXPECT_EQ(white, BGR(255, 250, 250));
  // A mask with only pixel 0 set; nothing qualifies for white when clipped pixels are out.
  TBitMask mask;
  mask.Width = 5;
  mask.Height = 1;
  ASSERT_TRUE(AllocateMask(mask));
  TRect px{4, 0, 5, 1};
  FillMaskRect(mask, &px, true);
  white = BGR(9, 9, 9);
  black = BGR(8, 8, 8);
  AutoWhiteBlack(*image, nullptr, &mask, 1, 1, true, true, white, black);
  EXPECT_EQ(white, BGR(9, 9, 9));      // unchanged
  EXPECT_EQ(black, BGR(255, 250, 250));  // the only candidate
}

TEST(NaturalWhiteBlack, FiftyPixelsFromEachEnd) {
  auto small = SolidImage(7, 7, BGR(100, 100, 100));  // 49 pixels: never reaches 50
  TRGBTriple w, b;
  NaturalWhiteBlack(*small, w, b);
  EXPECT_EQ(w, BGR(255, 255, 255));
  EXPECT_EQ(b, BGR(0, 0, 0));
  // 100 pixels: 30 at level 10, 40 at 20, 30 at 240 (blue); green and red constant.
  auto image = SolidImage(10, 10, BGR(20, 128, 64));
  for (int i = 0; i < 30; ++i) SetPixel(*image, i % 10, i / 10, BGR(10, 128, 64));
  for (int i = 70; i < 100; ++i) SetPixel(*image, i % 10, i / 10, BGR(240, 128, 64));
  NaturalWhiteBlack(*image, w, b);
  EXPECT_EQ(b, BGR(20, 128, 64));
  EXPECT_EQ(w, BGR(20, 128, 64));  // 30 at 240 then 40 at 20 reach 50 at level 20
}

TEST(RegionRatioStats, GreenZeroCountsAsOne) {
  auto image = SolidImage(1, 1, BGR(40, 0, 80));
  TRatioStats s = RegionRatioStats(*image, nullptr);
  EXPECT_EQ(s.MinRG, 80.0f);
  EXPECT_EQ(s.MaxBG, 40.0f);
  EXPECT_EQ(s.MinV, 80);
  auto two = SolidImage(2, 1, BGR(60, 120, 180));
  SetPixel(*two, 1, 0, BGR(0, 0, 0));  // v = max(0, 1, 0) = 1
  s = RegionRatioStats(*two, nullptr);
  EXPECT_EQ(s.MinRG, 0.0f);
  EXPECT_EQ(s.MaxRG, 1.5f);
  EXPECT_EQ(s.MaxBG, 0.5f);
  EXPECT_EQ(s.MinV, 1);
  EXPECT_EQ(s.MaxV, 180);
  TRefRegion empty;
  empty.Rect = {1, 0, 1, 1};
  s = RegionRatioStats(*two, &empty);
  EXPECT_EQ(s.MinRG, 255.0f);
  EXPECT_EQ(s.MaxRG, 0.0f);
  EXPECT_EQ(s.MinV, 255);
  EXPECT_EQ(s.MaxV, 0);
}

// The block skip of the vector path must not change any answer.
TEST(AutoWhiteBlack, VectorPathAgreesWithThePlainPath) {
  auto image = PatternImage(203, 31, 9);
  TBitMask mask;
  mask.Width = 203;
  mask.Height = 31;
  ASSERT_TRUE(AllocateMask(mask));
  TRect inner{17, 3, 190, 29};
  FillMaskRect(mask, &inner, true);
  TRefRegion region;
  region.Rect = {5, 2, 200, 30};
  for (int count : {1, 5, 100})
    for (bool exclude : {false, true})
      for (const TBitMask* m : {static_cast<const TBitMask*>(nullptr), static_cast<const TBitMask*>(&mask)}) {
        TRGBTriple w[2] = {{1, 1, 1}, {1, 1, 1}}, b[2] = {{2, 2, 2}, {2, 2, 2}};
        for (int v = 0; v < 2; ++v) {
          EnableVectorKernels(v == 1);
          AutoWhiteBlack(*image, &region, m, count, count + 1, exclude, exclude, w[v], b[v]);
        }
        EnableVectorKernels(true);
        EXPECT_EQ(w[0], w[1]) << count << exclude << (m != nullptr);
        EXPECT_EQ(b[0], b[1]) << count << exclude << (m != nullptr);
      }
}

// The tail counting of the vector path gives the levels of the full histograms.
TEST(NaturalWhiteBlack, VectorPathAgreesWithTheFullHistograms) {
  std::vector<std::unique_ptr<TDIBImage>> images;
  images.push_back(PatternImage(203, 31, 4));
  images.push_back(PatternImage(40, 1, 4));  // 40 pixels: neither end reaches 50
  // Widths around the 32-pixel blocks, so that the rest of a row and blocks
  // at its end are both met; one column; one long row.
  for (int width : {1, 31, 32, 33, 64, 95, 97, 160}) images.push_back(PatternImage(width, 90, uint32_t(width)));
  images.push_back(PatternImage(3000, 1, 8));
  auto smooth = SolidImage(97, 60, BGR(0, 0, 0));
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 97; ++x) SetPixel(*smooth, x, y, BGR(uint8_t(x + 20), uint8_t(y * 3), uint8_t((x + y) % 7 + 100)));
  images.push_back(std::move(smooth));
  // Rising and falling levels row after row, as in a scan's gradients: every
  // row has a few values beyond the levels so far, in a different block.
  auto ramp = SolidImage(130, 70, BGR(128, 128, 128));
  for (int y = 0; y < 70; ++y)
    for (int k = 0; k < 3; ++k) {
      const int x = (37 * y + 41 * k) % 130;
      SetPixel(*ramp, x, y, BGR(uint8_t(129 + y), uint8_t(127 - y), uint8_t(y % 2 ? 128 + y : 128 - y)));
    }
  images.push_back(std::move(ramp));
  images.push_back(SolidImage(64, 64, BGR(255, 0, 128)));  // both ends reached at the extremes
  images.push_back(SolidImage(70, 70, BGR(7, 7, 7)));      // all equal: nothing is ever beyond
  // 64 pixels in the first row, 32 at 10 and 32 at 20: the dark level (20)
  // starts above the bright one (10), so a value between counts on both sides.
  auto crossed = SolidImage(64, 2, BGR(15, 15, 15));
  for (int x = 0; x < 64; ++x) SetPixel(*crossed, x, 0, x < 32 ? BGR(10, 10, 10) : BGR(20, 20, 20));
  images.push_back(std::move(crossed));
  for (const auto& image : images) {
    TRGBTriple w[2], b[2];
    for (int v = 0; v < 2; ++v) {
      EnableVectorKernels(v == 1);
      NaturalWhiteBlack(*image, w[v], b[v]);
    }
    EnableVectorKernels(true);
    EXPECT_EQ(w[0], w[1]) << image->Width() << "x" << image->Height();
    EXPECT_EQ(b[0], b[1]) << image->Width() << "x" << image->Height();
  }
}

// The vector block test finds the same block and the same bytes as the plain one.
TEST(NextBlockBeyond, VectorPathAgreesWithThePlainPath) {
  std::vector<uint8_t> row(96 * 9);
  uint32_t seed = 3;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, static_cast<uint8_t>(seed >> 16); };
  for (int trial = 0; trial < 200; ++trial) {
    // Mostly quiet bytes between the limits, a few beyond them, at any place.
    const uint8_t above[3] = {uint8_t(200 + trial % 50), uint8_t(150), uint8_t(255 - trial % 3)};
    const uint8_t below[3] = {uint8_t(trial % 40), uint8_t(100), uint8_t(trial % 2 ? 0 : 30)};
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(below[i % 3] + (above[i % 3] - below[i % 3]) / 2);
    for (int k = next() % 4; k > 0; --k) row[next() % row.size()] = next();
    TChannelLimits limits;
    limits.Set(above, below);
    const int from = next() % 3;
    uint32_t bits[2][3] = {};
    int found[2];
    for (int v = 0; v < 2; ++v) {
      EnableVectorKernels(v == 1);
      found[v] = NextBlockBeyond(row.data(), from, 9, limits, bits[v]);
    }
    EnableVectorKernels(true);
    ASSERT_EQ(found[0], found[1]) << trial;
    if (found[0] < 9) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(bits[0][k], bits[1][k]) << trial << " " << k;
    }
  }
}

// The order class of every colour of a grid with equal, neighbouring and far
// channel values, 32 pixels at a time, against the per-pixel rule.
TEST(OrderClasses32, AgreesWithChannelOrderClass) {
  if (!VectorKernelsActive()) {
    SKIP_UNLESS_CI("no vector path on this processor");
  }
  const uint8_t values[] = {0, 1, 2, 127, 128, 200, 254, 255};
  std::vector<uint8_t> pixels;
  for (uint8_t b : values)
    for (uint8_t g : values)
      for (uint8_t r : values) pixels.insert(pixels.end(), {b, g, r});
  for (size_t at = 0; at + 96 <= pixels.size(); at += 96) {
    uint32_t masks[6];
    ASSERT_TRUE(OrderClasses32(pixels.data() + at, masks));
    for (int i = 0; i < 32; ++i) {
      const uint8_t* p = pixels.data() + at + 3 * i;
      const int want = ChannelOrderClass(p[2], p[1], p[0]);
      for (int c = 1; c <= 6; ++c)
        EXPECT_EQ((masks[c - 1] >> i) & 1, c == want ? 1u : 0u) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    }
  }
}
