// StoreTIFF: a bottom-up bitmap as a little-endian TIFF with one directory,
// in one call or band by band, uncompressed or LZW. Strip data comes first,
// the directory last. The file is saved through SafeSave (base/SafeSave.h):
// written as a temporary in the target's folder and renamed over the target
// when it is complete, so a failed or abandoned write leaves no file behind
// (and an older file as it was, with its permissions).
#define TIFFLIB_BUILDING
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/BitmapHeader.h"
#include "base/SafeSave.h"
#include "tifflib/Lzw.h"
#include "tifflib/Swap.h"
#include "tifflib/TiffLib.h"

namespace tifflib {
namespace {

constexpr uint32_t kStripBytes = 8192;
constexpr size_t kIoSize = 1 << 18;

struct TWriter {
  TSafeSave save;
  bool appending = false;
  // Image description from the first call.
  uint32_t bits = 0;
  uint32_t width = 0;
  uint64_t length = 0;
  int32_t xppm = 0, yppm = 0;
  uint32_t compression = 1;
  uint8_t dotLow = 0, dotHigh = 0;
  uint64_t rb = 0;        // packed TIFF row
  uint64_t stride = 0;    // bitmap row
  uint64_t capacity = 0;  // strip bytes; 0 in single-strip mode
  // Strips.
  uint64_t inStrip = 0;     // raw bytes of the current strip so far
  uint64_t stripStart = 8;  // file offset of the current strip
  uint64_t stripTotal = 0;  // strip bytes written, all strips
  uint32_t* offsets = nullptr;
  uint32_t* counts = nullptr;
  uint32_t stripCount = 0, stripCap = 0;
  // Output.
  uint8_t io[kIoSize];
  size_t ioFill = 0;
  uint64_t filePos = 0;
  TLzwEncoder lzw;
  uint8_t swap[kStripBytes];
};

TWriter W;

// The largest offset a classic TIFF can hold.
constexpr uint64_t kMaxFile = 0xFFFFFFFFull;

bool WriteAll(const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(W.save.Fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool Flush() {
  if (W.ioFill == 0) return true;
  const bool ok = WriteAll(W.io, W.ioFill);
  W.ioFill = 0;
  return ok;
}

bool Out(const uint8_t* p, size_t n) {
  W.filePos += n;
  if (W.filePos > kMaxFile) return false;
  if (n >= kIoSize) return Flush() && WriteAll(p, n);
  if (W.ioFill + n > kIoSize && !Flush()) return false;
  std::memcpy(W.io + W.ioFill, p, n);
  W.ioFill += n;
  return true;
}

bool LzwSink(void*, const uint8_t* data, size_t count) { return Out(data, count); }

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Ends a write; a file Finish did not put in place is dropped.
void EndWrite() {
  SafeSaveAbort(W.save);
  std::free(W.offsets);
  std::free(W.counts);
  W.offsets = W.counts = nullptr;
  W.stripCount = W.stripCap = 0;
  W.appending = false;
}

int CreateFile(const char* fileName) {
  if (!SafeSaveBegin(W.save, fileName)) return tiffCannotOpen;
  W.ioFill = 0;
  W.filePos = 0;
  uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
  return Out(header, 8) ? 0 : tiffAccess;
}

bool AddStrip(uint64_t offset, uint64_t count) {
  if (W.stripCount == W.stripCap) {
    const uint32_t cap = W.stripCap ? W.stripCap * 2 : 256;
    auto* o = static_cast<uint32_t*>(std::realloc(W.offsets, size_t{cap} * 4));
    if (o) W.offsets = o;
    auto* c = static_cast<uint32_t*>(std::realloc(W.counts, size_t{cap} * 4));
    if (c) W.counts = c;
    if (!o || !c) return false;
    W.stripCap = cap;
  }
  W.offsets[W.stripCount] = static_cast<uint32_t>(offset);
  W.counts[W.stripCount] = static_cast<uint32_t>(count);
  ++W.stripCount;
  return true;
}

// Ends the current strip: its LZW stream is finished and, in normal mode, a
// strip record is added.
int EndStrip() {
  uint64_t bytes = W.inStrip;
  if (W.compression == 5) {
    if (!W.lzw.End()) return tiffAccess;
    bytes = W.lzw.Written();
  }
  if (W.filePos > kMaxFile) return tiffBadFormat;
  if (W.capacity && !AddStrip(W.stripStart, bytes)) return tiffNoMemory;
  W.stripTotal += bytes;
  W.stripStart += bytes;
  W.inStrip = 0;
  return 0;
}

// Raw strip bytes in image order.
int Emit(const uint8_t* p, uint64_t n) {
  while (n > 0) {
    uint64_t k = n;
    if (W.capacity && W.capacity - W.inStrip < k) k = W.capacity - W.inStrip;
    if (W.inStrip == 0 && W.compression == 5) W.lzw.Begin(LzwSink, nullptr);
    const bool ok = W.compression == 5 ? W.lzw.Encode(p, static_cast<size_t>(k)) : Out(p, static_cast<size_t>(k));
    if (!ok) return W.filePos > kMaxFile ? tiffBadFormat : tiffAccess;
    W.inStrip += k;
    p += k;
    n -= k;
    if (W.capacity && W.inStrip == W.capacity)
      if (int code = EndStrip()) return code;
  }
  return 0;
}

// A bitmap row of blue, green, red as red, green, blue: uncompressed straight
// into the output buffer, for LZW through the swap buffer.
int EmitRgbRow(const uint8_t* row) {
  for (uint64_t done = 0; done < W.rb;) {
    uint64_t k = W.rb - done;
    if (W.capacity && W.capacity - W.inStrip < k) k = W.capacity - W.inStrip;
    if (W.compression == 5) {
      if (k > sizeof W.swap / 3 * 3) k = sizeof W.swap / 3 * 3;
      SwapRedBlue(W.swap, row + done, static_cast<size_t>(k));
      if (W.inStrip == 0) W.lzw.Begin(LzwSink, nullptr);
      if (!W.lzw.Encode(W.swap, static_cast<size_t>(k))) return W.filePos > kMaxFile ? tiffBadFormat : tiffAccess;
    } else {
      if (kIoSize - W.ioFill < 3 && !Flush()) return tiffAccess;
      if (k > (kIoSize - W.ioFill) / 3 * 3) k = (kIoSize - W.ioFill) / 3 * 3;
      SwapRedBlue(W.io + W.ioFill, row + done, static_cast<size_t>(k));
      W.ioFill += k;
      W.filePos += k;
      if (W.filePos > kMaxFile) return tiffBadFormat;
    }
    W.inStrip += k;
    done += k;
    if (W.capacity && W.inStrip == W.capacity)
      if (int code = EndStrip()) return code;
  }
  return 0;
}

int EmitRow(const uint8_t* row) { return W.bits == 24 ? EmitRgbRow(row) : Emit(row, W.rb); }

uint32_t MapValues(uint32_t bits) { return bits <= 8 ? 3u << bits : 0; }

// Strip data done: the values that do not fit into entries, the directory,
// and the header again with the directory's offset.
int Finish(const BITMAPINFOHEADER* header) {
  if (W.inStrip > 0)
    if (int code = EndStrip()) return code;
  if (!W.capacity) {
    W.stripCount = 0;
    if (!AddStrip(8, W.stripTotal)) return tiffNoMemory;
  }
  // Directory and values start on a word boundary, as TIFF asks.
  if (W.filePos % 2) {
    const uint8_t zero = 0;
    if (!Out(&zero, 1)) return tiffAccess;
  }
  const bool palette = W.bits <= 8;
  const uint32_t samples = palette ? 1 : W.bits / 8;
  const uint32_t many = W.stripCount > 1;
  uint64_t pos = W.filePos;
  uint8_t small[8];
  uint32_t bpsAt = 0, offAt = 0, cntAt = 0, xAt = 0, yAt = 0, mapAt = 0;
  if (!palette) {
    bpsAt = static_cast<uint32_t>(pos);
    for (uint32_t i = 0; i < samples; ++i) Put16(small + 2 * i, 8);
    if (!Out(small, 2 * samples)) return tiffAccess;
    pos += 2 * samples;
  }
  if (many) {
    for (int table = 0; table < 2; ++table) {
      (table ? cntAt : offAt) = static_cast<uint32_t>(pos);
      const uint32_t* values = table ? W.counts : W.offsets;
      for (uint32_t i = 0; i < W.stripCount; ++i) {
        Put32(small, values[i]);
        if (!Out(small, 4)) return tiffBadFormat;
      }
      pos += uint64_t{W.stripCount} * 4;
    }
  }
  for (int axis = 0; axis < 2; ++axis) {
    (axis ? yAt : xAt) = static_cast<uint32_t>(pos);
    const int32_t ppm = axis ? W.yppm : W.xppm;
    Put32(small, static_cast<uint32_t>(ppm < 0 ? 0 : ppm));
    Put32(small + 4, 100);
    if (!Out(small, 8)) return tiffBadFormat;
    pos += 8;
  }
  if (palette) {
    mapAt = static_cast<uint32_t>(pos);
    const uint32_t n = MapValues(W.bits) / 3;
    uint32_t used = header->biClrUsed ? header->biClrUsed : n;
    if (used > n) used = n;  // the palette holds n entries at most
    const auto* quad = reinterpret_cast<const uint8_t*>(header) + 40;
    uint8_t map[2 * 768] = {};
    for (uint32_t channel = 0; channel < 3; ++channel)
      for (uint32_t i = 0; i < used; ++i) Put16(map + 2 * (channel * n + i), quad[4 * i + 2 - channel] * 257u);
    if (!Out(map, 2 * 3 * n)) return tiffBadFormat;
    pos += 6 * n;
  }
  if (pos > kMaxFile - 2 - 14 * 12 - 4) return tiffBadFormat;
  const uint32_t ifd = static_cast<uint32_t>(pos);

  uint8_t dir[2 + 14 * 12 + 4] = {};
  uint32_t n = 0;
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    uint8_t* e = dir + 2 + 12 * n++;
    Put16(e, tag);
    Put16(e + 2, type);
    Put32(e + 4, count);
    if (type == 3 && count == 1)
      Put16(e + 8, value);
    else
      Put32(e + 8, value);
  };
  entry(256, 4, 1, W.width);
  entry(257, 4, 1, static_cast<uint32_t>(W.length));
  entry(258, 3, samples, palette ? W.bits : bpsAt);
  entry(259, 3, 1, W.compression);
  entry(262, 3, 1, palette ? 3 : samples == 3 ? 2 : 5);
  entry(273, 4, W.stripCount, many ? offAt : 8);
  entry(277, 3, 1, samples);
  entry(278, 4, 1, W.capacity ? static_cast<uint32_t>(W.capacity / W.rb) : 0xFFFFFFFFu);
  entry(279, 4, W.stripCount, many ? cntAt : static_cast<uint32_t>(W.stripTotal));
  entry(282, 5, 1, xAt);
  entry(283, 5, 1, yAt);
  entry(296, 3, 1, 3);
  if (palette) entry(320, 3, MapValues(W.bits), mapAt);
  if (samples == 4) {
    uint8_t* e = dir + 2 + 12 * n++;
    Put16(e, 336);
    Put16(e + 2, 1);
    Put32(e + 4, 2);
    e[8] = W.dotLow;
    e[9] = W.dotHigh;
  }
  Put16(dir, n);
  if (!Out(dir, 2 + 12 * n + 4) || !Flush()) return tiffAccess;
  uint8_t header8[8] = {'I', 'I', 42, 0};
  Put32(header8 + 4, ifd);
  if (::pwrite(W.save.Fd, header8, 8, 0) != 8) return tiffAccess;
  return SafeSaveCommit(W.save) ? 0 : tiffAccess;
}

bool ValidBits(uint32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

int Store(const char* fileName, uint8_t mode, const TTIFFInfo& info, const BITMAPINFOHEADER* header,
          const uint8_t* pixels, TTIFFProgress progress) {
  if (header->biPlanes != 1 || header->biCompression != 0 || header->biSizeImage != 0) return tiffBadFormat;
  const uint32_t compression = (mode == smLZW || mode == smLZWMore) ? 5 : 1;
  if (!W.appending) {
    const uint32_t bits = header->biBitCount;
    // Top-down bitmaps (negative height) are not taken.
    if (!ValidBits(bits) || header->biWidth <= 0 || header->biHeight <= 0) return tiffBadFormat;
    if (mode != smPlain && mode != smLZW && mode != smPlainMore && mode != smLZWMore) return tiffBadWriteMode;
    if (!fileName) return tiffCannotOpen;
    W.bits = bits;
    W.width = static_cast<uint32_t>(header->biWidth);
    W.length = 0;
    W.xppm = header->biXPelsPerMeter;
    W.yppm = header->biYPelsPerMeter;
    W.compression = compression;
    W.dotLow = static_cast<uint8_t>(info.DotRange[0][0]);
    W.dotHigh = static_cast<uint8_t>(info.DotRange[0][1]);
    W.rb = (uint64_t{bits} * W.width + 7) / 8;
    W.stride = (uint64_t{bits} * W.width + 31) / 32 * 4;
    W.capacity = W.rb <= kStripBytes ? kStripBytes / W.rb * W.rb : 0;
    W.inStrip = 0;
    W.stripStart = 8;
    W.stripTotal = 0;
    W.stripCount = 0;
    if (int code = CreateFile(fileName)) return code;
  } else {
    if (header->biBitCount != W.bits || header->biWidth != static_cast<int32_t>(W.width) ||
        header->biXPelsPerMeter != W.xppm || header->biYPelsPerMeter != W.yppm)
      return tiffBandMismatch;
    if (mode != smPlain && mode != smLZW && mode != smPlainMore && mode != smLZWMore) return tiffBadWriteMode;
    if (compression != W.compression) return tiffBadWriteMode;
    if (header->biHeight < 0) return tiffBadFormat;
  }
  const uint64_t rows = static_cast<uint64_t>(header->biHeight);
  W.length += rows;
  if (W.length > UINT32_MAX) return tiffBadFormat;
  // An uncompressed file whose offsets would not fit is refused before writing.
  if (compression == 1 && 8 + W.length * W.rb + 2 * 4 * (W.length + 1) + 1024 > kMaxFile) return tiffBadFormat;
  W.appending = mode >= 100;
  if (rows > 0 && !pixels) return tiffBadFormat;
  for (uint64_t i = 0; i < rows; ++i) {
    if (int code = EmitRow(pixels + (rows - 1 - i) * W.stride)) return code;
    if (progress && !progress(static_cast<float>(i) / static_cast<float>(rows))) return tiffCancelled;
  }
  if (W.appending) {
    if (progress) progress(1.0f);
    return tiffMore;
  }
  if (int code = Finish(header)) return code;
  if (progress) progress(1.0f);
  return tiffOk;
}

}  // namespace
}  // namespace tifflib

int32_t StoreTIFF(const char* FileName, uint8_t Mode, TTIFFInfo Info, const BITMAPINFOHEADER* Header,
                  const void* Pixels, TTIFFProgress Progress) {
  if (!Header) {
    tifflib::EndWrite();
    return tiffOk;
  }
  const int32_t code = tifflib::Store(FileName, Mode, Info, Header, static_cast<const uint8_t*>(Pixels), Progress);
  if (code == tiffMore) return code;
  tifflib::EndWrite();
  return code;
}
