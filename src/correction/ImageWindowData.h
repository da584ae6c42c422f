#pragma once
// What the colour engine reads and writes of an image window: its picture,
// its regions and areas, and its natural white and black points. A front end
// fills one from its window; the command line builds one from its options.
#include "correction/ColorArithmetic.h"
#include "correction/RefLists.h"
#include "image/DIBImage.h"

// A picture opened from a file, the clipboard or a scanner gets its natural
// points from NaturalWhiteBlack (Measurements.h); a processing result inherits
// them from its source window (TRunOutcome); a panorama gets the defaults.
// Image, Regions and Areas must all be set for a run (the lists may be empty).
struct TImageWindowData {
  TDIBImage* Image = nullptr;
  TRefRegionList* Regions = nullptr;  // kinds rkBlack..rkColor
  TRefRegionList* Areas = nullptr;    // kinds rkInternalArea, rkExternalArea
  TRGBTriple NaturalWhite{255, 255, 255};
  TRGBTriple NaturalBlack{0, 0, 0};
};
