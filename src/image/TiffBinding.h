#pragma once
// The program's side of the TIFF library: loads TIFF.so from the program
// folder for every read or write, calls it once and unloads it again.
#include <memory>
#include <string>

#include "base/Progress.h"
#include "image/Bands.h"
#include "image/DIBImage.h"

// Outcomes of the binding itself, beside the library's result codes (0..100).
enum : int {
  tiffLoadError = -1,       // the library or its export is missing
  tiffCMYKRefused = -2,     // the file holds a CMYK image
  tiffNot24Bits = -3,       // the file holds a palette or bilevel image
  tiffLibraryFault = -4,    // an exception came out of the call
};

// File name of the library in its folder (LibraryFolder: the program folder,
// or <prefix>/lib/tintwell/ when installed).
inline constexpr const char* TiffLibraryName = "TIFF.so";
// programFolder ends with '/'.
std::string TiffLibraryPath(const std::string& programFolder);

// The message shown for a code; empty when nothing is shown (0, 30, 8, 9, above 20).
const char* TiffResultMessage(int code);

// Reads a 24-bit TIFF into a new image (image is null unless the result is 0).
// An empty programFolder means ProgramFolder().
// A spare picture no longer needed lends its pixel block when it is large
// enough (TDIBImage::CreateReusing).
int ReadTiffFile(const std::string& fileName, std::unique_ptr<TDIBImage>& image, const TProgress& progress = {},
                 const std::string& programFolder = {}, std::unique_ptr<TDIBImage> spare = nullptr);
// Writes the image uncompressed (or LZW); sets its biSizeImage to 0 first.
int WriteTiffFile(const std::string& fileName, TDIBImage& image, const TProgress& progress = {}, bool lzw = false,
                  const std::string& programFolder = {});

// The same file from a picture given band by band through the library's
// banded writes (a band per call, the last one finishing the file); one band
// in memory. The source's refusal is 30 (cancelled), and the unfinished file
// is dropped; progress is the source's to report.
int WriteTiffBands(const std::string& fileName, TBandSource& source, bool lzw = false,
                   const std::string& programFolder = {});

// ReadTiffFile with a limit on the bytes one library call may fill: larger
// images are read in bands straight into their place. The library counts a
// buffer in 31 bits, so ReadTiffFile uses 2^31 - 1; tests use small limits.
int ReadTiffFileInBands(const std::string& fileName, std::unique_ptr<TDIBImage>& image, const TProgress& progress,
                        const std::string& programFolder, uint64_t maxCallBytes,
                        std::unique_ptr<TDIBImage> spare = nullptr);

// Undoes TIFF predictor 2 (horizontal differencing) on a 24- or 32-bit image.
void UndoHorizontalDifferencing(TDIBImage& image);
