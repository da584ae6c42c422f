#pragma once
// The Filter (neutralise the pixels whose colour resembles any single pixel
// of the colour regions) and the conversion to grey.
#include "base/Progress.h"
#include "correction/ColorArithmetic.h"
#include "correction/EnginePrompts.h"
#include "correction/ImageWindowData.h"
#include "correction/LayerRange.h"

// One box per pixel of every colour region (rows top-down, pixels left to
// right). A window without any region: warning and false. Throws
// std::bad_alloc when the boxes would not fit in memory.
bool BuildPixelRanges(const TImageWindowData& window, int percent, TLayerRangeList& list, TEnginePrompts& prompts);
// Selected pixels (every pixel for a null mask) take their largest channel in all three.
bool FilterKernel(const TDIBImage& source, TDIBImage& destination, const TBitMask* mask, const TProgress& progress);
// Selected pixels (every pixel for a null mask) become
// round(0.3 red + 0.59 green + 0.11 blue) in all three channels.
// The grey value of one pixel, as GrayKernel gives it.
uint8_t GrayOf(uint8_t blue, uint8_t green, uint8_t red);
// The kernel of GrayKernel on one span of pixels (src may be dst).
void GraySpan(const uint8_t* src, uint8_t* dst, int pixels);
bool GrayKernel(const TDIBImage& source, TDIBImage& destination, const TBitMask* mask, const TProgress& progress);
