// ReadTIFF and SetTIFFWindow: the first image directory of a TIFF file,
// delivered as a bottom-up bitmap, whole, reduced by a step, in bands or as
// a window. Every size read from the file is checked against the file before
// anything is allocated or read for it, and nothing is written outside the
// library's tables and the caller's buffer.
#define TIFFLIB_BUILDING
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "base/BitmapHeader.h"
#include "tifflib/Lzw.h"
#include "tifflib/Swap.h"
#include "tifflib/TiffLib.h"

namespace tifflib {
namespace {

constexpr uint32_t kAllRows = 0xFFFFFFFFu;
constexpr uint32_t kUnsetPhotometric = 0xFFFFFFFFu;
constexpr size_t kRawSize = 61440;  // a multiple of 3 and 4: pixels never split inside a block
constexpr size_t kOutSize = 65536;  // decoded bytes per PackBits or LZW refill
constexpr size_t kLzwWindow = size_t{1} << 20;
constexpr size_t kLzwKeep = size_t{1} << 18;

struct TDirectory {
  uint8_t bits[4];
  uint16_t dotRange[4][2];
  uint32_t mapCount;  // colour-map values
  uint8_t* map;       // one byte per value (16-bit value div 256)
  uint32_t compression;
  uint32_t predictor;
  uint32_t length, width;
  uint32_t photometric;
  uint32_t resUnit;
  uint32_t rowsPerStrip;
  uint32_t samples;
  uint32_t stripCount;
  uint32_t* offsets;
  uint32_t* counts;
  uint32_t xres[2], yres[2];
  bool xresSet, yresSet;
};

struct TEntry {
  uint16_t tag, type;
  uint32_t count;
  uint8_t field[4];
};

struct TReader {
  // File and directory.
  int fd = -1;
  uint64_t fileSize = 0;
  bool bigEndian = false;
  TDirectory dir{};
  // Read state between the calls of a banded read.
  bool banded = false;
  bool bottomUp = false;
  int64_t bandStart = 0;  // first image row of the current band
  int64_t rowsDone = 0;   // top-down: rows delivered so far
  int64_t rowsPerBand = 0;
  uint64_t progressTotal = 0, progressDone = 0;
  uint16_t left = 0, top = 0, right = 0, bottom = 0;  // SetTIFFWindow
  // Geometry of the open image.
  uint32_t bpp = 0;      // bits per pixel
  uint64_t rowBytes = 0; // input row, packed
  // Byte stream over the strips.
  uint32_t firstStrip = 0, strip = 0;
  bool inStrip = false;
  bool check3 = false;  // uncompressed 24-bit: strips hold whole pixels
  uint64_t stripLeft = 0, stripPos = 0;
  uint8_t raw[kRawSize];
  size_t rawPos = 0, rawLen = 0;
  // Decoded bytes (PackBits, LZW) and what of them is still unread.
  uint8_t out[kOutSize + 4096];
  const uint8_t* avail = nullptr;
  size_t availCount = 0;
  // PackBits run: bytes left, literal or repeat.
  uint32_t runLeft = 0;
  bool runLiteral = false;
  uint8_t runByte = 0;
  // LZW. Its output stays in a window of its own: strings are copied whole
  // from where they were written, so the bytes of earlier refills are kept
  // (the last kLzwKeep when the window is full) for the strings that
  // repeat them.
  TLzwDecoder lzw;
  bool lzwActive = false;
  std::unique_ptr<uint8_t[]> lzwOut;  // kLzwWindow + slack
  size_t lzwProduced = 0;             // bytes of lzwOut the decoder wrote last
};

TReader R;

// ------------------------------------------------------------- file access

bool ReadAt(uint64_t pos, void* buffer, size_t count) {
  if (pos > R.fileSize || count > R.fileSize - pos) return false;
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const ssize_t n = ::pread(R.fd, p, count, static_cast<off_t>(pos));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    pos += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return true;
}

uint16_t Get16(const uint8_t* p) {
  return R.bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}
uint32_t Get32(const uint8_t* p) {
  return R.bigEndian ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                     : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
}

void FreeTables() {
  std::free(R.dir.map);
  std::free(R.dir.offsets);
  std::free(R.dir.counts);
  R.dir.map = nullptr;
  R.dir.offsets = nullptr;
  R.dir.counts = nullptr;
}

// Back to idle: file closed, working tables freed.
void EndRead() {
  if (R.fd >= 0) ::close(R.fd);
  R.fd = -1;
  FreeTables();
  R.banded = false;
}

// ------------------------------------------------------------- directory

int TypeSize(uint16_t type) { return type == 1 ? 1 : type == 3 ? 2 : type == 4 ? 4 : 0; }

uint32_t ValueAt(const uint8_t* p, int size) { return size == 1 ? p[0] : size == 2 ? Get16(p) : Get32(p); }

// The first n values of a BYTE, SHORT or LONG entry (n <= count).
int Fetch(const TEntry& e, uint32_t* out, uint32_t n) {
  const int size = TypeSize(e.type);
  if (size == 0) return tiffBadFormat;
  if (uint64_t{e.count} * size <= 4) {
    for (uint32_t i = 0; i < n; ++i) out[i] = ValueAt(e.field + i * size, size);
    return 0;
  }
  uint64_t pos = Get32(e.field);
  uint8_t buffer[4096];
  for (uint32_t done = 0; done < n;) {
    const uint32_t per = 4096 / static_cast<uint32_t>(size);
    const uint32_t k = n - done < per ? n - done : per;
    if (!ReadAt(pos, buffer, size_t{k} * size)) return tiffAccess;
    for (uint32_t i = 0; i < k; ++i) out[done + i] = ValueAt(buffer + i * size, size);
    pos += uint64_t{k} * size;
    done += k;
  }
  return 0;
}

// Takes the value while the item is unset; a different value, or 0 where 0
// is not a valid value, is a contradiction.
int SetOnce(uint32_t& item, uint32_t unset, uint32_t value, bool zeroBad = true) {
  if (item == unset) item = value;
  return (value != item || (zeroBad && value == 0)) ? tiffBadTags : 0;
}

// A tag whose count must be 1; its value goes to item, set once.
int Single(const TEntry& e, uint32_t& item, uint32_t unset, bool zeroBad = true) {
  if (e.count != 1) return tiffBadFormat;
  uint32_t v;
  if (int code = Fetch(e, &v, 1)) return code;
  return SetOnce(item, unset, v, zeroBad);
}

int StripTable(const TEntry& e, uint32_t*& table) {
  TDirectory& d = R.dir;
  if (int code = SetOnce(d.stripCount, 0, e.count)) return code;
  if (table) return tiffBadTags;  // the same table twice
  const int size = TypeSize(e.type);
  if (size == 0) return tiffBadFormat;
  // The values must be in the file before a table is made for them.
  if (uint64_t{e.count} * size > 4 && uint64_t{e.count} * size > R.fileSize) return tiffAccess;
  table = static_cast<uint32_t*>(std::malloc(size_t{e.count} * 4));
  if (!table) return tiffNoMemory;
  return Fetch(e, table, e.count);
}

int Resolution(const TEntry& e, uint32_t (&value)[2], bool& set) {
  if (e.type != 5 && e.type != 4) return tiffBadFormat;
  if (e.count != 1 && e.count != 2) return tiffBadFormat;
  uint32_t v[2];
  if (e.type == 4 && e.count == 1) {  // a whole number held in the entry itself
    v[0] = Get32(e.field);
    v[1] = 1;
  } else {
    uint8_t b[8];
    if (!ReadAt(Get32(e.field), b, 8)) return tiffAccess;
    v[0] = Get32(b);
    v[1] = Get32(b + 4);
  }
  if (!set) {
    value[0] = v[0];
    value[1] = v[1];
    set = true;
  }
  if (v[0] != value[0] || v[1] != value[1] || v[1] == 0) return tiffBadTags;
  return 0;
}

int HandleTag(const TEntry& e) {
  TDirectory& d = R.dir;
  switch (e.tag) {
    case 256: return Single(e, d.width, 0);
    case 257: return Single(e, d.length, 0);
    case 258: {
      if (d.samples == 0) d.samples = e.count;
      if (e.count != d.samples || e.count == 0) return tiffBadTags;
      uint32_t v[4] = {};
      const uint32_t n = e.count > 4 ? 3 : e.count == 2 ? 1 : e.count;
      if (int code = Fetch(e, v, n)) return code;
      int code = 0;
      for (uint32_t i = 0; i < n; ++i) {
        if (d.bits[i] == 0) d.bits[i] = static_cast<uint8_t>(v[i] > 255 ? 255 : v[i]);
        if (v[i] != d.bits[i] || v[i] == 0) code = tiffBadTags;
      }
      return code;
    }
    case 259: return Single(e, d.compression, 0);
    case 262: {
      if (e.count != 1) return tiffBadFormat;
      uint32_t v;
      if (int code = Fetch(e, &v, 1)) return code;
      if (v == kUnsetPhotometric) return tiffBadTags;
      return SetOnce(d.photometric, kUnsetPhotometric, v, false);
    }
    case 273: return StripTable(e, d.offsets);
    case 279: return StripTable(e, d.counts);
    case 274:
    case 284: {
      if (e.count != 1) return tiffBadFormat;
      uint32_t v;
      if (int code = Fetch(e, &v, 1)) return code;
      return v == 1 ? 0 : tiffBadFormat;
    }
    case 277: return Single(e, d.samples, 0);
    case 278: return Single(e, d.rowsPerStrip, 0);
    case 282: return Resolution(e, d.xres, d.xresSet);
    case 283: return Resolution(e, d.yres, d.yresSet);
    case 296: return Single(e, d.resUnit, 0);
    case 317: {
      if (e.count != 1) return tiffBadFormat;
      uint32_t v;
      if (int code = Fetch(e, &v, 1)) return code;
      d.predictor = v;
      return 0;
    }
    case 320: {
      if (int code = SetOnce(d.mapCount, 0, e.count)) return code;
      if (e.count % 3 != 0) return tiffBadTags;
      if (e.count > 768) return tiffUnsupportedKind;
      uint32_t v[768];
      if (int code = Fetch(e, v, e.count)) return code;
      std::free(d.map);
      d.map = static_cast<uint8_t*>(std::malloc(e.count));
      if (!d.map) return tiffNoMemory;
      for (uint32_t i = 0; i < e.count; ++i) d.map[i] = static_cast<uint8_t>((v[i] & 0xFFFF) >> 8);
      return 0;
    }
    case 336: {
      if (e.count != 2 && e.count != 2 * d.samples) return tiffBadFormat;
      uint32_t v[8];
      const uint32_t n = e.count > 8 ? 8 : e.count;  // at most four pairs are kept
      if (int code = Fetch(e, v, n)) return code;
      for (uint32_t i = 0; i < n / 2; ++i) {
        d.dotRange[i][0] = static_cast<uint16_t>(v[2 * i]);
        d.dotRange[i][1] = static_cast<uint16_t>(v[2 * i + 1]);
      }
      return 0;
    }
    default: return 0;
  }
}

void ResetDirectory() {
  FreeTables();
  R.dir = TDirectory{};
  for (auto& pair : R.dir.dotRange) pair[0] = 0, pair[1] = 255;
  R.dir.predictor = 1;
  R.dir.photometric = kUnsetPhotometric;
}

// Header and directory; true when the directory entries were read.
bool ReadDirectory(int& err) {
  uint8_t header[8];
  if (!ReadAt(0, header, 8)) return err = tiffAccess, false;
  if (header[0] == 'I' && header[1] == 'I')
    R.bigEndian = false;
  else if (header[0] == 'M' && header[1] == 'M')
    R.bigEndian = true;
  else
    return err = tiffBadFormat, false;
  if (Get16(header + 2) != 42) return err = tiffBadFormat, false;
  const uint64_t ifd = Get32(header + 4);
  uint8_t countBytes[2];
  if (!ReadAt(ifd, countBytes, 2)) return err = tiffAccess, false;
  ResetDirectory();
  const uint32_t entries = Get16(countBytes);
  uint8_t group[320 * 12];
  for (uint32_t done = 0; done < entries;) {
    const uint32_t k = entries - done < 320 ? entries - done : 320;
    if (!ReadAt(ifd + 2 + uint64_t{done} * 12, group, size_t{k} * 12)) return err = tiffAccess, false;
    for (uint32_t i = 0; i < k; ++i) {
      const uint8_t* p = group + i * 12;
      TEntry e{Get16(p), Get16(p + 2), Get32(p + 4), {p[8], p[9], p[10], p[11]}};
      if (int code = HandleTag(e)) err = code;
    }
    done += k;
  }
  return true;
}

void Validate(int& err, int32_t step) {
  TDirectory& d = R.dir;
  if (d.bits[0] == 0) d.bits[0] = 1;
  if (d.compression == 0) d.compression = 1;
  if (d.rowsPerStrip == 0) d.rowsPerStrip = kAllRows;
  if (d.resUnit == 0) d.resUnit = 2;
  if (d.samples == 0) d.samples = 1;  // the TIFF default, as for a minimal bilevel file
  if (err) return;
  switch (d.photometric) {
    case 0:
    case 1:
      if (d.map) return void(err = tiffBadFormat);
      if (d.bits[0] != 1 || d.samples != 1) return void(err = tiffUnsupportedKind);
      d.map = static_cast<uint8_t*>(std::malloc(6));
      if (!d.map) return void(err = tiffNoMemory);
      for (int i = 0; i < 6; ++i) d.map[i] = ((i % 2 == 0) == (d.photometric == 0)) ? 255 : 0;
      d.mapCount = 6;
      break;
    case 2:
      if (d.map) return void(err = tiffBadFormat);
      if (d.samples != 3 || d.bits[0] != 8 || d.bits[1] != 8 || d.bits[2] != 8) return void(err = tiffUnsupportedKind);
      break;
    case 3: {
      if (d.samples != 1 || (d.bits[0] != 1 && d.bits[0] != 4 && d.bits[0] != 8))
        return void(err = tiffUnsupportedKind);
      const uint32_t expected = 3u << d.bits[0];
      if (!d.map || d.mapCount != expected) return void(err = tiffBadFormat);
      break;
    }
    case 4: return void(err = tiffUnsupportedKind);
    case 5:
      if (d.map) return void(err = tiffBadFormat);
      if (d.samples != 4 || d.bits[0] != 8 || d.bits[1] != 8 || d.bits[2] != 8 || d.bits[3] != 8)
        return void(err = tiffUnsupportedKind);
      break;
    default: return void(err = tiffBadFormat);
  }
  if (d.dotRange[0][0] >= d.dotRange[0][1] && d.dotRange[0][1] > 255) return void(err = tiffBadFormat);
  if (d.predictor == 2 && step != 1) return void(err = tiffLzwVariant);
  if (d.compression == 3) return void(err = tiffCcittT4);
  if (d.compression == 4) return void(err = tiffCcittT6);
  if (d.width == 0 || d.length == 0) return void(err = tiffBadFormat);
  if (d.resUnit == 2 || d.resUnit == 3) {
    if (!d.xresSet) d.xres[0] = 0, d.xres[1] = 1;
    if (!d.yresSet) d.yres[0] = 0, d.yres[1] = 1;
  } else if (d.resUnit != 1) {
    return void(err = tiffBadFormat);
  }
  if (!d.offsets) return void(err = tiffBadFormat);
  if (!d.counts) {
    const uint64_t bitsPerPixel = uint64_t{d.bits[0]} + d.bits[1] + d.bits[2] + d.bits[3];
    const uint64_t bytes = (bitsPerPixel * d.width + 7) / 8 * d.length;
    if (d.stripCount != 1 || d.compression != 1 || bytes > UINT32_MAX) return void(err = tiffBadFormat);
    d.counts = static_cast<uint32_t*>(std::malloc(4));
    if (!d.counts) return void(err = tiffNoMemory);
    d.counts[0] = static_cast<uint32_t>(bytes);
  }
  // Known at the directory already, so that a query does not promise a read
  // that cannot be done.
  if (d.compression == 2) return void(err = tiffUnsupportedKind);
  if (d.compression != 1 && d.compression != 5 && d.compression != 32773) return void(err = tiffBadFormat);
  // The strips must lie in the file and be able to give every declared row,
  // so that a small file declaring a huge picture is refused here, before a
  // caller allocates the block a query announces.
  uint64_t held = 0;
  for (uint32_t i = 0; i < d.stripCount; ++i) {
    if (d.counts[i] == 0) continue;
    if (d.offsets[i] > R.fileSize || d.counts[i] > R.fileSize - d.offsets[i]) return void(err = tiffAccess);
    held += d.counts[i];
  }
  // In 128 bits: neither a sum of overlapping strips nor a declared size
  // may wrap round.
  using u128 = unsigned __int128;
  const uint64_t bitsPerPixel = uint64_t{d.bits[0]} + d.bits[1] + d.bits[2] + d.bits[3];
  const u128 needed = u128{(bitsPerPixel * d.width + 7) / 8} * d.length;
  // The most the held bytes can give: PackBits repeats one byte 128 times
  // for two; an LZW code takes at least 9 bits and gives at most 4096 bytes.
  const u128 most = d.compression == 1       ? u128{held}
                    : d.compression == 32773 ? u128{held} * 64 + 128
                                             : u128{held} * 8 / 9 * 4096 + 4096;
  if (most < needed) return void(err = tiffStrips);
}

// ------------------------------------------------------------- byte stream

void ResetDecoders(int64_t firstRow) {
  R.firstStrip = static_cast<uint32_t>(static_cast<uint64_t>(firstRow) / R.dir.rowsPerStrip);
  R.inStrip = false;
  R.stripLeft = 0;
  R.rawPos = R.rawLen = 0;
  R.availCount = 0;
  R.runLeft = 0;
  R.lzwActive = false;
}

int OpenNextStrip() {
  if (R.inStrip) {
    ++R.strip;
  } else {
    R.strip = R.firstStrip;
    R.inStrip = true;
  }
  if (R.strip >= R.dir.stripCount) return tiffStrips;
  R.stripLeft = R.dir.counts[R.strip];
  R.stripPos = R.dir.offsets[R.strip];
  R.rawPos = R.rawLen = 0;
  return 0;
}

// Next block of the current strip into raw; false on a short read.
bool ReadBlock() {
  const size_t k = R.stripLeft < kRawSize ? static_cast<size_t>(R.stripLeft) : kRawSize;
  if (!ReadAt(R.stripPos, R.raw, k)) return false;
  R.stripPos += k;
  R.stripLeft -= k;
  R.rawPos = 0;
  R.rawLen = k;
  return true;
}

// Raw bytes as one stream over all strips, from the current position.
int RawFill() {
  while (R.rawPos == R.rawLen) {
    if (R.stripLeft == 0) {
      if (R.inStrip && R.check3 && R.dir.counts[R.strip] % 3 != 0) return tiffStrips;
      if (int code = OpenNextStrip()) return code;
      continue;
    }
    if (!ReadBlock()) return tiffAccess;
  }
  return 0;
}

int RawByte(int& code) {
  if (R.rawPos == R.rawLen && (code = RawFill()) != 0) return -1;
  return R.raw[R.rawPos++];
}

int PackBitsFill() {
  size_t n = 0;
  int code = 0;
  while (n < kOutSize) {
    if (R.runLeft == 0) {
      const int c = RawByte(code);
      if (c < 0) break;
      if (c < 128) {
        R.runLeft = static_cast<uint32_t>(c) + 1;
        R.runLiteral = true;
      } else if (c > 128) {
        const int v = RawByte(code);
        if (v < 0) break;
        R.runLeft = 257 - static_cast<uint32_t>(c);
        R.runLiteral = false;
        R.runByte = static_cast<uint8_t>(v);
      }
      continue;
    }
    size_t k = kOutSize - n < R.runLeft ? kOutSize - n : R.runLeft;
    if (R.runLiteral) {
      if (R.rawPos == R.rawLen && (code = RawFill()) != 0) break;
      if (k > R.rawLen - R.rawPos) k = R.rawLen - R.rawPos;
      std::memcpy(R.out + n, R.raw + R.rawPos, k);
      R.rawPos += k;
    } else {
      std::memset(R.out + n, R.runByte, k);
    }
    n += k;
    R.runLeft -= static_cast<uint32_t>(k);
  }
  if (n == 0) return code ? code : tiffStrips;
  R.avail = R.out;
  R.availCount = n;
  return 0;
}

int LzwFill() {
  if (!R.lzwOut) {
    R.lzwOut.reset(new (std::nothrow) uint8_t[kLzwWindow + 4096 + 16]);
    if (!R.lzwOut) return tiffNoMemory;
    R.lzwProduced = 0;
  }
  uint8_t* const out = R.lzwOut.get();
  size_t n = R.lzwProduced;
  if (n > kLzwWindow - kOutSize) {
    std::memmove(out, out + n - kLzwKeep, kLzwKeep);
    n = kLzwKeep;
  }
  const size_t start = n;
  while (n < start + kOutSize) {
    if (!R.lzwActive) {
      if (R.inStrip) R.stripLeft = 0, R.rawPos = R.rawLen;  // the rest of a finished strip is not data
      if (int code = OpenNextStrip()) {
        if (n > start) break;
        R.lzwProduced = n;
        return code;
      }
      if (R.stripLeft >= 2) {
        if (!ReadBlock()) return tiffAccess;
        // The old, pre-standard variant starts with Clear written least
        // significant bit first.
        if (R.raw[0] == 0 && (R.raw[1] & 1)) return tiffLzwVariant;
      }
      R.lzw.Reset();
      R.lzwActive = true;
    }
    const uint8_t* in = R.raw + R.rawPos;
    bool finished = false;
    const int code = R.lzw.Decode(in, R.raw + R.rawLen, out, start + kOutSize, n, finished);
    R.rawPos = static_cast<size_t>(in - R.raw);
    R.lzwProduced = n;
    if (code) return code;
    if (finished) {
      R.lzwActive = false;
    } else if (R.rawPos == R.rawLen && n < start + kOutSize) {
      // Input used up: the next block, or the strip ends without end of
      // information. (Stopped with the room full, the decoder may still
      // hold codes of the last block in its bit buffer.)
      if (R.stripLeft == 0)
        R.lzwActive = false;
      else if (!ReadBlock())
        return tiffAccess;
    }
  }
  R.lzwProduced = n;
  R.avail = out + start;
  R.availCount = n - start;
  return 0;
}

int Fill() {
  switch (R.dir.compression) {
    case 1:
      if (int code = RawFill()) return code;
      R.avail = R.raw + R.rawPos;
      R.availCount = R.rawLen - R.rawPos;
      R.rawPos = R.rawLen;
      return 0;
    case 32773: return PackBitsFill();
    case 5: return LzwFill();
    case 2: return tiffUnsupportedKind;
    default: return tiffBadFormat;
  }
}

// ------------------------------------------------------------- rows

struct TRowTarget {
  uint8_t* row;      // output row, or null to drop the input row
  uint64_t off;      // byte offset inside the input row
  bool whole;        // step 1 and the full width: copy straight
  uint32_t left, right, step;
};

void EmitWhole(TRowTarget& t, const uint8_t* p, size_t k) {
  uint8_t* o = t.row;
  uint64_t off = t.off;
  if (R.bpp != 24) {
    std::memcpy(o + off, p, k);
    t.off += k;
    return;
  }
  size_t i = 0;
  for (; i < k && off % 3 != 0; ++i, ++off) o[off - off % 3 + 2 - off % 3] = p[i];
  const size_t whole = (k - i) / 3;
  SwapRedBlue(o + off, p + i, whole * 3);
  i += whole * 3;
  off += whole * 3;
  for (; i < k; ++i, ++off) o[off - off % 3 + 2 - off % 3] = p[i];
  t.off = off;
}

void EmitPicked(TRowTarget& t, const uint8_t* p, size_t k) {
  uint8_t* o = t.row;
  const uint32_t b = R.bpp;
  if (b >= 8) {
    const uint32_t bytes = b / 8;
    for (size_t i = 0; i < k; ++i) {
      const uint64_t off = t.off + i;
      const uint64_t x = off / bytes;
      const uint32_t c = static_cast<uint32_t>(off % bytes);
      if (x < t.left || x > t.right || (x - t.left) % t.step != 0) continue;
      o[(x - t.left) / t.step * bytes + (bytes == 3 ? 2 - c : c)] = p[i];
    }
  } else {
    const uint32_t perByte = 8 / b, mask = (1u << b) - 1;
    for (size_t i = 0; i < k; ++i) {
      for (uint32_t j = 0; j < perByte; ++j) {
        const uint64_t x = (t.off + i) * perByte + j;
        if (x < t.left || x > t.right || (x - t.left) % t.step != 0) continue;
        const uint32_t v = (p[i] >> (8 - b * (j + 1))) & mask;
        const uint64_t bit = (x - t.left) / t.step * b;
        o[bit / 8] |= static_cast<uint8_t>(v << (8 - b - bit % 8));
      }
    }
  }
  t.off += k;
}

// Feeds the next input row to the target (or drops it).
int TakeRow(TRowTarget& t) {
  uint64_t need = R.rowBytes;
  t.off = 0;
  while (need > 0) {
    if (R.availCount == 0) {
      if (int code = Fill()) return code;
    }
    const size_t k = R.availCount < need ? R.availCount : static_cast<size_t>(need);
    if (t.row) {
      if (t.whole)
        EmitWhole(t, R.avail, k);
      else
        EmitPicked(t, R.avail, k);
    }
    R.avail += k;
    R.availCount -= k;
    need -= k;
  }
  return 0;
}

// Bits past the last pixel and the padding of a whole row are zero.
void ClearRowEnd(uint8_t* row, uint64_t stride, uint64_t usedBits) {
  if (usedBits % 8) row[usedBits / 8] &= static_cast<uint8_t>(0xFF << (8 - usedBits % 8));
  const uint64_t used = (usedBits + 7) / 8;
  std::memset(row + used, 0, stride - used);
}

// ------------------------------------------------------------- LZW strips at once

// A whole LZW image is decoded strip by strip on all cores, each strip into
// the rows it covers. That gives the rows of the reading in order as long as
// every strip holds exactly the bytes of its rows, which is how writers make
// them: the first strip that does not (short, long, a broken code, an
// unreadable block, the old variant) is where the reading in order takes
// over, with everything before it delivered. Progress goes once per row, in
// order, on the calling thread; the other threads never call it and are
// joined before the read goes on.
struct TStripWork {
  uint8_t* pixels;
  uint64_t stride, rows, rowsPerStrip;
  uint32_t strips;
  std::atomic<uint32_t> next{0};
  std::atomic<bool> stop{false};
  std::unique_ptr<std::atomic<uint8_t>[]> state;  // 0 to do, 1 delivered, 2 does not fit
};

struct TStripScratch {
  TLzwDecoder decoder;
  std::unique_ptr<uint8_t[]> raw, out;
  size_t rawSize = 0, outSize = 0;
};

bool DecodeStrip(const TStripWork& w, uint32_t k, TStripScratch& s) {
  const TDirectory& d = R.dir;
  const uint64_t first = uint64_t{k} * w.rowsPerStrip;
  const uint64_t rows = std::min<uint64_t>(w.rowsPerStrip, w.rows - first);
  const size_t expected = static_cast<size_t>(rows * R.rowBytes);
  const size_t count = d.counts[k];
  if (count < 2) return false;
  if (s.rawSize < count) {
    s.raw.reset(new (std::nothrow) uint8_t[count]);
    s.rawSize = s.raw ? count : 0;
    if (!s.raw) return false;
  }
  if (s.outSize < expected + 4096 + 32) {
    s.out.reset(new (std::nothrow) uint8_t[expected + 4096 + 32]);
    s.outSize = s.out ? expected + 4096 + 32 : 0;
    if (!s.out) return false;
  }
  uint8_t* raw = s.raw.get();
  if (!ReadAt(d.offsets[k], raw, count) || (raw[0] == 0 && (raw[1] & 1))) return false;
  s.decoder.Reset();
  const uint8_t* in = raw;
  size_t produced = 0;
  bool finished = false;
  if (s.decoder.Decode(in, raw + count, s.out.get(), expected, produced, finished) != 0 || produced != expected)
    return false;
  // The reading in order goes on with the rest of every strip but the last
  // one it needs: there must be no more bytes, nor a broken code. Of the
  // last it may read some way beyond the rows, so a broken code anywhere in
  // the rest leaves that strip to it.
  if (k + 1 < w.strips && !finished) {
    size_t more = produced;
    if (s.decoder.Decode(in, raw + count, s.out.get(), expected + 1, more, finished) != 0 || more != produced)
      return false;
  }
  while (!finished && in < raw + count) {
    // Into the block from its start: strings from before it come along
    // the table's prefixes.
    size_t more = 0;
    if (s.decoder.Decode(in, raw + count, s.out.get(), std::min(expected, kOutSize), more, finished) != 0)
      return false;
  }
  const uint64_t usedBits = uint64_t{d.width} * R.bpp;
  for (uint64_t i = 0; i < rows; ++i) {
    uint8_t* row = w.pixels + (w.rows - 1 - (first + i)) * w.stride;
    TRowTarget t{row, 0, true, 0, d.width - 1, 1};
    EmitWhole(t, s.out.get() + i * R.rowBytes, static_cast<size_t>(R.rowBytes));
    ClearRowEnd(row, w.stride, usedBits);
  }
  return true;
}

// Takes the next strip to do and does it; false when none is left.
bool DoNextStrip(TStripWork& w, TStripScratch& s) {
  if (w.stop.load(std::memory_order_relaxed)) return false;
  const uint32_t k = w.next.fetch_add(1, std::memory_order_relaxed);
  if (k >= w.strips) return false;
  w.state[k].store(DecodeStrip(w, k, s) ? 1 : 2, std::memory_order_release);
  return true;
}

void* StripWorker(void* arg) {
  auto* w = static_cast<TStripWork*>(arg);
  auto s = std::unique_ptr<TStripScratch>(new (std::nothrow) TStripScratch);
  if (s)
    while (DoNextStrip(*w, *s)) {
    }
  return nullptr;
}

int Threads() {
  // As the program's worker pool: TINTWELL_THREADS, else the cores.
  if (const char* text = std::getenv("TINTWELL_THREADS"); text && *text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end && *end == 0 && n >= 1) return n > 256 ? 256 : static_cast<int>(n);
  }
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores < 1 ? 1 : cores > 256 ? 256 : static_cast<int>(cores);
}

// Delivers the whole image's rows strip by strip at once where that pays;
// `done` is the rows delivered, from the top: all of them, or those before
// the first strip that does not fit (0 when the image does not suit), from
// which the caller reads in order. Returns 0 or tiffCancelled.
int DeliverLzwStrips(uint8_t* pixels, uint64_t stride, uint64_t rows, TTIFFProgress progress, uint64_t& done) {
  done = 0;
  const TDirectory& d = R.dir;
  const uint64_t perStrip = d.rowsPerStrip;
  const uint64_t strips = (rows + perStrip - 1) / perStrip;
  // Worth threads from a few megabytes on, with strips of sensible size.
  constexpr uint64_t kMinBytes = uint64_t{4} << 20, kMaxStripBytes = uint64_t{32} << 20;
  const int threads = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(Threads()), strips));
  if (threads < 2 || strips > d.stripCount || rows * R.rowBytes < kMinBytes || perStrip * R.rowBytes > kMaxStripBytes)
    return 0;
  TStripWork w;
  w.pixels = pixels;
  w.stride = stride;
  w.rows = rows;
  w.rowsPerStrip = perStrip;
  w.strips = static_cast<uint32_t>(strips);
  w.state.reset(new (std::nothrow) std::atomic<uint8_t>[strips]);
  auto mine = std::unique_ptr<TStripScratch>(new (std::nothrow) TStripScratch);
  if (!w.state || !mine) return 0;
  for (uint64_t k = 0; k < strips; ++k) w.state[k].store(0, std::memory_order_relaxed);
  uint8_t probe[3] = {};
  SwapRedBlue(probe, probe, 3);  // settles its one-time processor check before the threads start
  pthread_t workers[256];
  int started = 0;
  for (int i = 1; i < threads; ++i) {
    if (pthread_create(&workers[started], nullptr, StripWorker, &w) != 0) break;
    ++started;
  }
  int code = 0;
  uint32_t reported = 0;  // strips whose rows are delivered and reported
  while (reported < w.strips) {
    const uint8_t state = w.state[reported].load(std::memory_order_acquire);
    if (state == 2) break;
    if (state == 0) {
      if (!DoNextStrip(w, *mine)) sched_yield();  // the next in order is still being decoded
      continue;
    }
    const uint64_t rowsHere = std::min<uint64_t>(perStrip, rows - uint64_t{reported} * perStrip);
    for (uint64_t i = 0; i < rowsHere && code == 0; ++i) {
      if (progress && !progress(static_cast<float>(R.progressDone) / static_cast<float>(R.progressTotal)))
        code = tiffCancelled;
      else
        ++R.progressDone;
    }
    if (code) break;
    ++reported;
  }
  w.stop.store(true, std::memory_order_relaxed);
  for (int i = 0; i < started; ++i) pthread_join(workers[i], nullptr);
  done = std::min<uint64_t>(rows, uint64_t{reported} * perStrip);
  return code;
}

// Decodes from image row firstRow, drops rows before skip, delivers `rows`
// rows of every step-th input row into the buffer (bottom-up).
int DeliverRows(uint8_t* pixels, uint64_t stride, uint64_t rows, uint32_t skip, uint32_t step, uint32_t left,
                uint32_t right, TTIFFProgress progress) {
  const uint64_t width = (right - left) / step + 1;
  const uint64_t usedBits = width * R.bpp;
  TRowTarget drop{nullptr, 0, false, 0, 0, 1};
  for (uint32_t i = 0; i < skip; ++i)
    if (int code = TakeRow(drop)) return code;
  for (uint64_t delivered = 0; delivered < rows; ++delivered) {
    uint8_t* row = pixels + (rows - 1 - delivered) * stride;
    TRowTarget t{row, 0, step == 1 && left == 0 && right == R.dir.width - 1, left, right, step};
    if (!t.whole) std::memset(row, 0, stride);
    if (int code = TakeRow(t)) return code;
    if (t.whole) ClearRowEnd(row, stride, usedBits);
    if (progress && !progress(static_cast<float>(R.progressDone) / static_cast<float>(R.progressTotal)))
      return tiffCancelled;
    ++R.progressDone;
    if (delivered + 1 < rows)
      for (uint32_t i = 1; i < step; ++i)
        if (int code = TakeRow(drop)) return code;
  }
  return 0;
}

int32_t PelsPerMeter(const uint32_t (&r)[2]) {
  if (R.dir.resUnit == 1) return 0;
  long double v;
  if (R.dir.resUnit == 2)
    v = std::nearbyint(static_cast<long double>(r[0]) * 10.0L / (static_cast<long double>(r[1]) * 0.254L));
  else
    v = static_cast<long double>(uint64_t{r[0]} * 100 / r[1]);
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

void FillHeader(BITMAPINFOHEADER* h, uint64_t width, uint64_t rows, bool palette) {
  std::memset(h, 0, sizeof *h);
  h->biSize = 40;
  h->biWidth = static_cast<int32_t>(width);
  h->biHeight = static_cast<int32_t>(rows);
  h->biPlanes = 1;
  h->biBitCount = static_cast<uint16_t>(R.bpp);
  h->biXPelsPerMeter = PelsPerMeter(R.dir.xres);
  h->biYPelsPerMeter = PelsPerMeter(R.dir.yres);
  if (palette && R.dir.map && R.bpp <= 8) {
    const uint32_t n = R.dir.mapCount / 3;
    auto* q = reinterpret_cast<uint8_t*>(h) + 40;
    for (uint32_t i = 0; i < n; ++i) {
      q[4 * i] = R.dir.map[2 * n + i];
      q[4 * i + 1] = R.dir.map[n + i];
      q[4 * i + 2] = R.dir.map[i];
      q[4 * i + 3] = 0;
    }
  }
}

int Read(const char* fileName, uint8_t mode, int32_t step, int32_t* bufferSize, TTIFFInfo* info,
         BITMAPINFOHEADER* header, void* pixels, TTIFFProgress progress) {
  if (!header) {
    EndRead();
    return tiffOk;
  }
  int err = 0;
  if (step < 1 || step > 1000) err = tiffBadStep;
  if (mode <= 4) {
    if ((mode == rmContinue) != R.banded) err = tiffSequence;
  } else {
    err = tiffBadMode;
  }
  if (err) return err;  // the caller ends a banded read on every error

  if (mode != rmContinue) {
    if (!fileName) return tiffCannotOpen;
    R.fd = ::open(fileName, O_RDONLY | O_CLOEXEC);
    if (R.fd < 0) return tiffCannotOpen;
    struct stat st;
    if (::fstat(R.fd, &st) != 0 || !S_ISREG(st.st_mode)) return tiffCannotOpen;
    R.fileSize = static_cast<uint64_t>(st.st_size);
    if (ReadDirectory(err)) {
      Validate(err, step);
      if (info) {
        info->IsCMYK = R.dir.photometric == 5;
        info->Unused = 0;
        std::memcpy(info->DotRange, R.dir.dotRange, sizeof info->DotRange);
        info->Predictor = static_cast<uint16_t>(R.dir.predictor);
      }
    }
    if (err) return err;
    TDirectory& d = R.dir;
    R.bpp = uint32_t{d.bits[0]} + d.bits[1] + d.bits[2] + d.bits[3];
    R.rowBytes = (uint64_t{R.bpp} * d.width + 7) / 8;
    R.check3 = d.compression == 1 && R.bpp == 24;
    if (d.rowsPerStrip == kAllRows) {
      if (d.stripCount != 1) return tiffBadFormat;
      d.rowsPerStrip = d.length;
    }
  }
  const TDirectory& d = R.dir;
  const uint32_t ustep = static_cast<uint32_t>(step);
  uint64_t w = (d.width - 1) / ustep + 1;
  const uint64_t h = (d.length - 1) / ustep + 1;
  if (w > INT32_MAX || h > INT32_MAX) return tiffUnsupportedKind;  // the header cannot say it
  uint64_t stride = (R.bpp * w + 31) / 32 * 4;
  int64_t buffer = 0;
  if (mode != rmQuery) {
    if (!bufferSize || *bufferSize < 0 || !pixels) return tiffBadBuffer;
    buffer = *bufferSize;
  }
  const bool tooSmall = static_cast<uint64_t>(buffer) < h * stride;
  uint64_t rows = 0;
  int64_t firstRow = 0;
  uint32_t left = 0, right = d.width - 1;
  switch (mode) {
    case rmQuery: {
      const uint64_t size = h * stride;
      if (bufferSize) *bufferSize = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
      rows = h;
      break;
    }
    case rmRead:
      R.progressTotal = h;
      R.progressDone = 0;
      R.bottomUp = false;
      rows = h;
      if (tooSmall) {
        if (step != 1) return tiffBadMode;
        R.rowsPerBand = static_cast<int64_t>(static_cast<uint64_t>(buffer) / stride);
        if (R.rowsPerBand < 1) return tiffBadBuffer;
        rows = static_cast<uint64_t>(R.rowsPerBand);
        R.banded = true;
      }
      R.bandStart = 0;
      R.rowsDone = static_cast<int64_t>(rows);
      ResetDecoders(0);
      break;
    case rmReadBottomUp:
      R.progressTotal = h;
      R.progressDone = 0;
      rows = h;
      R.bandStart = 0;
      R.bottomUp = false;
      if (tooSmall) {
        if (step != 1) return tiffBadMode;
        int64_t perBand = static_cast<int64_t>(static_cast<uint64_t>(buffer) / stride);
        if (perBand < 1) return tiffBadBuffer;
        if (d.rowsPerStrip < perBand) perBand = perBand / d.rowsPerStrip * d.rowsPerStrip;
        R.rowsPerBand = perBand;
        const int64_t r = static_cast<int64_t>(h) % perBand;
        rows = static_cast<uint64_t>(r ? r : perBand);
        R.bandStart = static_cast<int64_t>(h - rows);
        R.banded = true;
        R.bottomUp = true;
      }
      ResetDecoders(R.bandStart);
      firstRow = R.bandStart;
      break;
    case rmContinue:
      if (step != 1) return tiffBadMode;
      if (R.bottomUp) {
        R.bandStart -= R.rowsPerBand;
        rows = static_cast<uint64_t>(R.rowsPerBand);
        ResetDecoders(R.bandStart);
        firstRow = R.bandStart;
      } else {
        R.bandStart = R.rowsDone;
        const int64_t left = static_cast<int64_t>(h) - R.rowsDone;
        rows = static_cast<uint64_t>(R.rowsPerBand < left ? R.rowsPerBand : left);
        R.rowsDone += static_cast<int64_t>(rows);
        firstRow = -1;  // the decoders go on
      }
      if (static_cast<uint64_t>(buffer) < rows * stride) return tiffBadBuffer;
      break;
    case rmWindow: {
      if (step != 1) return tiffBadMode;
      const uint32_t bottom = R.bottom < d.length - 1 ? R.bottom : d.length - 1;
      right = R.right < d.width - 1 ? R.right : d.width - 1;
      left = R.left;
      // A window below or right of the image delivers nothing.
      rows = R.top <= bottom ? bottom - R.top + 1u : 0;
      w = left <= right ? right - left + 1u : 0;
      stride = (R.bpp * w + 31) / 32 * 4;
      R.progressTotal = rows;
      R.progressDone = 0;
      R.bottomUp = false;
      if (static_cast<uint64_t>(buffer) < rows * stride) return tiffBadBuffer;
      if (w == 0) rows = 0;
      firstRow = R.top;
      if (rows) ResetDecoders(firstRow);
      break;
    }
  }

  FillHeader(header, w, rows, mode != rmQuery);
  int code = 0;
  if (mode != rmQuery && rows > 0) {
    uint32_t skip = 0;
    if (firstRow >= 0) skip = static_cast<uint32_t>(static_cast<uint64_t>(firstRow) % d.rowsPerStrip);
    uint64_t done = 0;
    if (mode == rmRead && !R.banded && ustep == 1 && d.compression == 5 && rows == d.length) {
      code = DeliverLzwStrips(static_cast<uint8_t*>(pixels), stride, rows, progress, done);
      if (code == 0 && done > 0 && done < rows) ResetDecoders(static_cast<int64_t>(done));  // on in order from there
    }
    if (code == 0 && done < rows)
      code = DeliverRows(static_cast<uint8_t*>(pixels), stride, rows - done, skip, ustep, left, right, progress);
  }
  if (code) return code;
  bool complete = !R.banded;
  if (R.banded) complete = R.bottomUp ? R.bandStart == 0 : R.rowsDone >= static_cast<int64_t>(h);
  if (!complete) return tiffMore;
  EndRead();
  if (progress) progress(1.0f);
  return tiffOk;
}

}  // namespace
}  // namespace tifflib

int32_t ReadTIFF(const char* FileName, uint8_t Mode, int32_t Step, int32_t* BufferSize, TTIFFInfo* Info,
                 BITMAPINFOHEADER* Header, void* Pixels, TTIFFProgress Progress) {
  const int32_t code = tifflib::Read(FileName, Mode, Step, BufferSize, Info, Header, Pixels, Progress);
  if (code != tiffOk && code != tiffMore) tifflib::EndRead();
  return code;
}

void SetTIFFWindow(uint16_t Left, uint16_t Top, uint16_t Right, uint16_t Bottom) {
  if (Right < Left) Left = Right;
  if (Bottom < Top) Top = Bottom;
  tifflib::R.left = Left;
  tifflib::R.top = Top;
  tifflib::R.right = Right;
  tifflib::R.bottom = Bottom;
}
