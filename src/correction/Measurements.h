#pragma once
// Measurements of a 24-bit image: histograms, the typical colour of a region,
// its brightest or darkest pixel, automatic and natural white and black
// points, and the colour-ratio ranges that define layers. They change
// nothing. A null region means the whole image; a region is read through
// RegionBounds, so it never reaches outside the picture. Rows are visited
// top to bottom, pixels left to right; "first" means first in that order.
#include "correction/ColorArithmetic.h"

struct TRatioStats {
  float MinRG = 255.0f, MaxRG = 0.0f;
  float MinBG = 255.0f, MaxBG = 0.0f;
  uint8_t MinV = 255, MaxV = 0;
};

// Counts the region's pixels into the three histograms (added to their
// contents unless clear). dominantOnly counts only the pixels of the channel
// order class (ChannelOrderClass) that most pixels of the region have.
// Anything but a 24-bit image leaves the histograms as they are.
void ChannelHistograms(const TDIBImage& image, const TRefRegion* region, bool dominantOnly, bool clear,
                       THistogram& histB, THistogram& histG, THistogram& histR);
// Histogram means of the dominant class; (0, 0, 0) for an empty region.
TRGBTriple AverageColor(const TDIBImage& image, const TRefRegion* region);
// Largest (brightest) or smallest channel sum, first one on ties; clipped
// pixels (a channel at 255 for brightest, at 0 for darkest) skipped on
// request. No qualifying pixel: (0, 0, 0) for brightest, (255, 255, 255) for darkest.
TRGBTriple ExtremePixel(const TDIBImage& image, const TRefRegion* region, bool brightest, bool excludeClipped);
// white becomes the whiteCount-th brightest pixel (or the dimmest of fewer),
// black the blackCount-th darkest; each keeps its value when no pixel
// qualified. mask, when given, is a mask of the image's size. Counts are 1..100.
void AutoWhiteBlack(const TDIBImage& image, const TRefRegion* region, const TBitMask* mask, int whiteCount,
                    int blackCount, bool excludeWhiteClipped, bool excludeBlackClipped, TRGBTriple& white,
                    TRGBTriple& black);
// Per channel, the level 50 pixels from the bright end and from the dark end.
void NaturalWhiteBlack(const TDIBImage& image, TRGBTriple& white, TRGBTriple& black);
// Ranges of red/green, blue/green (green 0 counting as 1) and brightness.
TRatioStats RegionRatioStats(const TDIBImage& image, const TRefRegion* region);
