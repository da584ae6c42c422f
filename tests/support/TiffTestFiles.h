#pragma once
// Helpers for the TIFF tests: the library loaded from the build's program
// folder, TIFF files built tag by tag, whole-image reads, and the peers
// (libtiff's tools and ImageMagick) run on files.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "image/DIBImage.h"
#include "tifflib/TiffLib.h"

// The library, loaded fresh (so with idle state) for each object.
class TTiffLib {
 public:
  TTiffLib() {
    handle_ = dlopen(TINTWELL_BIN_DIR "/TIFF.so", RTLD_NOW | RTLD_LOCAL);
    if (handle_) {
      Read = reinterpret_cast<TReadTIFF>(dlsym(handle_, "ReadTIFF"));
      Store = reinterpret_cast<TStoreTIFF>(dlsym(handle_, "StoreTIFF"));
      SetWindow = reinterpret_cast<TSetTIFFWindow>(dlsym(handle_, "SetTIFFWindow"));
    }
  }
  ~TTiffLib() {
    if (handle_) dlclose(handle_);
  }
  bool Loaded() const { return Read && Store && SetWindow; }
  TReadTIFF Read = nullptr;
  TStoreTIFF Store = nullptr;
  TSetTIFFWindow SetWindow = nullptr;

 private:
  void* handle_ = nullptr;
};

// A bitmap as the library exchanges it: header, palette, bottom-up rows.
struct TBitmap {
  BITMAPINFOHEADER header{};
  std::vector<uint8_t> palette;  // RGBQUAD entries
  std::vector<uint8_t> pixels;

  int64_t Stride() const { return (int64_t{header.biWidth} * header.biBitCount + 31) / 32 * 4; }
  // Header and palette as one block, for the library calls.
  std::vector<uint8_t> HeaderBlock() const {
    std::vector<uint8_t> block(40 + palette.size());
    std::memcpy(block.data(), &header, 40);
    std::copy(palette.begin(), palette.end(), block.begin() + 40);
    return block;
  }
};

// A bitmap of any depth with pseudo-random pixels (padding zero) and, for
// palette depths, a pseudo-random palette.
inline TBitmap RandomBitmap(int width, int height, int bits, uint32_t seed = 7) {
  TBitmap b;
  b.header = MakeHeader24(width, height);
  b.header.biBitCount = static_cast<uint16_t>(bits);
  b.header.biXPelsPerMeter = 11811;
  b.header.biYPelsPerMeter = 5906;
  uint32_t x = seed;
  auto next = [&] {
    x = x * 1103515245u + 12345u;
    return static_cast<uint8_t>(x >> 16);
  };
  if (bits <= 8) {
    b.palette.resize(4u << bits);
    for (size_t i = 0; i < b.palette.size(); ++i) b.palette[i] = (i % 4 == 3) ? 0 : next();
  }
  const int64_t stride = b.Stride();
  b.pixels.assign(static_cast<size_t>(stride * height), 0);
  const int64_t used = (int64_t{width} * bits + 7) / 8;
  for (int y = 0; y < height; ++y)
    for (int64_t i = 0; i < used; ++i) b.pixels[y * stride + i] = next();
  // Bits past the last pixel of a row are not image data.
  if ((int64_t{width} * bits) % 8)
    for (int y = 0; y < height; ++y)
      b.pixels[y * stride + used - 1] &= static_cast<uint8_t>(0xFF << (8 - (int64_t{width} * bits) % 8));
  return b;
}

// Pixel (x, y), y = 0 the top row, as red, green, blue (palette applied);
// 32-bit pixels as their four bytes.
inline std::vector<uint8_t> TopDownSamples(const TBitmap& b) {
  const int w = b.header.biWidth, h = b.header.biHeight, bits = b.header.biBitCount;
  const int channels = bits == 32 ? 4 : 3;
  std::vector<uint8_t> out;
  out.reserve(size_t(w) * h * channels);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = b.pixels.data() + (h - 1 - y) * b.Stride();
    for (int x = 0; x < w; ++x) {
      if (bits == 24) {
        out.insert(out.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
      } else if (bits == 32) {
        out.insert(out.end(), row + 4 * x, row + 4 * x + 4);
      } else {
        const int bit = x * bits;
        const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
        const uint8_t* q = b.palette.data() + 4 * index;
        out.insert(out.end(), {q[2], q[1], q[0]});
      }
    }
  }
  return out;
}

// Writes the whole bitmap in one call (or in bands of `bandRows` rows).
inline int StoreBitmap(TTiffLib& lib, const std::string& path, const TBitmap& b, bool lzw, int bandRows = 0,
                       TTIFFProgress progress = nullptr) {
  TTIFFInfo info{};
  info.DotRange[0][1] = 255;
  if (bandRows <= 0 || bandRows >= b.header.biHeight) {
    auto block = b.HeaderBlock();
    return lib.Store(path.c_str(), lzw ? smLZW : smPlain, info, reinterpret_cast<BITMAPINFOHEADER*>(block.data()),
                     b.pixels.data(), progress);
  }
  const int64_t stride = b.Stride();
  int code = 0;
  for (int top = 0; top < b.header.biHeight; top += bandRows) {
    const int rows = std::min(bandRows, b.header.biHeight - top);
    const bool last = top + rows == b.header.biHeight;
    auto block = b.HeaderBlock();
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    h->biHeight = rows;
    // The band's rows, bottom-up: image rows top .. top+rows-1.
    const uint8_t* first = b.pixels.data() + (b.header.biHeight - top - rows) * stride;
    const uint8_t mode = last ? (lzw ? smLZW : smPlain) : (lzw ? smLZWMore : smPlainMore);
    code = lib.Store(path.c_str(), mode, info, h, first, progress);
    if (code != (last ? 0 : 100)) return code;
  }
  return code;
}

struct TReadResult {
  int code = -1;
  TTIFFInfo info{};
  TBitmap bitmap;
};

// rmQuery, then one rmRead (or any single-call mode) into a buffer of the
// queried size.
inline TReadResult ReadWhole(TTiffLib& lib, const std::string& path, int step = 1, uint8_t mode = rmRead) {
  TReadResult r;
  int32_t size = 0;
  BITMAPINFOHEADER h{};
  r.code = lib.Read(path.c_str(), rmQuery, step, &size, &r.info, &h, nullptr, nullptr);
  if (r.code != 0) return r;
  std::vector<uint8_t> block(40 + 1024);
  r.bitmap.pixels.assign(static_cast<size_t>(size), 0xCD);
  r.code = lib.Read(path.c_str(), mode, step, &size, &r.info, reinterpret_cast<BITMAPINFOHEADER*>(block.data()),
                    r.bitmap.pixels.data(), nullptr);
  std::memcpy(&r.bitmap.header, block.data(), 40);
  const int bits = r.bitmap.header.biBitCount;
  if (bits <= 8) r.bitmap.palette.assign(block.begin() + 40, block.begin() + 40 + (4 << bits));
  return r;
}

// Builds a TIFF file: header, then data blocks and tag values, then the
// directory with the tags in the order given.
class TTiffBuilder {
 public:
  explicit TTiffBuilder(bool bigEndian = false) : big_(bigEndian) {
    body_ = {uint8_t(big_ ? 'M' : 'I'), uint8_t(big_ ? 'M' : 'I'), 0, 0, 0, 0, 0, 0};
    Put16At(2, 42);
  }
  // Appends bytes to the file; returns their offset.
  uint32_t Data(const std::vector<uint8_t>& bytes) {
    if (body_.size() % 2) body_.push_back(0);
    const uint32_t at = static_cast<uint32_t>(body_.size());
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return at;
  }
  // A tag with values of type 1 (BYTE), 3 (SHORT), 4 (LONG) or 5 (RATIONAL:
  // numerator, denominator pairs).
  TTiffBuilder& Tag(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
    const int size = type == 1 ? 1 : type == 3 ? 2 : 4;
    const uint32_t count = static_cast<uint32_t>(type == 5 ? values.size() / 2 : values.size());
    std::vector<uint8_t> bytes;
    for (uint32_t v : values) Append(bytes, v, size);
    uint8_t field[4] = {};
    if (bytes.size() <= 4)
      std::copy(bytes.begin(), bytes.end(), field);
    else
      Encode(field, Data(bytes), 4);
    return Raw(tag, type, count, field);
  }
  // A tag with a value field given as is (in the file's byte order).
  TTiffBuilder& Raw(uint16_t tag, uint16_t type, uint32_t count, const uint8_t field[4]) {
    std::vector<uint8_t> e(12);
    Encode(e.data(), tag, 2);
    Encode(e.data() + 2, type, 2);
    Encode(e.data() + 4, count, 4);
    std::copy(field, field + 4, e.begin() + 8);
    entries_.push_back(e);
    return *this;
  }
  TTiffBuilder& RawOffset(uint16_t tag, uint16_t type, uint32_t count, uint32_t offset) {
    uint8_t field[4];
    Encode(field, offset, 4);
    return Raw(tag, type, count, field);
  }
  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> file = body_;
    if (file.size() % 2) file.push_back(0);
    const uint32_t ifd = static_cast<uint32_t>(file.size());
    uint8_t n[2];
    Encode(n, static_cast<uint32_t>(entries_.size()), 2);
    file.insert(file.end(), n, n + 2);
    for (const auto& e : entries_) file.insert(file.end(), e.begin(), e.end());
    file.insert(file.end(), 4, 0);
    Encode(file.data() + 4, ifd, 4);
    return file;
  }

 private:
  void Encode(uint8_t* p, uint32_t v, int size) const {
    for (int i = 0; i < size; ++i) p[big_ ? size - 1 - i : i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Append(std::vector<uint8_t>& out, uint32_t v, int size) const {
    uint8_t b[4];
    Encode(b, v, size);
    out.insert(out.end(), b, b + size);
  }
  void Put16At(size_t at, uint32_t v) { Encode(body_.data() + at, v, 2); }
  bool big_;
  std::vector<uint8_t> body_;
  std::vector<std::vector<uint8_t>> entries_;
};

// A minimal image file: the given photometric, samples and bits, strips of
// `rowsPerStrip` rows cut from `data` (rows of rowBytes bytes, uncompressed).
// compression 0 leaves the tag out.
inline TTiffBuilder StripFile(int width, int height, int photometric, std::vector<uint32_t> bits,
                              const std::vector<uint8_t>& data, int rowsPerStrip, bool bigEndian = false,
                              uint32_t compression = 1) {
  TTiffBuilder t(bigEndian);
  int bitsPerPixel = 0;
  for (uint32_t b : bits) bitsPerPixel += static_cast<int>(b);
  const size_t rowBytes = (size_t(width) * bitsPerPixel + 7) / 8;
  std::vector<uint32_t> offsets, counts;
  for (int top = 0; top < height; top += rowsPerStrip) {
    const int rows = std::min(rowsPerStrip, height - top);
    std::vector<uint8_t> strip(data.begin() + top * rowBytes, data.begin() + (top + rows) * rowBytes);
    offsets.push_back(t.Data(strip));
    counts.push_back(static_cast<uint32_t>(strip.size()));
  }
  t.Tag(256, 4, {uint32_t(width)}).Tag(257, 4, {uint32_t(height)}).Tag(258, 3, bits);
  if (compression) t.Tag(259, 3, {compression});
  t.Tag(262, 3, {uint32_t(photometric)}).Tag(273, 4, offsets).Tag(277, 3, {uint32_t(bits.size())});
  t.Tag(278, 4, {uint32_t(rowsPerStrip)}).Tag(279, 4, counts);
  return t;
}

// Raw bytes of a file decoded by ImageMagick (libtiff underneath): "rgb" or "cmyk".
inline std::vector<uint8_t> PeerDecode(const std::string& path, const std::string& format, const TempDir& dir) {
  const std::string out = dir / "peer.raw";
  std::remove(out.c_str());
  RunCommand("convert-im6.q16 'tiff:" + path + "' -depth 8 " + format + ":'" + out + "' 2>/dev/null");
  return ReadBytes(out);
}

// Red, green, blue as libtiff's own RGBA interface decodes the file (colour
// maps taken as libtiff takes them, the high byte of each 16-bit value).
inline std::vector<uint8_t> LibtiffRgb(const std::string& path, const TempDir& dir) {
  const std::string rgba = dir / "peer-rgba.tif";
  std::remove(rgba.c_str());
  if (RunCommand("tiff2rgba -c none '" + path + "' '" + rgba + "' 2>/dev/null") != 0) return {};
  auto rgbaBytes = PeerDecode(rgba, "rgba", dir);
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i + 3 < rgbaBytes.size(); i += 4) rgb.insert(rgb.end(), rgbaBytes.begin() + i, rgbaBytes.begin() + i + 3);
  return rgb;
}

// Messages libtiff prints while reading every strip of the file; empty when clean.
inline std::string TiffinfoComplaints(const std::string& path) {
  return CommandOutput("tiffinfo -D '" + path + "' 2>&1 >/dev/null");
}
