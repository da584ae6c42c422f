#include "correction/ProcessingControl.h"

#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace {
struct TWindow {
  std::unique_ptr<TDIBImage> image;
  TRefRegionList regions, areas;
  TImageWindowData data;
  explicit TWindow(std::unique_ptr<TDIBImage> img) : image(std::move(img)) {
    data.Image = image.get();
    data.Regions = &regions;
    data.Areas = &areas;
  }
};

// Records whether the control was busy while a question was asked.
class TBusyCheckingPrompts : public TScriptedPrompts {
 public:
  const TProcessingControl* control = nullptr;
  std::vector<bool> busyWhenAsked;
  bool AskWarning(const std::string& t) override {
    busyWhenAsked.push_back(control->Busy());
    return TScriptedPrompts::AskWarning(t);
  }
};

struct TControlFixture : ::testing::Test {
  TProgramConfiguration config;
  TBusyCheckingPrompts prompts;
  TRecordingProgress progress;
  TProcessingControl control{config, prompts, progress};
  TControlFixture() {
    SetConfigDefaults(config, "/nonexistent/");
    prompts.control = &control;
  }
};

// A cast image with a reference white in its top-left pixels.
std::unique_ptr<TWindow> CastWindow(int width = 4, int height = 3) {
  auto w = std::make_unique<TWindow>(SolidImage(width, height, BGR(125, 120, 100)));
  SetPixel(*w->image, 0, 0, BGR(250, 240, 200));
  w->regions.Add(Region(rkWhite, {0, 0, 1, 1}));
  return w;
}
}  // namespace

TEST_F(TControlFixture, CorrectImageInPlaceAndIntoANewWindow) {
  config.WhiteLevel = 3;
  config.BlackLevel = 0;
  config.Gamma = 1.5f;
  auto w = CastWindow();
  w->data.NaturalWhite = BGR(250, 240, 200);
  w->data.NaturalBlack = BGR(5, 6, 7);
  config.CreateNewWindow = true;
  const auto before = Bytes(*w->image);
  TRunOutcome out = control.RunOperation(opCorrectImage, w->data, false);
  ASSERT_TRUE(out.Success);
  ASSERT_TRUE(out.NewImage);
  EXPECT_EQ(Bytes(*w->image), before);  // the source stays as it was
  EXPECT_TRUE(out.NewImage->Processed);
  EXPECT_FALSE(w->image->Processed);
  EXPECT_TRUE(out.GammaReset);
  EXPECT_EQ(config.Gamma, 1.0f);
  // The natural points follow the applied tables: the measured white was the natural white.
  EXPECT_EQ(out.NaturalWhite, BGR(255, 255, 255));
  EXPECT_EQ(out.NaturalBlack, ApplyTriple(*control.LastRun().CorrectImage->Tables.Items(0), BGR(5, 6, 7)));
  EXPECT_EQ(w->data.NaturalWhite, BGR(250, 240, 200));  // the source window keeps its own
  ASSERT_EQ(progress.begins.size(), 1u);
  EXPECT_EQ(progress.begins[0].caption, "Correcting image");
  EXPECT_TRUE(progress.begins[0].cancellable);
  EXPECT_EQ(progress.ends, 1);
  EXPECT_FALSE(control.Busy());

  // In place: the window's image and natural points change, Cancel is not offered.
  config.CreateNewWindow = false;
  auto w2 = CastWindow();
  out = control.RunOperation(opCorrectImage, w2->data, false);
  ASSERT_TRUE(out.Success);
  EXPECT_FALSE(out.NewImage);
  EXPECT_EQ(GetPixel(*w2->image, 0, 0), BGR(255, 255, 255));
  EXPECT_EQ(GetPixel(*w2->image, 3, 2), BGR(127, 128, 127));
  EXPECT_TRUE(w2->image->Processed);
  EXPECT_FALSE(progress.begins[1].cancellable);
}

TEST_F(TControlFixture, RepeatReusesTheLastParametersWithoutMeasuring) {
  config.WhiteLevel = 3;
  config.BlackLevel = 0;
  config.CreateNewWindow = false;
  // Repeat before any Start behaves like Start.
  auto first = CastWindow();
  ASSERT_TRUE(control.RunOperation(opCorrectImage, first->data, true).Success);
  ASSERT_TRUE(control.LastRun().CorrectImage);
  // A second window with no marks and a different picture gets the first correction unchanged.
  TWindow second(SolidImage(2, 2, BGR(125, 120, 100)));
  prompts.asked.clear();
  ASSERT_TRUE(control.RunOperation(opCorrectImage, second.data, true).Success);
  EXPECT_EQ(GetPixel(*second.image, 1, 1), BGR(127, 128, 127));
  EXPECT_TRUE(prompts.asked.empty());
  // Start on it measures anew: without marks and with Auto off (the image is
  // processed now) the tables are the identity.
  ASSERT_TRUE(control.RunOperation(opCorrectImage, second.data, false).Success);
  EXPECT_EQ(*control.LastRun().CorrectImage->Tables.Items(0), IdentityTriple());
}

TEST_F(TControlFixture, StoppingAtAWarningKeepsTheSavedParameters) {
  config.WhiteLevel = 3;
  config.BlackLevel = 0;
  config.CreateNewWindow = false;
  auto good = CastWindow();
  ASSERT_TRUE(control.RunOperation(opCorrectImage, good->data, false).Success);
  config.BlackLevel = 3;
  const TTableTriple saved = *control.LastRun().CorrectImage->Tables.Items(0);
  // White and black nearly the same: the question is asked (not busy meanwhile) and answered No.
  TWindow bad(SolidImage(2, 1, BGR(100, 100, 100)));
  bad.regions.Add(Region(rkWhite, {0, 0, 1, 1}));
  bad.regions.Add(Region(rkBlack, {1, 0, 2, 1}));
  prompts.warningAnswer = false;
  prompts.busyWhenAsked.clear();
  for (auto& a : prompts.asked) ADD_FAILURE() << "first run asked: " << a;
  config.Gamma = 2.0f;
  const auto before = Bytes(*bad.image);
  TRunOutcome out = control.RunOperation(opCorrectImage, bad.data, false);
  EXPECT_FALSE(out.Success);
  EXPECT_FALSE(out.GammaReset);
  EXPECT_EQ(config.Gamma, 2.0f);
  EXPECT_EQ(Bytes(*bad.image), before);
  EXPECT_EQ(*control.LastRun().CorrectImage->Tables.Items(0), saved);
  EXPECT_EQ(prompts.busyWhenAsked, std::vector<bool>{false});
  EXPECT_FALSE(control.Busy());
}

TEST_F(TControlFixture, CancelInPlaceKeepsRowsIntoNewWindowLeavesSource) {
  config.WhiteLevel = 3;
  config.BlackLevel = 0;
  progress.cancelAt = 2;
  config.CreateNewWindow = true;
  auto w = CastWindow(3, 4);
  const auto before = Bytes(*w->image);
  TRunOutcome out = control.RunOperation(opCorrectImage, w->data, false);
  EXPECT_FALSE(out.Success);
  EXPECT_FALSE(out.NewImage);
  EXPECT_EQ(Bytes(*w->image), before);
  EXPECT_FALSE(w->image->Processed);

  progress.reports = 0;
  config.CreateNewWindow = false;
  w->data.NaturalWhite = BGR(1, 2, 3);
  out = control.RunOperation(opCorrectImage, w->data, false);
  EXPECT_FALSE(out.Success);
  // Two rows done and kept, the others as they were.
  int done = 0;
  for (int y = 0; y < 4; ++y) {
    const TRGBTriple p = GetPixel(*w->image, 2, y);
    done += p == BGR(127, 128, 127);
    EXPECT_TRUE(p == BGR(127, 128, 127) || p == BGR(125, 120, 100)) << "row " << y;
  }
  EXPECT_EQ(done, 2);
  EXPECT_EQ(w->data.NaturalWhite, BGR(1, 2, 3));
  EXPECT_FALSE(w->image->Processed);
}

TEST_F(TControlFixture, LayerOperationsAndRepeatOnASecondImage) {
  config.CreateNewWindow = false;
  config.LayerRange = 0;
  config.CurrentColor[0] = 9;  // R
  config.CurrentColor[1] = 8;
  config.CurrentColor[2] = 7;  // B
  // Left half the layer colour, right half another; an external area over part of the layer.
  TWindow w(SolidImage(6, 2, BGR(60, 120, 180)));
  for (int y = 0; y < 2; ++y)
    for (int x = 3; x < 6; ++x) SetPixel(*w.image, x, y, BGR(10, 200, 30));
  w.regions.Add(Region(rkColor, {0, 0, 1, 1}, 1));
  w.areas.Add(Region(rkExternalArea, {0, 1, 1, 2}));
  w.image->Processed = true;
  TRunOutcome out = control.RunOperation(opFillLayer, w.data, false);
  ASSERT_TRUE(out.Success);
  EXPECT_FALSE(out.GammaReset);
  EXPECT_TRUE(w.image->Processed);  // kept from the source
  EXPECT_EQ(GetPixel(*w.image, 2, 0), BGR(7, 8, 9));
  EXPECT_EQ(GetPixel(*w.image, 0, 1), BGR(60, 120, 180));  // external area
  EXPECT_EQ(GetPixel(*w.image, 3, 0), BGR(10, 200, 30));
  EXPECT_EQ(progress.begins.back().caption, "Filling layer");
  // Repeat on a second image fills the colours of the boxes measured on the first,
  // with the colour of the first run.
  config.CurrentColor[0] = config.CurrentColor[1] = config.CurrentColor[2] = 1;
  TWindow second(SolidImage(2, 1, BGR(60, 120, 180)));
  SetPixel(*second.image, 1, 0, BGR(61, 120, 180));
  ASSERT_TRUE(control.RunOperation(opFillLayer, second.data, true).Success);
  EXPECT_EQ(GetPixel(*second.image, 0, 0), BGR(7, 8, 9));
  EXPECT_EQ(GetPixel(*second.image, 1, 0), BGR(61, 120, 180));
  // Transfer with an internal area: everything outside it turns white, with the unselected inside.
  TWindow t(SolidImage(4, 1, BGR(60, 120, 180)));
  SetPixel(*t.image, 1, 0, BGR(1, 1, 1));
  t.regions.Add(Region(rkColor, {0, 0, 1, 1}, 1));
  t.areas.Add(Region(rkInternalArea, {0, 0, 2, 1}));
  ASSERT_TRUE(control.RunOperation(opTransferLayer, t.data, false).Success);
  EXPECT_EQ(GetPixel(*t.image, 0, 0), BGR(60, 120, 180));
  EXPECT_EQ(GetPixel(*t.image, 1, 0), BGR(255, 255, 255));
  EXPECT_EQ(GetPixel(*t.image, 2, 0), BGR(255, 255, 255));
  // Regions but no colour region: an empty layer, Fill changes nothing, Transfer whitens all.
  TWindow noColour(SolidImage(2, 1, BGR(60, 120, 180)));
  noColour.regions.Add(Region(rkWhite, {0, 0, 1, 1}));
  ASSERT_TRUE(control.RunOperation(opFillLayer, noColour.data, false).Success);
  EXPECT_EQ(GetPixel(*noColour.image, 1, 0), BGR(60, 120, 180));
  ASSERT_TRUE(control.RunOperation(opTransferLayer, noColour.data, false).Success);
  EXPECT_EQ(GetPixel(*noColour.image, 0, 0), BGR(255, 255, 255));
  EXPECT_EQ(GetPixel(*noColour.image, 1, 0), BGR(255, 255, 255));
  // No region at all: a warning and no run.
  TWindow empty(SolidImage(1, 1, BGR(0, 0, 0)));
  prompts.asked.clear();
  EXPECT_FALSE(control.RunOperation(opReplaceLayerColor, empty.data, false).Success);
  EXPECT_EQ(prompts.asked, std::vector<std::string>{std::string("warning: ") + EngineTexts::NoReferenceRegion});
}

TEST_F(TControlFixture, CorrectLayerChangesOnlyTheLayer) {
  config.CreateNewWindow = true;
  config.WhiteLevel = 3;
  config.BlackLevel = 0;
  config.LayerRange = 0;
  TWindow w(SolidImage(3, 1, BGR(125, 120, 100)));
  SetPixel(*w.image, 0, 0, BGR(250, 240, 200));
  SetPixel(*w.image, 2, 0, BGR(20, 120, 100));
  w.regions.Add(Region(rkWhite, {0, 0, 1, 1}));
  w.regions.Add(Region(rkColor, {1, 0, 2, 1}, 3));
  config.CurrentColor[0] = 100;  // R
  config.CurrentColor[1] = 120;
  config.CurrentColor[2] = 90;  // B: blue is to move from 125 to about 90
  TRunOutcome out = control.RunOperation(opCorrectLayer, w.data, false);
  ASSERT_TRUE(out.Success) << (prompts.asked.empty() ? "" : prompts.asked[0]);
  EXPECT_TRUE(out.GammaReset);
  EXPECT_EQ(GetPixel(*out.NewImage, 0, 0), BGR(250, 240, 200));  // not in the layer
  EXPECT_EQ(GetPixel(*out.NewImage, 2, 0), BGR(20, 120, 100));
  // Colour only: the target scaled to the measured brightness, 90 x 125 / 120 = 93.75 -> 94.
  EXPECT_NEAR(GetPixel(*out.NewImage, 1, 0).Blue, 94, 1);  // the layer was corrected
  EXPECT_EQ(out.NaturalWhite, w.data.NaturalWhite);  // a layer run leaves the natural points
  ASSERT_TRUE(control.LastRun().CorrectLayer);
  EXPECT_EQ(control.LastRun().CorrectLayer->LayerRanges.Count(), 1);
  EXPECT_TRUE(control.LastRun().CorrectLayer->Mask.Rows.empty());
  EXPECT_EQ(progress.begins.back().caption, "Correcting layer");
}

TEST_F(TControlFixture, FilterPassesCancelOffersAndAreas) {
  config.CreateNewWindow = false;
  config.FilterRange = 0;
  config.FilterPasses = 3;
  TWindow w(SolidImage(4, 2, BGR(30, 60, 200)));
  SetPixel(*w.image, 3, 0, BGR(200, 60, 30));
  w.regions.Add(Region(rkColor, {0, 0, 1, 1}, 1));
  w.areas.Add(Region(rkExternalArea, {0, 1, 2, 2}));
  ASSERT_TRUE(control.RunOperation(opFilter, w.data, false).Success);
  EXPECT_EQ(GetPixel(*w.image, 2, 0), BGR(200, 200, 200));
  EXPECT_EQ(GetPixel(*w.image, 3, 0), BGR(200, 60, 30));
  EXPECT_EQ(GetPixel(*w.image, 0, 1), BGR(30, 60, 200));  // under the external area, every pass
  EXPECT_EQ(GetPixel(*w.image, 2, 1), BGR(200, 200, 200));
  ASSERT_EQ(progress.begins.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(progress.begins[i].caption, i % 2 ? "Correcting image" : "Analysing image");
    EXPECT_EQ(progress.begins[i].cancellable, i == 0) << i;  // only the first analysis
  }
  EXPECT_EQ(control.LastRun().Filter->Count(), 1);
}

TEST_F(TControlFixture, GreyConversionKeepsProcessedAndUnknownOperationsDoNothing) {
  config.CreateNewWindow = true;
  TWindow w(SolidImage(1, 1, BGR(0, 0, 255)));
  w.image->Processed = true;
  TRunOutcome out = control.RunOperation(opConvertToGray, w.data, false);
  ASSERT_TRUE(out.Success);
  EXPECT_EQ(GetPixel(*out.NewImage, 0, 0), BGR(76, 76, 76));
  EXPECT_TRUE(out.NewImage->Processed);
  EXPECT_EQ(progress.begins.back().caption, "Converting image to gray");
  EXPECT_FALSE(control.RunOperation(9, w.data, false).Success);
  TImageWindowData none;
  EXPECT_FALSE(control.RunOperation(opConvertToGray, none, false).Success);
}
