/*
 * Chooses a reader or writer for a picture from the extension of its file name, runs it, and turns
 * a failure code into a message for the user. Opening and saving each switch on ImageFormatOf and
 * pass to a helper per format, which returns true only on that library's success code.
 * Whole-picture JPEG, PNG and TIFF work runs inside a TProgressScope, so the sink sees a begin and
 * an end around it; BMP work and band-wise saving bypass host.Progress. The spare picture is moved
 * down the chain to whichever reader runs, so it is gone after the call even when opening fails.
 */
#include "image/ImageFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "image/Bitmap.h"
#include "image/Jpeg.h"
#include "image/Png.h"
#include "image/TiffBinding.h"

namespace {

// Without a slash the whole path is the name; a path ending in a slash gives an empty name.
std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Tests only that stat succeeds, so a directory passes too and is left to the reader, while a
// dangling link counts as absent.
bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Begin/End around one read or write; the sink's answer cancels.
class TProgressScope {
 public:
  TProgressScope(TProgressSink* sink, const std::string& caption) : sink_(sink) {
    if (sink_) sink_->BeginProgress(caption, true);
  }
  ~TProgressScope() {
    if (sink_) sink_->EndProgress();
  }
  // The lambda holds the sink pointer itself, not this scope. Without a sink the result is an
  // empty TProgress, so the readers and writers need no null sink check of their own.
  TProgress Callback() const {
    if (!sink_) return {};
    return [sink = sink_](float fraction) { return sink->ReportProgress(fraction); };
  }

 private:
  TProgressSink* sink_;
};

bool OpenBitmap(const std::string& fileName, std::unique_ptr<TDIBImage>& image, TImageFileHost& host,
                std::unique_ptr<TDIBImage> spare) {
  BITMAPINFOHEADER header{};
  // The header is probed first so that a picture of another depth than 24 bits is refused before
  // its pixels are read. Each later step runs only while code is still bmpOk, so the first failure
  // is the one reported.
  int code = ProbeBitmapHeader(fileName, header);
  if (code == bmpOk && header.biBitCount != 24) code = bmpBadBitDepth;
  if (code == bmpOk) code = ReadBitmapFile(fileName, image, std::move(spare));
  if (code != bmpOk) {
    image.reset();
    host.Messages.ShowError(BitmapResultMessage(code));
    return false;
  }
  return true;
}

bool OpenJpeg(const std::string& fileName, std::unique_ptr<TDIBImage>& image, TImageFileHost& host,
              std::unique_ptr<TDIBImage> spare) {
  int code;
  {
    // The inner block ends the scope, and with it the progress display, before a message box can
    // open. The other helpers with a scope do the same.
    TProgressScope scope(host.Progress, ProgressCaption("Reading", fileName));
    code = ReadJpegFile(fileName, image, scope.Callback(), std::move(spare));
  }
  // No reset is needed here: ReadJpegFile empties image first and fills it only on jpgOk.
  if (code != jpgOk) {
    host.Messages.ShowError(JpegResultMessage(code, fileName));
    return false;
  }
  return true;
}

bool SaveJpeg(TDIBImage& image, const std::string& fileName, int quality, TImageFileHost& host) {
  int code;
  {
    TProgressScope scope(host.Progress, ProgressCaption("Writing", fileName));
    // WriteJpegFile clamps the quality to 1..100, so 0 is written as 1 and 150 as 100.
    code = WriteJpegFile(fileName, image, quality, scope.Callback());
  }
  if (code != jpgOk) {
    host.Messages.ShowError(JpegResultMessage(code, fileName));
    return false;
  }
  return true;
}

bool OpenPng(const std::string& fileName, std::unique_ptr<TDIBImage>& image, TImageFileHost& host,
             std::unique_ptr<TDIBImage> spare) {
  int code;
  {
    TProgressScope scope(host.Progress, ProgressCaption("Reading", fileName));
    code = ReadPngFile(fileName, image, scope.Callback(), std::move(spare));
  }
  if (code != pngOk) {
    // A cancel shows nothing, as with the other readers.
    if (code != pngReadCancelled) host.Messages.ShowError(PngResultMessage(code, fileName));
    return false;
  }
  return true;
}

bool SavePng(TDIBImage& image, const std::string& fileName, TImageFileHost& host) {
  int code;
  {
    TProgressScope scope(host.Progress, ProgressCaption("Writing", fileName));
    code = WritePngFile(fileName, image, scope.Callback());
  }
  if (code != pngOk) {
    if (code != pngWriteCancelled) host.Messages.ShowError(PngResultMessage(code, fileName));
    return false;
  }
  return true;
}

bool OpenTiff(const std::string& fileName, std::unique_ptr<TDIBImage>& image, TImageFileHost& host,
              std::unique_ptr<TDIBImage> spare) {
  int code;
  {
    TProgressScope scope(host.Progress, ProgressCaption("Reading", fileName));
    code = ReadTiffFile(fileName, image, scope.Callback(), {}, std::move(spare));
  }
  if (code != 0) {
    image.reset();
    // Some codes (a cancel among them) show nothing.
    if (const char* text = TiffResultMessage(code); *text) host.Messages.ShowError(text);
    return false;
  }
  return true;
}

bool SaveTiff(TDIBImage& image, const std::string& fileName, bool lzw, TImageFileHost& host) {
  int code;
  {
    TProgressScope scope(host.Progress, ProgressCaption("Writing", fileName));
    code = WriteTiffFile(fileName, image, scope.Callback(), lzw);
  }
  if (code != 0) {
    if (const char* text = TiffResultMessage(code); *text) host.Messages.ShowError(text);
    return false;
  }
  return true;
}

}  // namespace

std::string ProgressCaption(const char* verb, const std::string& fileName) {
  return std::string(verb) + " " + BaseName(fileName);
}

TImageFormat ImageFormatOf(const std::string& fileName) {
  // The folder is cut off first so that a dot in it is not taken for an extension:
  // "/scans.v2/page" is Unknown, while "/scans.v2/page.old.PNG" gives ".png". A file named just
  // ".bmp" counts as a bitmap.
  const std::string base = BaseName(fileName);
  const auto dot = base.find_last_of('.');
  if (dot == std::string::npos) return TImageFormat::Unknown;
  std::string ext = base.substr(dot);
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 127 become where char is signed.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".bmp") return TImageFormat::Bitmap;
  // Cameras and scanners name the same formats with these endings too.
  if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe") return TImageFormat::Jpeg;
  if (ext == ".tif" || ext == ".tiff") return TImageFormat::Tiff;
  if (ext == ".png") return TImageFormat::Png;
  return TImageFormat::Unknown;
}

// A const pointer at namespace scope is normally private to its source file; the extern
// declaration in the header makes it visible elsewhere. Keep the list in step with the extensions
// ImageFormatOf tests.
const char* const KnownPictureFormats = "BMP (.bmp), JPEG (.jpg, .jpeg, .jpe), TIFF (.tif, .tiff) or PNG (.png)";

std::string UnknownFormatMessage(const std::string& fileName, bool saving) {
  if (saving)
    return "Can't save " + BaseName(fileName) + ": pictures can be written as " + KnownPictureFormats +
           "; give the file one of these extensions.";
  return "Can't open " + BaseName(fileName) + ": pictures can be read from " + KnownPictureFormats + " files.";
}

bool OpenImageFile(const std::string& fileName, std::unique_ptr<TDIBImage>& image, TImageFileHost& host,
                   std::unique_ptr<TDIBImage> spare) {
  // Emptied before any check, so the early returns below leave image null as well.
  image.reset();
  // Existence is checked before the extension, so a missing "a.gif" is reported as not found, not
  // as an unknown format.
  if (!FileExists(fileName)) {
    host.Messages.ShowError("File " + fileName + " not found.");
    return false;
  }
  switch (ImageFormatOf(fileName)) {
    case TImageFormat::Bitmap: return OpenBitmap(fileName, image, host, std::move(spare));
    case TImageFormat::Jpeg: return OpenJpeg(fileName, image, host, std::move(spare));
    case TImageFormat::Tiff: return OpenTiff(fileName, image, host, std::move(spare));
    case TImageFormat::Png: return OpenPng(fileName, image, host, std::move(spare));
    case TImageFormat::Unknown:
      host.Messages.ShowError(UnknownFormatMessage(fileName, false));
      return false;
  }
  // Reached only by a value outside the enumerators, since every case above returns.
  return false;
}

bool SaveImageFile(TDIBImage& image, const std::string& fileName, const TSaveOptions& options,
                   TImageFileHost& host) {
  switch (ImageFormatOf(fileName)) {
    case TImageFormat::Bitmap:
      if (WriteBitmapFile(fileName, image.Header, image.Bits) != bmpOk) {
        host.Messages.ShowError("Write error.");
        return false;
      }
      return true;
    case TImageFormat::Jpeg: return SaveJpeg(image, fileName, options.JpegQuality, host);
    case TImageFormat::Tiff: return SaveTiff(image, fileName, options.TiffLzw, host);
    case TImageFormat::Png: return SavePng(image, fileName, host);
    case TImageFormat::Unknown:
      host.Messages.ShowError(UnknownFormatMessage(fileName, true));
      return false;
  }
  return false;
}

bool CanSaveInBands(const std::string& fileName) {
  const TImageFormat format = ImageFormatOf(fileName);
  // True for every known format, so a format added to TImageFormat also needs a case in
  // SaveImageBands; without one it would end in the unknown-format message there.
  return format != TImageFormat::Unknown;
}

bool SaveImageBands(TBandSource& whole, const std::string& fileName, const TSaveOptions& options,
                    TImageFileHost& host) {
  // The next band is made while the writer encodes this one.
  TBandReadAhead source(whole);
  switch (ImageFormatOf(fileName)) {
    case TImageFormat::Bitmap: {
      const int code = WriteBitmapBands(fileName, source);
      if (code == bmpOk) return true;
      if (code != bmpWriteCancelled)
        host.Messages.ShowError(code == bmpOutOfMemory ? "Out of memory." : "Write error.");
      return false;
    }
    case TImageFormat::Jpeg: {
      // When Fill answers false, the encoder's -3 becomes jpgWriteCancelled and nothing is shown;
      // an exception out of Fill becomes jpgWriteError and is reported.
      const int code = WriteJpegBands(fileName, source, options.JpegQuality);
      if (code == jpgOk) return true;
      if (code != jpgWriteCancelled) host.Messages.ShowError(JpegResultMessage(code, fileName));
      return false;
    }
    case TImageFormat::Tiff: {
      const int code = WriteTiffBands(fileName, source, options.TiffLzw);
      if (code == 0) return true;
      if (const char* text = TiffResultMessage(code); *text) host.Messages.ShowError(text);
      return false;
    }
    case TImageFormat::Png: {
      const int code = WritePngBands(fileName, source);
      if (code == pngOk) return true;
      if (code != pngWriteCancelled) host.Messages.ShowError(PngResultMessage(code, fileName));
      return false;
    }
    // Leaves the switch for the message below, the one path here that runs no writer.
    case TImageFormat::Unknown: break;
  }
  host.Messages.ShowError(UnknownFormatMessage(fileName, true));
  return false;
}
