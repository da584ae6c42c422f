#include "image/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "TestFiles.h"
#include "SkipUnlessCi.h"

namespace {

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = uint8_t(x), v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

// A BMP file as a byte vector: 14-byte file header, 40-byte info header,
// pixel rows with the given row size.
std::vector<uint8_t> MakeBmp(int width, int height, uint16_t bits = 24, uint32_t compression = 0,
                             uint32_t sizeImage = 0, uint16_t planes = 1) {
  const uint32_t row = static_cast<uint32_t>((width * bits + 31) / 32 * 4);
  std::vector<uint8_t> v(54 + row * static_cast<uint32_t>(std::abs(height)));
  v[0] = 'B', v[1] = 'M';
  Put32(v, 14, 40);
  Put32(v, 18, static_cast<uint32_t>(width));
  Put32(v, 22, static_cast<uint32_t>(height));
  Put16(v, 26, planes);
  Put16(v, 28, bits);
  Put32(v, 30, compression);
  Put32(v, 34, sizeImage);
  for (size_t i = 54; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 7);
  return v;
}

}  // namespace

TEST(Bitmap, WriteThenReadIsByteIdentical) {
  TempDir dir;
  for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {3, 5}, {17, 4}}) {
    auto image = PatternImage(w, h, static_cast<uint32_t>(w * 31 + h));
    image->Header->biXPelsPerMeter = 3780;
    image->Header->biYPelsPerMeter = 2835;
    const std::string file = dir / "a.bmp";
    ASSERT_EQ(WriteBitmapFile(file, image->Header, image->Bits), 0);
    std::unique_ptr<TDIBImage> back;
    ASSERT_EQ(ReadBitmapFile(file, back), 0);
    EXPECT_EQ(std::memcmp(back->Header, image->Header, 20), 0);
    EXPECT_EQ(back->Header->biSizeImage, image->ImageBytes());  // 0 was filled in
    EXPECT_EQ(back->Header->biXPelsPerMeter, 3780);
    EXPECT_EQ(back->ImageBytes(), image->ImageBytes());
    EXPECT_EQ(std::memcmp(back->Bits, image->Bits, image->ImageBytes()), 0);
    // and written again, the same file bytes
    const auto first = ReadBytes(file);
    ASSERT_EQ(WriteBitmapFile(dir / "b.bmp", back->Header, back->Bits), 0);
    auto second = ReadBytes(dir / "b.bmp");
    Put32(second, 34, 0);  // only biSizeImage differs: the reader filled it in
    EXPECT_EQ(first, second);
  }
}

TEST(Bitmap, WrittenLayout) {
  TempDir dir;
  auto image = PatternImage(2, 2);
  ASSERT_EQ(WriteBitmapFile(dir / "x.bmp", image->Header, image->Bits), 0);
  const auto bytes = ReadBytes(dir / "x.bmp");
  ASSERT_EQ(bytes.size(), 70u);  // 14 + 40 + 2 rows of 8 bytes
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(bytes[2], 70);  // bfSize
  EXPECT_EQ(bytes[10], 54);  // bfOffBits
  EXPECT_EQ(std::memcmp(bytes.data() + 54, image->Bits, 16), 0);
}

struct BadFileCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int readCode;
};

class BitmapBadFiles : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BitmapBadFiles, GiveTheirCode) {
  TempDir dir;
  WriteBytes(dir / "f.bmp", GetParam().bytes);
  std::unique_ptr<TDIBImage> image;
  EXPECT_EQ(ReadBitmapFile(dir / "f.bmp", image), GetParam().readCode);
  EXPECT_EQ(image, nullptr);
}

std::vector<BadFileCase> BadFiles() {
  std::vector<BadFileCase> cases;
  cases.push_back({"empty", {}, bmpReadError});
  cases.push_back({"short_file_header", {'B', 'M', 0, 0}, bmpReadError});
  auto notBm = MakeBmp(2, 2);
  notBm[0] = 'P';
  cases.push_back({"not_bm", notBm, bmpNotBitmap});
  cases.push_back({"rle", MakeBmp(2, 2, 24, 1), bmpCompressed});
  cases.push_back({"bitfields", MakeBmp(2, 2, 32, 3), bmpCompressed});
  cases.push_back({"planes", MakeBmp(2, 2, 24, 0, 0, 2), bmpNotDIB});
  auto truncated = MakeBmp(4, 4);
  truncated.resize(truncated.size() - 1);
  cases.push_back({"truncated_pixels", truncated, bmpReadError});
  // claims 60000 x 60000 but holds 16 bytes: refused before allocating 10 GB
  auto huge = MakeBmp(2, 2);
  Put32(huge, 18, 60000);
  Put32(huge, 22, 60000);
  cases.push_back({"huge_claim", huge, bmpReadError});
  auto negative = MakeBmp(2, 2);
  Put32(negative, 22, static_cast<uint32_t>(-2));
  cases.push_back({"negative_height", negative, bmpReadError});
  auto table = MakeBmp(2, 2);
  Put32(table, 46, 0x40000000);  // a colour table of 4 GB
  cases.push_back({"huge_colour_table", table, bmpReadError});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, BitmapBadFiles, ::testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bitmap, MissingFile) {
  std::unique_ptr<TDIBImage> image;
  BITMAPINFOHEADER h;
  EXPECT_EQ(ReadBitmapFile("/nonexistent/x.bmp", image), bmpReadError);
  EXPECT_EQ(ProbeBitmapHeader("/nonexistent/x.bmp", h), bmpReadError);
  EXPECT_STREQ(BitmapResultMessage(bmpBadBitDepth), "Unsupported bit depth (not 24 bits).");
}

TEST(Bitmap, ProbeReportsBitDepthAndTruncatedHeaderAsZeros) {
  TempDir dir;
  WriteBytes(dir / "8.bmp", MakeBmp(3, 3, 8));
  BITMAPINFOHEADER h;
  ASSERT_EQ(ProbeBitmapHeader(dir / "8.bmp", h), 0);
  EXPECT_EQ(h.biBitCount, 8);
  EXPECT_EQ(h.biWidth, 3);
  auto cut = MakeBmp(3, 3);
  cut.resize(20);  // header ends inside the width
  WriteBytes(dir / "cut.bmp", cut);
  ASSERT_EQ(ProbeBitmapHeader(dir / "cut.bmp", h), 0);
  EXPECT_EQ(h.biBitCount, 0);
  EXPECT_EQ(h.biSize, 40u);
}

TEST(Bitmap, CoreHeaderReadsFrom16BitFields) {
  // 12-byte core header, 24-bit, 2 x 1 picture, then pixels.
  std::vector<uint8_t> v(14 + 12 + 8);
  v[0] = 'B', v[1] = 'M';
  Put32(v, 14, 12);
  Put16(v, 18, 2);
  Put16(v, 20, 1);
  Put16(v, 22, 1);
  Put16(v, 24, 24);
  for (int i = 0; i < 8; ++i) v[26 + i] = static_cast<uint8_t>(100 + i);
  TempDir dir;
  WriteBytes(dir / "core.bmp", v);
  std::unique_ptr<TDIBImage> image;
  ASSERT_EQ(ReadBitmapFile(dir / "core.bmp", image), 0);
  EXPECT_EQ(image->Header->biSize, 40u);
  EXPECT_EQ(image->Width(), 2);
  EXPECT_EQ(image->Height(), 1);
  EXPECT_EQ(image->Header->biSizeImage, 8u);
  EXPECT_EQ(std::memcmp(image->Bits, v.data() + 26, 8), 0);
}

TEST(Bitmap, CoreHeaderPaletteExpandsToFourByteEntries) {
  // 1-bit core bitmap: two 3-byte palette entries.
  std::vector<uint8_t> v(14 + 12 + 6 + 4);
  v[0] = 'B', v[1] = 'M';
  Put32(v, 14, 12);
  Put16(v, 18, 1);
  Put16(v, 20, 1);
  Put16(v, 22, 1);
  Put16(v, 24, 1);
  const uint8_t palette[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(v.data() + 26, palette, 6);
  v[32] = 0x80;
  TempDir dir;
  WriteBytes(dir / "p.bmp", v);
  std::unique_ptr<TDIBImage> image;
  ASSERT_EQ(ReadBitmapFile(dir / "p.bmp", image), 0);
  EXPECT_EQ(image->Header->biClrUsed, 2u);
  const auto* table = reinterpret_cast<const uint8_t*>(image->Header) + 40;
  const uint8_t expect[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  EXPECT_EQ(std::memcmp(table, expect, 8), 0);
  EXPECT_EQ(image->Bits[0], 0x80);
}

TEST(Bitmap, PixelsStartAfterColourTableNotAtOffBits) {
  auto v = MakeBmp(1, 1);
  Put32(v, 10, 1000);  // bfOffBits is not consulted
  TempDir dir;
  WriteBytes(dir / "o.bmp", v);
  std::unique_ptr<TDIBImage> image;
  ASSERT_EQ(ReadBitmapFile(dir / "o.bmp", image), 0);
  EXPECT_EQ(std::memcmp(image->Bits, v.data() + 54, 4), 0);
}

TEST(Bitmap, StoredSizeAboveThePixelBlockIsNotReadPastIt) {
  auto v = MakeBmp(2, 2, 24, 0, 1000);
  v.resize(v.size() + 1000, 0xEE);  // the file really holds that much more
  TempDir dir;
  WriteBytes(dir / "s.bmp", v);
  std::unique_ptr<TDIBImage> image;
  ASSERT_EQ(ReadBitmapFile(dir / "s.bmp", image), 0);
  EXPECT_EQ(image->Header->biSizeImage, 16u);
  EXPECT_EQ(std::memcmp(image->Bits, v.data() + 54, 16), 0);
}

TEST(Bitmap, SmallerStoredSizeReadsOnlyThatMuch) {
  auto v = MakeBmp(2, 2, 24, 0, 8);
  v.resize(54 + 8);  // only the bottom row is in the file
  TempDir dir;
  WriteBytes(dir / "s.bmp", v);
  std::unique_ptr<TDIBImage> image;
  ASSERT_EQ(ReadBitmapFile(dir / "s.bmp", image), 0);
  EXPECT_EQ(std::memcmp(image->Bits, v.data() + 54, 8), 0);
  const std::vector<uint8_t> blank(8, 0);
  EXPECT_EQ(std::memcmp(image->Bits + 8, blank.data(), 8), 0);  // the missing row is blank
}

TEST(Bitmap, FailedWriteKeepsThePreviousFile) {
  TempDir dir;
  WriteBytes(dir / "keep.bmp", {1, 2, 3});
  auto image = PatternImage(2, 2);
  image->Header->biHeight = -2;  // a pixel block no one can write
  EXPECT_EQ(WriteBitmapFile(dir / "keep.bmp", image->Header, image->Bits), bmpReadError);
  EXPECT_EQ(ReadBytes(dir / "keep.bmp"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(WriteBitmapFile("/nonexistent/dir/x.bmp", image->Header, image->Bits), bmpReadError);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temp left
}

// ImageMagick writes a 24-bit BMP; we read the same pixels it reports.
TEST(Bitmap, ReadsWhatImageMagickWrites) {
  if (RunCommand("command -v convert-im6.q16 >/dev/null 2>&1 || command -v magick >/dev/null 2>&1") != 0) {
    SKIP_UNLESS_CI("ImageMagick not installed");
  }
  TempDir dir;
  const std::string im = RunCommand("command -v magick >/dev/null 2>&1") == 0 ? "magick" : "convert-im6.q16";
  ASSERT_EQ(RunCommand(im + " -seed 4 -size 7x5 plasma:fractal -type TrueColor BMP3:" + dir / "im.bmp"), 0);
  ASSERT_EQ(RunCommand(im + " " + dir / "im.bmp" + " -depth 8 rgb:" + dir / "im.rgb"), 0);
  std::unique_ptr<TDIBImage> image;
  ASSERT_EQ(ReadBitmapFile(dir / "im.bmp", image), 0);
  ASSERT_EQ(image->Width(), 7);
  ASSERT_EQ(image->Height(), 5);
  const auto rgb = ReadBytes(dir / "im.rgb");
  ASSERT_EQ(rgb.size(), 7u * 5 * 3);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(image->Row(y)[3 * x + 2 - c], rgb[(y * 7 + x) * 3 + c]) << x << "," << y << " channel " << c;
}
