#pragma once
// The mouse tools of the image windows, the parts that need no window
// system: what each tool mode is, grid snapping of pointer positions, how a
// finished band becomes a rectangle, region labels and their hit test, and
// deleting the active entry of a region list.
#include <functional>
#include <string>

#include "correction/RefLists.h"
#include "base/Rect.h"

enum TToolMode : int {
  tmArrow = 0,
  tmZoomIn = 1,
  tmZoomOut = 2,
  tmRefWhite = 3,
  tmRefBlack = 4,
  tmRefGray = 5,
  tmColorRegions = 6,
  tmExtractColor = 7,
  tmInternalArea = 8,
  tmExternalArea = 9,
  tmCutFragment = 10,
  tmEyedropper = 11,
};
constexpr int ToolModeCount = 12;

struct TToolModeInfo {
  const char* Cursor;  // cursor picture name; empty: the system arrow
  const char* Hint;    // status panel 1
  int Kind;            // region or area kind a drag makes; -1: none
  int PenWidth;        // rubber band width; 0: the press starts no band
  bool ToolBarGroup;   // button in the tool-bar group (else the reference group, or none)
  bool Labels;         // a press on a region or area label activates it
};

// Modes outside 0..11 are treated as mode 0.
const TToolModeInfo& ToolModeInfo(int mode);

// Snaps a client point to the picture's pixel grid. A moving corner at a
// zoom above 1:1 goes to the far side of its pixel, so that a band encloses
// the whole pixel under the pointer.
TPoint SnapToPixel(TPoint client, int scrollX, int scrollY, int zoom, bool movingCorner);

// A zoom band at most 2 x zoom (at 1:1 and below, 2) screen pixels wide and
// high is a click.
bool ZoomBandIsClick(const TRect& band, int zoom);

// A region made by a click or a band without width or height: each empty
// side grows to one pixel.
TRect AtLeastOnePixel(TRect picture);

// The label drawn on entry index of a list: "B", "W", "G", the number of a
// colour region (1, 2, 3 ... counting colour regions only), "A" for areas.
std::string RegionLabel(const TRefRegionList& list, int index);

// The entry whose label rectangle contains (x, y), searching from the last
// entry to the first (the one drawn on top); -1 when none. labelRect gives
// the client rectangle of the label of an entry and its text.
int LabelAt(const TRefRegionList& list, int x, int y,
            const std::function<TRect(const TRefRegion&, const std::string&)>& labelRect);

// Removes the active entry. The entry before it (or the first) becomes
// active. Returns the index from which the remaining entries must be
// repainted (their numbers may have changed), -1 when nothing was active;
// removed receives the deleted entry's rectangle and kind.
int DeleteActiveEntry(TRefRegionList& list, TRefRegion& removed);
