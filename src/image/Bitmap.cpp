#include "image/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "base/Stream.h"

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

BITMAPINFOHEADER DecodeInfoHeader(const uint8_t b[40]) {
  BITMAPINFOHEADER h;
  h.biSize = Le32(b);
  h.biWidth = static_cast<int32_t>(Le32(b + 4));
  h.biHeight = static_cast<int32_t>(Le32(b + 8));
  h.biPlanes = Le16(b + 12);
  h.biBitCount = Le16(b + 14);
  h.biCompression = Le32(b + 16);
  h.biSizeImage = Le32(b + 20);
  h.biXPelsPerMeter = static_cast<int32_t>(Le32(b + 24));
  h.biYPelsPerMeter = static_cast<int32_t>(Le32(b + 28));
  h.biClrUsed = Le32(b + 32);
  h.biClrImportant = Le32(b + 36);
  return h;
}

// Reads what the stream still has, up to count bytes; a stream that cannot
// say how much it holds gives nothing.
size_t ReadUpTo(TStream& s, void* buffer, size_t count) {
  const auto left = s.Remaining();
  if (!left) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, *left));
  return n && s.Read(buffer, n) ? n : 0;
}

bool Skip(TStream& s, uint64_t count) {
  uint8_t scratch[4096];
  while (count > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, sizeof scratch));
    if (!s.Read(scratch, n)) return false;
    count -= n;
  }
  return true;
}

// Headers longer than this are taken for garbage in the size field.
constexpr uint32_t kLargestInfoHeader = 1024;

struct THeaders {
  BITMAPINFOHEADER info;
  bool core = false;
  uint32_t offBits = 0;      // bfOffBits as stored
  uint64_t headerBytes = 0;  // bytes of the information or core header in the file
  uint64_t consumed = 0;     // bytes read so far
};

// Steps shared by the probe and the reader: file header, then the
// information or core header. Missing header bytes stay 0.
// Information headers come in several lengths (40, 52, 56, 64, 108, 124):
// each begins with the 40 bytes we use; the rest is skipped.
int ReadHeaders(TStream& f, THeaders& h) {
  uint8_t fileHeader[14];
  if (!f.Read(fileHeader, sizeof fileHeader)) return bmpReadError;
  if (Le16(fileHeader) != 0x4D42) return bmpNotBitmap;
  h.offBits = Le32(fileHeader + 10);
  h.consumed = sizeof fileHeader;
  uint8_t info[40] = {};
  h.consumed += ReadUpTo(f, info, 4);
  const uint32_t stored = Le32(info);
  h.core = stored == 12;
  if (h.core) {
    uint8_t c[8] = {};
    h.consumed += ReadUpTo(f, c, sizeof c);
    std::memset(info, 0, sizeof info);
    Put32(info + 4, Le16(c));
    Put32(info + 8, Le16(c + 2));
    info[12] = c[4], info[13] = c[5];
    info[14] = c[6], info[15] = c[7];
    h.headerBytes = 12;
  } else if (stored >= 16 && stored < 40) {
    // OS/2 2.x headers: the same fields, cut short; the missing ones are 0.
    h.consumed += ReadUpTo(f, info + 4, stored - 4);
    std::memset(info, 0, 4);
    h.headerBytes = stored;
  } else {
    h.consumed += ReadUpTo(f, info + 4, 36);
    h.headerBytes = stored >= 40 && stored <= kLargestInfoHeader ? stored : 40;
  }
  h.info = DecodeInfoHeader(info);
  h.info.biSize = 40;
  return bmpOk;
}

}  // namespace

const char* BitmapResultMessage(int code) {
  switch (code) {
    case bmpOk: return "";
    case bmpReadError: return "Bitmap read error.";
    case bmpOutOfMemory: return "Out of memory.";
    case bmpNotBitmap: return "File is not Bitmap.";
    case bmpCompressed: return "RLE-compression is not supported.";
    case bmpNotDIB: return "Bitmap is not DIB.";
    case bmpBadBitDepth: return "Unsupported bit depth (not 24 bits).";
    case bmpBadSize: return "Bitmap width or height is not valid.";
    case bmpWriteCancelled: return "";
    default: return "Bitmap read error.";
  }
}

int ProbeBitmapHeader(const std::string& fileName, BITMAPINFOHEADER& header) {
  auto f = TFileStream::OpenRead(fileName);
  if (!f) return bmpReadError;
  THeaders h;
  const int code = ReadHeaders(*f, h);
  if (code == bmpOk) header = h.info;
  return code;
}

int ReadBitmapStream(TStream& f, std::unique_ptr<TDIBImage>& image, std::unique_ptr<TDIBImage> spare) {
  image.reset();
  THeaders hs;
  if (int code = ReadHeaders(f, hs); code != bmpOk) return code;
  BITMAPINFOHEADER& h = hs.info;
  if (h.biCompression != 0) return bmpCompressed;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return bmpBadSize;
  // A negative height stores the rows top-down; the image holds them bottom-up.
  const bool topDown = h.biHeight < 0;
  if (topDown) h.biHeight = -h.biHeight;
  if (h.biPlanes != 1) return bmpNotDIB;
  // Other depths would make the image reserve a colour table of up to 4 GB.
  if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24) return bmpBadBitDepth;

  // Colours as the image will count them once biClrUsed is filled in.
  uint64_t colours = h.biClrUsed;
  if (colours == 0 && (h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8)) colours = 1u << h.biBitCount;
  const uint64_t tableBytes = colours * (hs.core ? 3 : 4);
  // The pixel block is what width, height and bit count make (64 bits, both
  // positive here); biSizeImage is not trusted either way: writers that
  // leave out the last row's padding store less, some store more.
  // Check what the file holds before allocating for it.
  const auto left = f.Remaining();
  if (!left) return bmpReadError;
  const uint64_t fileBytes = hs.consumed + *left;
  const uint64_t rowBytes = static_cast<uint64_t>(TDIBImage::RowBytesOf(h));
  // Row size times height could pass 2^64; no file holds that many rows.
  if (static_cast<uint64_t>(h.biHeight) > fileBytes / rowBytes) return bmpReadError;
  const uint64_t imageBytes = TDIBImage::ImageBytesOf(h);
  const uint64_t tableStart = 14 + hs.headerBytes;
  const uint64_t tableEnd = tableStart + tableBytes;
  // Some writers leave out the padding of the last row: the pixels are all
  // there, so the file is read and the padding is 0.
  const uint64_t lastRowPadding = rowBytes - (static_cast<uint64_t>(h.biWidth) * h.biBitCount + 7) / 8;
  const uint64_t needed = imageBytes - lastRowPadding;
  if (tableEnd > fileBytes || needed > fileBytes - tableEnd) return bmpReadError;
  // Pixels start at bfOffBits when it points behind the colour table and the
  // block fits from there; otherwise right after the table.
  const uint64_t pixelStart =
      hs.offBits >= tableEnd && hs.offBits <= fileBytes && needed <= fileBytes - hs.offBits ? hs.offBits : tableEnd;
  const uint64_t available = std::min(imageBytes, fileBytes - pixelStart);

  auto result = spare ? std::move(spare) : std::make_unique<TDIBImage>();
  if (!result->CreateReusing(&h)) return bmpOutOfMemory;
  BITMAPINFOHEADER& rh = *result->Header;
  if (rh.biClrUsed == 0 && (rh.biBitCount == 1 || rh.biBitCount == 4 || rh.biBitCount == 8))
    rh.biClrUsed = 1u << rh.biBitCount;

  // The header's own tail (a longer information header) is not ours.
  if (!Skip(f, tableStart - hs.consumed)) return bmpReadError;

  auto* table = reinterpret_cast<uint8_t*>(result->Header) + 40;
  const uint64_t tableEntries = (result->HeaderSize() - 40) / 4;
  const uint64_t entries = std::min<uint64_t>(rh.biClrUsed, tableEntries);
  if (hs.core) {
    // 3-byte entries expanded in place to 4 bytes, from the last to the first.
    if (!f.Read(table, entries * 3)) return bmpReadError;
    for (uint64_t i = entries; i-- > 0;) {
      table[4 * i + 3] = 0;
      table[4 * i + 2] = table[3 * i + 2];
      table[4 * i + 1] = table[3 * i + 1];
      table[4 * i] = table[3 * i];
    }
  } else if (!f.Read(table, entries * 4)) {
    return bmpReadError;
  }
  const uint64_t tableRead = entries * (hs.core ? 3 : 4);
  if (!Skip(f, pixelStart - (tableStart + tableRead))) return bmpReadError;

  rh.biSizeImage = imageBytes > UINT32_MAX ? 0 : static_cast<uint32_t>(imageBytes);
  if (!topDown) {
    if (!f.Read(result->Bits, available)) return bmpReadError;
    std::memset(result->Bits + available, 0, imageBytes - available);
  } else {
    uint64_t remaining = available;
    for (int y = h.biHeight; y-- > 0;) {
      uint8_t* row = result->Bits + rowBytes * static_cast<uint64_t>(y);
      const uint64_t n = std::min(rowBytes, remaining);
      if (!f.Read(row, n)) return bmpReadError;
      std::memset(row + n, 0, rowBytes - n);
      remaining -= n;
    }
  }
  image = std::move(result);
  return bmpOk;
}

int ReadBitmapFile(const std::string& fileName, std::unique_ptr<TDIBImage>& image, std::unique_ptr<TDIBImage> spare) {
  image.reset();
  auto f = TFileStream::OpenRead(fileName);
  if (!f) return bmpReadError;
  return ReadBitmapStream(*f, image, std::move(spare));
}

namespace {

// The file and information headers (with colour table) of a picture, on a
// new temporary file; null when no file can hold the picture or none can be
// made.
std::optional<TFileStream> BeginBitmap(const std::string& fileName, const BITMAPINFOHEADER* header) {
  if (!header) return std::nullopt;
  const uint64_t headerBytes = TDIBImage::HeaderSizeOf(*header);
  const uint64_t pixelBytes = TDIBImage::ImageBytesOf(*header);
  // bfSize cannot say more than 4 GB; a negative height gives a huge size too.
  if (pixelBytes > UINT32_MAX || headerBytes + 14 + pixelBytes > UINT32_MAX) return std::nullopt;
  uint8_t fileHeader[14] = {'B', 'M'};
  Put32(fileHeader + 2, static_cast<uint32_t>(14 + headerBytes + pixelBytes));
  Put32(fileHeader + 10, static_cast<uint32_t>(14 + headerBytes));
  auto f = TFileStream::Create(fileName);
  if (!f || !f->Write(fileHeader, sizeof fileHeader) || !f->Write(header, headerBytes)) return std::nullopt;
  return f;
}

}  // namespace

int WriteBitmapFile(const std::string& fileName, const BITMAPINFOHEADER* header, const uint8_t* bits) {
  auto f = BeginBitmap(fileName, header);
  if (!f || !f->Write(bits, TDIBImage::ImageBytesOf(*header)) || !f->Commit()) return bmpReadError;
  return bmpOk;
}

int WriteBitmapBands(const std::string& fileName, TBandSource& source) {
  const BITMAPINFOHEADER* header = source.Header();
  if (!header || header->biHeight < 0) return bmpReadError;
  auto f = BeginBitmap(fileName, header);
  if (!f) return bmpReadError;
  const int height = header->biHeight;
  const int64_t rowBytes = TDIBImage::RowBytesOf(*header);
  const int bandRows = std::min(height, BandRowsFor(rowBytes));
  std::unique_ptr<uint8_t[]> band(new (std::nothrow) uint8_t[static_cast<size_t>(bandRows * rowBytes)]);
  if (!band) return bmpOutOfMemory;
  // From the bottom band up; inside a band the block is bottom-up already.
  for (int end = height; end > 0;) {
    const int first = std::max(0, end - bandRows);
    if (!source.Fill(first, end - first, band.get())) return bmpWriteCancelled;
    if (!f->Write(band.get(), static_cast<size_t>((end - first) * rowBytes))) return bmpReadError;
    end = first;
  }
  return f->Commit() ? bmpOk : bmpReadError;
}
