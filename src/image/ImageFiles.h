#pragma once
// Opening and saving pictures: the dispatch by extension to the BMP, JPEG
// and TIFF readers and writers, with their progress captions and messages.
// The file dialogs and the quality dialog belong to the front end; these
// routines take the chosen name and settings.
#include <memory>
#include <string>

#include "base/MessageBoxes.h"
#include "base/Progress.h"
#include "image/Bands.h"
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
// A spare picture no longer needed (the previous file of a batch) lends its
// pixel block to the new picture when it is of the same or a smaller size.
bool OpenImageFile(const std::string& fileName, std::unique_ptr<TDIBImage>& image, TImageFileHost& host,
                   std::unique_ptr<TDIBImage> spare = nullptr);

// Writes the image by the extension of fileName. The target is replaced only
// by a complete file; a failure leaves a previous file as it was.
// An unknown extension writes nothing and says which formats can be
// written (false).
bool SaveImageFile(TDIBImage& image, const std::string& fileName, const TSaveOptions& options,
                   TImageFileHost& host);

// Whether the format of fileName can be written band by band: BMP, JPEG,
// TIFF and PNG.
bool CanSaveInBands(const std::string& fileName);
// SaveImageFile for a picture given band by band: the same file, two bands
// in memory (the one being encoded and the next, filled meanwhile on another
// thread: see TBandReadAhead). A refusal of the source (a cancel) writes
// nothing and shows nothing; progress is the source's to report, from
// whichever thread fills, one fill at a time. Nothing fills any more once
// this has returned.
bool SaveImageBands(TBandSource& source, const std::string& fileName, const TSaveOptions& options,
                    TImageFileHost& host);

// "Reading %s" / "Writing %s" with the file name without its folder.
std::string ProgressCaption(const char* verb, const std::string& fileName);
