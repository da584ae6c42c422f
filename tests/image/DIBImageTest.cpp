#include "image/DIBImage.h"

#include <gtest/gtest.h>

#include <cstring>

struct SizeCase {
  int width, height, bits;
  uint32_t clrUsed;
  uint32_t headerSize;
  int64_t rowBytes;
  uint64_t imageBytes;
};

class DIBSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DIBSizes, HeaderRowAndImageBytes) {
  const SizeCase& c = GetParam();
  BITMAPINFOHEADER h = MakeHeader24(c.width, c.height);
  h.biBitCount = static_cast<uint16_t>(c.bits);
  h.biClrUsed = c.clrUsed;
  EXPECT_EQ(TDIBImage::HeaderSizeOf(h), c.headerSize);
  EXPECT_EQ(TDIBImage::RowBytesOf(h), c.rowBytes);
  EXPECT_EQ(TDIBImage::ImageBytesOf(h), c.imageBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DIBSizes,
    ::testing::Values(SizeCase{3, 2, 24, 0, 40, 12, 24},  // 9 bytes of pixels + 3 of padding
                      SizeCase{4, 1, 24, 0, 40, 12, 12}, SizeCase{5, 1, 24, 0, 40, 16, 16},
                      SizeCase{1, 1, 24, 2, 48, 4, 4},      // a 24-bit image may carry a table
                      SizeCase{7, 3, 8, 0, 1064, 8, 24},    // 8-bit: 256 colours by default
                      SizeCase{7, 3, 8, 16, 104, 8, 24}, SizeCase{9, 1, 1, 0, 48, 4, 4},
                      SizeCase{3, 1, 4, 0, 104, 4, 4},
                      // negative height: the unsigned product is huge
                      SizeCase{3, -2, 24, 0, 40, 12, static_cast<uint64_t>(-24)},
                      // a hostile width does not overflow the row size
                      SizeCase{0x7FFFFFFF, 1, 24, 0, 40, 6442450944, 6442450944}));

TEST(DIBImage, EmptyImageHasNoSizes) {
  TDIBImage image;
  EXPECT_EQ(image.HeaderSize(), 0u);
  EXPECT_EQ(image.RowBytes(), 0);
  EXPECT_EQ(image.ImageBytes(), 0u);
  EXPECT_FALSE(image.Processed);
}

TEST(DIBImage, CreateFromHeaderCopiesHeaderOnlyAndKeepsProcessed) {
  BITMAPINFOHEADER h = MakeHeader24(5, 3);
  h.biXPelsPerMeter = 3780;
  TDIBImage image;
  image.Processed = true;
  ASSERT_TRUE(image.CreateFromHeader(&h));
  EXPECT_EQ(std::memcmp(image.Header, &h, 40), 0);
  EXPECT_EQ(image.ImageBytes(), 48u);
  EXPECT_NE(image.Bits, nullptr);
  EXPECT_TRUE(image.Processed);
  image.Clear(true);
  EXPECT_EQ(image.Header, nullptr);
  EXPECT_EQ(image.Bits, nullptr);
  EXPECT_TRUE(image.Processed);
}

TEST(DIBImage, SizesTheMachineCannotHoldFailCleanly) {
  for (auto h : {MakeHeader24(3, -2), MakeHeader24(200000, 200000)}) {
    TDIBImage image;
    EXPECT_FALSE(image.CreateFromHeader(&h));
    EXPECT_EQ(image.Header, nullptr);
    EXPECT_EQ(image.ImageBytes(), 0u);
    EXPECT_FALSE(image.CreateSection(&h));
    EXPECT_EQ(image.Header, nullptr);
  }
}

TEST(DIBImage, CreateLikeCopiesHeaderAndColourTableNotPixels) {
  BITMAPINFOHEADER h = MakeHeader24(2, 2);
  h.biBitCount = 8;
  h.biClrUsed = 2;
  TDIBImage source;
  ASSERT_TRUE(source.CreateFromHeader(&h));
  auto* table = reinterpret_cast<uint8_t*>(source.Header) + 40;
  for (int i = 0; i < 8; ++i) table[i] = static_cast<uint8_t>(10 + i);
  TDIBImage copy;
  ASSERT_TRUE(copy.CreateLike(source));
  EXPECT_EQ(copy.HeaderSize(), 48u);
  EXPECT_EQ(std::memcmp(copy.Header, source.Header, 48), 0);
  EXPECT_NE(copy.Bits, source.Bits);
  // Like itself: a new block, same header.
  ASSERT_TRUE(copy.CreateLike(copy));
  EXPECT_EQ(std::memcmp(copy.Header, source.Header, 48), 0);
}

TEST(DIBImage, SectionIsZeroedAndReleasedByItsHandle) {
  BITMAPINFOHEADER h = MakeHeader24(3, 3);
  TDIBImage image;
  ASSERT_TRUE(image.CreateSection(&h));
  EXPECT_NE(image.BitmapHandle, nullptr);
  EXPECT_EQ(image.MemoryHandle, nullptr);
  for (uint64_t i = 0; i < image.ImageBytes(); ++i) ASSERT_EQ(image.Bits[i], 0);
  image.Clear(true);
  EXPECT_EQ(image.BitmapHandle, nullptr);
}

TEST(DIBImage, PackedBlockHoldsHeaderTableAndPixels) {
  BITMAPINFOHEADER h = MakeHeader24(2, 2);
  h.biClrUsed = 1;
  const uint64_t total = TDIBImage::HeaderSizeOf(h) + TDIBImage::ImageBytesOf(h);
  auto* block = static_cast<uint8_t*>(TDIBImage::AllocBlock(total));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, &h, 40);
  TDIBImage image;
  image.AttachPacked(block);
  EXPECT_EQ(image.MemoryHandle, block);
  EXPECT_EQ(image.Bits, block + 44);
  image.Bits[15] = 7;  // the last pixel byte lies inside the block
  // Attach over it releases the packed block (LeakSanitizer would tell).
  auto* hdr = static_cast<BITMAPINFOHEADER*>(TDIBImage::AllocBlock(40));
  auto* bits = static_cast<uint8_t*>(TDIBImage::AllocBlock(16));
  std::memcpy(hdr, &h, 40);
  hdr->biClrUsed = 0;
  image.Attach(hdr, bits);
  EXPECT_EQ(image.MemoryHandle, nullptr);
  EXPECT_EQ(image.Header, hdr);
}

TEST(DIBImage, RowAddressesArePictureTopDown) {
  BITMAPINFOHEADER h = MakeHeader24(3, 4);
  TDIBImage image;
  ASSERT_TRUE(image.CreateFromHeader(&h));
  EXPECT_EQ(image.Row(3), image.Bits);           // bottom row first in memory
  EXPECT_EQ(image.Row(0), image.Bits + 3 * 12);  // top row last
}

TEST(DIBImage, CreateReusingKeepsABlockLargeEnoughAndOnlyThat) {
  TDIBImage image;
  BITMAPINFOHEADER big = MakeHeader24(100, 80), small = MakeHeader24(33, 7), larger = MakeHeader24(100, 81);
  ASSERT_TRUE(image.CreateReusing(&big));  // nothing to keep: a new block
  uint8_t* const block = image.Bits;
  image.Processed = true;
  image.SourceNote = "16 bits";
  ASSERT_TRUE(image.CreateReusing(&small));
  EXPECT_EQ(image.Bits, block);
  EXPECT_EQ(image.Width(), 33);
  EXPECT_EQ(image.Height(), 7);
  EXPECT_EQ(image.RowBytes(), 100);
  EXPECT_FALSE(image.Processed);
  EXPECT_TRUE(image.SourceNote.empty());
  // The block keeps its own size: a picture up to it fits again, a larger one not.
  ASSERT_TRUE(image.CreateReusing(&big));
  EXPECT_EQ(image.Bits, block);
  ASSERT_TRUE(image.CreateReusing(&larger));
  EXPECT_EQ(image.ImageBytes(), 300u * 81);
  image.Bits[image.ImageBytes() - 1] = 1;  // the whole new block is there (ASan would say otherwise)
  // A section (zeroed, mapped) is never handed on as a plain block.
  TDIBImage section;
  ASSERT_TRUE(section.CreateSection(&big));
  ASSERT_TRUE(section.CreateReusing(&small));
  EXPECT_EQ(section.BitmapHandle, nullptr);
}
