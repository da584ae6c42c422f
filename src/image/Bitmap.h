#pragma once
// Windows bitmap files: uncompressed, with the 40-byte information header or
// the 12-byte core header.
#include <memory>
#include <string>

#include "image/DIBImage.h"

enum TBitmapResult {
  bmpOk = 0,
  bmpReadError = -1,      // cannot be opened, or ends too early
  bmpOutOfMemory = -2,
  bmpNotBitmap = -3,      // first two bytes are not "BM"
  bmpCompressed = -4,     // biCompression is not 0
  bmpNotDIB = -5,         // biPlanes is not 1
  bmpBadBitDepth = -6,    // biBitCount is not 24 (found by the probe)
};

// The message the open and save commands show for a code; empty for 0.
const char* BitmapResultMessage(int code);

// Reads the file and information headers (no pixels) into header.
int ProbeBitmapHeader(const std::string& fileName, BITMAPINFOHEADER& header);
// On bmpOk, image is a new image owned by the caller; otherwise null.
int ReadBitmapFile(const std::string& fileName, std::unique_ptr<TDIBImage>& image);
// Writes header (with its colour table) and RowBytes * biHeight pixel bytes.
// 0 or -1; on -1 a previous file of that name is left as it was.
int WriteBitmapFile(const std::string& fileName, const BITMAPINFOHEADER* header, const uint8_t* bits);
