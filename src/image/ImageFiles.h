#pragma once
// Opening and saving pictures: the dispatch by extension to the BMP, JPEG
// and TIFF readers and writers, with their progress captions and messages.
// The file dialogs and the quality dialog belong to the front end; these
// routines take the chosen name and settings.
#include <memory>
#include <string>

#include "base/MessageBoxes.h"
#include "base/Progress.h"
#include "image/DIBImage.h"

enum class TImageFormat { Unknown, Bitmap, Jpeg, Tiff, Png };

// By the extension, compared lower-cased: ".bmp"; ".jpg", ".jpeg" or ".jpe";
// ".tif" or ".tiff"; ".png". Anything else (".gif", none) is Unknown.
TImageFormat ImageFormatOf(const std::string& fileName);

// The extensions the program reads and writes, for messages and help texts:
// "BMP (.bmp), JPEG (.jpg, .jpeg, .jpe) or TIFF (.tif, .tiff)".
extern const char* const KnownPictureFormats;
// What is said when a name has none of those extensions (opening or saving).
std::string UnknownFormatMessage(const std::string& fileName, bool saving);

struct TSaveOptions {
  int JpegQuality = 75;  // 1..100
  bool TiffLzw = false;  // the program saves uncompressed TIFF
};

// Everything a front end lends to opening and saving. Progress may be null.
struct TImageFileHost {
  TMessageBoxes& Messages;
  TProgressSink* Progress = nullptr;
};

// Reads the file into a new image (owned by the caller). Errors are shown
// through host.Messages with the program's texts; an unknown extension opens
// nothing and says which formats can be read. False on any failure, with
// image null.
bool OpenImageFile(const std::string& fileName, std::unique_ptr<TDIBImage>& image, TImageFileHost& host);

// Writes the image by the extension of fileName. The target is replaced only
// by a complete file; a failure leaves a previous file as it was.
// An unknown extension writes nothing and says which formats can be
// written (false).
bool SaveImageFile(TDIBImage& image, const std::string& fileName, const TSaveOptions& options,
                   TImageFileHost& host);

// "Reading %s" / "Writing %s" with the file name without its folder.
std::string ProgressCaption(const char* verb, const std::string& fileName);
