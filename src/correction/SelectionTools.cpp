/*
 * Holds the rules of the mouse tools as a table and small functions without state of their own.
 * The pointer functions turn positions and bands into whole pixels, while the label functions and
 * DeleteActiveEntry work on a region list given by the caller.
 */
#include "correction/SelectionTools.h"

#include "base/ImageDisplay.h"

namespace {
constexpr const char* kRegionHint = "Click and drag to select a region; click on the label to make a region active.";
constexpr const char* kAreaHint = "Click and drag to select an area; click on the label to make an area active.";

// Indexed by TToolMode, so the rows must keep the order of that enum: row 10, for example, is
// tmCutFragment. Row 0 also serves for modes out of range.
const TToolModeInfo kModes[ToolModeCount] = {
    {"", "", -1, 0, false, false},
    {"ZOOMIN", "Click image to zoom in; click and drag to marquee zoom.", -1, 2, true, false},
    {"ZOOMOUT", "Click image to zoom out.", -1, 0, true, false},
    {"CROSSW", kRegionHint, rkWhite, 1, false, true},
    {"CROSSB", kRegionHint, rkBlack, 1, false, true},
    {"CROSSG", kRegionHint, rkGray, 1, false, true},
    {"CROSSRECT", kRegionHint, rkColor, 1, false, true},
    {"FROMIMAGE", "Click and drag to select a color region.", -1, 1, false, false},
    {"CROSSA", kAreaHint, rkInternalArea, 2, true, true},
    {"CROSSA", kAreaHint, rkExternalArea, 2, true, true},
    {"CLIPPERS", "Click and drag to select a region to cut; click the left mouse button to delete the region.", -1, 1,
     true, false},
    {"EYEDROPPER", "", -1, 0, true, false},
};
}  // namespace

const TToolModeInfo& ToolModeInfo(int mode) { return kModes[mode >= 0 && mode < ToolModeCount ? mode : 0]; }

// Converting to a picture pixel and back drops the offset inside the pixel. At zoom 4, a pixel
// that starts at client 8 gives 8, or 12 for a moving corner.
TPoint SnapToPixel(TPoint client, int scrollX, int scrollY, int zoom, bool movingCorner) {
  TPoint p{ImageToClientAxis(ClientToImageAxis(client.X, scrollX, zoom), scrollX, zoom),
           ImageToClientAxis(ClientToImageAxis(client.Y, scrollY, zoom), scrollY, zoom)};
  if (movingCorner && zoom > 1) {
    p.X += zoom;
    p.Y += zoom;
  }
  return p;
}

bool ZoomBandIsClick(const TRect& band, int zoom) {
  // At zoom 3 the limit is 6, so a 6 x 6 band is a click and a 7 x 2 band is not.
  const int c = zoom >= 1 ? 2 * zoom : 2;
  return band.Width() <= c && band.Height() <= c;
}

TRect AtLeastOnePixel(TRect r) {
  // Normalised first, so that growing Right or Bottom always widens the rectangle. A side from 5
  // to 5 becomes 5 to 6, one pixel with an exclusive end.
  r = NormalizedRect(r);
  if (r.Right == r.Left) ++r.Right;
  if (r.Bottom == r.Top) ++r.Bottom;
  return r;
}

std::string RegionLabel(const TRefRegionList& list, int index) {
  if (index < 0 || index >= list.Count()) return {};
  switch (list.Items(index)->Kind) {
    case rkBlack: return "B";
    case rkWhite: return "W";
    case rkGray: return "G";
    case rkColor: {
      int n = 0;
      // Counts up to and including the entry itself: in white, colour, gray, colour, index 3 gets
      // "2". The number follows the list order, so it changes when an earlier colour region is
      // removed.
      for (int i = 0; i <= index; ++i)
        if (list.Items(i)->Kind == rkColor) ++n;
      return std::to_string(n);
    }
    default: return "A";
  }
}

int LabelAt(const TRefRegionList& list, int x, int y,
            const std::function<TRect(const TRefRegion&, const std::string&)>& labelRect) {
  for (int i = list.Count() - 1; i >= 0; --i)
    if (labelRect(*list.Items(i), RegionLabel(list, i)).Contains(x, y)) return i;
  return -1;
}

int DeleteActiveEntry(TRefRegionList& list, TRefRegion& removed) {
  TRefRegion* a = list.FindActive();
  if (!a) return -1;
  int i = list.IndexOf(a);
  // Copied before Delete, after which a must not be used.
  removed = *a;
  list.Delete(i);
  // Deleting entry 3 activates 2. Deleting entry 0 activates the one that moved up into its place.
  // The result is 0 even when the list is now empty, so callers must check Count before using it
  // as an index.
  i = i > 0 ? i - 1 : 0;
  if (list.Count() > 0) list.SetActive(list.Items(i));
  return i;
}
