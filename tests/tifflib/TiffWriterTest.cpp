// StoreTIFF: the file layout, banded writes, failures that leave no file,
// and every variant checked by libtiff (tiffinfo, tiffcp, tiffcmp) and
// ImageMagick.
#include <gtest/gtest.h>

#include <filesystem>

#include "TiffTestFiles.h"

namespace {

// The bytes are put together one by one, so the result is the same on a host of either byte order.
// Each byte is widened to uint32_t before the shift; a top byte of 0x80 or more would otherwise
// shift into the sign bit of an int. Nothing checks the range: at + 3 must lie inside the vector.
uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
  return uint32_t{v[at]} | uint32_t{v[at + 1]} << 8 | uint32_t{v[at + 2]} << 16 | uint32_t{v[at + 3]} << 24;
}
uint16_t Le16(const std::vector<uint8_t>& v, size_t at) { return static_cast<uint16_t>(v[at] | v[at + 1] << 8); }

// Directory entries by tag: type, count, value field.
struct TEntryView {
  uint16_t type;
  uint32_t count, value;
};
// Follows the directory offset at byte 4 to a 16-bit entry count and then 12-byte entries: tag at
// 0, type at 2, count at 4, value at 8. The map sorts by tag, so the order in the file shows only
// through `order`, which is appended to and not cleared first.
std::map<uint16_t, TEntryView> Directory(const std::vector<uint8_t>& file, std::vector<uint16_t>* order = nullptr) {
  std::map<uint16_t, TEntryView> tags;
  const uint32_t ifd = Le32(file, 4);
  const uint16_t n = Le16(file, ifd);
  for (uint16_t i = 0; i < n; ++i) {
    const size_t e = ifd + 2 + 12 * i;
    // The value field is read as 32 bits whatever the type. A single 16-bit value still comes out
    // right, because little-endian puts it in the low half, provided the other two bytes are zero.
    tags[Le16(file, e)] = {Le16(file, e + 2), Le32(file, e + 4), Le32(file, e + 8)};
    if (order) order->push_back(Le16(file, e));
  }
  return tags;
}

// With one strip the value fields of 273 and 279 hold the offset and the length themselves, and
// `strip` is ignored. With more they point to arrays, read here as 32-bit elements.
std::vector<uint8_t> StripBytes(const std::vector<uint8_t>& file, size_t strip) {
  auto d = Directory(file);
  // operator[] adds a missing tag as an entry of zeros, and adding to a std::map leaves earlier
  // references valid, so `off` survives the lookup of 279.
  const auto& off = d[273];
  const auto& cnt = d[279];
  if (off.count == 1) return {file.begin() + off.value, file.begin() + off.value + cnt.value};
  const uint32_t o = Le32(file, off.value + 4 * strip), c = Le32(file, cnt.value + 4 * strip);
  return {file.begin() + o, file.begin() + o + c};
}

// GoogleTest makes a new fixture for each test, so each has its own folder and library object. The
// fatal assertion in SetUp keeps the test body from running when the library did not load.
class TiffWriter : public ::testing::Test {
 protected:
  TTiffLib lib;
  TempDir dir;
  void SetUp() override { ASSERT_TRUE(lib.Loaded()); }
};

TEST_F(TiffWriter, TwoByTwoRgbFileLayout) {
  TBitmap b = RandomBitmap(2, 2, 24);
  // Two different resolutions, so that exchanged X and Y would show. 11811 pixels a metre is
  // 118.11 a centimetre, about 300 dpi; 3937 is about 100 dpi.
  b.header.biXPelsPerMeter = 11811;
  b.header.biYPelsPerMeter = 3937;
  const std::string path = dir / "a.tif";
  ASSERT_EQ(StoreBitmap(lib, path, b, false), 0);
  const auto f = ReadBytes(path);
  // 8 bytes of header, 12 of pixels, 6 of BitsPerSample and 16 for two rationals make 42, where
  // the directory starts. It takes 2 bytes for the count, 12 for each of its 12 entries and 4 for
  // the next offset: 192 bytes in all.
  ASSERT_EQ(f.size(), 42u + 2 + 12 * 12 + 4);
  EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 4), (std::vector<uint8_t>{'I', 'I', 42, 0}));
  EXPECT_EQ(Le32(f, 4), 42u);
  // Pixels R, G, B, top row first.
  const auto rgb = TopDownSamples(b);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 8, f.begin() + 20), rgb);
  // BitsPerSample 8, 8, 8; then 11811/100 and 3937/100.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Le16(f, 20 + 2 * i), 8);
  EXPECT_EQ(Le32(f, 26), 11811u);
  EXPECT_EQ(Le32(f, 30), 100u);
  EXPECT_EQ(Le32(f, 34), 3937u);
  EXPECT_EQ(Le32(f, 38), 100u);
  std::vector<uint16_t> order;
  auto d = Directory(f, &order);
  // TIFF wants the tags in ascending order; the map would hide a wrong one, hence the separate
  // list.
  EXPECT_EQ(order, (std::vector<uint16_t>{256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283, 296}));
  EXPECT_EQ(d[256].value, 2u);
  EXPECT_EQ(d[257].value, 2u);
  EXPECT_EQ(d[258].count, 3u);
  // Three 16-bit values need 6 bytes and do not fit the 4-byte field, so it holds their offset.
  EXPECT_EQ(d[258].value, 20u);
  EXPECT_EQ(d[259].value, 1u);
  EXPECT_EQ(d[262].value, 2u);
  EXPECT_EQ(d[273].value, 8u);
  EXPECT_EQ(d[277].value, 3u);
  // A strip aims at 8192 bytes: 8192 / 6 gives 1365 rows, more than the picture has, so there is
  // one strip.
  EXPECT_EQ(d[278].value, 8192u / 6);
  EXPECT_EQ(d[279].value, 12u);
  EXPECT_EQ(d[282].value, 26u);
  EXPECT_EQ(d[283].value, 34u);
  // Unit 3 is the centimetre, which is why the rationals divide pixels per metre by 100.
  EXPECT_EQ(d[296].value, 3u);
  EXPECT_EQ(Le32(f, f.size() - 4), 0u);
}

TEST_F(TiffWriter, StripSizesFollowTheRowBytes) {
  // rb 3000: two rows per strip, the last strip one row when the count is odd.
  TBitmap b = RandomBitmap(1000, 5, 24);
  ASSERT_EQ(StoreBitmap(lib, dir / "a.tif", b, false), 0);
  auto f = ReadBytes(dir / "a.tif");
  auto d = Directory(f);
  EXPECT_EQ(d[278].value, 2u);
  ASSERT_EQ(d[279].count, 3u);
  // Five rows in strips of two make 6000, 6000 and 3000 bytes. The counts are 4 bytes each, so the
  // third is at + 8.
  EXPECT_EQ(Le32(f, d[279].value), 6000u);
  EXPECT_EQ(Le32(f, d[279].value + 8), 3000u);
  EXPECT_EQ(Le32(f, d[273].value + 4), 8u + 6000);
  // rb 9000: one strip, RowsPerStrip 2^32 - 1.
  b = RandomBitmap(3000, 3, 24);
  ASSERT_EQ(StoreBitmap(lib, dir / "b.tif", b, false), 0);
  f = ReadBytes(dir / "b.tif");
  d = Directory(f);
  // A row longer than 8192 bytes would give zero rows per strip, so the whole picture, 3 x 9000
  // bytes, goes into one.
  EXPECT_EQ(d[278].value, 0xFFFFFFFFu);
  EXPECT_EQ(d[273].count, 1u);
  EXPECT_EQ(d[273].value, 8u);
  EXPECT_EQ(d[279].value, 27000u);
}

TEST_F(TiffWriter, ColourMapTakesTheUsedEntriesThenZeros) {
  TBitmap b = RandomBitmap(7, 3, 8);
  b.header.biClrUsed = 16;
  ASSERT_EQ(StoreBitmap(lib, dir / "a.tif", b, false), 0);
  const auto f = ReadBytes(dir / "a.tif");
  auto d = Directory(f);
  ASSERT_EQ(d[320].count, 768u);
  EXPECT_EQ(d[262].value, 3u);
  EXPECT_EQ(d[258].value, 8u);
  for (int channel = 0; channel < 3; ++channel)
    for (int i = 0; i < 256; ++i) {
      // The palette has four bytes an entry with blue first, so channel 0, red, is byte 2. Times
      // 257 spreads 8 bits over 16: 255 becomes 65535. The file holds all reds, then all greens,
      // then all blues.
      const uint16_t want = i < 16 ? b.palette[4 * i + 2 - channel] * 257 : 0;
      ASSERT_EQ(Le16(f, d[320].value + 2 * (channel * 256 + i)), want) << channel << " " << i;
    }
  // A count above the palette's size is held to it.
  b.header.biClrUsed = 1000;
  ASSERT_EQ(StoreBitmap(lib, dir / "b.tif", b, false), 0);
}

// A band may end inside a strip, and the next call must go on from there. At 9000 x 1 bit a row is
// 1125 bytes and a strip 7 rows, so the first 11 rows stop in the middle of the second strip, with
// its LZW codes unfinished.
TEST_F(TiffWriter, BandedWriteMakesTheSameFileAsOneCall) {
  for (auto [width, bits, lzw] : {std::tuple{37, 24, false}, {37, 24, true}, {3000, 24, true}, {5000, 8, false},
                                  {9000, 1, true}, {33, 32, true}, {11, 4, false}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << bits << (lzw ? " lzw" : ""));
    TBitmap b = RandomBitmap(width, 30, bits, 3);
    ASSERT_EQ(StoreBitmap(lib, dir / "one.tif", b, lzw), 0);
    ASSERT_EQ(StoreBitmap(lib, dir / "bands.tif", b, lzw, 11), 0);  // calls of 11, 11, 8 rows
    EXPECT_EQ(ReadBytes(dir / "one.tif"), ReadBytes(dir / "bands.tif"));
  }
}

TEST_F(TiffWriter, AllZeroLzwStripIsOneCodeStream) {
  TBitmap b = RandomBitmap(40, 20, 24);
  std::fill(b.pixels.begin(), b.pixels.end(), 0);
  ASSERT_EQ(StoreBitmap(lib, dir / "z.tif", b, true), 0);
  const auto f = ReadBytes(dir / "z.tif");
  const auto strip = StripBytes(f, 0);
  ASSERT_GE(strip.size(), 3u);
  // Clear (256) in 9 bits: 1000 0000 0...
  EXPECT_EQ(strip[0], 0x80);
  // The ninth bit of the Clear code is the top bit of the second byte.
  EXPECT_EQ(strip[1] & 0x80, 0);
  ASSERT_EQ(RunCommand("tiffcp -c none '" + dir / "z.tif" + "' '" + dir / "plain.tif" + "'"), 0);
  auto plain = ReadBytes(dir / "plain.tif");
  auto zeros = StripBytes(plain, 0);
  EXPECT_EQ(zeros, std::vector<uint8_t>(zeros.size(), 0));
  EXPECT_EQ(zeros.size(), 40u * 3 * 20);
}

// Every depth, both compressions, one call and bands, strips and single-strip
// mode: libtiff reads the file without a complaint and decodes our pixels.
TEST_F(TiffWriter, PeersReadEveryVariant) {
  struct Case {
    int width, height, bits;
    bool imageMagick = true;  // ImageMagick 6 cannot hold 4-bit rows over 8192 bytes, from any writer
  };
  // The 4-bit 17000, 8-bit 8500, 24-bit 2800 and 32-bit 2100 widths give rows of 8400 or 8500
  // bytes, over 8192, and so a single strip. 300 x 500 has 900-byte rows, 9 to a strip, 56 strips.
  const Case cases[] = {{13, 9, 1},  {9000, 3, 1},  {15, 7, 4},    {17000, 2, 4, false}, {19, 11, 8}, {8500, 3, 8},
                        {21, 13, 24}, {2800, 4, 24}, {23, 5, 32}, {2100, 3, 32},        {300, 500, 24}};
  for (const Case& c : cases)
    for (bool lzw : {false, true})
      for (int band : {0, 2}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits << (lzw ? " lzw" : "")
                                        << " band " << band);
        TBitmap b = RandomBitmap(c.width, c.height, c.bits, static_cast<uint32_t>(c.width + c.bits));
        if (c.bits == 32) b.header.biXPelsPerMeter = 0;
        const std::string path = dir / "v.tif";
        ASSERT_EQ(StoreBitmap(lib, path, b, lzw, band), 0);
        EXPECT_EQ(TiffinfoComplaints(path), "");
        if (c.imageMagick) {
          EXPECT_EQ(PeerDecode(path, c.bits == 32 ? "cmyk" : "rgb", dir), TopDownSamples(b));
        }
        // libtiff's own copy, decompressed, has our pixels too.
        ASSERT_EQ(RunCommand("tiffcp -c none '" + path + "' '" + dir / "copy.tif" + "'"), 0);
        auto r = ReadWhole(lib, dir / "copy.tif");
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(TopDownSamples(r.bitmap), TopDownSamples(b));
      }
}

TEST_F(TiffWriter, MoreStripsThanSixteenBitsCount) {
  // 1366 pixels: 4098 bytes a row, one row per strip; 65600 strips.
  const int width = 1366, height = 65600;
  BITMAPINFOHEADER h = MakeHeader24(width, height);
  // Bitmap rows are padded to a multiple of 4: 4098 bytes become 4100. size_t keeps the product
  // with the height from overflowing.
  const size_t stride = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> pixels(stride * height, 0);
  // Sparse marks in a black picture: a strip read from the wrong place would move or lose one.
  for (int y = 0; y < height; y += 997) pixels[stride * y + (y % width) * 3] = static_cast<uint8_t>(y);
  TTIFFInfo info{};
  const std::string path = dir / "long.tif";
  ASSERT_EQ(lib.Store(path.c_str(), smLZW, info, &h, pixels.data(), nullptr), 0);
  // 65600 cut to 16 bits would be 64.
  EXPECT_EQ(Directory(ReadBytes(path))[273].count, 65600u);
  EXPECT_EQ(TiffinfoComplaints(path), "");
  auto r = ReadWhole(lib, path);
  ASSERT_EQ(r.code, 0);
  EXPECT_TRUE(r.bitmap.pixels == pixels);
}

// The callback is a plain function pointer without a context argument, so its count is static and
// must be set before each use. From 0 the first call already answers false; from -2 two calls
// would pass.
struct TCancelAt {
  static inline int calls = 0;
  static bool AnswerNo(float) { return ++calls < 1; }
};

TEST_F(TiffWriter, FailuresLeaveNoFile) {
  const std::string path = dir / "x.tif";
  TBitmap b = RandomBitmap(20, 10, 24);
  TBitmap other = RandomBitmap(21, 10, 24);
  TTIFFInfo info{};
  // Counts everything in the folder, so a temporary file left under another name is noticed too.
  auto fileCount = [&] {
    return std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator{});
  };
  // A later band of another width.
  ASSERT_EQ(lib.Store(path.c_str(), smPlainMore, info, &b.header, b.pixels.data(), nullptr), 100);
  // The 100 before this means the band was taken and more is expected. The same answer to the next
  // first band shows that a failure also ends the write in progress.
  EXPECT_EQ(lib.Store(path.c_str(), smPlain, info, &other.header, other.pixels.data(), nullptr), 15);
  EXPECT_EQ(fileCount(), 0);
  // A last call that changes the compression.
  ASSERT_EQ(lib.Store(path.c_str(), smPlainMore, info, &b.header, b.pixels.data(), nullptr), 100);
  EXPECT_EQ(lib.Store(path.c_str(), smLZW, info, &b.header, b.pixels.data(), nullptr), 16);
  EXPECT_EQ(fileCount(), 0);
  // A null header abandons the banded write.
  ASSERT_EQ(lib.Store(path.c_str(), smLZWMore, info, &b.header, b.pixels.data(), nullptr), 100);
  EXPECT_EQ(lib.Store(path.c_str(), smLZW, info, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(fileCount(), 0);
  // Cancelled on the first row.
  TCancelAt::calls = 0;
  EXPECT_EQ(lib.Store(path.c_str(), smPlain, info, &b.header, b.pixels.data(), TCancelAt::AnswerNo), 30);
  EXPECT_EQ(fileCount(), 0);
  // A folder that does not exist.
  EXPECT_EQ(lib.Store((dir / "no/x.tif").c_str(), smPlain, info, &b.header, b.pixels.data(), nullptr), 10);
  // A failed write of an existing file leaves it as it was.
  WriteBytes(path, {1, 2, 3});
  TCancelAt::calls = 0;
  EXPECT_EQ(lib.Store(path.c_str(), smPlain, info, &b.header, b.pixels.data(), TCancelAt::AnswerNo), 30);
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(fileCount(), 1);
}

TEST_F(TiffWriter, HeaderAndModeChecks) {
  struct Case {
    const char* what;
    void (*change)(BITMAPINFOHEADER&);
    uint8_t mode;
    int code;
  };
  const Case cases[] = {
      {"planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }, smPlain, 5},
      {"compression", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }, smPlain, 5},
      {"size image", [](BITMAPINFOHEADER& h) { h.biSizeImage = 4; }, smPlain, 5},
      {"bit count", [](BITMAPINFOHEADER& h) { h.biBitCount = 16; }, smPlain, 5},
      {"width 0", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }, smPlain, 5},
      {"height 0", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }, smPlain, 5},
      {"top-down", [](BITMAPINFOHEADER& h) { h.biHeight = -3; }, smPlain, 5},
      {"mode", [](BITMAPINFOHEADER&) {}, 2, 16},
  };
  TBitmap b = RandomBitmap(5, 3, 24);
  TTIFFInfo info{};
  for (const Case& c : cases) {
    // Each case changes a fresh copy, so one wrong field at a time is tested.
    BITMAPINFOHEADER h = b.header;
    c.change(h);
    EXPECT_EQ(lib.Store((dir / "h.tif").c_str(), c.mode, info, &h, b.pixels.data(), nullptr), c.code) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir / "h.tif")) << c.what;
  }
}

struct TProgressLog {
  static inline std::vector<float> seen;
  static bool Record(float f) {
    seen.push_back(f);
    return true;
  }
};

TEST_F(TiffWriter, ProgressPerRowOfTheCallThenOne) {
  TBitmap b = RandomBitmap(5, 4, 24);
  TProgressLog::seen.clear();
  ASSERT_EQ(StoreBitmap(lib, dir / "p.tif", b, false, 0, TProgressLog::Record), 0);
  // Row y of 4 reports y / 4 before the final 1. These fractions are exact in a float, so
  // comparing them for equality holds.
  EXPECT_EQ(TProgressLog::seen, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST_F(TiffWriter, CmykKeepsItsBytesAndDotRange) {
  TBitmap b = RandomBitmap(6, 2, 32);
  TTIFFInfo info{};
  // The high bytes are set on purpose: only the low byte of each value goes into the file.
  info.DotRange[0][0] = 0x0105;
  info.DotRange[0][1] = 0x01F0;
  ASSERT_EQ(lib.Store((dir / "c.tif").c_str(), smPlain, info, &b.header, b.pixels.data(), nullptr), 0);
  auto f = ReadBytes(dir / "c.tif");
  auto d = Directory(f);
  EXPECT_EQ(d[262].value, 5u);
  EXPECT_EQ(d[336].type, 1);
  EXPECT_EQ(d[336].count, 2u);
  EXPECT_EQ(d[336].value, 0xF005u);  // the low bytes 5 and 0xF0, then zeros
  auto r = ReadWhole(lib, dir / "c.tif");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.info.IsCMYK, 1);
  EXPECT_EQ(r.info.DotRange[0][0], 5);
  EXPECT_EQ(r.info.DotRange[0][1], 0xF0);
  EXPECT_EQ(r.bitmap.pixels, b.pixels);
}

}  // namespace

namespace {

// The encoder asks the child it found or made last under each prefix before
// its hash table, where that answers often (smooth rows) and not where it
// rarely does (noise), and its generations of tables wrap after 4095. Bands
// of smooth and noisy rows over 34 MB switch it back and forth and wrap them
// (a table lasts about 5 KB of noise); libtiff must read the same pixels.
TEST_F(TiffWriter, LzwOverSmoothAndNoisyBandsReadsBackByLibtiff) {
  // A row is 12000 bytes, so all of it is one strip. 1800 of the rows are noise, 21.6 MB, which at
  // 5 KB a table makes about 4300 tables, enough to pass 4095.
  const int width = 4000, height = 2800;
  TBitmap b = RandomBitmap(width, height, 24, 5);
  const int64_t stride = b.Stride();
  uint32_t seed = 17;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b.pixels.data() + static_cast<size_t>(y) * stride;
    const bool smooth = (y / 150) % 3 == 0;
    for (int x = 0; x < 3 * width; ++x) {
      // The seed wraps modulo 2^32, which unsigned arithmetic allows. The top byte is taken
      // because the low bits of such a generator repeat after short periods.
      seed = seed * 1103515245u + 12345u;
      row[x] = smooth ? static_cast<uint8_t>((x / 3 + y) / 11 + (x % 3) * 40) : static_cast<uint8_t>(seed >> 24);
    }
  }
  const std::string path = dir / "bands.tif";
  ASSERT_EQ(StoreBitmap(lib, path, b, true), 0);
  ASSERT_EQ(RunCommand("tiffcp -c none '" + path + "' '" + dir / "plain.tif" + "'"), 0);
  auto r = ReadWhole(lib, dir / "plain.tif");
  ASSERT_EQ(r.code, 0);
  EXPECT_TRUE(TopDownSamples(r.bitmap) == TopDownSamples(b));
}

}  // namespace
