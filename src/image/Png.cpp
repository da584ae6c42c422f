#include "image/Png.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/Stream.h"

// How errors travel: libpng reports a fatal error by calling our error
// function, which must not return; it longjmps back to the one function that
// called setjmp. That function and every frame between it and libpng own no
// C++ object with a destructor; what needs cleaning (the image, the row
// buffer, the file) lives in the callers. The progress callback runs to
// completion in a helper that catches everything.

namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool CallProgress(const TProgress* progress, float fraction) noexcept {
  try {
    return !progress || ReportTo(*progress, fraction);
  } catch (...) {
    return false;
  }
}

// Deflate shrinks data by at most about 1032:1, so a file cannot hold a
// picture whose rows need more than this many bytes unpacked.
constexpr uint64_t MaxInflateRatio = 1100;

struct TPngReadJob {
  std::FILE* file;
  uint64_t fileSize;
  const TProgress* progress;
  TDIBImage* image;    // owned by the caller; receives header and pixels
  uint8_t* rows;       // caller's buffer: one row, or the whole picture when interlaced
  uint64_t rowsSize;   // bytes the buffer must have; 0 until the header is read
  int failCode;
  // What the file held (for the note).
  int bitDepth, colorType;
  bool interlaced, alpha;
  int passes;
};

extern "C" void PngError(png_structp png, png_const_charp) {
  auto* job = static_cast<TPngReadJob*>(png_get_error_ptr(png));
  if (job && job->failCode == 0) job->failCode = pngReadError;
  png_longjmp(png, 1);
}
extern "C" void PngWarning(png_structp, png_const_charp) {}

// Converts one transformed row (RGB or RGBA, 8 or 16 bits, big-endian) to
// DIB order, composing transparency over white.
void ConvertRow(const uint8_t* src, uint8_t* dst, uint32_t width, int depth, bool alpha) {
  if (depth == 8 && !alpha) {
    for (uint32_t x = 0; x < width; ++x, src += 3, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
    return;
  }
  const int channels = alpha ? 4 : 3;
  for (uint32_t x = 0; x < width; ++x, dst += 3) {
    uint32_t v[4];
    for (int c = 0; c < channels; ++c, src += depth / 8) v[c] = depth == 16 ? (src[0] << 8 | src[1]) : src[0] * 257u;
    const uint32_t a = alpha ? v[3] : 65535u;
    for (int c = 0; c < 3; ++c) dst[2 - c] = ComposeOverWhite16(v[c], a);
  }
}

// Phase 1: the header, the transforms and the picture's allocation.
// Phase 2 (the rows) needs the caller's buffer: the job says its size.
// The only function that calls setjmp on the read path. Owns nothing.
int DecodePng(TPngReadJob* job, png_structp png, png_infop info, bool rowsPhase) {
  if (setjmp(png_jmpbuf(png))) return job->failCode ? job->failCode : pngReadError;
  if (!rowsPhase) {
    png_init_io(png, job->file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_uint_32 width, height;
    int depth, colorType, interlace;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    if (width < 1 || height < 1 || width > INT32_MAX / 8 || height > INT32_MAX) return pngReadError;
    job->bitDepth = depth;
    job->colorType = colorType;
    job->interlaced = interlace != PNG_INTERLACE_NONE;
    job->alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    // A file cannot unpack to more than its size allows.
    const uint64_t packedRow = (static_cast<uint64_t>(width) * depth * png_get_channels(png, info) + 7) / 8 + 1;
    if (packedRow * height > job->fileSize * MaxInflateRatio + 65536) return pngReadError;

    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    if (depth < 8) png_set_packing(png);
    job->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    BITMAPINFOHEADER h = MakeHeader24(static_cast<int32_t>(width), static_cast<int32_t>(height));
    png_uint_32 xRes, yRes;
    int unit;
    if (png_get_pHYs(png, info, &xRes, &yRes, &unit) && unit == PNG_RESOLUTION_METER && xRes <= INT32_MAX &&
        yRes <= INT32_MAX) {
      h.biXPelsPerMeter = static_cast<int32_t>(xRes);
      h.biYPelsPerMeter = static_cast<int32_t>(yRes);
    }
    if (!job->image->CreateReusing(&h)) return pngOutOfMemory;
    const uint64_t rowBytes = png_get_rowbytes(png, info);
    job->rowsSize = job->interlaced ? rowBytes * height : rowBytes;
    return pngOk;
  }

  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;
  const uint64_t rowBytes = png_get_rowbytes(png, info);
  const int64_t dibRowBytes = job->image->RowBytes();
  const size_t padding = static_cast<size_t>(dibRowBytes) - 3 * static_cast<size_t>(width);
  if (!job->interlaced) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, job->rows, nullptr);
      uint8_t* dst = job->image->Row(static_cast<int>(y));
      ConvertRow(job->rows, dst, width, depth, alpha);
      std::memset(dst + 3 * static_cast<size_t>(width), 0, padding);
      if (!CallProgress(job->progress, static_cast<float>(y + 1) / height)) return pngReadCancelled;
    }
  } else {
    // Each pass fills in more of every row: the rows stay in the buffer
    // until the last pass, then are converted once.
    const int passes = job->passes;
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, job->rows + y * rowBytes, nullptr);
        if (!CallProgress(job->progress, static_cast<float>(pass * static_cast<uint64_t>(height) + y + 1) /
                                             (static_cast<float>(passes) * height)))
          return pngReadCancelled;
      }
    for (png_uint_32 y = 0; y < height; ++y) {
      uint8_t* dst = job->image->Row(static_cast<int>(y));
      ConvertRow(job->rows + y * rowBytes, dst, width, depth, alpha);
      std::memset(dst + 3 * static_cast<size_t>(width), 0, padding);
    }
  }
  png_read_end(png, nullptr);
  return pngOk;
}

// ---------------------------------------------------------------- writing

struct TPngWriteJob {
  TFileStream* stream;
  const BITMAPINFOHEADER* header;
  const TDIBImage* image;  // the whole picture; or
  TBandSource* bands;      // the picture band by band into `band`
  uint8_t* band;
  int bandRows;
  const TProgress* progress;
  uint8_t* row;  // caller's buffer of 3 * width bytes
  int failCode;
};

// Runs the band source; an exception counts as a failed write.
int FillBand(TPngWriteJob* job, int first, int count) noexcept {
  try {
    return job->bands->Fill(first, count, job->band) ? pngOk : pngWriteCancelled;
  } catch (...) {
    return pngWriteError;
  }
}

extern "C" void PngWriteError(png_structp png, png_const_charp) {
  auto* job = static_cast<TPngWriteJob*>(png_get_error_ptr(png));
  if (job && job->failCode == 0) job->failCode = pngWriteError;
  png_longjmp(png, 1);
}

extern "C" void PngWriteData(png_structp png, png_bytep data, size_t length) {
  auto* job = static_cast<TPngWriteJob*>(png_get_io_ptr(png));
  if (!job->stream->Write(data, length)) png_error(png, "write");
}
extern "C" void PngFlush(png_structp) {}

// The only function that calls setjmp on the write path. Owns nothing.
int EncodePng(TPngWriteJob* job, png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return job->failCode ? job->failCode : pngWriteError;
  png_set_write_fn(png, job, PngWriteData, PngFlush);
  const BITMAPINFOHEADER& h = *job->header;
  const auto width = static_cast<png_uint_32>(h.biWidth), height = static_cast<png_uint_32>(h.biHeight);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (h.biXPelsPerMeter > 0 && h.biYPelsPerMeter > 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(h.biXPelsPerMeter), static_cast<png_uint_32>(h.biYPelsPerMeter),
                 PNG_RESOLUTION_METER);
  png_write_info(png, info);
  const int64_t rowBytes = TDIBImage::RowBytesOf(h);
  // The file stores rows from the top; a band is a bottom-up block.
  png_uint_32 bandFirst = 0, bandCount = 0;
  for (png_uint_32 y = 0; y < height; ++y) {
    const uint8_t* src;
    if (job->bands) {
      if (y >= bandFirst + bandCount) {
        bandFirst = y;
        bandCount = std::min<png_uint_32>(static_cast<png_uint_32>(job->bandRows), height - y);
        if (const int failed = FillBand(job, static_cast<int>(bandFirst), static_cast<int>(bandCount))) return failed;
      }
      src = job->band + static_cast<int64_t>(bandCount - 1 - (y - bandFirst)) * rowBytes;
    } else {
      src = job->image->Row(static_cast<int>(y));
    }
    for (png_uint_32 x = 0; x < width; ++x) {
      job->row[3 * x] = src[3 * x + 2];
      job->row[3 * x + 1] = src[3 * x + 1];
      job->row[3 * x + 2] = src[3 * x];
    }
    png_write_row(png, job->row);
    if (!CallProgress(job->progress, static_cast<float>(y + 1) / height)) return pngWriteCancelled;
  }
  png_write_end(png, info);
  return pngOk;
}

std::string Note(const TPngReadJob& job) {
  std::string note;
  if (job.bitDepth == 16) note = "PNG with 16 bits per channel, reduced to 8 bits";
  if (job.alpha) note += note.empty() ? "PNG with transparency, composed over white" : "; transparency composed over white";
  return note;
}

// Every chunk's declared length is checked against the bytes the file holds
// before libpng sees it: libpng takes a chunk's buffer at its declared size,
// and a damaged length made it fill 1.6 GB for a 130-byte file. The file is
// read back from just after the signature.
bool ChunksFitTheFile(std::FILE* file, uint64_t fileSize) {
  uint64_t pos = 8;
  bool fits = true;
  while (pos + 8 <= fileSize) {
    uint8_t head[8];
    if (std::fseek(file, static_cast<long>(pos), SEEK_SET) != 0 || std::fread(head, 1, 8, file) != 8) {
      fits = false;
      break;
    }
    const uint64_t length = uint64_t{head[0]} << 24 | uint64_t{head[1]} << 16 | uint64_t{head[2]} << 8 | head[3];
    if (length > 0x7fffffffu || pos + 12 + length > fileSize) {
      fits = false;
      break;
    }
    if (std::memcmp(head + 4, "IEND", 4) == 0) break;
    pos += 12 + length;
  }
  return std::fseek(file, 8, SEEK_SET) == 0 && fits;
}

}  // namespace

std::string PngResultMessage(int code, const std::string& fileName) {
  switch (code) {
    case pngOk: return {};
    case pngOutOfMemory: return "Out of memory.";
    case pngCreateError: return "Can't create file " + fileName;
    case pngWriteError:
    case pngWriteCancelled:
    case pngBadImage: return "File " + BaseName(fileName) + " write error";
    default: return "File " + BaseName(fileName) + " read error";
  }
}

int ReadPngFile(const std::string& fileName, std::unique_ptr<TDIBImage>& image, const TProgress& progress,
                std::unique_ptr<TDIBImage> spare) {
  image.reset();
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  if (!file) return pngReadError;
  struct stat st;
  uint8_t signature[8];
  if (::fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || std::fread(signature, 1, 8, file) != 8 ||
      png_sig_cmp(signature, 0, 8) != 0 || !ChunksFitTheFile(file, static_cast<uint64_t>(st.st_size))) {
    std::fclose(file);
    return pngReadError;
  }
  auto result = spare ? std::move(spare) : std::make_unique<TDIBImage>();
  TPngReadJob job{};
  job.file = file;
  job.fileSize = static_cast<uint64_t>(st.st_size);
  job.progress = progress ? &progress : nullptr;
  job.image = result.get();
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  int code = info ? DecodePng(&job, png, info, false) : pngOutOfMemory;
  void* rows = nullptr;
  if (code == pngOk) {
    rows = TDIBImage::AllocBlock(job.rowsSize);  // refused when the machine cannot hold it
    if (!rows) code = pngOutOfMemory;
  }
  if (code == pngOk) {
    job.rows = static_cast<uint8_t*>(rows);
    code = DecodePng(&job, png, info, true);
  }
  if (rows) TDIBImage::FreeBlock(rows);
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(file);
  if (code != pngOk) return code;
  CallProgress(job.progress, 1.0f);
  result->SourceNote = Note(job);
  image = std::move(result);
  return pngOk;
}

namespace {

bool Encodable(const BITMAPINFOHEADER* h) {
  return h && h->biBitCount == 24 && h->biCompression == 0 && h->biWidth >= 1 && h->biHeight >= 1;
}

// Encodes what the job was given (all but stream and row) into a new file
// beside fileName.
int WritePngJob(const std::string& fileName, TPngWriteJob& job) {
  auto stream = TFileStream::Create(fileName);
  if (!stream) return pngCreateError;
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[3 * static_cast<size_t>(job.header->biWidth)]);
  if (!row) return pngOutOfMemory;
  job.stream = &*stream;
  job.row = row.get();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, PngWriteError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const int code = info ? EncodePng(&job, png, info) : pngOutOfMemory;
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (code != pngOk) return code;
  // Dropping the stream without Commit removes the temporary file.
  return stream->Commit() ? pngOk : pngWriteError;
}

}  // namespace

int WritePngFile(const std::string& fileName, const TDIBImage& image, const TProgress& progress) {
  if (!Encodable(image.Header) || !image.Bits) return pngBadImage;
  TPngWriteJob job{};
  job.header = image.Header;
  job.image = &image;
  job.progress = progress ? &progress : nullptr;
  return WritePngJob(fileName, job);
}

int WritePngBands(const std::string& fileName, TBandSource& source) {
  const BITMAPINFOHEADER* header = source.Header();
  if (!Encodable(header)) return pngBadImage;
  const int64_t rowBytes = TDIBImage::RowBytesOf(*header);
  const int bandRows = std::min(header->biHeight, BandRowsFor(rowBytes));
  std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[static_cast<size_t>(bandRows * rowBytes)]);
  if (!band) return pngOutOfMemory;
  TPngWriteJob job{};
  job.header = header;
  job.bands = &source;
  job.band = band.get();
  job.bandRows = bandRows;
  return WritePngJob(fileName, job);
}
