#pragma once
// Colour layers: the boxes of colour ratios and brightness measured in the
// colour regions, the selection of the pixels whose colour falls into a box,
// and the kernels that recolour, fill or keep that selection.
#include "base/Progress.h"
#include "correction/ColorArithmetic.h"
#include "correction/EnginePrompts.h"
#include "correction/ImageWindowData.h"
#include "correction/LayerRange.h"
#include "correction/Measurements.h"

enum TLayerOp { loCorrectLayer = 1, loReplaceColor = 2, loFillLayer = 3, loTransferLayer = 4 };

// The box of ratio statistics widened (percent > 0) or narrowed (< 0).
TLayerRange LayerRangeFromStats(const TRatioStats& s, int percent);
// One box per colour region, in list order. A window without any region:
// warning EngineTexts::NoReferenceRegion and false.
bool BuildLayerRanges(const TImageWindowData& window, int percent, TLayerRangeList& list, TEnginePrompts& prompts);
// Clears the mask bits, inside the region's rectangle (the whole image for
// null), of the pixels whose colour lies in no box. mask has the image's size.
// progress (optional) is told the rows done; false when it cancelled.
bool SelectLayer(const TDIBImage& image, const TLayerRangeList& list, TBitMask& mask, const TRefRegion* region,
                 const TProgress& progress);
// How SelectLayer decides membership: Auto takes the colour set (every
// colour decided before the pixels, in the same time for any boxes) for
// large pictures and the per-colour memory for small ones. Tests force one.
enum class TLayerSelectWay { Auto, Memo, ColourSet };
void ForceLayerSelectWay(TLayerSelectWay way);
// op loReplaceColor, loFillLayer or loTransferLayer; see the implementation
// for each. source and destination may be the same image.
bool LayerKernel(const TDIBImage& source, TDIBImage& destination, const TBitMask& mask, const TProgress& progress,
                 TRGBTriple color, int op);
