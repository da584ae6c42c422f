// The panorama window's arithmetic: caption, initial zoom, the mapping of
// frame edges to bar borders and back, scrolling a point into view, and the
// example anchors.
#include <gtest/gtest.h>

#include "panorama/PanoramaModel.h"
#include "panorama/PanoramaView.h"

namespace {

TEST(PanoramaView, Caption) {
  const struct {
    int zoom;
    const char* caption;
  } cases[] = {{-2, "Panorama (1:2)"}, {1, "Panorama (1:1)"}, {2, "Panorama (2:1)"}, {-16, "Panorama (1:16)"},
               {16, "Panorama (16:1)"}};
  for (const auto& c : cases) EXPECT_EQ(PanoramaCaption(c.zoom), c.caption);
}

TEST(PanoramaView, InitialZoomFitsTheExtent) {
  const struct {
    int ew, eh, ww, wh, zoom;
  } cases[] = {
      {1050, 10, 1000, 800, -2},  // 1.05 times the window
      {1500, 10, 1000, 800, -3},  // 1.5 times
      {50, 10, 1000, 800, 1},     // 0.05 times
      {10, 870, 1000, 800, -2},   // the height decides: 1.0875
      {10, 960, 1000, 800, -3},   // 1.2
      {100000, 10, 1000, 800, -16},
  };
  for (const auto& c : cases) EXPECT_EQ(InitialPanoramaZoom(c.ew, c.eh, c.ww, c.wh), c.zoom) << c.ew << "x" << c.eh;
}

// An edge of the active picture shown on a bar and read back. The ruler and
// its white band cover exactly the screen pixels that show the picture and
// its frame; a whole frame fills the ruler, and a step of a border moves the
// frame's shown edge by exactly that many screen pixels (never the other way).
TEST(PanoramaView, FrameEdgesAndBordersMapBothWays) {
  const struct {
    int zoom;
    int position, length, lo, hi, scroll;
    TBarAxis bar;
  } cases[] = {
      {1, 20, 100, 0, 100, 0, {20, 100, 0, 99}},
      {1, 20, 100, 10, 60, 5, {15, 100, 10, 59}},
      {3, 20, 100, 0, 100, 0, {60, 300, 0, 299}},
      {3, 20, 100, 10, 60, 9, {51, 300, 30, 179}},
      // 1:4: canvas columns 20, 24, .., 120 are shown: 26 screen pixels.
      {-4, 20, 101, 0, 101, 0, {5, 26, 0, 25}},
      {-4, 20, 100, 8, 60, 2, {3, 25, 2, 14}},
      // Off the 1:4 grid: the picture (canvas 21..70) shows canvas 24, 28, ..,
      // 68; its frame (canvas 31..66) shows 32 to 64, screen pixels 8 to 16.
      {-4, 21, 50, 10, 46, 0, {6, 12, 2, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " frame " << c.lo << ".." << c.hi);
    const TBarAxis a = ImageBarAxis(c.position, c.length, c.lo, c.hi, c.scroll, c.zoom);
    EXPECT_EQ(a, c.bar);
    // Read back unchanged, the frame shows the same screen pixels.
    const int lo = FrameLoFromBorder(a.Border1, c.position, c.length, c.zoom);
    const int hi = FrameHiFromBorder(a.Border2, a.Range, c.position, c.length, c.zoom);
    const TSpan before = ScreenSpan(c.position + c.lo, c.position + c.hi, c.zoom);
    const TSpan after = ScreenSpan(c.position + lo, c.position + hi, c.zoom);
    EXPECT_EQ(after.First, before.First);
    EXPECT_EQ(after.Last, before.Last);
    // Steps of the right border (Increment = zoom at n:1, else 1).
    const int inc = c.zoom >= 2 ? c.zoom : 1;
    for (int delta : {-inc, inc}) {
      if (a.Border2 + delta > a.Range - 1 || a.Border2 + delta < a.Border1) continue;
      const int moved = FrameHiFromBorder(a.Border2 + delta, a.Range, c.position, c.length, c.zoom);
      EXPECT_EQ(ScreenSpan(c.position + c.lo, c.position + moved, c.zoom).Last, before.Last + delta) << delta;
      EXPECT_EQ(moved > c.hi, delta > 0) << delta;
    }
  }
  // Ctrl + Right on a whole picture keeps it whole (Border2 stays Range - 1).
  for (int zoom : {1, 3, -4}) {
    const TBarAxis a = ImageBarAxis(13, 77, 0, 77, 0, zoom);
    EXPECT_EQ(a.Border2, a.Range - 1);
    EXPECT_EQ(FrameHiFromBorder(a.Border2, a.Range, 13, 77, zoom), 77) << zoom;
    EXPECT_EQ(FrameLoFromBorder(a.Border1, 13, 77, zoom), 0) << zoom;
  }
}

TEST(PanoramaView, PanoramaRectAndBordersMapBothWays) {
  const struct {
    int zoom, extentLo, extentHi, lo, hi, scroll;
    TBarAxis bar;
  } cases[] = {
      {1, 0, 200, 0, 200, 0, {0, 200, 0, 199}},
      {1, 30, 200, 50, 120, 10, {20, 170, 20, 89}},
      {3, 30, 200, 50, 120, 9, {81, 510, 60, 269}},
      {-4, 32, 200, 48, 120, 2, {6, 42, 4, 21}},
      {-3, 31, 200, 47, 121, 0, {11, 56, 5, 29}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom);
    const TBarAxis a = RectBarAxis(c.extentLo, c.extentHi, c.lo, c.hi, c.scroll, c.zoom);
    EXPECT_EQ(a, c.bar);
    const int lo = RectLoFromBorder(a, c.extentLo, c.zoom), hi = RectHiFromBorder(a, c.extentLo, c.extentHi, c.zoom);
    EXPECT_EQ(ScreenSpan(lo, hi, c.zoom).First, ScreenSpan(c.lo, c.hi, c.zoom).First);
    EXPECT_EQ(ScreenSpan(lo, hi, c.zoom).Last, ScreenSpan(c.lo, c.hi, c.zoom).Last);
    if (c.zoom >= 1 || (c.lo % c.zoom == 0 && c.hi % c.zoom == 0)) {
      EXPECT_EQ(lo, c.lo);
      EXPECT_EQ(hi, c.hi);
    }
  }
}

TEST(PanoramaView, EnsureVisibleScroll) {
  const struct {
    TPoint p, scroll;
    int zoom;
    TPoint expected;
  } cases[] = {
      {{50, 50}, {0, 0}, 1, {0, 0}},          // inside
      {{50, 50}, {100, 0}, 1, {50, 0}},       // left of the view
      {{5, 50}, {100, 0}, 1, {0, 0}},         // near the origin: all the way
      {{50, 190}, {0, 0}, 1, {0, 32}},        // in the bottom 40 pixels
      {{100, 100}, {0, 0}, 2, {42, 42}},      // at 2:1 the point lies at 200
      {{800, 40}, {0, 0}, -4, {42, 0}},       // at 1:4 at 200
  };
  for (const auto& c : cases)
    EXPECT_EQ(EnsureVisibleScroll(c.p, c.scroll, 200, 200, c.zoom), c.expected) << c.p.X << "," << c.p.Y;
}

// A window at (100, 50), 800 x 600, laid out like the panorama window.
class FakeSite : public TPanoramaAnchorSite {
 public:
  int zoom = 1;
  TPoint scroll;
  TPanoramaLayout Layout() const override {
    TPanoramaLayout l;
    l.Window = {100, 50, 900, 650};
    l.HorzBar = {100, 80, 900, 100};
    l.HorzUpDown = {867, 82, 899, 98};
    l.VertBar = {100, 100, 120, 550};
    l.VertUpDown = {102, 517, 118, 549};
    l.Canvas = {120, 100, 900, 550};
    l.BottomPanelTop = 550;
    l.ListView = {104, 554, 700, 630};
    l.ButtonPanel = {710, 554, 890, 630};
    return l;
  }
  int Zoom() const override { return zoom; }
  TPoint Scroll() const override { return scroll; }
  void SetZoom(int z) override { zoom = NormalizeZoom(z); }
  void EnsureCanvasPointVisible(TPoint p) override { scroll = EnsureVisibleScroll(p, scroll, 780, 450, zoom); }
};

TEST(PanoramaView, AnchorsFindTheirPartAndComeBack) {
  const struct {
    TPoint screen;
    int sub;
    TPoint relative;
    bool scaleX, scaleY;
  } cases[] = {
      {{750, 600}, 6, {40, 46}, true, true},
      {{300, 600}, 5, {196, 46}, true, true},
      {{500, 300}, 4, {380 + 30, 200 + 6}, false, false},  // canvas point at scroll (30, 6)
      {{110, 530}, 3, {10, -120}, true, true},              // vertical arrows
      {{110, 300}, 8, {10, 206}, true, false},
      {{880, 90}, 2, {-20, 40}, true, true},                 // horizontal arrows
      {{400, 90}, 7, {310, 40}, false, true},
      {{102, 640}, 3, {2, -10}, true, true},                 // bottom panel border
      {{400, 60}, 1, {300, 10}, true, true},
  };
  for (const auto& c : cases) {
    FakeSite site;
    site.scroll = {30, 6};
    const TPanoramaAnchor a = PanoramaPointToAnchor(site, c.screen);
    EXPECT_EQ(a.SubAnchor, c.sub) << c.screen.X << "," << c.screen.Y;
    EXPECT_EQ(a.Relative, c.relative) << c.sub;
    EXPECT_EQ(a.ScaleX, c.scaleX) << c.sub;
    EXPECT_EQ(a.ScaleY, c.scaleY) << c.sub;
    EXPECT_EQ(PanoramaAnchorToPoint(site, a.Relative, a.Data), c.screen) << c.sub;
  }
}

TEST(PanoramaView, AnchorDataLayoutAndAZoomChange) {
  const TAnchorData d = PackAnchorData(4, -3, {9, 0xAA, 0xBB, 0xCC, 1, 2, 3, 4});
  EXPECT_EQ(d, (TAnchorData{4, 0xAA, 0xBB, 0xCC, 0xFD, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(AnchorSubAnchor(d), 4);
  EXPECT_EQ(AnchorZoom(d), -3);
  EXPECT_EQ(AnchorZoom(PackAnchorData(7, 0x01020304)), 0x01020304);
  EXPECT_EQ(PackAnchorData(7, 0x01020304)[4], 0x04);

  // Recorded at 1:4 on canvas point (1000, 400); replayed at 2:1 scrolled
  // elsewhere: the zoom comes back and the point is brought into view.
  FakeSite rec;
  rec.zoom = -4;
  const TPanoramaAnchor a = PanoramaPointToAnchor(rec, {120 + 250, 100 + 100});
  EXPECT_EQ(a.Relative, (TPoint{1000, 400}));
  EXPECT_EQ(a.Data[0], 4);
  FakeSite play;
  play.zoom = 2;
  play.scroll = {5000, 5000};
  const TPoint s = PanoramaAnchorToPoint(play, a.Relative, a.Data);
  EXPECT_EQ(play.zoom, -4);
  const TPanoramaAnchor back = PanoramaPointToAnchor(play, s);
  EXPECT_EQ(back.SubAnchor, 4);
  EXPECT_EQ(back.Relative, (TPoint{1000, 400}));
  // Unknown sub-anchors leave the point as it is.
  EXPECT_EQ(PanoramaAnchorToPoint(play, {3, 4}, PackAnchorData(9, 1)), (TPoint{3, 4}));
}

}  // namespace
