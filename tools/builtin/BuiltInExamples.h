#pragma once
// The built-in examples Example1.shw ... Example16.shw, written as scripts
// of the program's own commands: open a picture, glide to a control and
// click it, drag reference marks on the picture (picture pixels, so they
// land on the same spot at any window size), Start, and notes that say
// what to look at and why. Each also says what it does in terms the core
// understands (its runs), so that a test can reach the same end without
// the windows.
#include <string>
#include <vector>

#include "base/Configuration.h"
#include "base/Rect.h"
#include "correction/RefLists.h"
#include "examples/ShowCom.h"

struct TBuiltInMark {
  uint8_t Kind;  // TRegionKind
  TRect Rect;    // picture pixels, Right/Bottom exclusive
};

// One Start (or Repeat) on one picture.
struct TBuiltInRun {
  std::string Picture;  // file name beside the example
  bool OnResult = false;  // works on the result of the run before instead
  int Operation = 0;      // the image operation chosen at Start
  std::vector<TBuiltInMark> Marks;
  bool Repeat = false;  // Repeat: the marks of the run before, on this picture
  int BackgroundAnswer = 0;  // the question about a great background: 0 not asked, 1 special, 2 usual
};

// Where the examples click "Usual color correction" in the question about a
// great background, in the dialog's client coordinates (the dialog as the
// program lays it out with 96 dpi fonts; a test keeps it on the button).
inline constexpr TPoint BuiltInBackgroundUsualPoint{235, 90};
// "Cancel" of the print dialog, likewise.
inline constexpr TPoint BuiltInPrintCancelPoint{585, 244};
// The main menu's "Image" in the main window's client coordinates, and
// "Panorama..." in the menu it opens, likewise (the menu drops below
// "Image"); a test keeps both on their items.
inline constexpr TPoint BuiltInImageMenuPoint{64, 9};
inline constexpr TPoint BuiltInPanoramaItemPoint{100, 121};
// "Correct layer" in the "Image operation" list, in the box's client
// coordinates, when the list opens from "Correct image" with the main window
// maximized: the list puts the current item over the box, and the screen's
// bottom edge, close below the box, pushes it up. A test keeps it on the item.
inline constexpr TPoint BuiltInCorrectLayerItemPoint{40, -13};
// Start of the panorama window in its button panel's client coordinates.
inline constexpr TPoint BuiltInPanoramaStartPoint{30, 12};

// One drag of a picture in the panorama window with the hand tool: from a
// canvas point on the picture to another, at a zoom of 1:n (-n). The
// picture moves by the difference.
struct TBuiltInPanoramaDrag {
  int Zoom;
  TPoint From, To;
};

struct TBuiltInExample {
  int Number = 0;
  std::string Title;
  std::string Shows;               // one line: what it shows
  TProgramConfiguration Config;    // the settings it starts from
  std::vector<TRefColor> Collection;
  std::vector<TBuiltInRun> Runs;   // in order; each on the picture as opened or on the result before
  // "Print all images": the pictures opened, in order, for the print dialog
  // that the example opens and cancels. Empty for the other examples.
  std::vector<std::string> Printed;
  // "Panorama": the pictures opened, in order, and the drags made in the
  // panorama window before Start. Empty for the other examples.
  std::vector<std::string> Stitched;
  std::vector<TBuiltInPanoramaDrag> Drags;
};

// Numbers of the examples this generator writes, in menu order.
const std::vector<int>& BuiltInExampleNumbers();

// The example numbered n: its plan, and its script into list (emptied
// first). folder: where the example and its pictures lie, with its
// trailing '/'. False when there is no such example.
bool MakeBuiltInExample(int n, const std::string& folder, TBuiltInExample& plan, TShowList& list);

// A readable listing of an example: its header, settings that differ from
// the defaults, and one line per command.
std::string ExampleListing(const TBuiltInExample& plan, const TShowList& list);
