#pragma once
// The Filter (neutralise the pixels whose colour resembles any single pixel
// of the colour regions) and the conversion to grey.
#include "app/Progress.h"
#include "correction/ColorArithmetic.h"
#include "correction/EnginePrompts.h"
#include "correction/ImageWindowData.h"
#include "correction/LayerRange.h"

// One box per pixel of every colour region (rows top-down, pixels left to
// right). A window without any region: warning and false.
bool BuildPixelRanges(const TImageWindowData& window, int percent, TLayerRangeList& list, TEnginePrompts& prompts);
// Selected pixels (every pixel for a null mask) take their largest channel in all three.
bool FilterKernel(const TDIBImage& source, TDIBImage& destination, const TBitMask* mask, const TProgress& progress);
// Selected pixels (every pixel for a null mask) become
// round(0.3 red + 0.59 green + 0.11 blue) in all three channels.
bool GrayKernel(const TDIBImage& source, TDIBImage& destination, const TBitMask* mask, const TProgress& progress);
