#include "image/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <optional>

#include <sys/stat.h>

#include "base/Stream.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

// How errors travel: libjpeg reports a fatal error by calling error_exit,
// which must not return. Ours longjmps back to the one function that called
// setjmp. That function and every frame between it and libjpeg own no C++
// object with a destructor, so nothing is skipped; the objects that need
// cleaning (the image, the output file) live in the callers and are cleaned
// by ordinary scope exit once the setjmp function has returned its code.
// The progress callback, which may be any C++ code, runs to completion in a
// helper that catches everything before control goes back into C.

namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct TJpegErrorManager {
  jpeg_error_mgr pub;  // first: libjpeg sees only this
  std::jmp_buf jump;
  int failCode;        // the code the longjmp stands for
};

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  // Out-of-memory errors of libjpeg's own pools are reported as such.
  if (err->failCode == 0) err->failCode = err->pub.msg_code == JERR_OUT_OF_MEMORY ? jpgOutOfMemory : -1;
  std::longjmp(err->jump, 1);
}

// libjpeg's texts are not shown. Pixel data that ends before the last row
// (the file ends, or a marker comes first) is a read error here instead of a
// picture silently padded with grey.
extern "C" void JpegEmitMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  if (level < 0) {
    if (err->pub.msg_code == JWRN_JPEG_EOF || err->pub.msg_code == JWRN_HIT_MARKER) {
      err->failCode = -1;
      std::longjmp(err->jump, 1);
    }
    err->pub.num_warnings++;
  }
}

extern "C" void JpegOutputMessage(j_common_ptr) {}

// Runs the caller's callback; any exception counts as a cancel.
bool CallProgress(const TProgress* progress, float fraction) noexcept {
  try {
    return !progress || ReportTo(*progress, fraction);
  } catch (...) {
    return false;
  }
}

struct TJpegProgress {
  jpeg_progress_mgr pub;  // first
  const TProgress* callback;
  bool cancelled;
};

// "Percent done" over all passes, as the library counts them. A false
// answer aborts the running (de)compression through error_exit's jump.
void ReportJpegProgress(j_common_ptr cinfo) {
  auto* p = reinterpret_cast<TJpegProgress*>(cinfo->progress);
  const double total = p->pub.total_passes > 0 ? p->pub.total_passes : 1;
  const double inPass = p->pub.pass_limit > 0 ? static_cast<double>(p->pub.pass_counter) / p->pub.pass_limit : 0;
  const double percent = (p->pub.completed_passes + inPass) * 100.0 / total;
  if (!CallProgress(p->callback, static_cast<float>(percent * 0.01))) {
    p->cancelled = true;
    auto* err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
    err->failCode = -3;
    std::longjmp(err->jump, 1);
  }
}

// The progress events of the decoder and of the encoder.
extern "C" void JPEGFileDecompressorProgressReport(j_common_ptr cinfo) { ReportJpegProgress(cinfo); }
extern "C" void JPEGFileCompressorProgressReport(j_common_ptr cinfo) { ReportJpegProgress(cinfo); }

void InitErrors(TJpegErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  err.pub.emit_message = JpegEmitMessage;
  err.pub.output_message = JpegOutputMessage;
  err.failCode = 0;
}

// ---------------------------------------------------------------- reading

struct TJpegReadJob {
  jpeg_decompress_struct cinfo;
  TJpegErrorManager err;
  TJpegProgress progress;
  std::FILE* file;
  TDIBImage* image;  // owned by the caller; receives header and pixels
  const std::function<bool(int)>* rows;  // told of the rows done; may be null
  bool outOfMemory;
  uint64_t fileBytes;
};

// Huffman-coded data spends at least one bit on every 8 x 8 block of a
// component it codes, and a file that decodes codes at least one component
// whole. A file smaller than that for its declared size cannot decode, so it
// is refused before the picture is allocated: whether that allocation would
// succeed depends on the machine's free memory at the moment, the refusal
// must not.
bool TooSmallForItsSize(const jpeg_decompress_struct& cinfo, uint64_t fileBytes) {
  uint64_t fewest = UINT64_MAX;
  for (int ci = 0; ci < cinfo.num_components; ++ci) {
    const jpeg_component_info& comp = cinfo.comp_info[ci];
    fewest = std::min<uint64_t>(fewest, uint64_t{comp.width_in_blocks} * comp.height_in_blocks);
  }
  return fewest / 8 > fileBytes;
}

// Tells the caller's row watcher how far the picture is; any exception
// counts as a cancel.
bool CallRows(const std::function<bool(int)>* rows, int done) noexcept {
  try {
    return !rows || (*rows)(done);
  } catch (...) {
    return false;
  }
}

// The only function that calls setjmp on the read path. Owns nothing.
int DecodeJpeg(TJpegReadJob* job) {
  j_decompress_ptr cinfo = &job->cinfo;
  cinfo->err = &job->err.pub;
  InitErrors(job->err);
  if (setjmp(job->err.jump)) {
    jpeg_destroy_decompress(cinfo);
    return job->err.failCode;
  }
  jpeg_create_decompress(cinfo);
  cinfo->progress = &job->progress.pub;
  jpeg_stdio_src(cinfo, job->file);
  jpeg_read_header(cinfo, TRUE);

  // Colour (YCbCr, RGB) and grey files; CMYK and YCCK are refused.
  if (cinfo->num_components != 3 && cinfo->num_components != 1) {
    jpeg_destroy_decompress(cinfo);
    return jpgReadError;
  }
  // Arithmetic coding (rare; the classic libjpeg never decoded it) has no
  // such bound: a 1 KB file can declare 65000 x 65000 pixels, and data that
  // ends early is decoded as grey without a warning. It is refused.
  if (cinfo->arith_code || TooSmallForItsSize(*cinfo, job->fileBytes)) {
    jpeg_destroy_decompress(cinfo);
    return jpgReadError;
  }
  cinfo->out_color_space = JCS_EXT_BGR;  // DIB byte order, no extra pass
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != 3 || cinfo->output_width > INT32_MAX || cinfo->output_height > INT32_MAX) {
    jpeg_destroy_decompress(cinfo);
    return jpgReadError;
  }

  BITMAPINFOHEADER h = MakeHeader24(static_cast<int32_t>(cinfo->output_width),
                                    static_cast<int32_t>(cinfo->output_height));
  int32_t ppm;
  if (JfifDensityToPelsPerMeter(cinfo->density_unit, cinfo->X_density, ppm)) h.biXPelsPerMeter = ppm;
  if (JfifDensityToPelsPerMeter(cinfo->density_unit, cinfo->Y_density, ppm)) h.biYPelsPerMeter = ppm;
  if (!job->image->CreateReusing(&h)) {
    job->outOfMemory = true;
    jpeg_destroy_decompress(cinfo);
    return jpgOutOfMemory;
  }
  if (!CallRows(job->rows, 0)) {
    jpeg_destroy_decompress(cinfo);
    return -3;
  }

  // Scanline k (from the top) is storage row height - 1 - k.
  const int64_t rowBytes = job->image->RowBytes();
  const size_t padding = static_cast<size_t>(rowBytes) - 3 * static_cast<size_t>(cinfo->output_width);
  uint8_t* const bottom = job->image->Bits;
  const JDIMENSION height = cinfo->output_height;
  JSAMPROW rows[16];
  while (cinfo->output_scanline < height) {
    const JDIMENSION first = cinfo->output_scanline;
    JDIMENSION count = height - first < 16 ? height - first : 16;
    for (JDIMENSION k = 0; k < count; ++k) rows[k] = bottom + static_cast<int64_t>(height - 1 - first - k) * rowBytes;
    const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, count);
    // Zero the row padding so no stale memory reaches a file written later.
    if (padding)
      for (JDIMENSION k = 0; k < got; ++k) std::memset(rows[k] + rowBytes - static_cast<int64_t>(padding), 0, padding);
    if (got && !CallRows(job->rows, static_cast<int>(first + got))) {
      jpeg_destroy_decompress(cinfo);
      return -3;
    }
  }
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  // The library's last event comes before the last rows; say "done" once.
  CallProgress(job->progress.callback, 1.0f);
  return jpgOk;
}

// ---------------------------------------------------------------- writing

constexpr size_t OutputBufferSize = 1 << 16;

struct TJpegDestination {
  jpeg_destination_mgr pub;  // first
  TFileStream* stream;
  JOCTET buffer[OutputBufferSize];
};

extern "C" void JpegInitDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TJpegDestination*>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = OutputBufferSize;
}

extern "C" boolean JpegEmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TJpegDestination*>(cinfo->dest);
  if (!d->stream->Write(d->buffer, OutputBufferSize)) ERREXIT(cinfo, JERR_FILE_WRITE);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = OutputBufferSize;
  return TRUE;
}

extern "C" void JpegTermDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TJpegDestination*>(cinfo->dest);
  const size_t used = OutputBufferSize - d->pub.free_in_buffer;
  if (used && !d->stream->Write(d->buffer, used)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

struct TJpegWriteJob {
  jpeg_compress_struct cinfo;
  TJpegErrorManager err;
  TJpegProgress progress;
  TJpegDestination dest;
  const BITMAPINFOHEADER* header;
  const uint8_t* bits;     // the whole picture, bottom-up; or
  TBandSource* bands;      // the picture band by band into `band`
  uint8_t* band;
  int bandRows;
  int quality;
};

// Runs the band source; an exception counts as a failed write.
int FillBand(TJpegWriteJob* job, int first, int count) noexcept {
  try {
    return job->bands->Fill(first, count, job->band) ? 0 : -3;
  } catch (...) {
    return -1;
  }
}

// The only function that calls setjmp on the write path. Owns nothing.
int EncodeJpeg(TJpegWriteJob* job) {
  j_compress_ptr cinfo = &job->cinfo;
  cinfo->err = &job->err.pub;
  InitErrors(job->err);
  if (setjmp(job->err.jump)) {
    jpeg_destroy_compress(cinfo);
    return job->err.failCode;
  }
  jpeg_create_compress(cinfo);
  cinfo->progress = &job->progress.pub;
  job->dest.pub.init_destination = JpegInitDestination;
  job->dest.pub.empty_output_buffer = JpegEmptyOutputBuffer;
  job->dest.pub.term_destination = JpegTermDestination;
  cinfo->dest = &job->dest.pub;

  const BITMAPINFOHEADER& hdr = *job->header;
  cinfo->image_width = static_cast<JDIMENSION>(hdr.biWidth);
  cinfo->image_height = static_cast<JDIMENSION>(hdr.biHeight);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_EXT_BGR;  // the DIB's byte order, read in place
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, job->quality, TRUE);  // baseline tables
  cinfo->input_gamma = 1.0;
  cinfo->dct_method = JDCT_ISLOW;
  cinfo->optimize_coding = FALSE;
  cinfo->restart_interval = 0;
  cinfo->restart_in_rows = 0;
  cinfo->smoothing_factor = 0;
  cinfo->write_JFIF_header = TRUE;
  cinfo->density_unit = 2;
  cinfo->X_density = static_cast<UINT16>(PelsPerMeterToDotsPerCm(hdr.biXPelsPerMeter));
  cinfo->Y_density = static_cast<UINT16>(PelsPerMeterToDotsPerCm(hdr.biYPelsPerMeter));
  jpeg_start_compress(cinfo, TRUE);

  const int64_t rowBytes = TDIBImage::RowBytesOf(hdr);
  const JDIMENSION height = cinfo->image_height;
  JSAMPROW rows[16];
  if (job->bands) {
    // Scanlines from the top, a band at a time; the band is bottom-up too.
    JDIMENSION bandFirst = 0, bandCount = 0;
    while (cinfo->next_scanline < height) {
      const JDIMENSION first = cinfo->next_scanline;
      if (first >= bandFirst + bandCount) {
        bandFirst = first;
        bandCount = std::min<JDIMENSION>(static_cast<JDIMENSION>(job->bandRows), height - first);
        if (const int failed = FillBand(job, static_cast<int>(bandFirst), static_cast<int>(bandCount))) {
          job->err.failCode = failed;
          jpeg_destroy_compress(cinfo);
          return failed;
        }
      }
      const JDIMENSION count = std::min<JDIMENSION>(16, bandFirst + bandCount - first);
      for (JDIMENSION k = 0; k < count; ++k)
        rows[k] = job->band + static_cast<int64_t>(bandCount - 1 - (first - bandFirst) - k) * rowBytes;
      jpeg_write_scanlines(cinfo, rows, count);
    }
  } else {
    uint8_t* const bottom = const_cast<uint8_t*>(job->bits);
    while (cinfo->next_scanline < height) {
      const JDIMENSION first = cinfo->next_scanline;
      const JDIMENSION count = height - first < 16 ? height - first : 16;
      for (JDIMENSION k = 0; k < count; ++k) rows[k] = bottom + static_cast<int64_t>(height - 1 - first - k) * rowBytes;
      jpeg_write_scanlines(cinfo, rows, count);
    }
  }
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  CallProgress(job->progress.callback, 1.0f);  // as after decoding
  return jpgOk;
}

void InitProgress(TJpegProgress& p, const TProgress& progress, void (*event)(j_common_ptr)) {
  p.pub.progress_monitor = event;
  p.callback = progress ? &progress : nullptr;
  p.cancelled = false;
}

}  // namespace

bool JfifDensityToPelsPerMeter(int unit, int density, int32_t& pelsPerMeter) {
  long double ppm;
  switch (unit) {
    case 0: ppm = density * 72000.0L * 0.0393700787401575L; break;
    case 1: ppm = density * 1000.0L * 0.0393700787401575L; break;
    case 2: ppm = density * 100.0L; break;
    default: return false;
  }
  pelsPerMeter = static_cast<int32_t>(std::nearbyintl(ppm));
  return true;
}

int PelsPerMeterToDotsPerCm(int32_t pelsPerMeter) {
  // The JFIF field holds 0..65535; a resolution outside it is clamped.
  const long double d = std::nearbyintl(pelsPerMeter * 0.01L);
  return d < 0 ? 0 : d > 65535 ? 65535 : static_cast<int>(d);
}

std::string JpegResultMessage(int code, const std::string& fileName) {
  char text[4200];
  switch (code) {
    case jpgOk: return {};
    case jpgOutOfMemory: return "Out of memory.";
    case jpgCreateError: std::snprintf(text, sizeof text, "Can't create file %s", fileName.c_str()); break;
    case jpgWriteError:
    case jpgWriteCancelled:
    case jpgBadImage: std::snprintf(text, sizeof text, "File %s write error", BaseName(fileName).c_str()); break;
    default: std::snprintf(text, sizeof text, "File %s read error", BaseName(fileName).c_str()); break;
  }
  return text;
}

namespace {

int ReadJpegInto(const std::string& fileName, TDIBImage& image, const TProgress& progress,
                 const std::function<bool(int)>* rows) {
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  if (!file) return jpgReadError;
  struct stat st;
  if (::fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(file);
    return jpgReadError;
  }
  // The job holds a 600-byte libjpeg state: on the heap, like the image.
  auto job = std::make_unique<TJpegReadJob>();
  std::memset(static_cast<void*>(job.get()), 0, sizeof *job);
  InitProgress(job->progress, progress, JPEGFileDecompressorProgressReport);
  job->file = file;
  job->fileBytes = static_cast<uint64_t>(st.st_size);
  job->image = &image;
  job->rows = rows;
  int code = DecodeJpeg(job.get());
  std::fclose(file);
  if (code == -1) code = jpgReadError;
  if (code == -3) code = jpgReadCancelled;
  return code;
}

}  // namespace

int ReadJpegFile(const std::string& fileName, std::unique_ptr<TDIBImage>& image, const TProgress& progress,
                 std::unique_ptr<TDIBImage> spare) {
  image.reset();
  auto result = spare ? std::move(spare) : std::make_unique<TDIBImage>();
  const int code = ReadJpegInto(fileName, *result, progress, nullptr);
  if (code != jpgOk) return code;
  image = std::move(result);
  return jpgOk;
}

int ReadJpegRows(const std::string& fileName, TDIBImage& image, const std::function<bool(int)>& rows) {
  return ReadJpegInto(fileName, image, {}, &rows);
}

namespace {

bool Encodable(const BITMAPINFOHEADER* h) {
  return h && h->biBitCount == 24 && h->biCompression == 0 && h->biWidth >= 1 && h->biHeight >= 1 &&
         h->biWidth <= JPEG_MAX_DIMENSION && h->biHeight <= JPEG_MAX_DIMENSION;
}

// Encodes what the job was given into a new file beside fileName.
int WriteJpegJob(const std::string& fileName, std::unique_ptr<TJpegWriteJob> job, int quality,
                 const TProgress& progress) {
  auto stream = TFileStream::Create(fileName);
  if (!stream) return jpgCreateError;
  InitProgress(job->progress, progress, JPEGFileCompressorProgressReport);
  job->dest.stream = &*stream;
  job->quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  int code = EncodeJpeg(job.get());
  if (code == -3) return jpgWriteCancelled;
  if (code == jpgOutOfMemory) return jpgOutOfMemory;
  if (code != jpgOk) return jpgWriteError;
  // Dropping the stream without Commit removes the temporary file.
  return stream->Commit() ? jpgOk : jpgWriteError;
}

std::unique_ptr<TJpegWriteJob> NewWriteJob() {
  auto job = std::make_unique<TJpegWriteJob>();
  std::memset(static_cast<void*>(job.get()), 0, sizeof *job);
  return job;
}

}  // namespace

int WriteJpegFile(const std::string& fileName, const TDIBImage& image, int quality, const TProgress& progress) {
  if (!Encodable(image.Header) || !image.Bits) return jpgBadImage;
  auto job = NewWriteJob();
  job->header = image.Header;
  job->bits = image.Bits;
  return WriteJpegJob(fileName, std::move(job), quality, progress);
}

int WriteJpegBands(const std::string& fileName, TBandSource& source, int quality) {
  const BITMAPINFOHEADER* header = source.Header();
  if (!Encodable(header)) return jpgBadImage;
  const int bandRows = std::min(header->biHeight, BandRowsFor(TDIBImage::RowBytesOf(*header)));
  std::unique_ptr<uint8_t[]> band(
      new (std::nothrow) uint8_t[static_cast<size_t>(bandRows * TDIBImage::RowBytesOf(*header))]);
  if (!band) return jpgOutOfMemory;
  auto job = NewWriteJob();
  job->header = header;
  job->bands = &source;
  job->band = band.get();
  job->bandRows = bandRows;
  return WriteJpegJob(fileName, std::move(job), quality, {});
}
