#pragma once
// JPEG files through libjpeg(-turbo): decoding straight into the bottom-up
// rows of a 24-bit DIB and encoding from them, with progress and cancel.
#include <functional>
#include <memory>
#include <string>

#include "base/Progress.h"
#include "image/Bands.h"
#include "image/DIBImage.h"

enum TJpegResult {
  jpgOk = 0,
  jpgReadError = -1,    // cannot be opened, does not decode, or not colour/grey
  jpgOutOfMemory = -2,
  jpgReadCancelled = -3,
  jpgCreateError = -4,  // the output file cannot be created
  jpgWriteError = -5,   // compression or writing failed
  jpgWriteCancelled = -6,
  jpgBadImage = -7,     // not a 24-bit image this writer can encode
};

constexpr int DefaultJpegQuality = 75;

// The message the open and save commands show for a code; empty for 0.
// fileName is the full path; the messages name it as the commands do.
std::string JpegResultMessage(int code, const std::string& fileName);

// On jpgOk, image is a new 24-bit bottom-up image owned by the caller, its
// resolution taken from the JFIF density; otherwise image is null.
// Greyscale files are delivered as grey colour pictures; CMYK/YCCK files and
// files that end before their last row are read errors.
// A spare picture no longer needed lends its pixel block when it is large
// enough (TDIBImage::CreateReusing).
int ReadJpegFile(const std::string& fileName, std::unique_ptr<TDIBImage>& image,
                 const TProgress& progress = {}, std::unique_ptr<TDIBImage> spare = nullptr);

// ReadJpegFile into a picture the caller owns and keeps whatever the result,
// for a caller that works on the rows while the rest is still being decoded
// (on another thread). rows(0) comes once the picture is allocated (its
// header final), then rows(n) each time rows 0..n-1 from the top are in
// place, their padding zeroed; a false answer stops the read
// (jpgReadCancelled). After a failure the picture holds whatever was done.
int ReadJpegRows(const std::string& fileName, TDIBImage& image, const std::function<bool(int done)>& rows);

// Encodes a 24-bit image: baseline, accurate integer DCT, standard Huffman
// tables, no restarts, no smoothing, JFIF density in dots per centimetre.
// quality is limited to 1..100. The file is written beside the target and
// renamed over it only when complete.
int WriteJpegFile(const std::string& fileName, const TDIBImage& image, int quality,
                  const TProgress& progress = {});

// The same file from a picture given band by band, scanlines from the top;
// one band in memory. The source's refusal is jpgWriteCancelled; progress
// is the source's to report.
int WriteJpegBands(const std::string& fileName, TBandSource& source, int quality);

// JFIF density to pixels per metre; unit 0 (aspect only) counts 72 dpi per
// density step. False for units other than 0, 1 and 2.
bool JfifDensityToPelsPerMeter(int unit, int density, int32_t& pelsPerMeter);
// Pixels per metre to the written density in dots per centimetre.
int PelsPerMeterToDotsPerCm(int32_t pelsPerMeter);
