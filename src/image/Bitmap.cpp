#include "image/Bitmap.h"

#include <cstring>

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

// Steps shared by the probe and the reader: file header, then the
// information or core header. Missing header bytes stay 0.
int ReadHeaders(TFileStream& f, BITMAPINFOHEADER& header, bool& core) {
  uint8_t fileHeader[14];
  if (!f.Read(fileHeader, sizeof fileHeader)) return bmpReadError;
  if (Le16(fileHeader) != 0x4D42) return bmpNotBitmap;
  uint8_t info[40] = {};
  f.ReadUpTo(info, 4);
  core = Le32(info) == 12;
  if (core) {
    uint8_t c[8] = {};
    f.ReadUpTo(c, sizeof c);
    std::memset(info, 0, sizeof info);
    Put32(info + 4, Le16(c));
    Put32(info + 8, Le16(c + 2));
    info[12] = c[4], info[13] = c[5];
    info[14] = c[6], info[15] = c[7];
  } else {
    f.ReadUpTo(info + 4, 36);
  }
  header = DecodeInfoHeader(info);
  header.biSize = 40;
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
    default: return "Bitmap read error.";
  }
}

int ProbeBitmapHeader(const std::string& fileName, BITMAPINFOHEADER& header) {
  auto f = TFileStream::OpenRead(fileName);
  if (!f) return bmpReadError;
  bool core;
  return ReadHeaders(*f, header, core);
}

int ReadBitmapFile(const std::string& fileName, std::unique_ptr<TDIBImage>& image) {
  image.reset();
  auto f = TFileStream::OpenRead(fileName);
  if (!f) return bmpReadError;
  BITMAPINFOHEADER h;
  bool core;
  if (int code = ReadHeaders(*f, h, core); code != bmpOk) return code;
  if (h.biCompression != 0) return bmpCompressed;

  // Colours as the image will count them once biClrUsed is filled in.
  uint64_t colours = h.biClrUsed;
  if (colours == 0 && (h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8)) colours = 1u << h.biBitCount;
  const uint64_t imageBytes = TDIBImage::ImageBytesOf(h);
  // A stored size above the pixel block is read as the block: never past it.
  const uint64_t pixelBytes = (h.biSizeImage == 0 || h.biSizeImage > imageBytes) ? imageBytes : h.biSizeImage;
  // Check what the file holds before allocating for it.
  if (auto left = f->Remaining(); left && colours * (core ? 3 : 4) + pixelBytes > *left) return bmpReadError;

  auto result = std::make_unique<TDIBImage>();
  if (!result->CreateFromHeader(&h)) return bmpOutOfMemory;
  BITMAPINFOHEADER& rh = *result->Header;
  if (rh.biClrUsed == 0 && (rh.biBitCount == 1 || rh.biBitCount == 4 || rh.biBitCount == 8))
    rh.biClrUsed = 1u << rh.biBitCount;
  if (rh.biPlanes != 1) return bmpNotDIB;

  auto* table = reinterpret_cast<uint8_t*>(result->Header) + 40;
  const uint64_t tableEntries = (result->HeaderSize() - 40) / 4;
  const uint64_t entries = std::min<uint64_t>(rh.biClrUsed, tableEntries);
  if (core) {
    // 3-byte entries expanded in place to 4 bytes, from the last to the first.
    if (!f->Read(table, entries * 3)) return bmpReadError;
    for (uint64_t i = entries; i-- > 0;) {
      table[4 * i + 3] = 0;
      table[4 * i + 2] = table[3 * i + 2];
      table[4 * i + 1] = table[3 * i + 1];
      table[4 * i] = table[3 * i];
    }
  } else if (!f->Read(table, entries * 4)) {
    return bmpReadError;
  }

  rh.biSizeImage = static_cast<uint32_t>(pixelBytes);
  if (!f->Read(result->Bits, pixelBytes)) return bmpReadError;
  // Rows the file does not hold are blank, not whatever the heap had.
  std::memset(result->Bits + pixelBytes, 0, imageBytes - pixelBytes);
  image = std::move(result);
  return bmpOk;
}

int WriteBitmapFile(const std::string& fileName, const BITMAPINFOHEADER* header, const uint8_t* bits) {
  if (!header) return bmpReadError;
  const uint64_t headerBytes = TDIBImage::HeaderSizeOf(*header);
  const uint64_t pixelBytes = TDIBImage::ImageBytesOf(*header);
  // bfSize cannot say more than 4 GB; a negative height gives a huge size too.
  if (pixelBytes > UINT32_MAX || headerBytes + 14 + pixelBytes > UINT32_MAX) return bmpReadError;
  uint8_t fileHeader[14] = {'B', 'M'};
  Put32(fileHeader + 2, static_cast<uint32_t>(14 + headerBytes + pixelBytes));
  Put32(fileHeader + 10, static_cast<uint32_t>(14 + headerBytes));
  auto f = TFileStream::Create(fileName);
  if (!f) return bmpReadError;
  if (!f->Write(fileHeader, sizeof fileHeader) || !f->Write(header, headerBytes) || !f->Write(bits, pixelBytes) ||
      !f->Commit())
    return bmpReadError;
  return bmpOk;
}
