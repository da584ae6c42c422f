// The track size bar's arithmetic: clamping setters, steps, drags, layout,
// the thumb's rectangle and grab area.
#include <gtest/gtest.h>

#include "panorama/TrackSizeBarLogic.h"

namespace {

constexpr int CX = 16, CY = 16;

struct Bar {
  TTrackSizeBarLogic bar{CX, CY};
  std::vector<TThumbSide> events;
  Bar(int width = 400, int height = 300) {
    bar.OnChanging = [this](TThumbSide s) { events.push_back(s); };
    bar.Layout(width, height);
  }
};

TEST(TrackSizeBarLogic, NewBar) {
  Bar b;
  EXPECT_EQ(b.bar.Border1(), 0);
  EXPECT_EQ(b.bar.Border2(), 99);
  EXPECT_EQ(b.bar.Range(), 100);
  EXPECT_EQ(b.bar.Increment(), 1);
  EXPECT_EQ(b.bar.ThumbSide(), thsBorder2);
  EXPECT_EQ(b.bar.Orientation(), tsbHorizontal);
}

TEST(TrackSizeBarLogic, SettersClampInTheirOrder) {
  const struct {
    const char* what;
    int range, b1, b2;  // applied in this order: Range, Border1, Border2
    int expected1, expected2;
  } cases[] = {
      {"border2 above the range", 100, 0, 150, 0, 99},
      {"border1 negative", 100, -5, 99, 0, 99},
      {"border2 below border1", 100, 40, 10, 40, 40},
      {"border2 inside", 100, 10, 60, 10, 60},
  };
  for (const auto& c : cases) {
    Bar b;
    b.bar.SetRange(c.range);
    b.bar.SetBorder1(c.b1);
    b.bar.SetBorder2(c.b2);
    EXPECT_EQ(b.bar.Border1(), c.expected1) << c.what;
    EXPECT_EQ(b.bar.Border2(), c.expected2) << c.what;
    EXPECT_TRUE(b.events.empty()) << "setting from code raises nothing";
  }
  // Border1 above Border2 becomes Border2.
  Bar b;
  b.bar.SetBorder2(30);
  b.bar.SetBorder1(50);
  EXPECT_EQ(b.bar.Border1(), 30);
  // Range 10 and Border1 20: Border2 = 5 is first raised to 20, then
  // lowered to 9, below Border1.
  Bar c;
  c.bar.SetBorder1(20);
  c.bar.SetRange(10);
  c.bar.SetBorder2(5);
  EXPECT_EQ(c.bar.Border2(), 9);
  EXPECT_EQ(c.bar.Border1(), 20);
}

TEST(TrackSizeBarLogic, StepsMoveTheActiveBorderAndReport) {
  Bar b;
  b.bar.SetIncrement(4);
  b.bar.SetBorder1(10);
  b.bar.SetBorder2(50);
  b.bar.DecreaseBorder();
  EXPECT_EQ(b.bar.Border2(), 46);
  b.bar.SetThumbSide(thsBorder1);
  b.bar.IncreaseBorder();
  EXPECT_EQ(b.bar.Border1(), 14);
  b.bar.StepFromArrow(-1);
  b.bar.StepFromArrow(-1);
  b.bar.StepFromArrow(-1);
  b.bar.StepFromArrow(-1);
  EXPECT_EQ(b.bar.Border1(), 0);  // clamped, yet reported
  EXPECT_EQ(b.events, (std::vector<TThumbSide>{thsBorder2, thsBorder1, thsBorder1, thsBorder1, thsBorder1,
                                               thsBorder1}));
}

TEST(TrackSizeBarLogic, DragStepsAreTruncatedAndAlwaysReported) {
  const struct {
    int moveBy;
    int expected;  // Border2 after the move, from 50
  } cases[] = {{7, 54}, {3, 50}, {-3, 50}, {-7, 46}, {8, 58}, {60, 99}};
  for (const auto& c : cases) {
    Bar b;
    b.bar.SetIncrement(4);
    b.bar.SetBorder2(50);
    const TRect t = b.bar.ThumbRect();
    ASSERT_FALSE(t.IsEmpty());
    const int x = (t.Left + t.Right) / 2, y = (t.Top + t.Bottom) / 2;
    ASSERT_TRUE(b.bar.PressAt(x, y));
    b.bar.MoveTo(x + c.moveBy, y + 5);
    EXPECT_EQ(b.bar.Border2(), c.expected) << c.moveBy;
    EXPECT_EQ(b.events.size(), 1u) << c.moveBy;
    b.bar.Release();
    EXPECT_EQ(b.events.size(), 2u) << "release reports once more";
    b.bar.MoveTo(x + 40, y);
    EXPECT_EQ(b.events.size(), 2u) << "no drag after release";
  }
  // A vertical bar drags along y.
  Bar v(40, 300);
  v.bar.SetOrientation(tsbVertical);
  v.bar.Layout(40, 300);
  v.bar.SetBorder2(50);
  const TRect t = v.bar.ThumbRect();
  ASSERT_TRUE(v.bar.PressAt(t.Left + 1, t.Top + 2));
  v.bar.MoveTo(t.Left + 30, t.Top + 2 - 9);
  EXPECT_EQ(v.bar.Border2(), 41);
}

TEST(TrackSizeBarLogic, GrabAreaIsTheThumbWidenedAlongTheRuler) {
  Bar b;
  b.bar.SetBorder2(50);
  const TRect t = b.bar.ThumbRect();
  const int w = t.Width();
  EXPECT_EQ(w, 10);
  EXPECT_TRUE(b.bar.PressAt(t.Left - w, 0));
  b.bar.Release();
  EXPECT_TRUE(b.bar.PressAt(t.Right + w - 1, b.bar.Height() - 1));
  b.bar.Release();
  EXPECT_FALSE(b.bar.PressAt(t.Left - w - 1, 5));
  EXPECT_FALSE(b.bar.PressAt(t.Right + w, 5));
}

TEST(TrackSizeBarLogic, HorizontalLayout) {
  Bar b(400, 300);
  EXPECT_EQ(b.bar.Height(), CY + 4);
  EXPECT_EQ(b.bar.RulerOffset(), CY + 4);
  EXPECT_EQ(b.bar.UpDownRect(), (TRect{400 - 2 * CX - 1, 2, 399, CY + 2}));
  EXPECT_EQ(b.bar.RulerRect(), (TRect{20, 6, 120, CY / 2 + 5}));
  // The thumb on Border2 = 99 has its tip on the ruler's last pixel.
  EXPECT_EQ(b.bar.ThumbTip(), (TPoint{20 + 99, CY / 2 + 3}));
  EXPECT_EQ(b.bar.ThumbRect(), (TRect{115, CY / 2 - 6, 125, CY / 2 + 5}));
  EXPECT_EQ(b.bar.BandLo(), 20);
  EXPECT_EQ(b.bar.BandHi(), 120);

  // StartPosition -30: the ruler starts at RulerOffset, its right end stays
  // at RulerOffset - 30 + Range.
  b.bar.SetStartPosition(-30);
  EXPECT_EQ(b.bar.RulerRect(), (TRect{20, 6, 90, CY / 2 + 5}));
  EXPECT_EQ(b.bar.BandLo(), 20);  // Border1 0 lies left of the ruler
  EXPECT_EQ(b.bar.BandHi(), 90);
  // A long range stops 4 pixels before the arrows.
  b.bar.SetStartPosition(0);
  b.bar.SetRange(1000);
  EXPECT_EQ(b.bar.RulerRect().Right, 400 - 2 * CX - 1 - 4);
}

TEST(TrackSizeBarLogic, VerticalLayout) {
  Bar b(40, 300);
  b.bar.SetOrientation(tsbVertical);
  b.bar.Layout(40, 300);
  EXPECT_EQ(b.bar.Width(), CY + 4);
  EXPECT_EQ(b.bar.RulerOffset(), 0);
  EXPECT_EQ(b.bar.UpDownRect(), (TRect{2, 300 - 2 * CX - 1, CY + 2, 299}));
  EXPECT_EQ(b.bar.RulerRect(), (TRect{6, 0, CY / 2 + 5, 100}));
  b.bar.SetStartPosition(-30);
  EXPECT_EQ(b.bar.RulerRect(), (TRect{6, 0, CY / 2 + 5, 70}));
  b.bar.SetStartPosition(10);
  b.bar.SetBorder2(40);
  EXPECT_EQ(b.bar.ThumbTip(), (TPoint{CY / 2 + 3, 50}));
  EXPECT_EQ(b.bar.ThumbRect(), (TRect{CY / 2 - 6, 46, CY / 2 + 5, 56}));
}

TEST(TrackSizeBarLogic, AThumbOffTheRulerIsNotDrawnAndItsRectStays) {
  Bar b;
  b.bar.SetBorder2(50);
  const TRect drawn = b.bar.ThumbRect();
  b.bar.SetStartPosition(-60);  // Border2 50 now lies left of the ruler
  EXPECT_FALSE(b.bar.ThumbVisible());
  EXPECT_EQ(b.bar.ThumbRect(), drawn);
  b.bar.SetStartPosition(0);
  b.bar.SetThumbSide(thsBorder1);  // Border1 0: tip at offset - 1, still on (L - 2, R)
  EXPECT_TRUE(b.bar.ThumbVisible());
  EXPECT_EQ(b.bar.ThumbTip().X, 19);
}

}  // namespace
