#pragma once
// What the colour engine reads and writes of an image window: its picture,
// its regions and areas, and its natural white and black points. A front end
// fills one from its window; the command line builds one from its options.
#include "correction/ColorArithmetic.h"
#include "correction/RefLists.h"
#include "image/DIBImage.h"

struct TImageWindowData {
  TDIBImage* Image = nullptr;
  TRefRegionList* Regions = nullptr;  // kinds rkBlack..rkColor
  TRefRegionList* Areas = nullptr;    // kinds rkInternalArea, rkExternalArea
  TRGBTriple NaturalWhite{255, 255, 255};
  TRGBTriple NaturalBlack{0, 0, 0};
};
