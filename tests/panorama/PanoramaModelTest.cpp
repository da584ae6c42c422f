// The placement model: initial layout, the list that is the stacking order,
// extents, the common rectangle and its clipping, moves and frame edges.
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "panorama/PanoramaModel.h"

namespace {

// Fixture that gives each test an empty model plus the pictures it shows. Pictures are named by
// ListIndex, the number they got when added, so a test can follow one picture while the list is
// reordered.
class PanoramaModel : public ::testing::Test {
 protected:
  // Owns the pixels that the model only points at. Declared before the model, so it is destroyed
  // after it, and held by pointer, so growing the vector leaves the images where they are.
  std::vector<std::unique_ptr<TDIBImage>> pictures;
  TPanoramaModel model;

  // Every picture gets the same name, so only ListIndex tells them apart. The image is stored
  // before Add is called because the model borrows its header and bits.
  void AddPictures(std::initializer_list<std::pair<int, int>> sizes) {
    for (auto [w, h] : sizes) {
      pictures.push_back(PatternImage(w, h));
      model.Add("x.bmp", pictures.back()->Header, pictures.back()->Bits);
    }
  }
  // Looks up by ListIndex, not by stacking position. A wrong index yields the last record rather
  // than null, so a mistyped number would quietly test another picture.
  TImagePanoramaData* Rec(int i) { return model.FindByListIndex(i); }
  std::vector<int> Order() const {
    std::vector<int> o;
    for (const auto& r : model.Images()) o.push_back(r->ListIndex);
    return o;
  }
};

TEST_F(PanoramaModel, StartsAsAStaircaseOfWholeIncludedPictures) {
  AddPictures({{100, 80}, {30, 40}, {5, 6}});
  EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(model.ActiveImage(), Rec(0));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Rec(i)->Position, (TPoint{20 * i, 20 * i}));
    EXPECT_EQ(Rec(i)->Frame, (TRect{0, 0, Rec(i)->Width(), Rec(i)->Height()}));
    EXPECT_TRUE(Rec(i)->Included);
    // Borrowed, never copied.
    EXPECT_EQ(Rec(i)->Bits, pictures[i]->Bits);
    EXPECT_EQ(Rec(i)->Header, pictures[i]->Header);
  }
  // Pictures 1 and 2 end at (50, 60) and (45, 46), inside picture 0, so the extent is that of
  // picture 0 alone.
  EXPECT_EQ(model.CanvasExtent(), (TRect{0, 0, 100, 80}));
  EXPECT_EQ(model.FindByListIndex(7), Rec(2));  // unknown index: the last record
}

TEST_F(PanoramaModel, StackingOperations) {
  AddPictures({{10, 10}, {10, 10}, {10, 10}, {10, 10}});
  struct Step {
    const char* what;
    std::function<void()> run;
    std::vector<int> order;
  };
  // The steps build on each other, so their order matters. Excluding sends a picture to the end of
  // the list and including brings it to the front.
  const Step steps[] = {
      {"bring 2 to front", [&] { model.BringToFront(Rec(2)); }, {2, 0, 1, 3}},
      {"bring the head to front", [&] { model.BringToFront(Rec(2)); }, {2, 0, 1, 3}},
      {"exclude 2", [&] { model.SetIncluded(Rec(2), false); }, {0, 1, 3, 2}},
      {"exclude 0", [&] { model.SetIncluded(Rec(0), false); }, {1, 3, 2, 0}},
      {"include 2", [&] { model.SetIncluded(Rec(2), true); }, {2, 1, 3, 0}},
      {"bring the last to front", [&] { model.BringToFront(Rec(0)); }, {0, 2, 1, 3}},
  };
  for (const Step& s : steps) {
    s.run();
    EXPECT_EQ(Order(), s.order) << s.what;
    // The active picture is the head of the list, even an excluded one: the last step puts picture
    // 0 there.
    EXPECT_EQ(model.ActiveImage()->ListIndex, s.order.front()) << s.what;
  }
  // Bringing a picture to the front does not include it again.
  EXPECT_FALSE(Rec(0)->Included);
  EXPECT_TRUE(Rec(2)->Included);
}

TEST_F(PanoramaModel, ExtentAndUnionCountOnlyIncludedNonEmptyFrames) {
  AddPictures({{100, 80}, {100, 80}, {10, 10}});
  // SetFrameEdge takes no record; it acts on the head of the list.
  model.SetFrameEdge(feLeft, 30);  // head: picture 0
  model.SetFrameEdge(feBottom, 50);
  EXPECT_EQ(model.CanvasExtent(), (TRect{0, 0, 120, 100}));
  EXPECT_EQ(model.FramesUnion(), (TRect{20, 0, 120, 100}));
  model.SetIncluded(Rec(1), false);
  // The extent counts whole pictures: it still reaches down to 80 although the frame of picture 0
  // now ends at 50.
  EXPECT_EQ(model.CanvasExtent(), (TRect{0, 0, 100, 80}));
  EXPECT_EQ(model.FramesUnion(), (TRect{30, 0, 100, 50}));
  model.BringToFront(Rec(2));
  model.SetFrameEdge(feRight, 0);  // emptied: no longer in the union
  EXPECT_EQ(model.FramesUnion(), (TRect{30, 0, 100, 50}));
  model.SetIncluded(Rec(0), false);
  EXPECT_TRUE(model.FramesUnion().IsEmpty());
  // Picture 2 is still included, so it counts for the extent despite its empty frame.
  EXPECT_FALSE(model.CanvasExtent().IsEmpty());
  model.SetIncluded(Rec(2), false);
  EXPECT_TRUE(model.CanvasExtent().IsEmpty());
}

TEST_F(PanoramaModel, MoveStopsAtTheOrigin) {
  AddPictures({{10, 10}, {100, 80}});
  // Moves add up from the starting position (20, 20), and each axis stops at 0 by itself: from (5,
  // 7), the step (-6, 3) gives (0, 10).
  const struct {
    int dx, dy;
    TPoint expected;
  } cases[] = {
      {-30, -30, {0, 0}}, {5, 7, {5, 7}}, {-6, 3, {0, 10}}, {2, -11, {2, 0}},
  };
  model.BringToFront(Rec(1));
  for (const auto& c : cases) {
    model.Move(Rec(1), c.dx, c.dy);
    EXPECT_EQ(Rec(1)->Position, c.expected) << c.dx << "," << c.dy;
  }
}

TEST_F(PanoramaModel, FrameEdgesStayInsideThePicture) {
  AddPictures({{50, 40}});
  // Each case starts from the frame the previous one left. An edge is limited to the picture, not
  // to the opposite edge: bottom -1 becomes 0 while top stays 2.
  const struct {
    TFrameEdge edge;
    int value;
    TRect expected;
  } cases[] = {
      {feLeft, 10, {10, 0, 50, 40}}, {feLeft, -4, {0, 0, 50, 40}},  {feRight, 70, {0, 0, 50, 40}},
      {feRight, 33, {0, 0, 33, 40}}, {feTop, 41, {0, 40, 33, 40}},  {feTop, 2, {0, 2, 33, 40}},
      {feBottom, -1, {0, 2, 33, 0}}, {feBottom, 39, {0, 2, 33, 39}},
  };
  for (const auto& c : cases) {
    model.SetFrameEdge(c.edge, c.value);
    EXPECT_EQ(Rec(0)->Frame, c.expected) << c.edge << " " << c.value;
  }
}

TEST_F(PanoramaModel, PanoramaRectIsDerivedStoredAndApplied) {
  AddPictures({{100, 80}, {100, 80}});
  EXPECT_TRUE(model.StoredPanoramaRect().IsEmpty());
  EXPECT_EQ(model.GetPanoramaRect(), (TRect{0, 0, 120, 100}));
  // An empty rectangle is ignored.
  EXPECT_TRUE(model.SetPanoramaRect({5, 5, 5, 9}).IsEmpty());
  EXPECT_EQ(model.GetPanoramaRect(), (TRect{0, 0, 120, 100}));
  // Shrinking reports the strip given up; growing the strip gained.
  EXPECT_EQ(model.SetPanoramaRect({0, 0, 110, 100}), (TRect{110, 0, 120, 100}));
  EXPECT_EQ(model.SetPanoramaRect({0, 0, 110, 60}), (TRect{0, 60, 110, 100}));
  EXPECT_EQ(model.SetPanoramaRect({0, 0, 115, 60}), (TRect{110, 0, 115, 60}));
  // The old rectangle loses a strip on all four sides, so the bounds of the lost area are the
  // whole old rectangle.
  EXPECT_EQ(model.SetPanoramaRect({10, 10, 60, 50}), (TRect{0, 0, 115, 60}));

  model.ApplyPanoramaRect();
  EXPECT_EQ(Rec(0)->Frame, (TRect{10, 10, 60, 50}));
  // Frames are relative to their picture. Picture 1 lies at (20, 20), so 10..60 across becomes
  // -10..40, cut to 0..40, and 10..50 down becomes 0..30.
  EXPECT_EQ(Rec(1)->Frame, (TRect{0, 0, 40, 30}));
  // Applying uses up the stored rectangle.
  EXPECT_TRUE(model.StoredPanoramaRect().IsEmpty());
  // Derived again from the clipped frames.
  EXPECT_EQ(model.GetPanoramaRect(), (TRect{10, 10, 60, 50}));
}

TEST_F(PanoramaModel, ClippingAPictureWhollyOutsideEmptiesItsFrame) {
  AddPictures({{30, 30}, {30, 30}, {30, 30}});
  model.Move(Rec(1), 200, 0);  // right of the rectangle
  model.Move(Rec(2), 0, 300);  // below it
  // Excluding and including again puts picture 0 at the head of the list.
  model.SetIncluded(Rec(0), false);
  model.SetIncluded(Rec(0), true);
  model.SetPanoramaRect({0, 0, 40, 40});
  model.ApplyPanoramaRect();
  for (int i : {1, 2}) {
    const TRect f = Rec(i)->Frame;
    EXPECT_TRUE(f.IsEmpty()) << i;
    // Even an emptied frame must keep its edges ordered and inside the picture. Picture 1 lies at
    // x = 220, so the plain right edge would be 40 - 220 = -180.
    EXPECT_TRUE(f.Left >= 0 && f.Left <= f.Right && f.Right <= 30 && f.Top >= 0 && f.Top <= f.Bottom &&
                f.Bottom <= 30)
        << i << ": " << f.Left << " " << f.Top << " " << f.Right << " " << f.Bottom;
    EXPECT_TRUE(Rec(i)->CanvasFrame().IsEmpty());
  }
  EXPECT_EQ(model.FramesUnion(), (TRect{0, 0, 30, 30}));
  // An excluded picture is not clipped.
  model.SetIncluded(Rec(0), false);
  model.SetPanoramaRect({0, 0, 10, 10});
  model.ApplyPanoramaRect();
  EXPECT_EQ(Rec(0)->Frame, (TRect{0, 0, 30, 30}));
}

// The result is the smallest rectangle around the part of a that b leaves uncovered. A hole in the
// middle therefore gives all of a, while covering rows 0..4 at full width leaves 4..10.
TEST(RectOperations, DifferenceBounds) {
  const struct {
    TRect a, b, expected;
  } cases[] = {
      {{0, 0, 10, 10}, {0, 0, 10, 10}, {}},
      {{0, 0, 10, 10}, {-5, -5, 20, 20}, {}},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 10, 10}},
      {{0, 0, 10, 10}, {2, 0, 10, 10}, {0, 0, 2, 10}},
      {{0, 0, 10, 10}, {3, 3, 6, 6}, {0, 0, 10, 10}},
      {{0, 0, 10, 10}, {0, 0, 10, 4}, {0, 4, 10, 10}},
      {{}, {0, 0, 1, 1}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(DifferenceBounds(c.a, c.b), c.expected);
}

}  // namespace
