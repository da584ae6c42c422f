#pragma once
// Geometry kernels (rotate, resize, cut) and the unit and resolution
// conversions of the size and resolution dialogs.
#include <memory>
#include <string>

#include "base/Progress.h"
#include "image/Bands.h"
#include "image/DIBImage.h"
#include "base/Rect.h"

enum TGeometryResult {
  geoOk = 0,
  geoOutOfMemory = -1,
  geoCancelled = -2,
  // The source has no pixels, or the angle, size or rectangle does not fit
  // it. The commands never pass such values; the code keeps the kernels from
  // reading outside the picture when another caller does.
  geoBadArgument = -3,
};

// Angle codes, all clockwise.
enum TRotation { rot90 = 0, rot180 = 1, rot270 = 2 };

// Each kernel builds a new image with the source's header fields (bit depth,
// colour table, compression, resolution) and the new size (a non-zero
// biSizeImage becomes the new block's size): it
// writes the size into the source's header, creates the result like the
// source and restores the header, whatever happens. 24- and 8-bit pixels are
// copied; other depths give a zeroed picture. Row padding of the result is
// zero. Progress is reported once per row; a false answer gives geoCancelled.
// On any result but geoOk, result is null. A result passed in (from an
// earlier call) whose header and colour table are the new result's lends
// its pixel block, which saves the first touch of fresh pages; any other is
// dropped.
int RotateImage(const TDIBImage& source, int angle, std::unique_ptr<TDIBImage>& result,
                const TProgress& progress = {});
// From this many result pixels (default 2^22) the kernels run in bands on
// the worker pool; tests lower it.
void SetGeometryBandMinimum(int64_t pixels);
// Nearest neighbour, rows counted from the bottom (storage order).
int ResizeImage(const TDIBImage& source, int newWidth, int newHeight, std::unique_ptr<TDIBImage>& result,
                const TProgress& progress = {});
// rect in picture pixels (y down, right and bottom exclusive), inside the picture.
int CutImage(const TDIBImage& source, const TRect& rect, std::unique_ptr<TDIBImage>& result,
             const TProgress& progress = {});

// The same kernels band by band, for a writer that takes its picture in
// bands (image/Bands.h): bands gets the header the kernel's result would
// have and fills any rows with the bytes that result would hold, so a file
// written from it is the file written from the whole result; only one band
// of the result is ever in memory. Progress is reported once per row filled
// (k / height for the k-th), a false answer failing Fill. The source must
// stay alive and unchanged while bands is used. geoOk, geoBadArgument (for
// the kernel's bad arguments) or geoOutOfMemory; on any but geoOk bands is
// null.
int RotateBands(const TDIBImage& source, int angle, std::unique_ptr<TBandSource>& bands,
                const TProgress& progress = {});
int ResizeBands(const TDIBImage& source, int newWidth, int newHeight, std::unique_ptr<TBandSource>& bands,
                const TProgress& progress = {});
int CutBands(const TDIBImage& source, const TRect& rect, std::unique_ptr<TBandSource>& bands,
             const TProgress& progress = {});

// Units of the Image Size dialog (`ResizeUnits`).
enum TSizeUnit { unPixels = 0, unInches = 1, unCm = 2 };

// pixels in the unit: the integer, or a real with 4 decimals cut after its
// fifth character ("10.66"). A resolution of 0 or less shows inches and
// centimetres as "0".
std::string FormatInUnit(int pixels, int32_t pixelsPerMetre, int unit);
// Text in the unit to pixels; -1 when the text is not a number of that kind
// (or the pixel count does not fit an int).
int ParseInUnit(const std::string& text, int32_t pixelsPerMetre, int unit);

// round(ppm x 0.0254) and round(dpi x 39.370078740157), halves to even.
int32_t DpiFromPelsPerMeter(int32_t pelsPerMeter);
int32_t PelsPerMeterFromDpi(int32_t dpi);
