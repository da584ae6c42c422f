#pragma once
// TDIBImage: a Windows device-independent bitmap held in memory. Header
// (BITMAPINFOHEADER plus optional colour table) and pixel rows, bottom-up,
// each row padded to 4 bytes. Pixel (x, y), y = 0 at the top, of a 24-bit
// image starts at Bits + (height - 1 - y) * RowBytes() + 3 * x.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/BitmapHeader.h"

// A header for an uncompressed 24-bit bottom-up image, resolution 0.
BITMAPINFOHEADER MakeHeader24(int32_t width, int32_t height);

class TDIBImage {
 public:
  TDIBImage() = default;
  virtual ~TDIBImage();
  TDIBImage(const TDIBImage&) = delete;
  TDIBImage& operator=(const TDIBImage&) = delete;

  // Storage modes. Exactly one holds while the image has storage:
  //   S (section): BitmapHandle set; header block + page-mapped, zeroed pixels.
  //   P (packed):  MemoryHandle set; header, colour table and pixels in one block.
  //   T (two blocks): header block and pixel block.
  void* BitmapHandle = nullptr;
  void* MemoryHandle = nullptr;
  BITMAPINFOHEADER* Header = nullptr;
  uint8_t* Bits = nullptr;
  bool Processed = false;
  // How a file's picture was brought to 24 bits when it held more or other
  // than that (a PNG with 16 bits per channel or with transparency); empty
  // otherwise. Shown by Image Information.
  std::string SourceNote;

  void Clear(bool release);
  // Allocates a header block of HeaderSize() and a pixel block of ImageBytes()
  // bytes (pixels undefined) and copies the 40 header bytes of hdr.
  bool CreateFromHeader(const BITMAPINFOHEADER* hdr);
  // CreateFromHeader that keeps this image's pixel block when CreateFromHeader
  // made it and it holds the new pixels: a batch's next picture of the same
  // or a smaller size then costs no fresh pages (their first touch is most of
  // a small file's time). The kept pixels are left as they were; Processed
  // and SourceNote start anew either way.
  bool CreateReusing(const BITMAPINFOHEADER* hdr);
  // CreateFromHeader(other.Header) and a copy of header and colour table.
  bool CreateLike(const TDIBImage& other);
  // Header block copied from hdr (with colour table); pixels zeroed, mapped.
  bool CreateSection(const BITMAPINFOHEADER* hdr);
  // Takes ownership of two blocks from AllocBlock (mode T).
  void Attach(BITMAPINFOHEADER* hdr, uint8_t* bits);
  // Takes ownership of one AllocBlock holding a packed DIB (mode P).
  void AttachPacked(void* block);

  // Blocks for Attach/AttachPacked; null when the machine cannot hold size.
  static void* AllocBlock(uint64_t size);
  static void FreeBlock(void* block);

  static uint32_t HeaderSizeOf(const BITMAPINFOHEADER& h);
  static int64_t RowBytesOf(const BITMAPINFOHEADER& h);
  static uint64_t ImageBytesOf(const BITMAPINFOHEADER& h);

  uint32_t HeaderSize() const { return Header ? HeaderSizeOf(*Header) : 0; }
  // 64-bit so that a hostile width cannot overflow; a sane image fits an int.
  int64_t RowBytes() const { return Header ? RowBytesOf(*Header) : 0; }
  // RowBytes * biHeight computed unsigned: a negative height gives a size no
  // machine holds, so creating such an image fails.
  uint64_t ImageBytes() const { return Header ? ImageBytesOf(*Header) : 0; }

  int Width() const { return Header ? Header->biWidth : 0; }
  int Height() const { return Header ? Header->biHeight : 0; }
  // Row of the picture, y = 0 at the top.
  uint8_t* Row(int y) const { return Bits + static_cast<int64_t>(Height() - 1 - y) * RowBytes(); }

 private:
  size_t sectionBytes_ = 0;
  uint64_t blockBytes_ = 0;  // the pixel block's size when CreateFromHeader made it, else 0
};

// Largest block the machine can hold now: used to refuse sizes up front
// instead of letting an over-committed allocation kill the process later.
uint64_t AvailableMemoryBytes();
