#include "image/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "AddressCap.h"
#include "ExternalTools.h"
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

// The same picture with a longer information header (the first 40 bytes as
// above, the rest filled with 0xAB as masks and colour space would be) and
// `gap` bytes between the header and the pixels; bfOffBits says where the
// pixels are.
std::vector<uint8_t> WithHeaderSize(const std::vector<uint8_t>& bmp, uint32_t headerSize, size_t gap = 0) {
  std::vector<uint8_t> v(bmp.begin(), bmp.begin() + 54);
  Put32(v, 14, headerSize);
  v.resize(14 + headerSize, 0xAB);
  v.resize(v.size() + gap, 0xCD);
  Put32(v, 10, static_cast<uint32_t>(v.size()));
  v.insert(v.end(), bmp.begin() + 54, bmp.end());
  Put32(v, 2, static_cast<uint32_t>(v.size()));
  return v;
}

// Reads in a child under an address-space cap: a reader that allocates for
// a lying header fails there with "out of memory", not with its check.
int CappedRead(const std::string& file) {
  return RunUnderAddressCap([&] {
    std::unique_ptr<TDIBImage> image;
    const int code = ReadBitmapFile(file, image);
    return code == bmpOk && !image ? 99 : code;
  });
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

// Under the cap, so that "refused before allocating" fails when the size
// check is gone.
TEST_P(BitmapBadFiles, GiveTheirCodeWithoutAllocatingForTheClaim) {
  TempDir dir;
  WriteBytes(dir / "f.bmp", GetParam().bytes);
  EXPECT_EQ(CappedRead(dir / "f.bmp"), GetParam().readCode);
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
  // the same claim with a small biSizeImage, and behind a 124-byte header
  auto hugeSmallSize = huge;
  Put32(hugeSmallSize, 34, 16);
  cases.push_back({"huge_claim_small_size_image", hugeSmallSize, bmpReadError});
  cases.push_back({"huge_claim_v5_header", WithHeaderSize(huge, 124), bmpReadError});
  // rows times height beyond 2^64
  auto overflow = MakeBmp(2, 2);
  Put32(overflow, 18, 0x7FFFFFFF);
  Put32(overflow, 22, 0x7FFFFFFF);
  cases.push_back({"size_overflows_64_bits", overflow, bmpReadError});
  // a file shorter than its pixel block, whatever biSizeImage says
  auto shortRows = MakeBmp(5, 4, 24, 0, 16);
  shortRows.resize(54 + 16);
  cases.push_back({"short_with_small_size_image", shortRows, bmpReadError});
  for (auto [name, w, h] : {std::tuple{"zero_width", 0, 2}, {"zero_height", 2, 0}, {"negative_width", -2, 2},
                            {"both_negative", -100, -10}}) {
    auto v = MakeBmp(2, 2);
    Put32(v, 18, static_cast<uint32_t>(w));
    Put32(v, 22, static_cast<uint32_t>(h));
    cases.push_back({name, v, bmpBadSize});
  }
  auto lowest = MakeBmp(2, 2);
  Put32(lowest, 22, 0x80000000u);  // a height that cannot be negated
  cases.push_back({"height_int_min", lowest, bmpBadSize});
  // 32 bits without biClrUsed would make the image reserve a 4 GB table
  auto deep = MakeBmp(2, 2, 32);
  cases.push_back({"depth_32", deep, bmpBadBitDepth});
  cases.push_back({"depth_31", MakeBmp(2, 2, 31), bmpBadBitDepth});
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

// Files as other programs write them: longer headers, a gap before the
// pixels, rows top-down, a biSizeImage that leaves out row padding. Each is
// read to the same picture as the plain 40-byte file.
TEST(Bitmap, PeerLayoutsReadTheSamePicture) {
  const auto plain = MakeBmp(5, 4);
  TempDir dir;
  WriteBytes(dir / "plain.bmp", plain);
  std::unique_ptr<TDIBImage> expect;
  ASSERT_EQ(ReadBitmapFile(dir / "plain.bmp", expect), 0);

  auto topDown = plain;
  Put32(topDown, 22, static_cast<uint32_t>(-4));
  const size_t row = 16;
  for (int y = 0; y < 4; ++y)
    std::copy_n(plain.begin() + 54 + (3 - y) * row, row, topDown.begin() + 54 + y * row);
  auto noPadding = MakeBmp(5, 4, 24, 0, 60);  // 5 x 4 x 3, no row padding counted
  auto lastPaddingLeftOut = plain;
  lastPaddingLeftOut.resize(lastPaddingLeftOut.size() - 1);  // 15 pixel bytes of 16 in the last row
  auto farOffBits = plain;
  Put32(farOffBits, 10, 1000);  // beyond the file: the pixels follow the header
  auto offBitsInHeader = plain;
  Put32(offBitsInHeader, 10, 20);  // inside the header: the same

  const std::vector<std::pair<const char*, std::vector<uint8_t>>> files = {
      {"v2_52", WithHeaderSize(plain, 52)},      {"v3_56", WithHeaderSize(plain, 56)},
      {"os2_64", WithHeaderSize(plain, 64)},     {"v4_108", WithHeaderSize(plain, 108)},
      {"v5_124", WithHeaderSize(plain, 124)},    {"v5_gap", WithHeaderSize(plain, 124, 37)},
      {"gap_40", WithHeaderSize(plain, 40, 3)},  {"top_down", topDown},
      {"no_padding_size", noPadding},            {"last_padding_left_out", lastPaddingLeftOut},
      {"far_off_bits", farOffBits},              {"off_bits_in_header", offBitsInHeader},
  };
  for (const auto& [name, bytes] : files) {
    WriteBytes(dir / name, bytes);
    std::unique_ptr<TDIBImage> image;
    ASSERT_EQ(ReadBitmapFile(dir / name, image), 0) << name;
    EXPECT_EQ(image->Header->biSize, 40u) << name;
    EXPECT_EQ(image->Header->biSizeImage, 64u) << name;
    ASSERT_TRUE(SamePicturePixels(*image, *expect)) << name;
  }
}

TEST(Bitmap, SmallerStoredSizeStillReadsTheWholePixelBlock) {
  // A 5 x 4 file whose biSizeImage leaves out the row padding: the
  // top-right pixel is the last one in the file and must arrive.
  auto v = MakeBmp(5, 4, 24, 0, 60);
  TempDir dir;
  WriteBytes(dir / "s.bmp", v);
  std::unique_ptr<TDIBImage> image;
  ASSERT_EQ(ReadBitmapFile(dir / "s.bmp", image), 0);
  EXPECT_EQ(image->Header->biSizeImage, 64u);
  EXPECT_EQ(std::memcmp(image->Row(0) + 12, v.data() + 54 + 3 * 16 + 12, 3), 0);
  EXPECT_EQ(std::memcmp(image->Bits, v.data() + 54, 64), 0);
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

TEST(Bitmap, BadSizeHasItsMessage) {
  EXPECT_STREQ(BitmapResultMessage(bmpBadSize), "Bitmap width or height is not valid.");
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

// ImageMagick's three BMP flavours: BMP (124-byte header), BMP3 (40 bytes),
// BMP2 (OS/2, 12-byte core header). The pixels must be exactly the ones it
// reports.
TEST(Bitmap, ReadsWhatImageMagickWrites) {
  REQUIRE_IMAGEMAGICK(im);
  TempDir dir;
  for (auto [w, h] : {std::pair{7, 5}, {1, 1}, {16, 3}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    ASSERT_EQ(RunCommand(im + " -seed 4 -size " + size + " plasma:fractal -type TrueColor -depth 8 rgb:" + dir / "im.rgb"), 0);
    const auto rgb = ReadBytes(dir / "im.rgb");
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w * h * 3));
    for (const char* flavour : {"BMP", "BMP3", "BMP2"}) {
      const std::string file = dir / (std::string(flavour) + ".bmp");
      ASSERT_EQ(RunCommand(im + " -size " + size + " -depth 8 rgb:" + dir / "im.rgb" + " -type TrueColor " + flavour +
                           ":" + file),
                0);
      std::unique_ptr<TDIBImage> image;
      ASSERT_EQ(ReadBitmapFile(file, image), 0) << flavour;
      ASSERT_EQ(image->Width(), w);
      ASSERT_EQ(image->Height(), h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c)
            ASSERT_EQ(image->Row(y)[3 * x + 2 - c], rgb[(y * w + x) * 3 + c])
                << flavour << " " << size << " at " << x << "," << y << " channel " << c;
    }
  }
}
