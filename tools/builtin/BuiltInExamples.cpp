/*
 * Builds the program's demonstration shows. Each example function drives a small script object
 * that turns actions such as opening a picture, dragging a mark or pressing Start into commands of
 * a show list, and at the same time records in a plan what they mean for the pictures. The order
 * of calls matters: a picture is opened before it is marked, marks belong to the next run, and
 * settings are in place before a run reads them. The settings snapshot is taken from the finished
 * plan, and a text listing can be printed from plan and list together.
 */
#include "BuiltInExamples.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "correction/ProcessingControl.h"
#include "examples/Playback.h"

namespace {

// Writes one example: every step is a command of the list, and what the
// steps mean for the picture is kept in the plan.
class TScript {
 public:
  // Keeps references to the plan and the list, so both must outlive the script. The folder is put
  // straight before each file name and must end with its separator.
  TScript(TBuiltInExample& plan, TShowList& list, const std::string& folder)
      : plan_(plan), list_(list), folder_(folder) {}

  // Shown long enough to read: about 15 characters a second, 4 to 14 seconds.
  void Note(const std::string& text) {
    // The command's text has CR LF line ends, so notes are written with a plain \n: one that
    // already had \r\n would get the \r twice.
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    // The length is that of the text before the \r are added. Up to 38 characters stay at 4
    // seconds (1500 + 65 * 38 = 3970), and from 193 on the note is held at 14 seconds.
    const int ms = std::clamp(static_cast<int>(1500 + 65 * text.size()), 4000, 14000);
    list_.AddNote(ms, crlf);
  }
  void Pause(int ms) { list_.AddDelay(ms); }

  // Numbers windows in the order they come up, which must match the playing program's own
  // numbering. The picked tool and the chosen operation carry over to the new picture; only the
  // picture, the window and the "on a result" state change.
  void Open(const std::string& picture) {
    list_.AddOpenFile(folder_ + picture);
    picture_ = picture;
    onResult_ = false;
    window_ = nextWindow_++;
  }
  // Glides to a point of a control (its client coordinates).
  void Point(uint8_t anchor, int x = 10, int y = 10) { Add(saMouseMove, anchor, x, y); }
  // The move comes first, so the pointer is seen gliding to the control before it is clicked at
  // the same point.
  void Click(uint8_t anchor, int x = 10, int y = 10) {
    Point(anchor, x, y);
    Add(saLButtonClick, anchor, x, y);
  }
  // Picks the tool of a mark kind unless it is picked already.
  void Tool(uint8_t kind) {
    // A second mark of the same kind makes no click, so `tool_` has to follow what the program has
    // selected.
    if (tool_ == kind) return;
    static const std::pair<uint8_t, uint8_t> tools[] = {{rkWhite, snWhite},         {rkBlack, snBlack},
                                                        {rkGray, snGray},           {rkColor, snSelectRegions},
                                                        {rkInternalArea, snInternalArea}, {rkExternalArea, snExternalArea}};
    // A kind that is not in the table makes no click but still becomes the current tool.
    for (auto [k, anchor] : tools)
      if (k == kind) Click(anchor);
    tool_ = kind;
  }
  // A drag over the picture from the top-left corner to the bottom-right.
  void Mark(uint8_t kind, TRect r) {
    // The tool has to be picked before the button goes down, or the drag would be made with the
    // previous one.
    Tool(kind);
    // The press needs the pointer at the corner already, so each end of the drag has its own move.
    // The points are the picture's coordinates, in the active window.
    Add(saMouseMove, snChildImage, r.Left, r.Top, window_);
    Add(saLButtonDown, snChildImage, r.Left, r.Top, window_);
    Add(saMouseMove, snChildImage, r.Right, r.Bottom, window_);
    Add(saLButtonUp, snChildImage, r.Right, r.Bottom, window_);
    // The same rectangle goes into the plan, so the recorded marks and the drags cannot drift
    // apart. It waits here until the next run takes it.
    marks_.push_back({kind, r});
  }
  // Start; with "Create a new window" the result is the next window, and
  // the active one.
  void Start() {
    // The click comes before AddRun, because AddRun may move on to the result's window and the
    // click belongs to the window being corrected.
    Click(snStart);
    AddRun(false);
  }
  // Opens the "Image operation" list and picks an item in it.
  void PickOperation(int operation, TPoint item) {
    // The first click drops the list down, and the pause gives it time to appear. The item's point
    // counts from the same control's corner, not from the list's own.
    Click(snImageOperation, 40, 10);
    Pause(700);
    Click(snImageOperation, item.X, item.Y);
    // Applies to the runs from here on; the operation in the plan's settings stays the one the
    // example starts with.
    operation_ = operation;
  }
  // Start, then the question about a great background appears (a dialog of
  // its own): a note on it, and a click on the chosen button.
  void StartAnsweringBackground(TPoint button, const std::string& note) {
    // The run is added only after the answer, since the result's window does not come up before
    // the dialog is closed.
    Click(snStart);
    Pause(500);
    Note(note);
    Point(snDialog, button.X, button.Y);
    Add(saLButtonClick, snDialog, button.X, button.Y);
    // The answer is a fixed 2, whichever button the point hits, so the caller must pass the button
    // that goes with it. The returned reference is used at once, as another run could move the
    // vector's elements.
    AddRun(false).BackgroundAnswer = 2;
  }
  // A click in the active dialog, client coordinates.
  void ClickDialog(TPoint p) {
    Point(snDialog, p.X, p.Y);
    Add(saLButtonClick, snDialog, p.X, p.Y);
  }
  // A click on the main menu's "Image", then on an item of the menu it opens.
  void MenuItem(TPoint menu, TPoint item) {
    // Both points count from the same corner anchor, the item's too. The pause lies between the
    // clicks because the item can be hit only when the menu is open.
    Add(saMouseMove, snTopLeft, menu.X, menu.Y);
    Add(saLButtonClick, snTopLeft, menu.X, menu.Y);
    Pause(400);
    Add(saMouseMove, snTopLeft, item.X, item.Y);
    Add(saLButtonClick, snTopLeft, item.X, item.Y);
  }
  // A point of the panorama window: sub-anchor part, zoom (canvas points only).
  void Panorama(uint8_t action, int part, TPoint p, int zoom = 0) {
    // Fills the command itself, because Add has no way to pass the part and the zoom.
    TShowCmdMouse m;
    m.Action = action;
    m.Anchor = snPanorama;
    m.X = p.X;
    m.Y = p.Y;
    m.WindowNumber = window_;
    // byte 0 the part, bytes 4-7 the zoom, little-endian
    m.AnchorData[0] = static_cast<uint8_t>(part);
    // A negative zoom is stored in two's complement: -4 becomes 0xFFFFFFFC, bytes FC FF FF FF.
    // ExampleListing puts them together again in the same order.
    const uint32_t z = static_cast<uint32_t>(zoom);
    for (int i = 0; i < 4; ++i) m.AnchorData[4 + i] = static_cast<uint8_t>(z >> (8 * i));
    list_.AddMouse(m);
  }
  // A drag of a picture on the panorama canvas with the hand tool.
  void PanoramaDrag(const TBuiltInPanoramaDrag& d) {
    // Part 4 is the canvas. Every step of the drag carries the zoom its points belong to, and the
    // drag is kept in the plan for whoever follows the frames' positions.
    Panorama(saMouseMove, 4, d.From, d.Zoom);
    Panorama(saLButtonDown, 4, d.From, d.Zoom);
    Panorama(saMouseMove, 4, d.To, d.Zoom);
    Panorama(saLButtonUp, 4, d.To, d.Zoom);
    plan_.Drags.push_back(d);
  }
  // A click on the panorama window's Start, then the panorama is composed
  // into a new window.
  void PanoramaStart(TPoint onButton) {
    Panorama(saMouseMove, 6, onButton);
    Panorama(saLButtonClick, 6, onButton);
    // The panorama takes the next window number whatever CreateNewWindow says, and no correction
    // run is recorded for it.
    window_ = nextWindow_++;
  }
  void Repeat() {
    Click(snRepeat);
    AddRun(true);
  }

 private:
  // Describes the run by the state before it, then moves on to the state after it. The reference
  // returned holds only until the next run is added.
  TBuiltInRun& AddRun(bool repeat) {
    TBuiltInRun& run = plan_.Runs.emplace_back();
    run.Picture = picture_;
    run.OnResult = onResult_;
    // With nothing picked from the list the run takes the operation in the settings, so an example
    // has to set it before its first Start.
    run.Operation = operation_ < 0 ? plan_.Config.ImageOperation : operation_;
    // An ordinary run takes over the marks drawn since the last one; a repeat has none of its own.
    // clear() follows because a moved-from vector is in an unspecified state.
    run.Marks = repeat ? std::vector<TBuiltInMark>{} : std::move(marks_);
    run.Repeat = repeat;
    marks_.clear();
    // The result becomes the active window, so later marks fall on it and a further run counts as
    // made on a result. Opening a picture ends that.
    if (plan_.Config.CreateNewWindow) {
      window_ = nextWindow_++;
      onResult_ = true;
    }
    return run;
  }
  void Add(uint8_t action, uint8_t anchor, int x, int y, int window = -1) {
    TShowCmdMouse m;
    m.Action = action;
    m.Anchor = anchor;
    m.X = x;
    m.Y = y;
    // Without a window given the command belongs to the active one, which is still -1 while no
    // picture has been opened.
    m.WindowNumber = window < 0 ? (window_ < 0 ? -1 : window_) : window;
    list_.AddMouse(m);
  }
  TBuiltInExample& plan_;
  TShowList& list_;
  std::string folder_;
  std::string picture_;
  std::vector<TBuiltInMark> marks_;
  int window_ = -1;      // window ids count from 0 once the first picture is open
  int nextWindow_ = 0;
  // -1 equals no mark kind, since those are unsigned bytes, so the first mark gets its tool
  // clicked.
  int tool_ = -1;
  int operation_ = -1;     // -1: as the settings have it
  bool onResult_ = false;  // the active window holds the last result
};

// Puts the colour in both places that need it: the settings' current colour and a collection entry
// marked as selected. It is meant for one call per example; a second would leave two entries
// selected.
void Colour(TBuiltInExample& plan, uint8_t r, uint8_t g, uint8_t b, const std::string& comment) {
  plan.Config.CurrentColor[0] = r, plan.Config.CurrentColor[1] = g, plan.Config.CurrentColor[2] = b;
  TRefColor c;
  c.Selected = 1;
  c.R = r, c.G = g, c.B = b;
  c.Comment = comment;
  plan.Collection.push_back(c);
}

// True only while CreateNewWindow is on. No example sets it, so the text depends on the default
// settings.
const char* const ResultNote =
    "Start made the correction. The result opens in a new window (\"Create a new window\" is on), so the "
    "original stays beside it for comparison.";

void Example1(TBuiltInExample& p, TScript& s) {
  p.Title = "Automatic color correction";
  p.Shows = "Auto: the program finds white, black and the colour balance itself";
  p.Config.AutoCorrection = true;
  s.Note("Example 1: automatic color correction.\n\nWe open a landscape taken on a hazy day.");
  s.Open("Daylight.jpg");
  s.Note("Look at the white walls of the house and at the clouds: they are blue. A cold veil lies over the "
         "whole picture, and the greens are dull.");
  // Point moves without clicking: the next note explains the control, and its setting stays as it
  // was.
  s.Point(snImageOperation, 40, 10);
  s.Note("The image operation is \"Correct image\": the whole picture is corrected.");
  s.Point(snAuto, 8, 8);
  s.Note("\"Auto\" is checked. Where you give no reference marks, the program finds the white point, the black "
         "point and the colour balance itself.");
  s.Start();
  s.Note(ResultNote);
  s.Note("Compare the two windows: the walls are white again, the sky is a clean blue and the meadow is green. "
         "Automatic correction is a good first step for most pictures.");
}

void Example2(TBuiltInExample& p, TScript& s) {
  p.Title = "Correction of grass color";
  p.Shows = "a colour region on faded grass, corrected to a fresh green from the collection";
  // Auto is off, so the marked region is the only reference in this run.
  p.Config.AutoCorrection = false;
  p.Config.ColorAndBrightness = 0;
  Colour(p, 82, 150, 58, "Fresh grass");
  s.Note("Example 2: correction of grass color.\n\nWe open a picture of a lawn.");
  s.Open("Grass.jpg");
  s.Note("The grass has faded to a dry yellow-grey. We know what fresh grass looks like: its colour is the "
         "current colour of the collection (\"Fresh grass\").");
  // This only shows the button while the note is read. Mark clicks it itself, as a colour mark is
  // made with this tool.
  s.Point(snSelectRegions);
  s.Note("The button \"Select regions\" marks a region of a known colour: the colour the region should have is "
         "the collection's current colour.");
  s.Mark(rkColor, {420, 340, 600, 460});
  s.Note("The frame on the lawn says: this should be fresh grass. Mark a region of even colour, without "
         "shadows or other objects.");
  s.Start();
  s.Note(ResultNote);
  s.Note("The lawn is green again, and the whole picture was corrected the same way, so the sky and the bench "
         "changed with it.");
}

void Example3(TBuiltInExample& p, TScript& s) {
  p.Title = "Color correction in a single color style";
  p.Shows = "one known colour corrects the hue of the whole picture, brightness kept";
  p.Config.AutoCorrection = false;
  // 0 is the "color" choice and 1 "color and brightness", as the listing prints them. The pointer
  // further down shows the choice but does not set it, so this value and the note must agree.
  p.Config.ColorAndBrightness = 0;
  Colour(p, 245, 150, 35, "Orange");
  s.Note("Example 3: color correction in a single color style.\n\nWe open fruit on a plate, photographed under a "
         "fluorescent tube.");
  s.Open("Fruit.bmp");
  s.Note("Everything is tinged green: the plate, the wall, the orange. One object whose colour we know is "
         "enough to bring the whole picture into one consistent style.");
  s.Point(snPageImage, 20, 30);
  s.Note("\"Color\" is selected here: the reference corrects the hue only and leaves the brightness as it is.");
  s.Mark(rkColor, {225, 285, 265, 315});
  s.Note("The frame on the orange: this should be the collection's current colour, \"Orange\".");
  s.Start();
  s.Note(ResultNote);
  s.Note("The green tinge is gone from every object, the plate is white; the light and shade stayed as they "
         "were.");
}

void Example4(TBuiltInExample& p, TScript& s) {
  p.Title = "Use of a reference color for color and brightness correction";
  p.Shows = "a known colour corrects both colour and brightness of a dark picture";
  p.Config.AutoCorrection = false;
  // Goes with the pointer at the second choice, 20 pixels lower than in the example before.
  p.Config.ColorAndBrightness = 1;
  Colour(p, 46, 104, 228, "Blue mug");
  s.Note("Example 4: use of a reference color for color and brightness correction.\n\nWe open a dark picture of "
         "a mug on a desk.");
  s.Open("Mug.tif");
  s.Note("The picture is too dark and yellowish. We know the colour of the mug: it is in the collection as "
         "\"Blue mug\", the current colour.");
  s.Point(snPageImage, 20, 50);
  s.Note("\"Color and brightness\" is selected: the reference corrects the colour and also brings the "
         "brightness to the known value.");
  s.Mark(rkColor, {280, 180, 320, 300});
  s.Note("The frame lies on the lit front of the mug.");
  s.Start();
  s.Note(ResultNote);
  s.Note("The mug has its true blue, and the whole picture became brighter with it: the desk and the notebook "
         "look as they did in the room.");
}

void Example5(TBuiltInExample& p, TScript& s) {
  p.Title = "Concentration to the main object";
  p.Shows = "an internal area limits the automatic correction to the main object";
  // Auto stays on, because an internal area is no reference: it only says where the correction
  // works.
  p.Config.AutoCorrection = true;
  s.Note("Example 5: concentration to the main object.\n\nWe open a white vase before a busy, dark wallpaper.");
  s.Open("Vase.jpg");
  s.Note("The picture has a magenta cast. The wallpaper is large and dark: left to itself, automatic "
         "correction would judge the picture by the wallpaper, not by the vase.");
  s.Point(snInternalArea);
  s.Note("\"Internal area\" marks the part of the picture that matters. Only the inside is processed.");
  s.Mark(rkInternalArea, {250, 80, 390, 395});
  s.Note("The hatched frame holds the vase and the flowers.");
  s.Start();
  s.Note(ResultNote);
  s.Note("The vase is white and the flowers have clean colours; the wallpaper outside the area was left as "
         "it was.");
}

void Example6(TBuiltInExample& p, TScript& s) {
  p.Title = "Use of a reference white for contrast expansion";
  p.Shows = "a reference white stretches a hazy picture's contrast";
  // No colour is added, so the collection stays empty; the only reference is the white mark.
  p.Config.AutoCorrection = false;
  s.Note("Example 6: use of a reference white for contrast expansion.\n\nWe open a picture of a boat in haze.");
  s.Open("Fog.jpg");
  s.Note("The haze lifts the shadows and dims the lights: nothing in the picture is white, though the boat "
         "is.");
  s.Point(snWhite);
  s.Note("The \"Reference White\" button marks what should be white.");
  s.Mark(rkWhite, {200, 305, 400, 335});
  s.Note("The frame on the hull of the boat: this should be white.");
  s.Start();
  s.Note(ResultNote);
  s.Note("The boat is white, and the rest of the picture was stretched with it: more contrast, clearer "
         "colours.");
}

void Example7(TBuiltInExample& p, TScript& s) {
  p.Title = "Use of a reference white to remove background from incandescent lamps";
  p.Shows = "a reference white removes the orange background of a lamp";
  p.Config.AutoCorrection = false;
  s.Note("Example 7: use of a reference white to remove the background of incandescent lamps.\n\nWe open a "
         "picture taken by lamplight.");
  s.Open("Lamp.jpg");
  s.Note("The lamp's orange glow lies over everything like a background: the white wall, the sheet of paper "
         "and the white cup all look orange, and there is almost no blue left.");
  s.Mark(rkWhite, {90, 334, 250, 356});
  s.Note("The frame on the margin of the sheet of paper: it is white in daylight.");
  // A plain Start would leave the question without a click and the plan without an answer. The
  // button passed here must be the one that BackgroundAnswer 2 means.
  s.StartAnsweringBackground(BuiltInBackgroundUsualPoint,
                             "The program sees that one colour, blue, has very little range left and asks about "
                             "a great background. Here the glow lies evenly over the whole picture, so the usual "
                             "correction by the reference white removes it.");
  s.Note(ResultNote);
  s.Note("The orange background is gone: the paper, the wall and the cup are white, the apple is green.");
}

void Example8(TBuiltInExample& p, TScript& s) {
  p.Title = "Brightness expansion and automatic color correction";
  p.Shows = "a reference white stretches the brightness, Auto does the rest";
  // Auto works together with the mark here: the mark gives the white, Auto finds the rest.
  p.Config.AutoCorrection = true;
  s.Note("Example 8: brightness expansion and automatic color correction.\n\nWe open a room at dusk.");
  s.Open("Dusk.jpg");
  s.Note("The picture is dark and flat: its brightest white is a dull grey and its black is not black.");
  s.Mark(rkWhite, {104, 102, 296, 113});
  s.Note("A reference white on the window frame expands the brightness up to white.");
  s.Point(snAuto, 8, 8);
  s.Note("\"Auto\" stays checked: the black point and the colour balance that we did not mark are found "
         "automatically.");
  s.Start();
  s.Note(ResultNote);
  s.Note("The room is bright, the rug is black and the armchair is red again.");
}

void Example9(TBuiltInExample& p, TScript& s) {
  p.Title = "Can of coffee";
  p.Shows = "black, a reference colour and a reference grey on one picture";
  p.Config.AutoCorrection = false;
  p.Config.ColorAndBrightness = 0;
  Colour(p, 172, 52, 46, "Coffee can red");
  s.Note("Example 9: a can of coffee.\n\nBrightness expansion, color correction with a reference color and "
         "background elimination by means of a reference gray.");
  s.Open("Coffee.jpg");
  s.Note("The can stands on light grey cloth under a lamp: the grey looks brown, the label is yellow, the red "
         "is orange.");
  // The three marks collect until Start, which takes them as one run in the order drawn. The kinds
  // differ, so a tool button is clicked before each.
  s.Mark(rkBlack, {100, 420, 540, 470});
  s.Note("Reference black in the shadow at the bottom: the darkest part becomes black.");
  s.Mark(rkColor, {290, 300, 350, 390});
  s.Note("A region of the can's red: it should be the collection's current colour, \"Coffee can red\".");
  s.Mark(rkGray, {40, 40, 180, 160});
  s.Note("Reference gray on the cloth. The cloth is light and neutral, so it is taken as the white sheet of "
         "the picture: the lamp's colour is taken out of the background, and the brightness is expanded "
         "between the black and the cloth.");
  s.Start();
  s.Note(ResultNote);
  s.Note("The cloth is a clean light grey, the label white and the can has its own red.");
}

void Example10(TBuiltInExample& p, TScript& s) {
  p.Title = "Layer filling and transfer";
  p.Shows = "\"Fill layer\": every pixel of the marked colour takes the collection colour";
  p.Config.AutoCorrection = false;
  // The operation is part of the starting settings, so the list is only pointed at and never
  // opened.
  p.Config.ImageOperation = opFillLayer;
  p.Config.LayerRange = 20;
  Colour(p, 130, 50, 160, "Purple");
  s.Note("Example 10: layer filling.\n\nWe open toys on a table.");
  s.Open("Toys.bmp");
  s.Point(snImageOperation, 40, 10);
  s.Note("The image operation is \"Fill layer\". A layer is every pixel whose colour resembles the colour "
         "marked on the picture, within the layer range.");
  s.Mark(rkColor, {90, 210, 170, 290});
  s.Note("The frame on the red block picks the red layer.");
  s.Start();
  s.Note(ResultNote);
  s.Note("The red block and the red ball, the whole red layer, are painted with the collection's current "
         "colour, purple. The other toys kept their colours.");
}

void Example11(TBuiltInExample& p, TScript& s) {
  p.Title = "Simultaneous printing of all images";
  p.Shows = "\"Print all images\" lays every open picture out on one sheet";
  s.Note("Example 11: simultaneous printing of all images.\n\nWe open three pictures.");
  // Opened and recorded in the same loop, so the plan's list of printed pictures has the order of
  // the windows, 0 to 2. No correction is started, and the plan ends without runs.
  for (const char* picture : {"Daylight.jpg", "Grass.jpg", "Toys.bmp"}) {
    s.Open(picture);
    p.Printed.push_back(picture);
  }
  s.Note("Three pictures are open. Instead of printing them one by one, we can put them all on one sheet.");
  s.Point(snPrintAll);
  s.Note("The button \"Print all images\" opens the print dialog with every open picture in it.");
  s.Click(snPrintAll);
  s.Pause(800);
  s.Note("The preview shows the sheet with all three pictures on it. The list holds the pictures: the active "
         "one can be moved and sized with the boxes or by dragging it on the preview, centred, fitted to the "
         "page or printed at 1:1.");
  s.Note("Start would send the whole sheet to the printer at once. In this example we print nothing.");
  // Closes the dialog by Cancel, so that playing the example sends nothing to a printer.
  s.ClickDialog(BuiltInPrintCancelPoint);
  s.Note("Cancel closed the dialog: nothing was printed, and the pictures are as they were.");
}

void Example12(TBuiltInExample& p, TScript& s) {
  p.Title = "Combined use of image and layer correction";
  p.Shows = "a reference white corrects the whole picture, then a layer correction mends one colour alone";
  p.Config.AutoCorrection = false;
  // The settings are stored once for the whole show, so what only the second run needs, the layer
  // range and the blue, is set from the start as well.
  p.Config.ColorAndBrightness = 0;
  p.Config.LayerRange = 20;
  Colour(p, 70, 100, 210, "Cornflower blue");
  s.Note("Example 12: combined use of image and layer correction.\n\nWe open blue cornflowers in a jug, "
         "photographed by lamplight.");
  s.Open("Cornflowers.jpg");
  s.Note("Two things are wrong here. The lamp has made the whole picture warm: the white tablecloth is "
         "orange. And the flowers are violet, though they are blue: their dye fools the camera.");
  s.Point(snImageOperation, 40, 10);
  s.Note("First the whole picture: the image operation is \"Correct image\".");
  s.Mark(rkWhite, {40, 420, 240, 460});
  s.Note("A reference white on the tablecloth: it is white in daylight.");
  // The first run works on the opened picture in window 0. With results in new windows, window 1
  // is then active, and the marks below are drawn there.
  s.Start();
  s.Note("The lamp's warmth is gone: the cloth is white and the wall grey. The flowers are still violet. "
         "Correcting the whole picture cannot change that without spoiling everything else.");
  // The operation changes between the runs, so it has to be clicked in the list. The second run is
  // recorded with opCorrectLayer and as made on a result, the first with the starting operation.
  s.PickOperation(opCorrectLayer, BuiltInCorrectLayerItemPoint);
  s.Note("Now one colour alone: \"Correct layer\" corrects only the pixels that resemble the marked colour, "
         "the layer. We work on the corrected picture.");
  s.Mark(rkColor, {335, 95, 365, 115});
  s.Note("The region on a flower picks the violet layer and says it should be the collection's current colour, "
         "\"Cornflower blue\".");
  s.Start();
  s.Note(ResultNote);
  s.Note("The flowers are blue. The cloth, the wall, the jug and the leaf kept the colours the first correction "
         "gave them.");
}

void Example13(TBuiltInExample& p, TScript& s) {
  p.Title = "Use of hatching at layer correction";
  p.Shows = "a hatched internal area keeps a layer correction to one object of that colour";
  p.Config.AutoCorrection = false;
  p.Config.ImageOperation = opCorrectLayer;
  p.Config.LayerRange = 20;
  Colour(p, 240, 140, 30, "Orange");
  s.Note("Example 13: use of hatching at layer correction.\n\nWe open toys on a table. The red block should "
         "become orange; the red ball should stay red.");
  s.Open("Toys.bmp");
  s.Point(snImageOperation, 40, 10);
  s.Note("The image operation is \"Correct layer\": only the pixels of the marked colour, the layer, are "
         "corrected. The block and the ball are one red layer.");
  s.Point(snInternalArea);
  s.Note("An internal area keeps the work inside it. It is shown hatched: everything outside is left alone.");
  s.Mark(rkInternalArea, {40, 160, 220, 340});
  s.Note("The hatching now covers everything but the block.");
  // The region lies inside the area marked above: 90 to 170 within 40 to 220, 210 to 290 within
  // 160 to 340. Both marks go into the same run.
  s.Mark(rkColor, {90, 210, 170, 290});
  s.Note("A region on the block picks the red layer and says it should be the collection's current colour, "
         "\"Orange\".");
  s.Start();
  s.Note(ResultNote);
  s.Note("The block is orange. The red ball has the same colour as the block was, but it lies outside the "
         "area, so it stayed red.");
}

void Example14(TBuiltInExample& p, TScript& s) {
  p.Title = "Panorama";
  p.Shows = "three overlapping frames moved into place and stitched into one wide picture";
  s.Note("Example 14: panorama.\n\nA wide landscape was taken in three frames, each overlapping the next. We "
         "stitch them into one picture.");
  // Opened from left to right. The window stacks them in this order, which is why the drags begin
  // with the last.
  for (const char* picture : {"Panorama1.jpg", "Panorama2.jpg", "Panorama3.jpg"}) {
    s.Open(picture);
    p.Stitched.push_back(picture);
  }
  s.Note("The three frames are open: the left, the middle and the right part of the view. Each frame shows "
         "the last 150 pixels of the one before it again.");
  s.MenuItem(BuiltInImageMenuPoint, BuiltInPanoramaItemPoint);
  s.Pause(800);
  s.Note("\"Panorama...\" in the Image menu opens the panorama window. All open pictures lie on one canvas, "
         "slightly offset, the last opened on top. The list on the left holds them.");
  s.Note("The hand tool is chosen: drag a picture to move it. We place the right frame first, so that the "
         "others come to light.");
  // Frames of 600 x 400 overlapping by 150: the left at (40, 40), the middle
  // 450 pixels right of it, the right 900. The right frame is opened last
  // and lies on top at (0, 0), the middle at (20, 20), the left at (40, 40).
  s.PanoramaDrag({-4, {20, 60}, {960, 100}});
  // That drag moved the frame by 940 and 40, from (0, 0) to (940, 40): 900 right of the left frame
  // and level with it. At 1:4 both distances must be multiples of 4.
  s.Note("The right frame now lies 900 pixels right of the left one. Moves at this zoom go in steps of four "
         "pixels; for a finer step zoom in.");
  // The middle frame moves by 470 and 20, from (20, 20) to (490, 40), 450 right of the left one.
  // The point (100, 100) picks it only because the right frame, which lay over it, is gone.
  s.PanoramaDrag({-2, {100, 100}, {570, 120}});
  s.Note("The middle frame lies between them, 450 pixels from each: the hills, the lake and the horizon run on "
         "without a step from frame to frame.");
  // The three frames are windows 0 to 2, so the panorama becomes window 3.
  s.PanoramaStart(BuiltInPanoramaStartPoint);
  s.Note("Start joined the frames into one new picture. Where frames overlap, the one on top gives the pixels.");
  s.Note("The new window holds the whole view, 1500 pixels wide. It can be corrected, printed and saved like "
         "any other picture.");
}

void Example15(TBuiltInExample& p, TScript& s) {
  p.Title = "Repeated color correction";
  p.Shows = "a correction made on one picture repeated on a second with the same cast";
  p.Config.AutoCorrection = false;
  s.Note("Example 15: repeated color correction.\n\nPictures taken under the same light need the same "
         "correction. We correct the first and repeat it on the second.");
  s.Open("Series1.jpg");
  s.Note("The first picture of the series: a lamp makes everything orange.");
  s.Mark(rkWhite, {90, 334, 250, 356});
  s.Note("A reference white on the margin of the paper.");
  s.Start();
  s.Note(ResultNote);
  // Makes the second picture active in place of the first one's result, so the repeat is recorded
  // for Series2.bmp and not as made on a result.
  s.Open("Series2.bmp");
  s.Note("The second picture, under the same lamp. It needs no marks of its own.");
  s.Point(snRepeat);
  s.Note("\"Repeat\" applies the last correction again, unchanged, to the active picture.");
  // The run has Repeat set and no marks: the correction is the one worked out for the first
  // picture.
  s.Repeat();
  s.Note("The second picture is corrected exactly as the first: the same lamp, the same correction.");
}

void Example16(TBuiltInExample& p, TScript& s) {
  p.Title = "Yellowed letter";
  p.Shows = "a reference white on old paper: white sheet, dark ink";
  p.Config.AutoCorrection = false;
  s.Note("Example 16: a yellowed letter.\n\nPaper yellows with age; a scan shows it.");
  s.Open("Letter.tif");
  // The note relies on the default of "Get white sheet"; the example does not set it.
  s.Point(snParameters);
  s.Note("In the parameters, \"Get white sheet\" is on: the paper that is marked white becomes a clean white "
         "sheet.");
  s.Mark(rkWhite, {20, 660, 360, 700});
  s.Note("The frame on the empty paper below the text.");
  s.Start();
  s.Note(ResultNote);
  s.Note("The sheet is white, the ink is dark and easy to read.");
}

struct TEntry {
  int Number;
  void (*Make)(TBuiltInExample&, TScript&);
};
// Looked up by number, not by position, so numbers may have gaps; of two equal ones the first
// would win. The order here is the order in which the numbers are handed out.
const TEntry Entries[] = {{1, Example1}, {2, Example2},   {3, Example3},   {4, Example4},  {5, Example5},
                          {6, Example6}, {7, Example7},   {8, Example8},   {9, Example9},  {10, Example10}, {11, Example11}, {12, Example12}, {13, Example13}, {14, Example14},
                          {15, Example15}, {16, Example16}};

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<int>& BuiltInExampleNumbers() {
  static const std::vector<int> numbers = [] {
    std::vector<int> v;
    for (const TEntry& e : Entries) v.push_back(e.Number);
    return v;
  }();
  return numbers;
}

// Returns false for an unknown number and leaves the plan and the list as they were. Otherwise
// both are built from nothing, so the same objects can be used for one example after another.
bool MakeBuiltInExample(int n, const std::string& folder, TBuiltInExample& plan, TShowList& list) {
  for (const TEntry& e : Entries) {
    if (e.Number != n) continue;
    plan = TBuiltInExample{};
    plan.Number = n;
    // The defaults come before the example, which changes only what it needs and whose runs read
    // the operation from here.
    SetConfigDefaults(plan.Config, "");
    plan.Config.ParamsWindowVisible = false;  // nothing floats over the picture
    list.Reset();
    TScript script(plan, list, folder);
    e.Make(plan, script);
    list.AddDelay(1000);
    // Recorded on a 1280 x 720 screen, main window maximized. Every point
    // is anchored to a control or the picture, so nothing scales.
    list.Header.RecordedScreenWidth = 1280;
    list.Header.RecordedScreenHeight = 720;
    list.Header.RecordedToolbarX = 0;
    list.Header.RecordedPanelHeight = 0;
    list.Header.RecordedWindowState = 2;
    // After the example has run, because that is what sets the title.
    SetExampleTitle(list.Header, plan.Title);
    // The collection owns its entries, so each colour is copied into it. The snapshot comes last,
    // when the example has made all its changes to the settings; it holds their final values,
    // which the show has from its first command.
    TRefColorList collection;
    for (const TRefColor& c : plan.Collection) collection.Add(std::make_unique<TRefColor>(c));
    list.Settings = MakeSettingsSnapshot(plan.Config, collection);
    return true;
  }
  return false;
}

// Plan and list must come from the same MakeBuiltInExample call: the heading and the settings are
// printed from the one, the commands from the other.
std::string ExampleListing(const TBuiltInExample& plan, const TShowList& list) {
  std::ostringstream o;
  o << "Example" << plan.Number << ".shw - " << plan.Title << "\n";
  o << "Shows: " << plan.Shows << "\n";
  o << "Recorded screen " << list.Header.RecordedScreenWidth << " x " << list.Header.RecordedScreenHeight
    << ", main window maximized.\n";
  o << "Settings: the defaults, with\n";
  // A second set of defaults, only to compare with: the layer range is printed when it differs.
  TProgramConfiguration d;
  SetConfigDefaults(d, "");
  const TProgramConfiguration& c = plan.Config;
  auto onOff = [](bool b) { return b ? "on" : "off"; };
  static const char* const operations[] = {"Correct image", "Correct layer", "Replace layer color", "Fill layer",
                                           "Transfer layer", "Filter"};
  o << "  Auto: " << onOff(c.AutoCorrection) << "\n";
  // A number above 5 is printed as the last name, so that the index stays inside the table.
  o << "  Image operation: " << operations[std::min<int>(c.ImageOperation, 5)] << "\n";
  o << "  Reference colour corrects: " << (c.ColorAndBrightness ? "color and brightness" : "color") << "\n";
  o << "  Parameters window: " << onOff(c.ParamsWindowVisible) << "\n";
  if (c.LayerRange != d.LayerRange) o << "  Layer range: " << c.LayerRange << " %\n";
  for (const TRefColor& r : plan.Collection) {
    char hex[8];
    // Two digits for each part: fresh grass, 82, 150, 58, gives 52963A. Six digits and the closing
    // zero fit in the 8 bytes.
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", r.R, r.G, r.B);
    o << "  Collection colour " << hex << " \"" << r.Comment << "\"" << (r.Selected ? " (current)" : "") << "\n";
  }
  o << "\nCommands:\n";
  for (int i = 0; i < list.Count(); ++i) {
    const TShowCommand& cmd = *list.Items(i);
    char num[16];
    // Counted from 1 and three places wide, so the commands line up to 999.
    std::snprintf(num, sizeof num, "%3d  ", i + 1);
    o << num;
    if (const auto* m = std::get_if<TShowCmdMouse>(&cmd)) {
      o << ActionName(m->Action) << " " << AnchorName(m->Anchor) << " (" << m->X << ", " << m->Y << ")";
      if (m->Anchor == snChildImage) o << " window " << m->WindowNumber;
      if (m->Anchor == snPanorama) {
        static const char* const parts[] = {"?", "window", "window top-right", "window bottom-left", "canvas",
                                            "list", "button panel", "track bar", "track bar"};
        // Puts the zoom together from its little-endian bytes: FC FF FF FF is -4 again. The top
        // byte is widened first, since 0xFF << 24 does not fit an int.
        const int32_t zoom = static_cast<int32_t>(m->AnchorData[4] | m->AnchorData[5] << 8 | m->AnchorData[6] << 16 |
                                                  uint32_t{m->AnchorData[7]} << 24);
        o << " " << parts[std::min<int>(m->AnchorData[0], 8)];
        // Only canvas points carry a zoom. It is negative when the view is reduced, so -4 is
        // printed as 1:4.
        if (m->AnchorData[0] == 4) o << " at 1:" << -zoom;
      }
    } else if (const auto* n = std::get_if<TShowCmdNote>(&cmd)) {
      // Keeps a note on one line: each \r is dropped and each \n becomes a space, so an empty line
      // between paragraphs comes out as two spaces.
      std::string text;
      for (char ch : n->Text)
        if (ch != '\r') text += ch == '\n' ? ' ' : ch;
      o << "Note " << n->DisplayTime << " ms: " << text;
    } else if (const auto* dl = std::get_if<TShowCmdDelay>(&cmd)) {
      o << "Delay " << dl->Duration << " ms";
    } else if (const auto* f = std::get_if<TShowCmdOpenFile>(&cmd)) {
      // Only the file name, so the listing is the same whatever folder the example was made for.
      o << "Open file " << ExampleFileNamePart(f->Path);
    }
    o << "\n";
  }
  return o.str();
}
