#include "correction/Correction.h"

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "correction/TableKernels.h"
#include "correction/Measurements.h"

namespace {
// A window over one image with its two lists; defaults as the program starts.
struct TWindowFixture {
  std::unique_ptr<TDIBImage> image;
  TRefRegionList regions, areas;
  TImageWindowData window;
  TProgramConfiguration config;
  TScriptedPrompts prompts;

  explicit TWindowFixture(std::unique_ptr<TDIBImage> img) : image(std::move(img)) {
    window.Image = image.get();
    window.Regions = &regions;
    window.Areas = &areas;
    SetConfigDefaults(config, "/nonexistent/");
  }
  bool Compute(TCorrectionParams& params) { return ComputeCorrection(window, config, prompts, params); }
};

TTableTriple OnlyTriple(const TCorrectionParams& p) {
  EXPECT_EQ(p.Tables.Count(), 1);
  return p.Tables.Count() ? *p.Tables.Items(0) : IdentityTriple();
}
}  // namespace

TEST(WhiteBlackPoints, SheetPaintAndScaling) {
  TRGBTriple in, out;
  // Sheet and increase: the measured white becomes full white.
  WhitePoint(true, true, BGR(255, 255, 255), BGR(250, 240, 200), in, out);
  EXPECT_EQ(in, BGR(250, 240, 200));
  EXPECT_EQ(out, BGR(255, 255, 255));
  WhitePoint(false, true, BGR(255, 255, 255), BGR(250, 240, 200), in, out);
  EXPECT_EQ(out, BGR(250, 250, 250));
  // Neither: the natural white keeps its place and loses the cast.
  WhitePoint(false, false, BGR(255, 255, 255), BGR(250, 240, 200), in, out);
  EXPECT_EQ(in, BGR(255, 255, 255));
  EXPECT_EQ(out, BGR(204, 212, 255));
  // Increase lifts the largest channel to 255.
  WhitePoint(true, false, BGR(200, 200, 200), BGR(250, 240, 200), in, out);
  EXPECT_EQ(in, BGR(200, 200, 200));
  EXPECT_EQ(out, BGR(215, 222, 255));  // 160, 167, 200 scaled, then + 55

  BlackPoint(true, true, BGR(0, 0, 0), BGR(30, 20, 10), in, out);
  EXPECT_EQ(in, BGR(30, 20, 10));
  EXPECT_EQ(out, BGR(0, 0, 0));
  BlackPoint(false, true, BGR(0, 0, 0), BGR(30, 20, 10), in, out);
  EXPECT_EQ(out, BGR(10, 10, 10));
  // Paint not set: black[c] -> min(black), 255 stays; natural black (40, 40, 40).
  BlackPoint(false, false, BGR(40, 40, 40), BGR(30, 20, 10), in, out);
  EXPECT_EQ(in, BGR(40, 40, 40));
  TTransferTable tb, tg;
  LinearMap(tb, 30, 10, 255, 255);
  LinearMap(tg, 20, 10, 255, 255);
  // Without increase the smallest output (blue's) moves to min(natural black) = 40.
  ASSERT_LT(tb[40], tg[40]);
  EXPECT_EQ(out, BGR(40, uint8_t(tg[40] + 40 - tb[40]), uint8_t(40 + 40 - tb[40])));
}

TEST(ComputeCorrection, NothingMarkedGivesTheIdentity) {
  TWindowFixture f(PatternImage(9, 4));
  f.config.WhiteLevel = 0;
  f.config.BlackLevel = 0;
  TCorrectionParams p;
  p.Auto = true;
  ASSERT_TRUE(f.Compute(p));
  EXPECT_EQ(OnlyTriple(p), IdentityTriple());
  EXPECT_FALSE(p.GammaOn);
  EXPECT_FALSE(p.BackgroundOn);
  EXPECT_TRUE(f.prompts.asked.empty());
  const auto before = Bytes(*f.image);
  ASSERT_TRUE(ApplyCorrection(*f.image, *f.image, p, nullptr));
  EXPECT_EQ(Bytes(*f.image), before);
}

// A uniform cast removed by a reference white measured as its mean.
TEST(ComputeCorrection, ReferenceWhiteRemovesAColourCast) {
  TWindowFixture f(SolidImage(3, 3, BGR(125, 120, 100)));
  for (int x = 0; x < 2; ++x) SetPixel(*f.image, x, 0, BGR(250, 240, 200));
  f.regions.Add(Region(rkWhite, {0, 0, 2, 1}));
  f.config.WhiteLevel = 3;  // mean
  f.config.BlackLevel = 0;
  TCorrectionParams p;
  p.Auto = true;
  ASSERT_TRUE(f.Compute(p));
  auto dest = SolidImage(3, 3, BGR(1, 2, 3));
  ASSERT_TRUE(ApplyCorrection(*f.image, *dest, p, nullptr));
  EXPECT_EQ(GetPixel(*dest, 0, 0), BGR(255, 255, 255));
  // 125 x single(255/250) = 127.49999 -> 127; 120 x 1.0625 = 127.5 -> 128 (even);
  // 100 x single(255/200) = 127.49999 -> 127.
  EXPECT_EQ(GetPixel(*dest, 2, 2), BGR(127, 128, 127));
  EXPECT_EQ(p.ResultTables, OnlyTriple(p));
  // The padding of the destination is not the kernel's business.
  EXPECT_EQ(dest->Bits[9], 0xEE);
}

TEST(ComputeCorrection, QuestionsAndTheirAnswers) {
  // Black (40, 40, 40) against white blue 42: practically congruent.
  TWindowFixture f(SolidImage(4, 1, BGR(40, 40, 40)));
  SetPixel(*f.image, 0, 0, BGR(42, 200, 200));
  f.regions.Add(Region(rkWhite, {0, 0, 1, 1}));
  f.regions.Add(Region(rkBlack, {2, 0, 3, 1}));
  f.areas.Add(Region(rkInternalArea, {0, 0, 4, 1}));
  f.config.WhiteLevel = 3;
  f.config.BlackLevel = 3;
  f.prompts.warningAnswer = false;
  TCorrectionParams p;
  EXPECT_FALSE(f.Compute(p));
  ASSERT_EQ(f.prompts.asked.size(), 2u);
  EXPECT_EQ(f.prompts.asked[0], std::string("info: ") + EngineTexts::BothReferencesAndAreas);
  EXPECT_EQ(f.prompts.asked[1], std::string("question: ") + EngineTexts::CongruentReferences);
  EXPECT_EQ(p.Tables.Count(), 0);
}

TEST(AnalyseBackground, WeakChannelDialogAndScaledBlack) {
  TProgramConfiguration config;
  SetConfigDefaults(config, "/x/");
  TScriptedPrompts prompts;
  TCorrectionParams p;
  TRGBTriple black = BGR(10, 10, 40);
  // Ranges 190, 190, 20: red's ratio 0.105 is the smallest.
  prompts.backgroundAnswer = TBackgroundAnswer::Cancel;
  EXPECT_FALSE(AnalyseBackground(BGR(200, 200, 60), black, p, config, prompts));
  EXPECT_EQ(p.WeakChannel, 3);
  prompts.backgroundAnswer = TBackgroundAnswer::Usual;
  EXPECT_TRUE(AnalyseBackground(BGR(200, 200, 60), black, p, config, prompts));
  EXPECT_FALSE(p.BackgroundOn);
  EXPECT_EQ(black, BGR(10, 10, 40));
  prompts.backgroundAnswer = TBackgroundAnswer::Special;
  prompts.coefficientToSet = 0.5L;  // x = 1 / 0.5 = 2: the curve is u^0.5 up to max(white) = 200
  EXPECT_TRUE(AnalyseBackground(BGR(200, 200, 60), black, p, config, prompts));
  EXPECT_TRUE(p.BackgroundOn);
  EXPECT_EQ(config.BackgroundCoefficient, 0.5L);
  EXPECT_FLOAT_EQ(p.BackgroundCurve[50], 0.5f);
  EXPECT_EQ(p.BackgroundCurve[200], 1.0f);
  // black's red: round(curve[max(black) = 40] x 40) = round(sqrt(0.2) x 40) = 18
  EXPECT_EQ(black, BGR(10, 10, 18));
  // A coefficient outside the dialog's limits is brought back into them.
  prompts.coefficientToSet = 0;
  EXPECT_TRUE(AnalyseBackground(BGR(200, 200, 60), black, p, config, prompts));
  EXPECT_EQ(config.BackgroundCoefficient, 0.01L);
  // An exact half goes to the even neighbour: curve[100] = 100 / 200 = 0.5
  // (coefficient 1: the straight curve), and red 0.5 x 5 = 2.5 becomes 2.
  prompts.coefficientToSet = 1;
  TRGBTriple half = BGR(100, 100, 5);
  EXPECT_TRUE(AnalyseBackground(BGR(200, 200, 20), half, p, config, prompts));
  EXPECT_EQ(p.WeakChannel, 3);
  EXPECT_EQ(p.BackgroundCurve[100], 0.5f);
  EXPECT_EQ(half, BGR(100, 100, 2));
  // A tie of ratios goes to the first channel in blue, green, red order; above 0.5 no dialog.
  const size_t asked = prompts.asked.size();
  TRGBTriple b2 = BGR(0, 0, 0);
  EXPECT_TRUE(AnalyseBackground(BGR(200, 200, 200), b2, p, config, prompts));
  EXPECT_EQ(p.WeakChannel, 1);
  EXPECT_FALSE(p.BackgroundOn);
  EXPECT_EQ(prompts.asked.size(), asked);
}

TEST(ComputeCorrection, GreyRegionOnEitherSideOfTheSplit) {
  struct Case {
    TRGBTriple grey;
    bool becomesWhite;
  } cases[] = {{BGR(70, 77, 75), true}, {BGR(76, 70, 72), false}};
  for (const auto& c : cases) {
    TWindowFixture f(SolidImage(3, 1, c.grey));
    f.regions.Add(Region(rkGray, {0, 0, 3, 1}));
    f.config.WhiteLevel = 0;
    f.config.BlackLevel = 0;
    TCorrectionParams p;
    ASSERT_TRUE(f.Compute(p));
    const TTableTriple t = OnlyTriple(p);
    if (c.becomesWhite) {
      // Sheet set and increase cleared: the grey becomes neutral at its largest channel.
      EXPECT_EQ(ApplyTriple(t, c.grey), BGR(77, 77, 77));
      EXPECT_EQ(ApplyTriple(t, BGR(0, 0, 0)), BGR(0, 0, 0));
    } else {
      EXPECT_EQ(ApplyTriple(t, c.grey), BGR(70, 70, 70));
      EXPECT_EQ(ApplyTriple(t, BGR(255, 255, 255)), BGR(255, 255, 255));
    }
  }
}

TEST(ComputeCorrection, TwoColourGroupsAreChained) {
  // Group A (two regions of one collection colour) and group B.
  TWindowFixture f(SolidImage(6, 2, BGR(60, 120, 180)));
  for (int x = 0; x < 6; ++x) SetPixel(*f.image, x, 1, BGR(150, 90, 40));
  f.regions.Add(Region(rkColor, {0, 0, 2, 1}, MakeColorRef(1, 1, 1)));
  f.regions.Add(Region(rkColor, {0, 1, 3, 2}, MakeColorRef(2, 2, 2)));
  f.regions.Add(Region(rkColor, {4, 0, 6, 1}, MakeColorRef(1, 1, 1)));
  f.config.WhiteLevel = 0;
  f.config.BlackLevel = 0;
  f.config.ColorAndBrightness = 1;  // colour and brightness: the target itself
  f.config.CurrentColor[0] = 160;   // R
  f.config.CurrentColor[1] = 110;   // G
  f.config.CurrentColor[2] = 70;    // B
  TCorrectionParams p;
  ASSERT_TRUE(f.Compute(p));
  ASSERT_EQ(p.Tables.Count(), 2);
  EXPECT_TRUE(f.prompts.asked.empty());
  const TRGBTriple target = BGR(70, 110, 160);
  auto near = [](TRGBTriple a, TRGBTriple b) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(a[c] - b[c]) > 2) return false;  // the curve meets its middle point within a level or two
    return true;
  };
  // Group A lands on the target through the first curve...
  EXPECT_TRUE(near(ApplyTriple(*p.Tables.Items(0), BGR(60, 120, 180)), target));
  // ...and group B through the second, which starts from the first's output.
  const TRGBTriple bAfterFirst = ApplyTriple(*p.Tables.Items(0), BGR(150, 90, 40));
  EXPECT_TRUE(near(ApplyTriple(*p.Tables.Items(1), bAfterFirst), target))
      << int(bAfterFirst.Blue) << " " << int(bAfterFirst.Green) << " " << int(bAfterFirst.Red) << " -> "
      << int(ApplyTriple(*p.Tables.Items(1), bAfterFirst).Blue) << " " << int(ApplyTriple(*p.Tables.Items(1), bAfterFirst).Green) << " " << int(ApplyTriple(*p.Tables.Items(1), bAfterFirst).Red);
  EXPECT_EQ(f.regions.Items(2)->Group, 0);
  EXPECT_EQ(f.regions.Items(1)->Group, 1);
  // Applying the list equals applying its composition.
  auto dest = SolidImage(6, 2, BGR(0, 0, 0));
  ASSERT_TRUE(ApplyCorrection(*f.image, *dest, p, nullptr));
  EXPECT_EQ(GetPixel(*dest, 5, 1),
            ApplyTriple(*p.Tables.Items(1), ApplyTriple(*p.Tables.Items(0), BGR(150, 90, 40))));
}

TEST(ColorRegionCurves, FarColoursWarnAndANarrowSpanKeepsTheLine) {
  TWindowFixture f(SolidImage(2, 1, BGR(100, 100, 100)));
  f.regions.Add(Region(rkColor, {0, 0, 2, 1}, 5));
  f.config.CurrentColor[0] = f.config.CurrentColor[1] = f.config.CurrentColor[2] = 100;
  TTableTripleList tables;
  // Blue's input black and white are one level apart: no room for a middle point.
  f.prompts.warningAnswer = false;
  EXPECT_FALSE(ColorRegionCurves(f.window, f.config, f.prompts, tables, BGR(100, 0, 0), BGR(10, 0, 0),
                                 BGR(101, 255, 255), BGR(250, 255, 255)));
  ASSERT_EQ(f.prompts.asked.size(), 1u);
  EXPECT_EQ(f.prompts.asked[0], std::string("question: ") + EngineTexts::ColorsVeryDifferent);
  ASSERT_EQ(tables.Count(), 1);
  TTransferTable line;
  LinearMap(line, 100, 10, 101, 250);
  EXPECT_EQ((*tables.Items(0))[0], line);
}

// "Color" keeps the measured brightness: the target is scaled by
// max(measured) / max(target) = 150 / 100 = 1.5, and an exact half goes to
// the even neighbour: green 3 x 1.5 = 4.5 becomes 4, blue 5 x 1.5 = 7.5 becomes 8.
TEST(ColorRegionCurves, ScaledTargetRoundsHalvesToEven) {
  TWindowFixture f(SolidImage(2, 1, BGR(60, 40, 150)));
  f.regions.Add(Region(rkColor, {0, 0, 2, 1}, 5));
  f.config.ColorAndBrightness = 0;
  f.config.CurrentColor[0] = 100;  // R
  f.config.CurrentColor[1] = 3;    // G
  f.config.CurrentColor[2] = 5;    // B
  TTableTripleList tables;
  ASSERT_TRUE(ColorRegionCurves(f.window, f.config, f.prompts, tables, BGR(0, 0, 0), BGR(0, 0, 0),
                                BGR(255, 255, 255), BGR(255, 255, 255)));
  EXPECT_TRUE(f.prompts.asked.empty());
  ASSERT_EQ(tables.Count(), 1);
  TTableTriple expected;
  ThreePointCurve({0, 0}, {60, 8}, {255, 255}, expected[0]);
  ThreePointCurve({0, 0}, {40, 4}, {255, 255}, expected[1]);
  ThreePointCurve({0, 0}, {150, 150}, {255, 255}, expected[2]);
  for (int c = 0; c < 3; ++c) EXPECT_EQ((*tables.Items(0))[c], expected[c]) << "channel " << c;
}

TEST(ComputeCorrection, AutomaticMeasurement) {
  // 20 pixels with sums 3 x i; two with a 255 and two with a 0 channel.
  auto img = SolidImage(24, 1, BGR(0, 0, 0));
  for (int i = 0; i < 20; ++i) SetPixel(*img, i, 0, BGR(uint8_t(10 + 10 * i), uint8_t(10 + 10 * i), uint8_t(10 + 10 * i)));
  SetPixel(*img, 20, 0, BGR(255, 250, 250));
  SetPixel(*img, 21, 0, BGR(255, 255, 255));
  SetPixel(*img, 22, 0, BGR(0, 5, 5));
  TWindowFixture f(std::move(img));
  f.config.IncreaseContrastWhite = f.config.IncreaseContrastBlack = 1;
  // Soft levels, no areas: the 5th brightest and darkest unclipped pixels (160 and 50).
  TCorrectionParams p;
  p.Auto = true;
  ASSERT_TRUE(f.Compute(p));
  TTransferTable expect;
  LinearMap(expect, 50, 0, 160, 255);
  EXPECT_EQ(OnlyTriple(p)[1], expect);
  // White level none, black soft: the measurement still sets white (count 2 for "none": 190).
  f.config.WhiteLevel = 0;
  TCorrectionParams q;
  q.Auto = true;
  ASSERT_TRUE(f.Compute(q));
  TTransferTable expectNone;
  LinearMap(expectNone, 50, 0, 190, 255);
  EXPECT_EQ(OnlyTriple(q)[1], expectNone);
  // Auto off: the defaults (255 and 0) stand.
  TCorrectionParams r;
  ASSERT_TRUE(f.Compute(r));
  EXPECT_EQ(OnlyTriple(r), IdentityTriple());
  // One internal area over pixels 0..9: counts 2 and 2 inside it (20 and 180).
  f.config.WhiteLevel = 2;
  f.areas.Add(Region(rkInternalArea, {0, 0, 10, 1}));
  TCorrectionParams s;
  s.Auto = true;
  ASSERT_TRUE(f.Compute(s));
  LinearMap(expect, 20, 0, 90, 255);
  EXPECT_EQ(OnlyTriple(s)[1], expect);
}

TEST(ComputeCorrection, SoftWhiteFallsBackToClippedPixels) {
  TWindowFixture f(SolidImage(3, 1, BGR(100, 100, 100)));
  SetPixel(*f.image, 0, 0, BGR(255, 200, 180));
  SetPixel(*f.image, 1, 0, BGR(255, 220, 200));
  f.regions.Add(Region(rkWhite, {0, 0, 2, 1}));
  f.config.BlackLevel = 0;
  TCorrectionParams p;
  ASSERT_TRUE(f.Compute(p));
  // Every pixel of the region has a 255 channel: the brightest of them is used.
  EXPECT_EQ(ApplyTriple(OnlyTriple(p), BGR(255, 220, 200)), BGR(255, 255, 255));
}

TEST(ApplyCorrection, GammaKeepsHueAndBackgroundActsOnTheWeakChannel) {
  auto image = SolidImage(2, 1, BGR(25, 50, 100));
  TCorrectionParams p;
  p.Tables.Add(std::make_unique<TTableTriple>(IdentityTriple()));
  p.GammaOn = true;
  GammaMultipliers(p.GammaTable, 2.0f);
  ASSERT_TRUE(ApplyCorrection(*image, *image, p, nullptr));
  EXPECT_EQ(GetPixel(*image, 0, 0), BGR(40, 80, 160));

  // Background on red: m = max(blue, green); red = round(curve[m] x red).
  auto bg = SolidImage(1, 1, BGR(50, 100, 200));
  TCorrectionParams q;
  q.BackgroundOn = true;
  q.WeakChannel = 3;
  SuppressionCurve(200, q.BackgroundCurve, 1.0f);  // u = m / 200
  ASSERT_TRUE(ApplyCorrection(*bg, *bg, q, nullptr));
  EXPECT_EQ(GetPixel(*bg, 0, 0), BGR(50, 100, 100));  // 0.5 x 200
}

// Every path (plain, vector, masked, background, gamma) against a pixel-by-pixel model.
TEST(ApplyCorrection, MatchesAPixelModelOnEveryPath) {
  auto source = PatternImage(77, 9, 3);
  TCorrectionParams p;
  for (int k = 0; k < 3; ++k) {
    auto t = std::make_unique<TTableTriple>();
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 256; ++i) (*t)[c][i] = static_cast<uint8_t>((i * (5 + 2 * k + c) + 17 * k) & 255);
    p.Tables.Add(std::move(t));
  }
  TBitMask mask;
  mask.Width = 77;
  mask.Height = 9;
  ASSERT_TRUE(AllocateMask(mask));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 77; ++x)
      if ((x * 7 + y * 3) % 5 < 3 || (x > 40 && x < 75)) {
        TRect px{x, y, x + 1, y + 1};
        FillMaskRect(mask, &px, true);
      }
  std::vector<uint8_t> gammaProduct(65536), bgProduct(65536);
  GammaMultipliers(p.GammaTable, 1.7f);
  SuppressionCurve(180, p.BackgroundCurve, 0.6f);
  for (int m = 0; m < 256; ++m)
    for (int v = 0; v < 256; ++v) {
      gammaProduct[m * 256 + v] = static_cast<uint8_t>(std::min<long long>(255, std::llrint((long double)p.GammaTable[m] * v)));
      bgProduct[m * 256 + v] = static_cast<uint8_t>(std::llrint((long double)p.BackgroundCurve[m] * v));
    }
  for (int variant = 0; variant < 8; ++variant) {
    // The weak channel matters only with the background on: then each of
    // blue, green and red in turn.
    for (int weak = 1; weak <= ((variant & 4) ? 3 : 1); ++weak) {
      p.UseMask = variant & 1;
      p.GammaOn = variant & 2;
      p.BackgroundOn = variant & 4;
      p.WeakChannel = weak;
      if (p.UseMask) {
        p.Mask.Width = 77;
        p.Mask.Height = 9;
        AllocateMask(p.Mask);
        for (int y = 0; y < 9; ++y) std::memcpy(p.Mask.Rows[y], mask.Rows[y], 12);
      }
      auto model = PatternImage(77, 9, 3);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 77; ++x) {
          if (p.UseMask && !mask.Bit(x, y)) continue;
          TRGBTriple px = GetPixel(*source, x, y);
          if (p.BackgroundOn) {
            // The weak channel is scaled by the curve at the largest of the other two.
            const int w = weak - 1;
            px[w] = bgProduct[std::max(px[(w + 1) % 3], px[(w + 2) % 3]) * 256 + px[w]];
          }
          for (int k = 0; k < 3; ++k) px = ApplyTriple(*p.Tables.Items(k), px);
          if (p.GammaOn) {
            const int m = Max3(px.Blue, px.Green, px.Red);
            for (int c = 0; c < 3; ++c) px[c] = gammaProduct[m * 256 + px[c]];
          }
          SetPixel(*model, x, y, px);
        }
      // Each level up to the processor's best (a higher one runs as the best).
      for (TSimdLevel level : {TSimdLevel::Scalar, TSimdLevel::Ssse3, TSimdLevel::Avx2, TSimdLevel::Vbmi}) {
        ForceSimdLevel(level);
        auto dest = PatternImage(77, 9, 3);
        ASSERT_TRUE(ApplyCorrection(*source, *dest, p, nullptr));
        EXPECT_EQ(Bytes(*dest), Bytes(*model))
            << "variant " << variant << " weak " << weak << " " << SimdLevelName(level);
        auto inPlace = PatternImage(77, 9, 3);
        ASSERT_TRUE(ApplyCorrection(*inPlace, *inPlace, p, nullptr));
        EXPECT_EQ(Bytes(*inPlace), Bytes(*model))
            << "in place, variant " << variant << " weak " << weak << " " << SimdLevelName(level);
      }
      ForceSimdLevel(std::nullopt);
    }
  }
}

TEST(ApplyCorrection, CancelKeepsTheRowsDoneAndRefusesMismatchedImages) {
  auto image = SolidImage(3, 4, BGR(10, 10, 10));
  TCorrectionParams p;
  auto t = std::make_unique<TTableTriple>();
  for (auto& table : *t) table.fill(99);
  p.Tables.Add(std::move(t));
  int calls = 0;
  std::vector<float> fractions;
  EXPECT_FALSE(ApplyCorrection(*image, *image, p, [&](float f) {
    fractions.push_back(f);
    return ++calls < 2;
  }));
  EXPECT_EQ(fractions, (std::vector<float>{0.25f, 0.5f}));
  // The two rows done stay done, whole; the others are untouched.
  int done = 0;
  for (int y = 0; y < 4; ++y) {
    const bool changed = GetPixel(*image, 0, y) == BGR(99, 99, 99);
    done += changed;
    for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixel(*image, x, y), changed ? BGR(99, 99, 99) : BGR(10, 10, 10));
  }
  EXPECT_EQ(done, 2);
  auto other = SolidImage(3, 5, BGR(0, 0, 0));
  EXPECT_FALSE(ApplyCorrection(*image, *other, p, nullptr));
}
