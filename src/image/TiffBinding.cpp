#include "image/TiffBinding.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "base/ProgramPaths.h"
#include "tifflib/TiffLib.h"

namespace {

// The library's progress callback is a plain function: the current callback
// of this thread is reached through a pointer for the time of the call.
thread_local const TProgress* currentProgress = nullptr;
thread_local bool progressThrew = false;

bool ProgressThunk(float fraction) {
  try {
    return ReportTo(*currentProgress, fraction);
  } catch (...) {
    progressThrew = true;  // must not unwind through the library
    return false;
  }
}

// The library keeps the state of one read and one write in its own globals
// (the continuation of a banded read among them): a batch that runs files on
// several threads takes turns here.
std::mutex libraryInUse;

// dlopen handle, closed on every path.
class TLibrary {
 public:
  explicit TLibrary(const std::string& folder) {
    handle_ = dlopen(TiffLibraryPath(folder.empty() ? ProgramFolder() : folder).c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~TLibrary() {
    if (handle_) dlclose(handle_);
  }
  TLibrary(const TLibrary&) = delete;
  TLibrary& operator=(const TLibrary&) = delete;
  void* Find(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

 private:
  void* handle_ = nullptr;
};

class TProgressScope {
 public:
  explicit TProgressScope(const TProgress& progress) {
    currentProgress = &progress;
    progressThrew = false;
  }
  ~TProgressScope() { currentProgress = nullptr; }
  TTIFFProgress Callback() const { return *currentProgress ? ProgressThunk : nullptr; }
};

}  // namespace

std::string TiffLibraryPath(const std::string& programFolder) {
  return LibraryFolder(programFolder) + TiffLibraryName;
}

const char* TiffResultMessage(int code) {
  switch (code) {
    case tiffLoadError: return "Error of loading TIFF.DLL.";
    case tiffCMYKRefused: return "CMYK is not supported.";
    case tiffNot24Bits: return "Unsupported bit depth (not 24 bits).";
    case tiffLibraryFault: return "Error of writing TIFF file.";
    case 1: return "Error in TIFF tags.";
    case 2:
    case 10: return "File access denied.";
    case 3: return "Out of memory.";
    case 4:
    case 5: return "Unsupported TIFF format.";
    case 6: return "Error of partitioning data strips in TIFF file.";
    case 7: return "LZW code error in TIFF file.";
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: return "Program error. Code 10. Please, inform us about this error by our e-mail.";
    case 17: return "CCITT T.4 (Group III) compression is not supported.";
    case 18: return "CCITT T.6 (Group IV) compression is not supported.";
    case 19: return "Unsupported type of LZW-compression.";
    case 20: return "LZW-compression is not supported.";
    default: return "";
  }
}

void UndoHorizontalDifferencing(TDIBImage& image) {
  if (!image.Header) return;
  const int bytes = image.Header->biBitCount / 8;
  if (bytes != 3 && bytes != 4) return;
  const int64_t rowBytes = image.RowBytes();
  const int64_t width = image.Width();
  for (int64_t y = 0; y < image.Height(); ++y) {
    uint8_t* p = image.Bits + y * rowBytes;
    for (int64_t i = bytes; i < width * bytes; ++i) p[i] = static_cast<uint8_t>(p[i] + p[i - bytes]);
  }
}

int ReadTiffFileInBands(const std::string& fileName, std::unique_ptr<TDIBImage>& image, const TProgress& progress,
                        const std::string& programFolder, uint64_t maxCallBytes, std::unique_ptr<TDIBImage> spare) {
  image.reset();
  std::lock_guard<std::mutex> turn(libraryInUse);
  TLibrary library(programFolder);
  auto read = reinterpret_cast<TReadTIFF>(library.Find("ReadTIFF"));
  if (!read) return tiffLoadError;

  int32_t size = 0;
  TTIFFInfo info{};
  BITMAPINFOHEADER header{};
  int code = read(fileName.c_str(), rmQuery, 1, &size, &info, &header, nullptr, nullptr);
  if (code != 0) return code;
  if (info.IsCMYK) return tiffCMYKRefused;
  if (header.biBitCount != 24) return tiffNot24Bits;
  // The library writes every byte of every row, padding included, so a
  // spare block needs no clearing.
  auto result = spare ? std::move(spare) : std::make_unique<TDIBImage>();
  if (!result->CreateReusing(&header)) return 3;

  TProgressScope scope(progress);
  const uint64_t stride = static_cast<uint64_t>(result->RowBytes());
  const uint64_t height = static_cast<uint64_t>(result->Height());
  if (result->ImageBytes() <= maxCallBytes) {
    code = read(fileName.c_str(), rmRead, 1, &size, &info, result->Header, result->Bits, scope.Callback());
  } else {
    // Bands from the top: each lands where its rows belong in the bottom-up
    // block, so the image is filled in place.
    const uint64_t perBand = maxCallBytes / stride;
    if (perBand == 0) return 3;
    uint64_t done = 0;
    code = tiffMore;
    for (uint8_t mode = rmRead; code == tiffMore; mode = rmContinue) {
      const uint64_t rows = std::min(perBand, height - done);
      int32_t bandBytes = static_cast<int32_t>(mode == rmRead ? perBand * stride : rows * stride);
      BITMAPINFOHEADER bandHeader{};
      code = read(fileName.c_str(), mode, 1, &bandBytes, &info, &bandHeader,
                  result->Bits + (height - done - rows) * stride, scope.Callback());
      done += rows;
    }
  }
  if (progressThrew) return tiffLibraryFault;
  if (code != 0) return code;
  result->Header->biHeight = static_cast<int32_t>(height);
  if (info.Predictor == 2) UndoHorizontalDifferencing(*result);
  image = std::move(result);
  return 0;
}

int ReadTiffFile(const std::string& fileName, std::unique_ptr<TDIBImage>& image, const TProgress& progress,
                 const std::string& programFolder, std::unique_ptr<TDIBImage> spare) {
  return ReadTiffFileInBands(fileName, image, progress, programFolder, INT32_MAX, std::move(spare));
}

int WriteTiffFile(const std::string& fileName, TDIBImage& image, const TProgress& progress, bool lzw,
                  const std::string& programFolder) {
  std::lock_guard<std::mutex> turn(libraryInUse);
  TLibrary library(programFolder);
  auto store = reinterpret_cast<TStoreTIFF>(library.Find("StoreTIFF"));
  if (!store) return tiffLoadError;
  if (!image.Header) return 5;
  image.Header->biSizeImage = 0;
  TTIFFInfo info{};
  info.DotRange[0][0] = 0;
  info.DotRange[0][1] = 255;
  TProgressScope scope(progress);
  const int code = store(fileName.c_str(), lzw ? smLZW : smPlain, info, image.Header, image.Bits, scope.Callback());
  if (progressThrew) return tiffLibraryFault;
  return code;
}

int WriteTiffBands(const std::string& fileName, TBandSource& source, bool lzw, const std::string& programFolder) {
  const BITMAPINFOHEADER* whole = source.Header();
  if (!whole || whole->biHeight <= 0 || whole->biWidth <= 0) return 5;
  const int height = whole->biHeight;
  const int64_t rowBytes = TDIBImage::RowBytesOf(*whole);
  const int bandRows = std::min(height, BandRowsFor(rowBytes));
  // Each call takes its band as a bitmap of its own: the picture's header
  // (and colour table) with the band's height.
  std::vector<uint8_t> header(reinterpret_cast<const uint8_t*>(whole),
                              reinterpret_cast<const uint8_t*>(whole) + TDIBImage::HeaderSizeOf(*whole));
  auto* bandHeader = reinterpret_cast<BITMAPINFOHEADER*>(header.data());
  bandHeader->biSizeImage = 0;
  std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[static_cast<size_t>(bandRows * rowBytes)]);
  if (!band) return 3;

  std::lock_guard<std::mutex> turn(libraryInUse);
  TLibrary library(programFolder);
  auto store = reinterpret_cast<TStoreTIFF>(library.Find("StoreTIFF"));
  if (!store) return tiffLoadError;
  TTIFFInfo info{};
  info.DotRange[0][0] = 0;
  info.DotRange[0][1] = 255;
  // Bands from the top, as the file stores the rows; every call but the
  // last asks the library to wait for more.
  int code = tiffOk;
  for (int first = 0; first < height; first += bandRows) {
    const int count = std::min(bandRows, height - first);
    int failed = tiffOk;
    try {
      if (!source.Fill(first, count, band.get())) failed = tiffCancelled;
    } catch (...) {
      failed = tiffLibraryFault;
    }
    if (failed != tiffOk) {
      if (first > 0) store(nullptr, 0, info, nullptr, nullptr, nullptr);  // drops the unfinished file
      return failed;
    }
    bandHeader->biHeight = count;
    const bool last = first + count == height;
    const uint8_t mode = last ? (lzw ? smLZW : smPlain) : (lzw ? smLZWMore : smPlainMore);
    code = store(fileName.c_str(), mode, info, bandHeader, band.get(), nullptr);
    if (last || code != tiffMore) break;
  }
  return code;
}
