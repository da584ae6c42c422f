#include "image/Jpeg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "AddressCap.h"
#include "TestFiles.h"
#include "image/Bitmap.h"

#include <cstdio>
#include <jpeglib.h>

namespace {

// A smooth picture with edges: what scans look like, and enough detail that
// a wrong channel order or a flipped row shows in the decoded bytes.
std::unique_ptr<TDIBImage> ScanLike(int w, int h, int32_t xppm = 11811, int32_t yppm = 2835) {
  auto image = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER hdr = MakeHeader24(w, h);
  hdr.biXPelsPerMeter = xppm;
  hdr.biYPelsPerMeter = yppm;
  EXPECT_TRUE(image->CreateFromHeader(&hdr));
  std::memset(image->Bits, 0, image->ImageBytes());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image->Row(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));           // blue: left to right
      p[1] = static_cast<uint8_t>(y * 255 / std::max(1, h - 1));           // green: top to bottom
      p[2] = static_cast<uint8_t>((x / 8 + y / 8) % 2 ? 220 : 30);         // red: checkers
    }
  return image;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

bool SamePixels(const TDIBImage& a, const TDIBImage& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.ImageBytes() == b.ImageBytes() &&
         std::memcmp(a.Bits, b.Bits, a.ImageBytes()) == 0;
}

// A JPEG written with libjpeg itself (CMYK, or arithmetic-coded colour): no
// outside program, so the fixture cannot fail with the machine's load.
bool WriteRawJpeg(const std::string& path, int w, int h, J_COLOR_SPACE space, bool arithmetic = false) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = space == JCS_CMYK ? 4 : 3;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  c.arith_code = arithmetic;
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(c.input_components * w));
  for (int y = 0; y < h; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<JSAMPLE>(i * 5 + static_cast<size_t>(y));
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

// The file with its frame header (SOF0 Huffman, SOF9 arithmetic) claiming
// width x height.
std::vector<uint8_t> ClaimingSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC9)) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8), jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8), jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  return jpeg;
}

}  // namespace

// What we write decodes with djpeg to exactly what our reader delivers, and
// is the same file cjpeg writes for the same pixels and settings.
TEST(Jpeg, WrittenFilesMatchCjpegAndDecodeLikeDjpeg) {
  TempDir dir;
  for (auto [w, h, q] : {std::tuple{1, 1, 75}, {17, 9, 1}, {64, 33, 50}, {101, 77, 100}, {40, 40, 90}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h << " q" << q);
    auto image = ScanLike(w, h);
    const std::string ours = dir / "ours.jpg", bmp = dir / "in.bmp", theirs = dir / "theirs.jpg";
    ASSERT_EQ(WriteJpegFile(ours, *image, q), jpgOk);
    ASSERT_EQ(WriteBitmapFile(bmp, image->Header, image->Bits), 0);
    ASSERT_EQ(RunCommand("cjpeg -quality " + std::to_string(q) + " -dct int -baseline -outfile " + Quote(theirs) +
                         " " + Quote(bmp)),
              0);
    // cjpeg takes the BMP's density as whole dots per cm, as we round it here.
    EXPECT_EQ(ReadBytes(ours), ReadBytes(theirs));

    std::unique_ptr<TDIBImage> decoded, reference;
    ASSERT_EQ(ReadJpegFile(ours, decoded), jpgOk);
    ASSERT_EQ(RunCommand("djpeg -bmp -dct int -outfile " + Quote(dir / "djpeg.bmp") + " " + Quote(ours)), 0);
    ASSERT_EQ(ReadBitmapFile(dir / "djpeg.bmp", reference), 0);
    EXPECT_TRUE(SamePixels(*decoded, *reference));
    EXPECT_EQ(decoded->Header->biBitCount, 24);
    EXPECT_EQ(decoded->Header->biPlanes, 1);
  }
}

TEST(Jpeg, WritesDensityInDotsPerCentimetre) {
  TempDir dir;
  auto image = ScanLike(8, 8, 11811, 3780);
  ASSERT_EQ(WriteJpegFile(dir / "a.jpg", *image, 75), jpgOk);
  const auto bytes = ReadBytes(dir / "a.jpg");
  ASSERT_GT(bytes.size(), 18u);
  ASSERT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 11), std::string("JFIF\0", 5));
  EXPECT_EQ(bytes[13], 2);                      // dots per cm
  EXPECT_EQ(bytes[14] << 8 | bytes[15], 118);   // round(118.11)
  EXPECT_EQ(bytes[16] << 8 | bytes[17], 38);    // round(37.8)
  // Read back: 118 dots/cm is 11800 pixels per metre.
  std::unique_ptr<TDIBImage> back;
  ASSERT_EQ(ReadJpegFile(dir / "a.jpg", back), jpgOk);
  EXPECT_EQ(back->Header->biXPelsPerMeter, 11800);
  EXPECT_EQ(back->Header->biYPelsPerMeter, 3800);
}

TEST(Jpeg, ReadsResolutionFromEachDensityUnit) {
  TempDir dir;
  auto image = ScanLike(8, 8);
  ASSERT_EQ(WriteJpegFile(dir / "a.jpg", *image, 75), jpgOk);
  auto bytes = ReadBytes(dir / "a.jpg");
  struct Case { uint8_t unit; uint16_t x, y; int32_t xppm, yppm; };
  // unit 3 is none of the known ones: the decoder's values (none) stay.
  for (const Case& c : {Case{1, 300, 72, 11811, 2835}, Case{2, 118, 1, 11800, 100}, Case{0, 1, 2, 2835, 5669},
                        Case{3, 300, 300, 0, 0}}) {
    bytes[13] = c.unit;
    bytes[14] = uint8_t(c.x >> 8), bytes[15] = uint8_t(c.x);
    bytes[16] = uint8_t(c.y >> 8), bytes[17] = uint8_t(c.y);
    WriteBytes(dir / "d.jpg", bytes);
    std::unique_ptr<TDIBImage> read;
    ASSERT_EQ(ReadJpegFile(dir / "d.jpg", read), jpgOk) << int(c.unit);
    EXPECT_EQ(read->Header->biXPelsPerMeter, c.xppm) << int(c.unit);
    EXPECT_EQ(read->Header->biYPelsPerMeter, c.yppm) << int(c.unit);
  }
}

TEST(Jpeg, GreyFileOpensAsGreyColourPicture) {
  TempDir dir;
  auto image = ScanLike(33, 17);
  ASSERT_EQ(WriteBitmapFile(dir / "in.bmp", image->Header, image->Bits), 0);
  ASSERT_EQ(RunCommand("cjpeg -grayscale -outfile " + Quote(dir / "g.jpg") + " " + Quote(dir / "in.bmp")), 0);
  std::unique_ptr<TDIBImage> grey, reference;
  ASSERT_EQ(ReadJpegFile(dir / "g.jpg", grey), jpgOk);
  ASSERT_EQ(RunCommand("djpeg -bmp -outfile " + Quote(dir / "ref.bmp") + " " + Quote(dir / "g.jpg")), 0);
  // djpeg writes grey as an 8-bit palette BMP: compare value by value.
  ASSERT_EQ(RunCommand("convert-im6.q16 " + Quote(dir / "ref.bmp") + " -type TrueColor " + Quote("bmp3:" + dir / "ref24.bmp")), 0);
  ASSERT_EQ(ReadBitmapFile(dir / "ref24.bmp", reference), 0);
  EXPECT_TRUE(SamePixels(*grey, *reference));
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 33; ++x) {
      const uint8_t* p = grey->Row(y) + 3 * x;
      ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
    }
}

// CMYK, broken, truncated, empty, missing: a read error, never a picture.
TEST(Jpeg, RefusesWhatDoesNotDecodeToAColourPicture) {
  TempDir dir;
  auto image = ScanLike(64, 64);
  ASSERT_EQ(WriteJpegFile(dir / "good.jpg", *image, 75), jpgOk);
  const auto good = ReadBytes(dir / "good.jpg");
  ASSERT_TRUE(WriteRawJpeg(dir / "cmyk.jpg", 64, 64, JCS_CMYK));
  // Arithmetic coding: a 1 KB file may claim 65000 x 65000 and decode as
  // grey past its data, so it is refused whole.
  ASSERT_TRUE(WriteRawJpeg(dir / "arithmetic.jpg", 64, 64, JCS_RGB, true));
  WriteBytes(dir / "arithmetic-claims-huge.jpg", ClaimingSize(ReadBytes(dir / "arithmetic.jpg"), 65000, 65000));
  WriteBytes(dir / "truncated.jpg", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
  auto cutScan = std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2);
  cutScan.push_back(0xFF), cutScan.push_back(0xD9);  // the pixel data ends at an end-of-image marker
  WriteBytes(dir / "cut-scan.jpg", cutScan);
  // A header claiming 65000 x 65000 pixels in front of the data for 64 x 64.
  WriteBytes(dir / "claims-huge.jpg", ClaimingSize(good, 65000, 65000));
  WriteBytes(dir / "header-only.jpg", std::vector<uint8_t>(good.begin(), good.begin() + 200));
  auto garbled = good;
  for (size_t i = 0; i < 40; ++i) garbled[i + 2] = 0xFF;  // markers destroyed
  WriteBytes(dir / "garbled.jpg", garbled);
  WriteBytes(dir / "empty.jpg", {});
  WriteBytes(dir / "text.jpg", {'h', 'e', 'l', 'l', 'o'});
  std::filesystem::create_directory(dir / "folder.jpg");
  for (const char* name : {"cmyk.jpg", "arithmetic.jpg", "arithmetic-claims-huge.jpg", "truncated.jpg", "cut-scan.jpg", "claims-huge.jpg", "header-only.jpg",
                           "garbled.jpg", "empty.jpg", "text.jpg", "missing.jpg", "folder.jpg"}) {
    // Under an address-space cap: the file claiming 65000 x 65000 must be
    // refused by its size, not by whether 12 GB happen to be free.
    const int code = RunUnderAddressCap([&] {
      std::unique_ptr<TDIBImage> read;
      const int c = ReadJpegFile(dir / name, read);
      return read ? 99 : c;
    });
    EXPECT_EQ(code, jpgReadError) << name;
  }
  EXPECT_EQ(JpegResultMessage(jpgReadError, dir / "cmyk.jpg"), "File cmyk.jpg read error");
}

TEST(Jpeg, CancelStopsReadingAndWritingAndKeepsTheOldFile) {
  TempDir dir;
  auto image = ScanLike(300, 200);
  const std::string file = dir / "a.jpg";
  ASSERT_EQ(WriteJpegFile(file, *image, 75), jpgOk);
  const auto before = ReadBytes(file);

  std::vector<float> seen;
  auto stopHalfway = [&](float f) {
    seen.push_back(f);
    return f < 0.5f;
  };
  std::unique_ptr<TDIBImage> read;
  EXPECT_EQ(ReadJpegFile(file, read, stopHalfway), jpgReadCancelled);
  EXPECT_EQ(read, nullptr);
  EXPECT_EQ(JpegResultMessage(jpgReadCancelled, file), "File a.jpg read error");
  ASSERT_FALSE(seen.empty());
  EXPECT_GE(seen.back(), 0.5f);

  auto other = ScanLike(300, 200, 100, 100);
  EXPECT_EQ(WriteJpegFile(file, *other, 20, stopHalfway), jpgWriteCancelled);
  EXPECT_EQ(JpegResultMessage(jpgWriteCancelled, file), "File a.jpg write error");
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary left

  // A callback that throws cancels instead of unwinding through libjpeg.
  auto throws = [](float) -> bool { throw std::runtime_error("x"); };
  EXPECT_EQ(ReadJpegFile(file, read, throws), jpgReadCancelled);

  // Progress of a whole read rises to 1.
  seen.clear();
  ASSERT_EQ(ReadJpegFile(file, read, [&](float f) { seen.push_back(f); return true; }), jpgOk);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LE(seen.back(), 1.0f);
  EXPECT_GT(seen.back(), 0.9f);
}

TEST(Jpeg, WriteErrorsNameTheFile) {
  TempDir dir;
  auto image = ScanLike(4, 4);
  const std::string nowhere = dir / "no/such/folder/a.jpg";
  EXPECT_EQ(WriteJpegFile(nowhere, *image, 75), jpgCreateError);
  EXPECT_EQ(JpegResultMessage(jpgCreateError, nowhere), "Can't create file " + nowhere);
  // A picture the writer cannot encode is refused before any file is made.
  image->Header->biBitCount = 8;
  EXPECT_EQ(WriteJpegFile(dir / "b.jpg", *image, 75), jpgBadImage);
  EXPECT_FALSE(std::filesystem::exists(dir / "b.jpg"));
}

TEST(Jpeg, DensityConversionsRoundHalfToEven) {
  int32_t ppm = -1;
  EXPECT_TRUE(JfifDensityToPelsPerMeter(1, 300, ppm));
  EXPECT_EQ(ppm, 11811);
  EXPECT_TRUE(JfifDensityToPelsPerMeter(1, 72, ppm));
  EXPECT_EQ(ppm, 2835);
  EXPECT_FALSE(JfifDensityToPelsPerMeter(7, 72, ppm));
  EXPECT_EQ(PelsPerMeterToDotsPerCm(11811), 118);
  EXPECT_EQ(PelsPerMeterToDotsPerCm(250), 2);   // 2.5 -> 2
  EXPECT_EQ(PelsPerMeterToDotsPerCm(350), 4);   // 3.5 -> 4
  EXPECT_EQ(PelsPerMeterToDotsPerCm(-5000), 0);
  EXPECT_EQ(PelsPerMeterToDotsPerCm(100000000), 65535);
}

// Damaged files of every kind end as a picture or a read error, never a
// crash or a read outside a buffer (run under AddressSanitizer as well).
TEST(Jpeg, DamagedFilesNeverCrash) {
  TempDir dir;
  auto image = ScanLike(48, 40);
  ASSERT_EQ(WriteJpegFile(dir / "good.jpg", *image, 75), jpgOk);
  const auto good = ReadBytes(dir / "good.jpg");
  uint32_t x = 12345;
  auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 8; };
  int opened = 0, refused = 0;
  for (int round = 0; round < 300; ++round) {
    auto bad = good;
    const int changes = 1 + static_cast<int>(next() % 8);
    for (int c = 0; c < changes; ++c) bad[next() % bad.size()] = static_cast<uint8_t>(next());
    if (round % 3 == 0) bad.resize(next() % bad.size());
    WriteBytes(dir / "bad.jpg", bad);
    std::unique_ptr<TDIBImage> read;
    const int code = ReadJpegFile(dir / "bad.jpg", read);
    ASSERT_TRUE(code == jpgOk || code == jpgReadError || code == jpgOutOfMemory) << round << ": " << code;
    ASSERT_EQ(read != nullptr, code == jpgOk);
    (code == jpgOk ? opened : refused)++;
  }
  EXPECT_GT(refused, 0);
}
