/*
 * Checks the arithmetic behind playing back an example: where a recorded mouse command lands on
 * the screen, how the pointer glides there, which picture area a pre-scroll has to cover and what
 * a settings snapshot brings back. CommandScreenPoint asks a TPlaybackGeometry for window and
 * control positions, and FakeGeometry answers with fixed numbers, so that the expected points can
 * be worked out by hand. M builds one mouse command, and PointOf puts it into a list of its own
 * together with the recorded sizes that scaling divides by. The glide, pre-scroll and snapshot
 * tests need no geometry.
 */
#include "examples/Playback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "correction/CollectionFile.h"

namespace {

// A program on a 1000 × 800 screen: main window at (100, 50) to (900, 750),
// one image window at (150, 200) to (450, 500) numbered 2 whose picture
// shows at half size from (160, 230), a tool bar whose Start button's
// client origin is (300, 700).
struct FakeGeometry : TPlaybackGeometry {
  // The current sizes that scaled offsets are multiplied by. They start equal to the recorded
  // defaults in PointOf, so scaling changes nothing until a test alters one side.
  int32_t toolbarX = 541, panelHeight = 97;
  // Empty means that no dialog is open; a test sets it to try the other case.
  std::optional<TRect> dialog;
  std::optional<TRect> child = TRect{150, 200, 450, 500};
  std::map<int, TPoint> controls = {{snStart, {300, 700}}};

  int32_t ToolbarX() const override { return toolbarX; }
  int32_t PanelHeight() const override { return panelHeight; }
  TRect ScreenRect() const override { return {0, 0, 1000, 800}; }
  TRect MainWindowRect() const override { return {100, 50, 900, 750}; }
  std::optional<TRect> DialogRect() const override { return dialog; }
  std::optional<TRect> ChildRect(int32_t) const override { return child; }
  std::optional<TPoint> ImageToScreen(int32_t, TPoint p) const override {
    // With no image window there is no conversion, and the caller has to pass over the command.
    if (!child) return std::nullopt;
    // a window's conversion does not expect more than 2^24 either way
    EXPECT_LE(std::abs(int64_t{p.X}), 1 << 24);
    EXPECT_LE(std::abs(int64_t{p.Y}), 1 << 24);
    // Half size, from the picture's origin: pixel (40, 60) shows at (160 + 20, 230 + 30) = (180,
    // 260).
    return TPoint{160 + p.X / 2, 230 + p.Y / 2};
  }
  std::optional<TPoint> PanoramaAnchorToPoint(TPoint, const uint8_t*) const override { return std::nullopt; }
  std::optional<TPoint> ControlToScreen(int anchor, TPoint p) const override {
    auto it = controls.find(anchor);
    // A control missing from the map stands for one that is not on the screen.
    if (it == controls.end()) return std::nullopt;
    return TPoint{it->second.X + p.X, it->second.Y + p.Y};
  }
};

TShowCmdMouse M(uint8_t anchor, int32_t x, int32_t y, uint8_t action = saMouseMove, uint8_t scaleX = 0,
                uint8_t scaleY = 0) {
  TShowCmdMouse m;
  m.Action = action;
  m.Anchor = anchor;
  m.X = x;
  m.Y = y;
  m.WindowNumber = 2;
  m.ScaleX = scaleX;
  m.ScaleY = scaleY;
  return m;
}

// Gives the screen point of a single command. A recorded size of 0 stands for an example without a
// reference size.
std::optional<TPoint> PointOf(const TShowCmdMouse& m, const FakeGeometry& g, int32_t recordedX = 541,
                              int32_t recordedY = 97) {
  TShowList list;
  list.Header.RecordedToolbarX = recordedX;
  list.Header.RecordedPanelHeight = recordedY;
  list.AddMouse(m);
  return CommandScreenPoint(list, 0, g);
}

}  // namespace

// The result is value × current ÷ recorded. The pairs 1.5 and 2.5 both give 2, which tells
// rounding to even from rounding halves away from zero; the negative pairs mirror them.
TEST(Playback, ScaleCoordinateRoundsHalvesToEven) {
  struct Case {
    int32_t value, current, recorded, expected;
  } cases[] = {
      {100, 600, 541, 111},  // 110.9...
      {1, 3, 2, 2},          // 1.5
      {1, 5, 2, 2},          // 2.5
      {-1, 3, 2, -2},        // -1.5
      {-1, 5, 2, -2},        // -2.5
      {7, 7, 7, 7},
      {100, 600, 0, 100},    // no reference: unscaled
      {-40, 97, 97, -40},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScaleCoordinate(c.value, c.current, c.recorded), c.expected)
        << c.value << " " << c.current << " " << c.recorded;
}

TEST(Playback, CommandScreenPointByAnchor) {
  FakeGeometry g;
  struct Case {
    const char* what;
    TShowCmdMouse m;
    std::optional<TPoint> expected;
  };
  // Offsets are added to the edges named by the anchor, so bottom and right anchors take negative
  // ones: 750 - 20 = 730 and 450 - 20 = 430. An X of 301 does not fit the 300-pixel child, and the
  // point goes to its middle, 150 + 150 = 300. Points off the screen are pulled to its last pixel,
  // (999, 799), not to its size.
  const std::vector<Case> cases = {
      {"top left", M(snTopLeft, 10, 20), TPoint{110, 70}},
      {"bottom left", M(snBottomLeft, 10, -20), TPoint{110, 730}},
      {"dialog absent: as stored", M(snDialog, 10, 20), TPoint{10, 20}},
      {"image pixels", M(snChildImage, 40, 60), TPoint{180, 260}},
      {"child top left", M(snChildTopLeft, 30, 5), TPoint{180, 205}},
      {"child narrower than X", M(snChildTopLeft, 301, 5), TPoint{300, 205}},
      {"child top right", M(snChildTopRight, -20, 5), TPoint{430, 205}},
      {"control", M(snStart, 4, 6), TPoint{304, 706}},
      {"control not there", M(snOpen, 4, 6), std::nullopt},
      {"panorama window not there", M(snPanorama, 4, 6), std::nullopt},
      {"snNone", M(snNone, 4, 6), std::nullopt},
      {"unknown anchor", M(44, 4, 6), std::nullopt},
      {"scaled X: 600 × 100 ÷ 541", M(snStart, 100, 6, saMouseMove, 1, 0), std::nullopt},
      {"beyond the right and bottom edges", M(snTopLeft, 5000, 5000), TPoint{999, 799}},
      {"beyond the left and top edges", M(snTopLeft, -500, -500), TPoint{0, 0}},
      {"huge offsets do not overflow", M(snTopLeft, INT32_MAX, INT32_MIN), TPoint{999, 0}},
      {"huge points reach the window limited", M(snChildImage, INT32_MAX, INT32_MIN), TPoint{999, 0}},
  };
  // Set before the loop, yet the rows without a scale flag must come out as if it were still 541.
  g.toolbarX = 600;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The scaled row carries no usable expected value in the table; its point is checked here. X
    // is 300 + 111, while Y stays 700 + 6 because its flag is off.
    if (c.m.ScaleX) {
      EXPECT_EQ(PointOf(c.m, g), (TPoint{300 + 111, 706}));
      continue;
    }
    EXPECT_EQ(PointOf(c.m, g), c.expected);
  }

  // Scaled Y against the lower panel; a recorded 0 leaves the value.
  g.panelHeight = 120;
  // -97 × 120 ÷ 97 = -120, and 750 - 120 = 630. With a recorded 0 the offset stays -97, giving
  // 653.
  EXPECT_EQ(PointOf(M(snBottomLeft, 0, -97, saMouseMove, 0, 1), g), (TPoint{100, 630}));
  EXPECT_EQ(PointOf(M(snBottomLeft, 0, -97, saMouseMove, 0, 1), g, 541, 0), (TPoint{100, 653}));

  g.dialog = TRect{200, 100, 500, 400};
  // The same command gave (10, 20) in the table, where no dialog was open.
  EXPECT_EQ(PointOf(M(snDialog, 10, 20), g), (TPoint{210, 120}));

  // No image window open: commands on one are skipped.
  g.child.reset();
  for (uint8_t a : {snChildImage, snChildTopLeft, snChildTopRight}) EXPECT_EQ(PointOf(M(a, 1, 1), g), std::nullopt);
}

// The base of a relative command is the nearest mouse command before it that is not relative
// itself; notes and delays are passed over. If there is none, command 0 serves as the base,
// whatever its kind.
TEST(Playback, RelativeCommandsAddToTheirBase) {
  FakeGeometry g;
  TShowList list;
  list.AddMouse(M(snTopLeft, 10, 20));       // 0: (110, 70)
  list.AddNote(100, "note");                  // 1
  list.AddMouse(M(snRelative, 5, 5));        // 2: base 0
  list.AddMouse(M(snRelative, 1, 2));        // 3: base 0 too, not 2
  list.AddMouse(M(snStart, 0, 0));           // 4: (300, 700)
  list.AddDelay(5);                           // 5
  list.AddMouse(M(snRelative, -10, 3));      // 6: base 4
  EXPECT_EQ(CommandScreenPoint(list, 2, g), (TPoint{115, 75}));
  EXPECT_EQ(CommandScreenPoint(list, 3, g), (TPoint{111, 72}));
  EXPECT_EQ(CommandScreenPoint(list, 6, g), (TPoint{290, 703}));
  EXPECT_EQ(CommandScreenPoint(list, 1, g), std::nullopt);  // a note has no point

  // Only notes before it: command 0 is the base; a note there has no point
  // and the screen origin stands in.
  TShowList notes;
  notes.AddNote(1, "a");
  notes.AddNote(1, "b");
  notes.AddMouse(M(snRelative, 30, 40));
  EXPECT_EQ(CommandScreenPoint(notes, 2, g), (TPoint{30, 40}));
  TShowList firstIsMouse;
  firstIsMouse.AddMouse(M(snStart, 1, 1));
  firstIsMouse.AddNote(1, "a");
  firstIsMouse.AddMouse(M(snRelative, 30, 40));
  EXPECT_EQ(CommandScreenPoint(firstIsMouse, 2, g), (TPoint{331, 741}));
  // A relative command 0 and another behind it do not recurse for ever.
  TShowList relatives;
  relatives.AddMouse(M(snRelative, 3, 4));
  relatives.AddMouse(M(snRelative, 3, 4));
  // Command 0 has nothing before it and counts from the screen origin; command 1 then adds its own
  // offset to that point, (3 + 3, 4 + 4).
  EXPECT_EQ(CommandScreenPoint(relatives, 0, g), (TPoint{3, 4}));
  EXPECT_EQ(CommandScreenPoint(relatives, 1, g), (TPoint{6, 8}));
}

TEST(Playback, GlideSteps) {
  // (0,0) -> (3,4) at speed 2
  std::vector<TPoint> path;
  TPoint p{0, 0};
  while (!(p == TPoint{3, 4})) {
    p = GlideStep(p, {3, 4}, 2);
    path.push_back(p);
    // Ends the test if a step stops making progress, instead of looping for ever.
    ASSERT_LT(path.size(), 10u);
  }
  // Steps are cut towards zero. The first is 2 × (3/5, 4/5) = (1.2, 1.6), so (1, 1); at (2, 2) it
  // is (0.89, 1.79), which moves Y alone. At (2, 3) the target is 1.41 away, within reach, and is
  // taken exactly.
  EXPECT_EQ(path, (std::vector<TPoint>{{1, 1}, {2, 2}, {2, 3}, {3, 4}}));

  struct Case {
    TPoint from, to;
    int32_t speed;
    TPoint expected;
  } cases[] = {
      {{0, 0}, {100, 0}, 1, {2, 0}},    // speed 1 still moves 2 pixels
      {{0, 0}, {100, 0}, 2, {2, 0}},
      {{0, 0}, {100, 0}, 10, {10, 0}},
      {{0, 0}, {-100, 0}, 20, {-20, 0}},
      {{50, 50}, {51, 50}, 20, {51, 50}},  // lands exactly when within reach
      {{7, 7}, {7, 7}, 5, {7, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ(GlideStep(c.from, c.to, c.speed), c.expected);

  // Speeds 1 and 2 move equally far in a step, so the longer interval is what makes speed 1
  // slower. From 3 upwards the interval stays at 1 and the step length sets the pace.
  EXPECT_EQ(GlideInterval(1), 3);
  EXPECT_EQ(GlideInterval(2), 2);
  EXPECT_EQ(GlideInterval(3), 1);
  EXPECT_EQ(GlideInterval(20), 1);
}

// Runs 2000 random glides and checks that they reach the target, that no step is longer than the
// speed allows, and that the number of steps lies between two bounds. The fixed seed lets a
// failure be repeated.
TEST(Playback, EveryGlideEndsWithinItsLength) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<int32_t> coord(-3000, 3000), speed(1, 20);
  for (int i = 0; i < 2000; ++i) {
    TPoint p{coord(rng), coord(rng)}, target{coord(rng), coord(rng)};
    const int32_t s = speed(rng);
    const double length = std::hypot(double(p.X) - target.X, double(p.Y) - target.Y);
    // each step gains at least one pixel on the longer axis
    const int bound = static_cast<int>(std::abs(p.X - target.X) + std::abs(p.Y - target.Y)) + 1;
    int steps = 0;
    while (!(p == target) && steps <= bound) {
      const TPoint q = GlideStep(p, target, s);
      // Speeds below 2 count as 2. The small allowance absorbs rounding in the floating-point
      // lengths.
      ASSERT_LE(std::hypot(double(q.X) - p.X, double(q.Y) - p.Y), std::max(s, 2) + 1e-9);
      p = q;
      ++steps;
    }
    ASSERT_EQ(p, target) << "after " << steps << " steps";
    // A glide of length 100 at speed 10 needs at least 10 steps. Taking off 1e-9 before rounding
    // up keeps a quotient a hair above 10 from demanding 11.
    EXPECT_GE(steps, static_cast<int>(std::ceil(length / std::max(s, 2) - 1e-9)));
  }
}

TEST(Playback, PreScrollCoversTheDragOrClickThatFollows) {
  TShowList drag;
  drag.AddMouse(M(snChildImage, 500, 500));
  drag.AddMouse(M(snChildImage, 40, 90, saLButtonDown));
  drag.AddMouse(M(snChildImage, 10, 20));
  drag.AddMouse(M(snChildImage, 10, 20, saLButtonUp));
  // The rectangle runs from the press at (40, 90) to the release at (10, 20), with right and
  // bottom one past the last pixel. The move's own point, (500, 500), is not part of it.
  EXPECT_EQ(PreScrollRect(drag, 0), (TRect{10, 20, 41, 91}));
  EXPECT_EQ(PreScrollRect(drag, 2), std::nullopt);  // a move followed by a release

  TShowList click;
  click.AddMouse(M(snChildImage, 1, 1));
  click.AddMouse(M(snChildImage, 7, 8, saRButtonClick));
  // A click covers a single pixel, so the rectangle is one wide and one high.
  EXPECT_EQ(PreScrollRect(click, 0), (TRect{7, 8, 8, 9}));

  TShowList noRelease;
  noRelease.AddMouse(M(snChildImage, 1, 1));
  noRelease.AddMouse(M(snChildImage, 7, 8, saLButtonDown));
  noRelease.AddMouse(M(snChildImage, 9, 9));
  // Without the release the extent of the drag is unknown, and there is no rectangle.
  EXPECT_EQ(PreScrollRect(noRelease, 0), std::nullopt);

  TShowList elsewhere;  // the move does not go to a picture
  elsewhere.AddMouse(M(snStart, 1, 1));
  elsewhere.AddMouse(M(snStart, 1, 1, saLButtonClick));
  EXPECT_EQ(PreScrollRect(elsewhere, 0), std::nullopt);
}

// Reading a snapshot replaces the configuration and the colour collection, but the user's own
// speed, technique, tips setting and images folder survive. The recorded and current values differ
// on purpose, to show which side each result came from.
TEST(Playback, SettingsSnapshotKeepsSpeedTechniqueAndTips) {
  TProgramConfiguration recorded = ZeroConfiguration();
  SetConfigDefaults(recorded, "/prog/");
  recorded.Gamma = 1.5f;
  recorded.ExampleSpeed = 3;
  recorded.NextTechnique = 9;
  recorded.ShowTipsAtStartup = true;
  TRefColorList colours;
  colours.Add(std::make_unique<TRefColor>(TRefColor{0, 10, 20, 30, "grass"}));
  const auto settings = MakeSettingsSnapshot(recorded, colours);

  TProgramConfiguration now = ZeroConfiguration();
  SetConfigDefaults(now, "/prog/");
  now.ExampleSpeed = 12;
  now.NextTechnique = 4;
  now.ShowTipsAtStartup = false;
  now.Strings.ImagesFolder = "/home/me/pictures/";
  TRefColorList collection;
  // The snapshot holds the configuration block first and the collection behind it, and the result
  // reports on the two separately.
  auto r = ReadSettingsSnapshot(settings, now, collection, "/prog/");
  EXPECT_TRUE(r.ConfigurationRead);
  EXPECT_TRUE(r.CollectionRead);
  EXPECT_EQ(now.Gamma, 1.5f);
  EXPECT_EQ(now.ExampleSpeed, 12);
  EXPECT_EQ(now.NextTechnique, 4);
  EXPECT_FALSE(now.ShowTipsAtStartup);
  EXPECT_EQ(now.Strings.ImagesFolder, "/home/me/pictures/");
  ASSERT_EQ(collection.Count(), 1);
  EXPECT_EQ(collection.Items(0)->Comment, "grass");

  // A configuration block that does not read: defaults, but the collection
  // behind it is still found.
  auto badConfig = settings;
  badConfig[4] = 'X';  // signature
  // Moved away from the default, so that the 1.0 below shows that defaults were put in place and
  // the old value was not simply left.
  now.Gamma = 2.0f;
  r = ReadSettingsSnapshot(badConfig, now, collection, "/prog/");
  EXPECT_FALSE(r.ConfigurationRead);
  EXPECT_TRUE(r.CollectionRead);
  EXPECT_EQ(now.Gamma, 1.0f);
  EXPECT_EQ(now.ExampleSpeed, 12);
  EXPECT_EQ(now.NextTechnique, 4);
  // The collection already held one colour from the first read; a count of 1 means the contents
  // are replaced, not added to.
  EXPECT_EQ(collection.Count(), 1);

  // A collection block cut short: empty collection, configuration read.
  auto badCollection = settings;
  // The last three bytes belong to the collection block, so the configuration in front of it is
  // still whole.
  badCollection.resize(settings.size() - 3);
  r = ReadSettingsSnapshot(badCollection, now, collection, "/prog/");
  EXPECT_TRUE(r.ConfigurationRead);
  EXPECT_FALSE(r.CollectionRead);
  EXPECT_EQ(collection.Count(), 0);

  // Nothing at all.
  collection.Add(std::make_unique<TRefColor>());
  r = ReadSettingsSnapshot({}, now, collection, "/prog/");
  EXPECT_FALSE(r.ConfigurationRead);
  EXPECT_FALSE(r.CollectionRead);
  EXPECT_EQ(collection.Count(), 0);
}
