#pragma once
// PNG files through libpng: any PNG opens as a 24-bit picture (palette and
// grey expanded, 16 bits per channel reduced to 8, transparency composed
// over white, interlaced files too) with the pixels ImageMagick gives it;
// pictures are saved as 8-bit RGB.
#include <memory>
#include <string>

#include "base/Progress.h"
#include "image/Bands.h"
#include "image/DIBImage.h"

enum TPngResult {
  pngOk = 0,
  pngReadError = -1,    // cannot be opened, not a PNG, damaged or truncated
  pngOutOfMemory = -2,
  pngReadCancelled = -3,
  pngCreateError = -4,  // the output file cannot be created
  pngWriteError = -5,
  pngWriteCancelled = -6,
  pngBadImage = -7,     // not a 24-bit image this writer can encode
};

// The message the open and save commands show for a code; empty for 0.
std::string PngResultMessage(int code, const std::string& fileName);

// On pngOk, image is a new 24-bit bottom-up image owned by the caller, its
// resolution taken from a pHYs chunk in pixels per metre; its SourceNote
// says what was reduced or composed. Otherwise image is null.
// A spare picture no longer needed lends its pixel block when it is large
// enough (TDIBImage::CreateReusing).
int ReadPngFile(const std::string& fileName, std::unique_ptr<TDIBImage>& image, const TProgress& progress = {},
                std::unique_ptr<TDIBImage> spare = nullptr);

// Writes an 8-bit RGB PNG (not interlaced, pHYs from the resolution when it
// has one). The file is written beside the target and renamed over it only
// when complete.
int WritePngFile(const std::string& fileName, const TDIBImage& image, const TProgress& progress = {});
// The same file from a picture given band by band (from the top), one band
// in memory; a refusal of the source gives pngWriteCancelled and leaves
// nothing behind.
int WritePngBands(const std::string& fileName, TBandSource& source);

// One channel and its alpha, both 16-bit (8-bit samples times 257),
// composed over white to the nearest 16-bit value and reduced to 8 bits by
// dropping the fraction of v / 257. These are ImageMagick's steps, so that a
// PNG opens with the pixels the peers show; rounding the reduction instead
// would differ from them in one value of three.
inline uint8_t ComposeOverWhite16(uint32_t value, uint32_t alpha) {
  const uint64_t over = static_cast<uint64_t>(value) * alpha + 65535ull * (65535u - alpha);
  const auto composed = static_cast<uint32_t>((over + 32767) / 65535);  // no ties: 65535 is odd
  return static_cast<uint8_t>(composed / 257u);
}
