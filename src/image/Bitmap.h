#pragma once
// Windows bitmap files: uncompressed, with an information header (40 bytes,
// or a longer version of it: 52, 56, 64, 108, 124) or the 12-byte core header.
// The writer always writes the 40-byte header.
#include <memory>
#include <string>

#include "image/Bands.h"
#include "image/DIBImage.h"

enum TBitmapResult {
  bmpOk = 0,
  bmpReadError = -1,      // cannot be opened, or ends too early
  bmpOutOfMemory = -2,
  bmpNotBitmap = -3,      // first two bytes are not "BM"
  bmpCompressed = -4,     // biCompression is not 0
  bmpNotDIB = -5,         // biPlanes is not 1
  bmpBadBitDepth = -6,    // biBitCount is not 24 (found by the probe)
  bmpBadSize = -7,        // width not above 0, or height 0
  bmpWriteCancelled = -8, // a band source said stop
};

// The message the open and save commands show for a code; empty for 0.
const char* BitmapResultMessage(int code);

// Reads the file and information headers (no pixels) into header.
int ProbeBitmapHeader(const std::string& fileName, BITMAPINFOHEADER& header);
// On bmpOk, image is a new image owned by the caller; otherwise null.
// The pixel block (from width, height and bit count) must be in the file:
// it is checked before anything is allocated, and a short file is
// bmpReadError. Pixels start at bfOffBits when the block fits there and it
// lies behind the colour table, else right after the table. A negative
// height (rows stored top-down) gives the usual bottom-up image.
// A spare picture no longer needed lends its pixel block when it is large
// enough (TDIBImage::CreateReusing).
int ReadBitmapFile(const std::string& fileName, std::unique_ptr<TDIBImage>& image,
                   std::unique_ptr<TDIBImage> spare = nullptr);
// The same from a stream positioned at the file header.
class TStream;
int ReadBitmapStream(TStream& stream, std::unique_ptr<TDIBImage>& image, std::unique_ptr<TDIBImage> spare = nullptr);
// Writes header (with its colour table) and RowBytes * biHeight pixel bytes.
// 0 or -1; on -1 a previous file of that name is left as it was.
int WriteBitmapFile(const std::string& fileName, const BITMAPINFOHEADER* header, const uint8_t* bits);
// The same file from a picture given band by band, bottom row first as the
// file stores them; one band in memory. bmpOk, bmpReadError (cannot write,
// or no such file can hold the picture), bmpOutOfMemory or
// bmpWriteCancelled; on any but bmpOk a previous file is left as it was.
int WriteBitmapBands(const std::string& fileName, TBandSource& source);
