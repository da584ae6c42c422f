/*
 * Checks how mouse and menu messages become the commands of an example, and that such commands
 * lead back to the same screen points. A fake geometry with simple rectangles answers the
 * questions about windows and controls, so expected coordinates can be worked out by hand. The
 * table-driven test turns each short event into a full one, feeds the events in order to one set
 * of rules and compares the resulting list as text. The other tests exercise the anchor search,
 * the removal of the invoking click and the way back to the screen.
 */
#include "examples/Recording.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A program on a 1000 × 800 screen: main window (100, 50) to (900, 750)
// whose lower panel starts at y 650; image window 3 at (150, 200) to
// (450, 500) showing its picture at half size from (160, 230); Zoom In on
// the tool bar, the image operation's combo box and Start in the panel;
// Reference White exists but is hidden.
struct FakeGeometry : TRecordingGeometry {
  TActiveForm form = afMain;
  std::optional<TRect> dialog;
  // With no value here, both picture conversions below return nothing as well.
  std::optional<TRect> child = TRect{150, 200, 450, 500};
  std::map<int, TRect> controls = {{snZoomIn, {200, 80, 223, 102}},
                                   {snImageOperation, {400, 660, 520, 682}},
                                   {snStart, {300, 700, 360, 724}},
                                   {snWhite, {600, 660, 640, 690}}};
  std::set<int> hidden = {snWhite};
  bool listShown = false;

  int32_t ToolbarX() const override { return 541; }
  int32_t PanelHeight() const override { return 97; }
  TRect ScreenRect() const override { return {0, 0, 1000, 800}; }
  TRect MainWindowRect() const override { return {100, 50, 900, 750}; }
  std::optional<TRect> DialogRect() const override { return dialog; }
  std::optional<TRect> ChildRect(int32_t) const override { return child; }
  // Integer division lets two neighbouring picture pixels share a screen pixel: x 20 and x 21 both
  // land on 170.
  std::optional<TPoint> ImageToScreen(int32_t, TPoint p) const override {
    if (!child) return std::nullopt;
    return TPoint{160 + p.X / 2, 230 + p.Y / 2};
  }
  // Exact inverse for a point that starts on the screen: (170, 240) gives picture pixel (20, 20),
  // which ImageToScreen takes back to (170, 240). The results are even, so the halving there loses
  // nothing.
  std::optional<TPoint> ScreenToImage(int32_t, TPoint p) const override {
    if (!child) return std::nullopt;
    return TPoint{(p.X - 160) * 2, (p.Y - 230) * 2};
  }
  // The panorama's part 3 has its origin at (500, 100).
  std::optional<TPoint> PanoramaAnchorToPoint(TPoint p, const uint8_t* data) const override {
    if (form != afPanorama || data[0] != 3) return std::nullopt;
    return TPoint{500 + p.X, 100 + p.Y};
  }
  // Screen point (520, 130) becomes (20, 30) of part 3. Outside the panorama window it returns
  // false and leaves m untouched.
  bool PanoramaPointToAnchor(TPoint p, TShowCmdMouse& m) const override {
    if (form != afPanorama) return false;
    m.X = p.X - 500, m.Y = p.Y - 100;
    m.AnchorData[0] = 3;
    m.ScaleX = 0;
    return true;
  }
  // Checks neither visibility nor bounds. A point in the dropped-down list lies outside its box,
  // yet must map back: (10, 60) on the combo box gives (410, 720), although the box ends at y 682.
  std::optional<TPoint> ControlToScreen(int anchor, TPoint p) const override {
    auto it = controls.find(anchor);
    if (it == controls.end()) return std::nullopt;
    return TPoint{it->second.Left + p.X, it->second.Top + p.Y};
  }
  // A hidden control has no rectangle, so no point can fall on it, while ControlToScreen still
  // knows its place.
  std::optional<TRect> ControlRect(int anchor) const override {
    auto it = controls.find(anchor);
    if (it == controls.end() || hidden.count(anchor)) return std::nullopt;
    return it->second;
  }
  bool ImageOperationListShown() const override { return listShown; }
  // Divides menu commands by height: above it y 70 counts from the main window's top as 70 - 50 =
  // 20, below it y 700 counts from the bottom edge as 700 - 750 = -50.
  int32_t LowPanelTop() const override { return 650; }
  TActiveForm ActiveForm() const override { return form; }
};

// One message: where, and on what.
struct Ev {
  TRecordedMessage message;
  int x, y;
  bool image = false;  // belongs to image window 3
  int hit = htNowhere;
  // State of the left button during a move. A move that comes without it after a press tells that
  // the release was lost.
  bool held = false;
  bool onMain = false;
};

// Gives a command as one line, so that a failed comparison can be read. The suffix appears only
// when both scales are zero, which makes an anchor that should or should not be scaled part of the
// expected text.
std::string Text(const TShowCommand& c) {
  if (const auto* d = std::get_if<TShowCmdDelay>(&c)) return "delay " + std::to_string(d->Duration);
  const auto* m = std::get_if<TShowCmdMouse>(&c);
  if (!m) return "other";
  std::string s = ActionName(m->Action) + " " + AnchorName(m->Anchor) + " " + std::to_string(m->X) + "," +
                  std::to_string(m->Y);
  if (m->ScaleX == 0 && m->ScaleY == 0) s += " unscaled";
  return s;
}

std::vector<std::string> Texts(const TShowList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(Text(*list.Items(i)));
  return out;
}

TRecordedEvent Event(const Ev& e) {
  TRecordedEvent r;
  r.Message = e.message;
  r.Pointer = {e.x, e.y};
  r.HitTest = e.hit;
  r.OnImageWindow = e.image;
  // The same window for each event, on the picture or not; the pattern test expects this number in
  // each mouse command.
  r.Window = 3;
  r.LeftButtonHeld = e.held;
  r.OnMainWindow = e.onMain;
  return r;
}

// One row of the table: the events go in, and the texts must match in full and in order. The last
// two fields set up the geometry and can be left out for the plain main window.
struct Pattern {
  const char* name;
  std::vector<Ev> events;
  std::vector<std::string> expected;
  TActiveForm form = afMain;
  bool listShown = false;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const Pattern& p, std::ostream* os) { *os << p.name; }

class RecordingPatterns : public testing::TestWithParam<Pattern> {};

TEST_P(RecordingPatterns, RecordAsTheTableSays) {
  const Pattern& p = GetParam();
  FakeGeometry g;
  g.form = p.form;
  g.listShown = p.listShown;
  // Only the dialog rows get a dialog rectangle; (320, 330) is then (20, 30) from its corner (300,
  // 300).
  if (p.form == afDialog) g.dialog = TRect{300, 300, 600, 500};
  TShowList list;
  TRecordingRules rules;
  // One list and one rules object serve the whole row, because what an event records can depend on
  // those before it: a double click replaces the click already recorded.
  for (const Ev& e : p.events) rules.Record(list, Event(e), g);
  EXPECT_EQ(Texts(list), p.expected);
  for (int i = 0; i < list.Count(); ++i) {
    if (const auto* m = std::get_if<TShowCmdMouse>(list.Items(i))) {
      EXPECT_EQ(m->WindowNumber, 3);
    }
  }
}

// Coordinates are screen points less the anchor's origin: 204,85 on Zoom In at (200, 80) gives
// 4,5. A press and release on one spot merge into a click, while a drag keeps both and records
// only the end point. In LostRelease the first move without the button, at (200, 260), becomes the
// release at picture pixel 80,60, and the next move adds nothing. The title bar drag takes its
// target from the first frame move: (350, 310) less the main window's corner (100, 50) is 250,260.
const Pattern kPatterns[] = {
    {"ClickOnZoomIn",
     {{rmLButtonDown, 204, 85}, {rmLButtonUp, 204, 85}},
     {"MOUSEMOVE snZoomIn 4,5", "LBUTTONCLICK snZoomIn 4,5", "delay 1000"}},
    {"PressMoveOffRelease",
     {{rmLButtonDown, 204, 85}, {rmMouseMove, 230, 120, false, htNowhere, true}, {rmLButtonUp, 250, 130}},
     {"MOUSEMOVE snZoomIn 4,5", "LBUTTONDOWN snZoomIn 4,5", "MOUSEMOVE snTopLeft 150,80", "LBUTTONUP snTopLeft 150,80",
      "delay 1000"}},
    {"DragOnPictureInImagePixels",
     {{rmLButtonDown, 170, 240, true},
      {rmMouseMove, 180, 250, true, htNowhere, true},
      {rmLButtonUp, 200, 260, true}},
     {"MOUSEMOVE snChildImage 20,20 unscaled", "LBUTTONDOWN snChildImage 20,20 unscaled",
      "MOUSEMOVE snChildImage 80,60 unscaled", "LBUTTONUP snChildImage 80,60 unscaled", "delay 1000"}},
    // Qt's order: the second press comes as a press and a double click.
    {"DoubleClickStaysOne",
     {{rmLButtonDown, 170, 240, true},
      {rmLButtonUp, 170, 240, true},
      {rmLButtonDown, 170, 240, true},
      {rmLButtonDblClk, 170, 240, true},
      {rmLButtonUp, 170, 240, true}},
     {"MOUSEMOVE snChildImage 20,20 unscaled", "LBUTTONDBLCLK snChildImage 20,20 unscaled", "delay 1000"}},
    // The system's own order: the double click replaces the second press.
    {"DoubleClickWithoutSecondPress",
     {{rmLButtonDown, 410, 670}, {rmLButtonUp, 410, 670}, {rmLButtonDblClk, 410, 670}, {rmLButtonUp, 410, 670}},
     {"MOUSEMOVE snImageOperation 10,10", "LBUTTONDBLCLK snImageOperation 10,10", "delay 1000"}},
    {"RightDoubleClick",
     {{rmRButtonDown, 170, 240, true},
      {rmRButtonUp, 170, 240, true},
      {rmRButtonDblClk, 170, 240, true},
      {rmRButtonUp, 170, 240, true}},
     {"MOUSEMOVE snChildImage 20,20 unscaled", "RBUTTONDBLCLK snChildImage 20,20 unscaled", "delay 1000"}},
    // Two single clicks at different places stay two clicks.
    {"TwoClicksElsewhereStayClicks",
     {{rmLButtonDown, 204, 85}, {rmLButtonUp, 204, 85}, {rmLButtonDown, 310, 705}, {rmLButtonUp, 310, 705}},
     {"MOUSEMOVE snZoomIn 4,5", "LBUTTONCLICK snZoomIn 4,5", "delay 1000", "MOUSEMOVE snStart 10,5",
      "LBUTTONCLICK snStart 10,5", "delay 1000"}},
    {"LostRelease",
     {{rmLButtonDown, 170, 240, true},
      {rmMouseMove, 190, 250, true, htNowhere, true},
      {rmMouseMove, 200, 260, true, htNowhere, false},
      {rmMouseMove, 210, 270, true, htNowhere, false}},
     {"MOUSEMOVE snChildImage 20,20 unscaled", "LBUTTONDOWN snChildImage 20,20 unscaled",
      "MOUSEMOVE snChildImage 80,60 unscaled", "LBUTTONUP snChildImage 80,60 unscaled", "delay 1000"}},
    {"TitleBarDragEndsAsMoveWindow",
     {{rmNcLButtonDown, 200, 210, true, htCaption}, {rmNcMouseMove, 350, 310, true}, {rmNcMouseMove, 360, 320, true}},
     {"MOUSEMOVE snChildTopLeft 50,10", "MOVEWINDOW snTopLeft 250,260"}},
    {"CloseBoxIsAClickFromTheRight",
     {{rmNcLButtonDown, 440, 210, true, htClose}},
     {"MOUSEMOVE snChildTopRight -10,10", "LBUTTONCLICK snChildTopRight -10,10", "delay 1000"}},
    {"OtherFramePartsRecordNothing", {{rmNcLButtonDown, 152, 300, true, htNowhere}}, {}},
    {"MainWindowFrame",
     {{rmNcLButtonDown, 120, 60, false, htCaption, false, true}},
     {"MOUSEMOVE snTopLeft 20,10", "LBUTTONDOWN snTopLeft 20,10", "delay 1000"}},
    // Right click on the picture, then the pop-up's command: relative to
    // the right click (at screen (170, 240)).
    {"PopupCommandRelativeToTheRightClick",
     {{rmRButtonDown, 170, 240, true}, {rmRButtonUp, 170, 240, true}, {rmPopupCommand, 195, 265}},
     {"MOUSEMOVE snChildImage 20,20 unscaled", "RBUTTONCLICK snChildImage 20,20 unscaled", "delay 1000",
      "MOUSEMOVE snRelative 25,25", "LBUTTONCLICK snRelative 25,25", "delay 1000"}},
    {"MenuItemHighlighted", {{rmMenuSelect, 190, 262}}, {"MOUSEMOVE snTopLeft 90,212"}},
    {"MenuCommandAboveAndBelowThePanel",
     {{rmMenuCommand, 150, 70}, {rmMenuCommand, 150, 700}},
     {"MOUSEMOVE snTopLeft 50,20", "LBUTTONCLICK snTopLeft 50,20", "delay 1000", "MOUSEMOVE snBottomLeft 50,-50",
      "LBUTTONCLICK snBottomLeft 50,-50", "delay 1000"}},
    {"HiddenControlDoesNotMatch",
     {{rmMenuCommand, 610, 670}},
     {"MOUSEMOVE snBottomLeft 510,-80", "LBUTTONCLICK snBottomLeft 510,-80", "delay 1000"}},
    // Clicks in the dropped-down list belong to the combo box.
    {"ComboListIsTheComboBox",
     {{rmLButtonDown, 410, 720}, {rmLButtonUp, 410, 720}},
     {"MOUSEMOVE snImageOperation 10,60", "LBUTTONCLICK snImageOperation 10,60", "delay 1000"},
     afMain,
     true},
    {"ClickInADialog",
     {{rmLButtonDown, 320, 330}, {rmLButtonUp, 320, 330}},
     {"MOUSEMOVE snDialog 20,30", "LBUTTONCLICK snDialog 20,30", "delay 1000"},
     afDialog},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Patterns, RecordingPatterns, testing::ValuesIn(kPatterns),
                         [](const testing::TestParamInfo<Pattern>& i) { return std::string(i.param.name); });

TEST(Recording, PanoramaWindowAnchorsWhateverWasPreset) {
  FakeGeometry g;
  g.form = afPanorama;
  TShowList list;
  TRecordedEvent e;
  e.Message = rmLButtonDown;
  // The preset must not win over the panorama: x 520 is 20 from the origin of part 3 for each of
  // the three.
  for (uint8_t preset : {snNone, snTopLeft, snRelative}) {
    const TShowCmdMouse m = LocateAnchor(list, g, {520, 130}, e, preset);
    EXPECT_EQ(m.Anchor, snPanorama);
    EXPECT_EQ(m.X, 20);
    EXPECT_EQ(m.AnchorData[0], 3);
  }
}

// The open command removes the click that invoked it: commands of other
// kinds go on the way; a move before the click stays.
TEST(Recording, DeleteInvokingClick) {
  FakeGeometry g;
  TShowList list;
  TRecordingRules rules;
  rules.Record(list, Event({rmLButtonDown, 170, 240, true}), g);
  rules.Record(list, Event({rmLButtonUp, 170, 240, true}), g);  // a click and its delay
  rules.Record(list, Event({rmLButtonDown, 204, 85}), g);
  rules.Record(list, Event({rmLButtonUp, 204, 85}), g);
  // Takes the last delay and the Zoom In click before it, then stops, so the earlier click on the
  // picture keeps its delay.
  DeleteInvokingClick(list);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"MOUSEMOVE snChildImage 20,20 unscaled",
                                                  "LBUTTONCLICK snChildImage 20,20 unscaled", "delay 1000",
                                                  "MOUSEMOVE snZoomIn 4,5"}));
  // A press counts as the invoking click too; an empty example stays empty.
  TShowList other;
  rules.Record(other, Event({rmLButtonDown, 204, 85}), g);
  // A delay after the press must not hide it from the search; both go.
  other.AddDelay(5);
  DeleteInvokingClick(other);
  EXPECT_EQ(Texts(other), (std::vector<std::string>{"MOUSEMOVE snZoomIn 4,5"}));
  other.Clear();
  other.AddDelay(5);
  // Without a click to find, the delay still goes and the list ends up empty.
  DeleteInvokingClick(other);
  EXPECT_EQ(other.Count(), 0);
  DeleteInvokingClick(other);
  // A picture opened before stays, with the clicks before it.
  rules.Record(other, Event({rmLButtonDown, 204, 85}), g);
  rules.Record(other, Event({rmLButtonUp, 204, 85}), g);
  other.AddOpenFile("/p/a.bmp");
  other.AddDelay(5);
  // Only the delay of 5 goes: the open-file command ends the search before it reaches the click.
  DeleteInvokingClick(other);
  EXPECT_EQ(Texts(other),
            (std::vector<std::string>{"MOUSEMOVE snZoomIn 4,5", "LBUTTONCLICK snZoomIn 4,5", "delay 1000", "other"}));
}

// Whatever anchor a point gets, playback puts the command back on the same
// screen point.
TEST(Recording, LocateAnchorThenCommandScreenPointGivesThePoint) {
  struct Case {
    const char* what;
    TRecordedMessage message;
    TPoint p;
    uint8_t preset;
    uint8_t anchor;
    TActiveForm form = afMain;
    bool image = false;
    int hit = htNowhere;
    bool listShown = false;
  };
  // The panel point (359, 723) is the last pixel inside the right and bottom edges of Start, which
  // ends at (360, 724). The bottom left point gives 730 - 750 = -20, so negative offsets make the
  // round trip too.
  const Case cases[] = {
      {"top left", rmMenuCommand, {150, 70}, snNone, snTopLeft},
      {"bottom left", rmMenuCommand, {150, 730}, snNone, snBottomLeft},
      {"dialog", rmLButtonDown, {320, 330}, snNone, snDialog, afDialog},
      {"picture", rmLButtonDown, {170, 240}, snNone, snChildImage, afMain, true},
      {"relative", rmPopupCommand, {195, 265}, snRelative, snRelative},
      {"child top left", rmNcLButtonDown, {200, 210}, snNone, snChildTopLeft, afMain, true, htCaption},
      {"child top right", rmNcLButtonDown, {440, 210}, snNone, snChildTopRight, afMain, true, htMaxButton},
      {"panorama", rmLButtonDown, {520, 130}, snNone, snPanorama, afPanorama},
      {"tool bar", rmLButtonDown, {204, 85}, snNone, snZoomIn},
      {"panel", rmLButtonDown, {359, 723}, snNone, snStart},
      {"combo list", rmLButtonDown, {410, 720}, snNone, snImageOperation, afMain, false, htNowhere, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeGeometry g;
    g.form = c.form;
    g.listShown = c.listShown;
    if (c.form == afDialog) g.dialog = TRect{300, 300, 600, 500};
    TShowList list;
    // Recorded and present layout agree, so the way back starts from the same tool bar position
    // and panel height.
    list.Header.RecordedToolbarX = g.ToolbarX();
    list.Header.RecordedPanelHeight = g.PanelHeight();
    // A right click on the picture for the relative command to follow.
    TShowCmdMouse base;
    // Picture pixel (20, 20) is screen point (170, 240), so the relative case at (195, 265) is
    // 25,25 away from it.
    base.Action = saRButtonClick;
    base.Anchor = snChildImage;
    base.X = 20, base.Y = 20;
    base.WindowNumber = 3;
    list.AddMouse(base);
    TRecordedEvent e;
    e.Message = c.message;
    e.OnImageWindow = c.image;
    e.Window = 3;
    e.HitTest = c.hit;
    TShowCmdMouse m = LocateAnchor(list, g, c.p, e, c.preset);
    // Cast to int because GoogleTest would print a uint8_t as a character.
    EXPECT_EQ(int(m.Anchor), int(c.anchor));
    m.Action = saMouseMove;
    // The command has to stand in the list after the right click, since a relative place is worked
    // out from the earlier command.
    const int index = list.AddMouse(m);
    const auto back = CommandScreenPoint(list, index, g);
    // Stops the test before an empty result is dereferenced; the cases after it then do not run.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.p);
  }
}

}  // namespace
