// ReadTIFF: files made by libtiff's tiffcp and by ImageMagick read to the
// pixels libtiff decodes; the modes, bands, steps and windows; result codes
// of broken and unsupported files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "AddressCap.h"
#include "TiffTestFiles.h"

namespace {

class TiffReader : public ::testing::Test {
 protected:
  TTiffLib lib;
  TempDir dir;
  void SetUp() override { ASSERT_TRUE(lib.Loaded()); }

  // Our uncompressed file of a random bitmap: the source for the peers.
  std::string Source(const TBitmap& b, const std::string& name = "src.tif") {
    const std::string path = dir / name;
    EXPECT_EQ(StoreBitmap(lib, path, b, false), 0);
    return path;
  }
  std::string Save(const std::vector<uint8_t>& bytes, const std::string& name = "f.tif") {
    WriteBytes(dir / name, bytes);
    return dir / name;
  }
};

TEST_F(TiffReader, ReadsWhatLibtiffAndImageMagickWrite) {
  const std::string src = Source(RandomBitmap(37, 23, 24, 11));
  struct Case {
    const char* command;  // {in} and {out} are replaced
    const char* peerFormat;
  };
  const Case cases[] = {
      {"tiffcp -c none -r 4 -L {in} {out}", "rgb"},
      {"tiffcp -c none -r 5 -B {in} {out}", "rgb"},
      {"tiffcp -c packbits -r 3 {in} {out}", "rgb"},
      {"tiffcp -c packbits -r 7 -B {in} {out}", "rgb"},
      {"tiffcp -c lzw -r 6 {in} {out}", "rgb"},
      {"tiffcp -c lzw -B {in} {out}", "rgb"},
      {"convert-im6.q16 {in} -compress lzw {out}", "rgb"},
      {"convert-im6.q16 {in} -compress rle -define tiff:rows-per-strip=2 {out}", "rgb"},
      {"convert-im6.q16 {in} -define tiff:endian=msb -define tiff:rows-per-strip=5 {out}", "rgb"},
      {"convert-im6.q16 {in} -type palette -colors 2 {out}", "rgb"},
      {"convert-im6.q16 {in} -type palette -colors 16 {out}", "rgb"},
      {"convert-im6.q16 {in} -type palette -colors 16 -compress lzw {out}", "rgb"},
      {"convert-im6.q16 {in} -type palette -colors 200 -compress rle -define tiff:endian=msb {out}", "rgb"},
      {"convert-im6.q16 {in} -type palette -colors 200 -define tiff:rows-per-strip=4 {out}", "rgb"},
      {"convert-im6.q16 {in} -monochrome -depth 1 {out}", "rgb"},
      {"convert-im6.q16 {in} -monochrome -depth 1 -compress group4 tiff:{out}.g4 && tiffcp -c none {out}.g4 {out}", "rgb"},
      {"convert-im6.q16 {in} -colorspace cmyk {out}", "cmyk"},
      {"convert-im6.q16 {in} -colorspace cmyk -compress lzw -define tiff:endian=msb {out}", "cmyk"},
      {"convert-im6.q16 {in} -type palette -colors 16 tiff:{out}.p && tiffcp -c lzw -r 3 {out}.p {out}", "rgb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string out = dir / "peer.tif";
    std::string command = c.command;
    for (auto [key, value] : {std::pair{std::string("{in}"), src}, {std::string("{out}"), out}})
      for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, key.size(), value);
    ASSERT_EQ(RunCommand(command), 0);
    auto r = ReadWhole(lib, out);
    ASSERT_EQ(r.code, 0);
    // Horizontal differencing is left to the caller.
    if (r.info.Predictor == 2) {
      const int n = r.bitmap.header.biBitCount / 8;
      for (int y = 0; y < r.bitmap.header.biHeight; ++y)
        for (int i = n; i < r.bitmap.header.biWidth * n; ++i)
          r.bitmap.pixels[y * r.bitmap.Stride() + i] += r.bitmap.pixels[y * r.bitmap.Stride() + i - n];
    }
    const auto peer = std::string(c.peerFormat) == "rgb" ? LibtiffRgb(out, dir) : PeerDecode(out, c.peerFormat, dir);
    ASSERT_FALSE(peer.empty());
    EXPECT_EQ(TopDownSamples(r.bitmap), peer);
    // Row padding is zero.
    const int64_t used = (int64_t{r.bitmap.header.biWidth} * r.bitmap.header.biBitCount + 7) / 8;
    for (int y = 0; y < r.bitmap.header.biHeight; ++y)
      for (int64_t i = used; i < r.bitmap.Stride(); ++i) ASSERT_EQ(r.bitmap.pixels[y * r.bitmap.Stride() + i], 0);
  }
}

TEST_F(TiffReader, PredictorIsReportedNotApplied) {
  const std::string src = Source(RandomBitmap(20, 6, 24, 5));
  ASSERT_EQ(RunCommand("tiffcp -c lzw:2 '" + src + "' '" + dir / "p.tif" + "'"), 0);
  auto r = ReadWhole(lib, dir / "p.tif");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.info.Predictor, 2);
  auto plain = ReadWhole(lib, src);
  EXPECT_EQ(plain.info.Predictor, 1);
  EXPECT_NE(r.bitmap.pixels, plain.bitmap.pixels);
  EXPECT_EQ(ReadWhole(lib, dir / "p.tif", 2).code, 19);
}

TEST_F(TiffReader, UnsupportedKindsGiveTheirCodes) {
  const std::string src = Source(RandomBitmap(33, 17, 24, 2));
  const std::pair<const char*, int> cases[] = {
      {"-colorspace gray -depth 8", 4},
      {"-define tiff:tile-geometry=16x16", 5},
      {"-interlace plane", 5},
      {"-compress zip", 5},
      {"-monochrome -depth 1 -compress group4", 18},
      {"-monochrome -depth 1 -compress fax", 17},
      {"-alpha set -channel A -evaluate set 50% +channel", 4},
  };
  for (auto [options, code] : cases) {
    SCOPED_TRACE(options);
    ASSERT_EQ(RunCommand("convert-im6.q16 '" + src + "' " + options + " '" + dir / "u.tif" + "'"), 0);
    int32_t size = 0;
    BITMAPINFOHEADER h{};
    TTIFFInfo info{};
    EXPECT_EQ(lib.Read((dir / "u.tif").c_str(), rmQuery, 1, &size, &info, &h, nullptr, nullptr), code);
  }
}

TEST_F(TiffReader, BigAndLittleEndianGiveTheSameImage) {
  TBitmap b = RandomBitmap(9, 5, 24);
  std::vector<uint8_t> rgb = TopDownSamples(b);
  auto make = [&](bool big) {
    return StripFile(9, 5, 2, {8, 8, 8}, rgb, 2, big).Tag(282, 5, {300, 1}).Tag(283, 5, {150, 1}).Build();
  };
  auto little = ReadWhole(lib, Save(make(false), "ii.tif"));
  auto big = ReadWhole(lib, Save(make(true), "mm.tif"));
  ASSERT_EQ(little.code, 0);
  ASSERT_EQ(big.code, 0);
  EXPECT_EQ(TopDownSamples(little.bitmap), rgb);
  EXPECT_EQ(big.bitmap.pixels, little.bitmap.pixels);
  EXPECT_EQ(std::memcmp(&big.bitmap.header, &little.bitmap.header, 40), 0);
  EXPECT_EQ(little.bitmap.header.biXPelsPerMeter, 11811);
  EXPECT_EQ(little.bitmap.header.biYPelsPerMeter, 5906);
  // Five pixels of 3 bytes and one byte of padding.
  EXPECT_EQ(little.bitmap.header.biWidth, 9);
  EXPECT_EQ(little.bitmap.Stride(), 28);
}

// Hand-made directories and the code each gives.
TEST_F(TiffReader, DirectoryFaultsAndTheirCodes) {
  const std::vector<uint8_t> rgb(6 * 4 * 3, 0x41);
  auto rgbFile = [&](std::function<void(TTiffBuilder&)> more = {}) {
    TTiffBuilder t = StripFile(6, 4, 2, {8, 8, 8}, rgb, 2, false, more ? 0 : 1);
    if (more) more(t);
    return t.Build();
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int code;
  };
  std::vector<uint8_t> ix = rgbFile();
  ix[1] = 'X';
  std::vector<uint8_t> v43 = rgbFile();
  v43[2] = 43;
  std::vector<uint8_t> truncated = rgbFile();
  truncated.resize(30);
  TTiffBuilder unevenStrips(false);
  {
    std::vector<uint8_t> a(rgb.begin(), rgb.begin() + 37), b(rgb.begin() + 37, rgb.end());
    const uint32_t o1 = unevenStrips.Data(a), o2 = unevenStrips.Data(b);
    unevenStrips.Tag(256, 4, {6}).Tag(257, 4, {4}).Tag(258, 3, {8, 8, 8}).Tag(262, 3, {2});
    unevenStrips.Tag(273, 4, {o1, o2}).Tag(277, 3, {3}).Tag(278, 4, {2}).Tag(279, 4, {37, 35});
  }
  TTiffBuilder noCounts2(false);
  {
    const uint32_t o = noCounts2.Data(rgb);
    noCounts2.Tag(256, 4, {6}).Tag(257, 4, {4}).Tag(258, 3, {8, 8, 8}).Tag(262, 3, {2});
    noCounts2.Tag(273, 4, {o, o + 36}).Tag(277, 3, {3}).Tag(278, 4, {2});
  }
  const Case cases[] = {
      {"byte order IX", ix, 5},
      {"version 43", v43, 5},
      {"file ends in the directory", truncated, 2},
      {"grey 8 bits", StripFile(6, 4, 1, {8}, std::vector<uint8_t>(24), 4).Build(), 4},
      {"transparency mask", StripFile(6, 4, 4, {1}, std::vector<uint8_t>(4), 4).Build(), 4},
      {"no photometric", StripFile(6, 4, 99, {8, 8, 8}, rgb, 4).Build(), 5},
      {"RGB with a colour map", rgbFile([](TTiffBuilder& t) { t.Tag(320, 3, std::vector<uint32_t>(768)).Tag(259, 3, {1}); }), 5},
      {"palette with a short map",
       StripFile(6, 4, 3, {8}, std::vector<uint8_t>(24), 4).Tag(320, 3, std::vector<uint32_t>(48)).Build(), 5},
      {"map not in threes", rgbFile([](TTiffBuilder& t) { t.Tag(320, 3, std::vector<uint32_t>(7)).Tag(259, 3, {1}); }), 1},
      {"width twice", rgbFile([](TTiffBuilder& t) { t.Tag(256, 4, {7}).Tag(259, 3, {1}); }), 1},
      {"width twice, same", rgbFile([](TTiffBuilder& t) { t.Tag(256, 3, {6}).Tag(259, 3, {1}); }), 0},
      {"bits count against samples", rgbFile([](TTiffBuilder& t) { t.Tag(277, 3, {4}).Tag(259, 3, {1}); }), 1},
      {"rows per strip 0", rgbFile([](TTiffBuilder& t) { t.Tag(278, 4, {0}).Tag(259, 3, {1}); }), 1},
      {"width count 2", rgbFile([](TTiffBuilder& t) { t.Tag(256, 4, {6, 6}).Tag(259, 3, {1}); }), 5},
      {"width as RATIONAL", rgbFile([](TTiffBuilder& t) { t.Tag(256, 5, {6, 1}).Tag(259, 3, {1}); }), 5},
      {"orientation 3", rgbFile([](TTiffBuilder& t) { t.Tag(274, 3, {3}).Tag(259, 3, {1}); }), 5},
      {"orientation 1", rgbFile([](TTiffBuilder& t) { t.Tag(274, 3, {1}).Tag(259, 3, {1}); }), 0},
      {"planar 2", rgbFile([](TTiffBuilder& t) { t.Tag(284, 3, {2}).Tag(259, 3, {1}); }), 5},
      {"resolution unit 4", rgbFile([](TTiffBuilder& t) { t.Tag(296, 3, {4}).Tag(259, 3, {1}); }), 5},
      {"resolution denominator 0", rgbFile([](TTiffBuilder& t) { t.Tag(282, 5, {300, 0}).Tag(259, 3, {1}); }), 1},
      {"compression 2", rgbFile([](TTiffBuilder& t) { t.Tag(259, 3, {2}); }), 4},
      {"compression 3", rgbFile([](TTiffBuilder& t) { t.Tag(259, 3, {3}); }), 17},
      {"compression 4", rgbFile([](TTiffBuilder& t) { t.Tag(259, 3, {4}); }), 18},
      {"compression 7", rgbFile([](TTiffBuilder& t) { t.Tag(259, 3, {7}); }), 5},
      {"dot range high 300 low 400", rgbFile([](TTiffBuilder& t) { t.Tag(336, 3, {400, 300}).Tag(259, 3, {1}); }), 5},
      {"dot range count 3", rgbFile([](TTiffBuilder& t) { t.Tag(336, 3, {1, 2, 3}).Tag(259, 3, {1}); }), 5},
      {"strip offsets twice", rgbFile([](TTiffBuilder& t) { t.Tag(273, 4, {8, 100000}).Tag(259, 3, {1}); }), 1},
      {"strips of partial pixels", unevenStrips.Build(), 6},
      {"two strips, no byte counts", noCounts2.Build(), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = ReadWhole(lib, Save(c.file));
    EXPECT_EQ(r.code, c.code);
  }
}

// Strip tables and declared sizes that the file cannot back. Each read runs
// under an address-space cap, and the test's reader allocates what the query
// announces, as the program does: a file that claims a huge picture must be
// refused at the query, not after someone has asked for the memory.
TEST_F(TiffReader, StripTablesAreCheckedAgainstTheFile) {
  const std::vector<uint8_t> rgb(6 * 4 * 3, 7);
  // Offsets that point past the end of the file: a short read.
  TTiffBuilder past(false);
  past.Tag(256, 4, {6}).Tag(257, 4, {4}).Tag(258, 3, {8, 8, 8}).Tag(262, 3, {2}).Tag(277, 3, {3});
  past.Tag(278, 4, {2}).Tag(273, 4, {8, 4000000000u}).Tag(279, 4, {36, 36});
  // A table of a billion strips in a small file.
  TTiffBuilder huge(false);
  huge.Tag(256, 4, {6}).Tag(257, 4, {4}).Tag(258, 3, {8, 8, 8}).Tag(262, 3, {2}).Tag(277, 3, {3});
  huge.RawOffset(273, 4, 1000000000u, 8).RawOffset(279, 4, 1000000000u, 8);
  // Fewer strips than the rows need.
  TTiffBuilder few(false);
  const uint32_t o = few.Data(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 36));
  few.Tag(256, 4, {6}).Tag(257, 4, {4}).Tag(258, 3, {8, 8, 8}).Tag(262, 3, {2}).Tag(277, 3, {3});
  few.Tag(278, 4, {2}).Tag(273, 4, {o}).Tag(279, 4, {36});
  // A strip that runs past the end of the file.
  TTiffBuilder cut(false);
  const uint32_t c = cut.Data(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 36));
  cut.Tag(256, 4, {6}).Tag(257, 4, {4}).Tag(258, 3, {8, 8, 8}).Tag(262, 3, {2}).Tag(277, 3, {3});
  cut.Tag(278, 4, {4}).Tag(273, 4, {c}).Tag(279, 4, {72});
  auto cutBytes = cut.Build();
  cutBytes.resize(c + 50);
  // A huge picture declared (60000 x 60000 is 10.8 GB), one strip of 100
  // bytes held.
  auto claim = [](uint32_t compression, bool withCounts, uint32_t side = 60000) {
    TTiffBuilder t(false);
    const uint32_t at = t.Data(std::vector<uint8_t>(100, 0x80));
    t.Tag(256, 4, {side}).Tag(257, 4, {side}).Tag(258, 3, {8, 8, 8}).Tag(259, 3, {compression});
    t.Tag(262, 3, {2}).Tag(273, 4, {at}).Tag(277, 3, {3}).Tag(278, 4, {side});
    if (withCounts) t.Tag(279, 4, {100});
    return t.Build();
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int code;
  };
  const Case cases[] = {
      {"offsets past the end", past.Build(), 2},
      {"a billion strips", huge.Build(), 2},
      {"fewer strips than rows", few.Build(), 6},
      {"strip past the end", cutBytes, 2},
      {"huge claim, uncompressed", claim(1, true), 6},
      {"huge claim, PackBits", claim(32773, true), 6},
      {"huge claim, LZW", claim(5, true), 6},
      {"huge claim, no byte counts", claim(1, false, 30000), 2},  // counts made up: 2.7 GB from offset 8
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string path = Save(k.file);
    EXPECT_EQ(RunUnderAddressCap([&] { return ReadWhole(lib, path).code; }), k.code);
  }
  // What a small file can hold is still read: 300 x 200 in one LZW strip of
  // a few hundred bytes (far more than 64 pixels per byte).
  const std::string flat = Save(StripFile(300, 200, 2, {8, 8, 8}, std::vector<uint8_t>(300 * 200 * 3, 0x55), 200)
                                    .Build(), "flat.tif");
  const std::string lzw = dir / "flat-lzw.tif";
  ASSERT_EQ(RunCommand("tiffcp -c lzw -r 200 " + flat + " " + lzw), 0);
  ASSERT_LT(std::filesystem::file_size(lzw), 300u * 200 * 3 / 64);
  const auto r = ReadWhole(lib, lzw);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.bitmap.pixels[1000], 0x55);
}

TEST_F(TiffReader, ManyStripsAreRead) {
  // 16384 strips of one row: more than a 14-bit count.
  const int height = 16384;
  std::vector<uint8_t> rgb(size_t(height) * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 13);
  auto r = ReadWhole(lib, Save(StripFile(1, height, 2, {8, 8, 8}, rgb, 1).Build()));
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(TopDownSamples(r.bitmap), rgb);
}

TEST_F(TiffReader, BilevelFilesBecomeTwoColourPalettes) {
  // 10 pixels: every input row is 2 bytes, every output row 4.
  const std::vector<uint8_t> bits = {0xA5, 0x40, 0x0F, 0xC0, 0xFF, 0xFF};
  for (int photometric : {0, 1}) {
    auto r = ReadWhole(lib, Save(StripFile(10, 3, photometric, {1}, bits, 3).Build()));
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.bitmap.header.biBitCount, 1);
    const uint8_t zero = photometric == 0 ? 255 : 0;
    EXPECT_EQ(r.bitmap.palette, (std::vector<uint8_t>{zero, zero, zero, 0, uint8_t(255 - zero),
                                                       uint8_t(255 - zero), uint8_t(255 - zero), 0}));
    // Bottom-up, trailing bits and padding zero.
    EXPECT_EQ(r.bitmap.pixels, (std::vector<uint8_t>{0xFF, 0xC0, 0, 0, 0x0F, 0xC0, 0, 0, 0xA5, 0x40, 0, 0}));
  }
  // Without SamplesPerPixel and BitsPerSample, as minimal bilevel files come.
  TTiffBuilder t(false);
  const uint32_t o = t.Data(bits);
  t.Tag(256, 4, {10}).Tag(257, 4, {3}).Tag(262, 3, {1}).Tag(273, 4, {o}).Tag(279, 4, {6});
  EXPECT_EQ(ReadWhole(lib, Save(t.Build())).code, 0);
}

TEST_F(TiffReader, ResolutionInPixelsPerMetre) {
  const std::vector<uint8_t> rgb(3, 1);
  struct Case {
    std::vector<uint32_t> unit, x, y;
    int32_t xppm, yppm;
  };
  const Case cases[] = {{{3}, {100, 1}, {50, 1}, 10000, 5000},
                        {{2}, {300, 1}, {300, 1}, 11811, 11811},
                        {{}, {72, 1}, {96, 1}, 2835, 3780},
                        {{1}, {300, 1}, {300, 1}, 0, 0},
                        {{2}, {}, {}, 0, 0}};
  for (const Case& c : cases) {
    TTiffBuilder t = StripFile(1, 1, 2, {8, 8, 8}, rgb, 1);
    if (!c.x.empty()) t.Tag(282, 5, c.x).Tag(283, 5, c.y);
    if (!c.unit.empty()) t.Tag(296, 3, c.unit);
    auto r = ReadWhole(lib, Save(t.Build()));
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.bitmap.header.biXPelsPerMeter, c.xppm);
    EXPECT_EQ(r.bitmap.header.biYPelsPerMeter, c.yppm);
  }
}

TEST_F(TiffReader, InfoRecord) {
  const std::vector<uint8_t> cmyk(8, 9);
  TTiffBuilder t = StripFile(2, 1, 5, {8, 8, 8, 8}, cmyk, 1);
  t.Tag(336, 3, {10, 200});
  auto r = ReadWhole(lib, Save(t.Build()));
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.info.IsCMYK, 1);
  EXPECT_EQ(r.info.Predictor, 1);
  EXPECT_EQ(r.info.DotRange[0][0], 10);
  EXPECT_EQ(r.info.DotRange[0][1], 200);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(r.info.DotRange[i][0], 0);
    EXPECT_EQ(r.info.DotRange[i][1], 255);
  }
  EXPECT_EQ(r.bitmap.header.biBitCount, 32);
  // The info record is filled even when the image is refused.
  TTiffBuilder grey = StripFile(2, 1, 5, {8, 8, 8}, cmyk, 1);
  grey.Tag(317, 3, {2});
  r = ReadWhole(lib, Save(grey.Build()));
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.info.Predictor, 2);
  EXPECT_EQ(r.info.IsCMYK, 1);
}

TEST_F(TiffReader, LzwCodeStreamFaults) {
  const std::vector<uint8_t> rgb(3, 0);
  auto lzwFile = [&](std::vector<uint8_t> strip) {
    TTiffBuilder t(false);
    const uint32_t o = t.Data(strip);
    t.Tag(256, 4, {1}).Tag(257, 4, {1}).Tag(258, 3, {8, 8, 8}).Tag(259, 3, {5}).Tag(262, 3, {2});
    t.Tag(273, 4, {o}).Tag(277, 3, {3}).Tag(278, 4, {1}).Tag(279, 4, {uint32_t(strip.size())});
    return t.Build();
  };
  // Clear, 1, 2, 3, End in 9 bits: 100000000 000000001 000000010 000000011 100000001.
  auto good = ReadWhole(lib, Save(lzwFile({0x80, 0x00, 0x40, 0x40, 0x38, 0x08})));
  ASSERT_EQ(good.code, 0);
  EXPECT_EQ(good.bitmap.pixels, (std::vector<uint8_t>{3, 2, 1, 0}));
  // Clear, then code 300 before the table has it.
  EXPECT_EQ(ReadWhole(lib, Save(lzwFile({0x80, 0x4B, 0x00}))).code, 7);
  // Clear, 1, then code 259 (the next is 258).
  EXPECT_EQ(ReadWhole(lib, Save(lzwFile({0x80, 0x00, 0x60, 0x60}))).code, 7);
  // The old variant starts with Clear least significant bit first.
  EXPECT_EQ(ReadWhole(lib, Save(lzwFile({0x00, 0x01, 0x02, 0x04, 0x08}))).code, 19);
  // The stream ends before the image: no more strips.
  EXPECT_EQ(ReadWhole(lib, Save(lzwFile({0x80, 0x00, 0x60, 0x20}))).code, 6);
}

struct TProgressLog {
  static inline std::vector<float> seen;
  static inline int stopAt = -1;
  static bool Record(float f) {
    seen.push_back(f);
    return static_cast<int>(seen.size()) != stopAt;
  }
};

TEST_F(TiffReader, QueryThenExactBufferAndProgress) {
  TBitmap b = RandomBitmap(10, 4, 24);
  const std::string path = Source(b);
  int32_t size = -5;
  BITMAPINFOHEADER h{};
  TTIFFInfo info{};
  TProgressLog::seen.clear();
  ASSERT_EQ(lib.Read(path.c_str(), rmQuery, 1, &size, &info, &h, nullptr, TProgressLog::Record), 0);
  EXPECT_EQ(size, 4 * 32);
  EXPECT_EQ(h.biHeight, 4);
  EXPECT_EQ(h.biWidth, 10);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biSizeImage, 0u);
  EXPECT_EQ(TProgressLog::seen, std::vector<float>{1.0f});
  std::vector<uint8_t> pixels(size);
  TProgressLog::seen.clear();
  ASSERT_EQ(lib.Read(path.c_str(), rmRead, 1, &size, &info, &h, pixels.data(), TProgressLog::Record), 0);
  EXPECT_EQ(pixels, b.pixels);
  EXPECT_EQ(TProgressLog::seen, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
  // A zero answer stops the read; the library is idle again.
  TProgressLog::seen.clear();
  TProgressLog::stopAt = 2;
  EXPECT_EQ(lib.Read(path.c_str(), rmRead, 1, &size, &info, &h, pixels.data(), TProgressLog::Record), 30);
  TProgressLog::stopAt = -1;
  EXPECT_EQ(lib.Read(path.c_str(), rmContinue, 1, &size, &info, &h, pixels.data(), nullptr), 12);
}

TEST_F(TiffReader, EntryChecksInOrder) {
  TBitmap b = RandomBitmap(4, 4, 24);
  const std::string path = Source(b);
  int32_t size = 1000;
  std::vector<uint8_t> pixels(1000);
  BITMAPINFOHEADER h{};
  TTIFFInfo info{};
  struct Case {
    uint8_t mode;
    int32_t step;
    int code;
  };
  for (Case c : {Case{rmRead, 0, 11}, {rmRead, 1001, 11}, {5, 1, 13}, {5, 0, 13}, {rmContinue, 1, 12},
                 {rmContinue, 0, 12}, {rmRead, 1000, 0}})
    EXPECT_EQ(lib.Read(path.c_str(), c.mode, c.step, &size, &info, &h, pixels.data(), nullptr), c.code)
        << int(c.mode) << " " << c.step;
  EXPECT_EQ(lib.Read("/nonexistent/x.tif", rmQuery, 1, &size, &info, &h, nullptr, nullptr), 10);
  EXPECT_EQ(lib.Read(dir.Path().c_str(), rmQuery, 1, &size, &info, &h, nullptr, nullptr), 10);
  int32_t negative = -1;
  EXPECT_EQ(lib.Read(path.c_str(), rmRead, 1, &negative, &info, &h, pixels.data(), nullptr), 14);
  EXPECT_EQ(lib.Read(nullptr, rmRead, 1, &size, &info, nullptr, nullptr, nullptr), 0);
}

// Image rows top-down of a bitmap read in one call, as byte vectors.
std::vector<std::vector<uint8_t>> Rows(const TBitmap& b) {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < b.header.biHeight; ++y) {
    auto* row = b.pixels.data() + (b.header.biHeight - 1 - y) * b.Stride();
    rows.emplace_back(row, row + b.Stride());
  }
  return rows;
}

TEST_F(TiffReader, BandsTopDownAndBottomUp) {
  TBitmap b = RandomBitmap(7, 100, 24, 9);
  const std::string src = Source(b);
  ASSERT_EQ(RunCommand("tiffcp -r 10 '" + src + "' '" + dir / "r10.tif" + "'"), 0);
  const auto rows = Rows(b);
  const int32_t stride = 24;
  for (bool bottomUp : {false, true}) {
    SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
    std::vector<uint8_t> buffer(35 * stride + 5);
    int32_t size = static_cast<int32_t>(buffer.size());
    BITMAPINFOHEADER h{};
    TTIFFInfo info{};
    std::vector<std::pair<int, int>> bands;  // first row, code
    std::vector<std::vector<uint8_t>> got(100);
    uint8_t mode = bottomUp ? rmReadBottomUp : rmRead;
    int code = 100;
    int top = 0;
    const std::vector<int> starts = bottomUp ? std::vector<int>{90, 60, 30, 0} : std::vector<int>{0, 35, 70};
    for (size_t call = 0; code == 100 && call < 6; ++call, mode = rmContinue) {
      code = lib.Read((dir / "r10.tif").c_str(), mode, 1, &size, &info, &h, buffer.data(), nullptr);
      ASSERT_TRUE(code == 0 || code == 100) << code;
      ASSERT_LT(call, starts.size());
      top = starts[call];
      bands.push_back({h.biHeight, code});
      for (int i = 0; i < h.biHeight; ++i) {
        auto* row = buffer.data() + (h.biHeight - 1 - i) * stride;
        got[top + i].assign(row, row + stride);
      }
    }
    if (bottomUp)
      EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{10, 100}, {30, 100}, {30, 100}, {30, 0}}));
    else
      EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{35, 100}, {35, 100}, {30, 0}}));
    EXPECT_EQ(got, rows);
  }
}

TEST_F(TiffReader, BandSequenceFaults) {
  TBitmap b = RandomBitmap(7, 50, 24, 9);
  const std::string path = Source(b);
  std::vector<uint8_t> buffer(24 * 10);
  int32_t size = static_cast<int32_t>(buffer.size());
  BITMAPINFOHEADER h{};
  TTIFFInfo info{};
  ASSERT_EQ(lib.Read(path.c_str(), rmRead, 1, &size, &info, &h, buffer.data(), nullptr), 100);
  // Reading another file in the middle ends the banded read.
  EXPECT_EQ(lib.Read(path.c_str(), rmRead, 1, &size, &info, &h, buffer.data(), nullptr), 12);
  EXPECT_EQ(lib.Read(path.c_str(), rmContinue, 1, &size, &info, &h, buffer.data(), nullptr), 12);
  // A null header ends it too.
  ASSERT_EQ(lib.Read(path.c_str(), rmReadBottomUp, 1, &size, &info, &h, buffer.data(), nullptr), 100);
  EXPECT_EQ(lib.Read(path.c_str(), rmContinue, 1, &size, &info, nullptr, buffer.data(), nullptr), 0);
  EXPECT_EQ(lib.Read(path.c_str(), rmContinue, 1, &size, &info, &h, buffer.data(), nullptr), 12);
  // Bands need step 1 and room for a row.
  EXPECT_EQ(lib.Read(path.c_str(), rmRead, 2, &size, &info, &h, buffer.data(), nullptr), 13);
  int32_t tiny = 23;
  EXPECT_EQ(lib.Read(path.c_str(), rmRead, 1, &tiny, &info, &h, buffer.data(), nullptr), 14);
  ASSERT_EQ(lib.Read(path.c_str(), rmRead, 1, &size, &info, &h, buffer.data(), nullptr), 100);
  EXPECT_EQ(lib.Read(path.c_str(), rmContinue, 1, &tiny, &info, &h, buffer.data(), nullptr), 14);
  EXPECT_EQ(lib.Read(path.c_str(), rmContinue, 1, &size, &info, &h, buffer.data(), nullptr), 12);
}

TEST_F(TiffReader, StepKeepsEveryStepthPixelAndRow) {
  for (int bits : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(bits);
    TBitmap b = RandomBitmap(10, 7, bits, static_cast<uint32_t>(bits));
    const std::string path = Source(b);
    auto r = ReadWhole(lib, path, 3);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.bitmap.header.biWidth, 4);
    EXPECT_EQ(r.bitmap.header.biHeight, 3);
    const auto all = TopDownSamples(b), some = TopDownSamples(r.bitmap);
    const int n = bits == 32 ? 4 : 3;
    std::vector<uint8_t> want;
    for (int y : {0, 3, 6})
      for (int x : {0, 3, 6, 9}) want.insert(want.end(), all.begin() + (y * 10 + x) * n, all.begin() + (y * 10 + x + 1) * n);
    EXPECT_EQ(some, want);
  }
}

TEST_F(TiffReader, WindowIsClippedAndShrinks) {
  for (int bits : {4, 24}) {
    SCOPED_TRACE(bits);
    TBitmap b = RandomBitmap(10, 12, bits, 4);
    const std::string path = Source(b);
    ASSERT_EQ(RunCommand("tiffcp -c packbits -r 5 '" + path + "' '" + dir / "w.tif" + "'"), 0);
    const auto all = TopDownSamples(b);
    const int n = 3;
    struct Case {
      uint16_t l, t, r, bo;
      int x0, y0, x1, y1;
    };
    for (Case c : {Case{5, 2, 3, 9, 3, 2, 3, 9}, {2, 6, 7, 7, 2, 6, 7, 7}, {8, 10, 400, 500, 8, 10, 9, 11},
                   {0, 0, 9, 11, 0, 0, 9, 11}}) {
      lib.SetWindow(c.l, c.t, c.r, c.bo);
      auto r = ReadWhole(lib, dir / "w.tif", 1, rmWindow);
      ASSERT_EQ(r.code, 0);
      EXPECT_EQ(r.bitmap.header.biWidth, c.x1 - c.x0 + 1);
      EXPECT_EQ(r.bitmap.header.biHeight, c.y1 - c.y0 + 1);
      std::vector<uint8_t> want;
      for (int y = c.y0; y <= c.y1; ++y)
        want.insert(want.end(), all.begin() + (y * 10 + c.x0) * n, all.begin() + (y * 10 + c.x1 + 1) * n);
      EXPECT_EQ(TopDownSamples(r.bitmap), want);
    }
    // Below the image: nothing to deliver.
    lib.SetWindow(0, 40, 3, 50);
    int32_t size = 100;
    std::vector<uint8_t> pixels(400);
    std::vector<uint8_t> block(40 + 4 * 256);  // header and palette
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(block.data());
    TTIFFInfo info{};
    EXPECT_EQ(lib.Read(path.c_str(), rmWindow, 1, &size, &info, h, pixels.data(), nullptr), 0);
    EXPECT_EQ(h->biHeight, 0);
    // The window needs room for all its rows.
    lib.SetWindow(0, 0, 9, 11);
    size = static_cast<int32_t>(12 * b.Stride() - 1);
    EXPECT_EQ(lib.Read(path.c_str(), rmWindow, 1, &size, &info, h, pixels.data(), nullptr), 14);
  }
}

}  // namespace

namespace {

// LZW strings of every length, inside and across the decoder's refills:
// flat, patterned, smooth and noisy pictures, in strips of a few rows and
// in one strip of the whole picture, from tiffcp and from our writer.
TEST_F(TiffReader, LzwDecodesEveryKindOfContent) {
  // Rows over 8192 bytes: our writer makes one strip. 5.4 MB: the decoder's
  // window fills and moves several times.
  const int width = 3000, height = 600;
  struct Content {
    const char* name;
    uint8_t (*value)(int x, int y, int c);
  };
  const Content contents[] = {
      {"flat", [](int, int, int) -> uint8_t { return 0; }},
      {"stripes", [](int x, int y, int c) -> uint8_t { return static_cast<uint8_t>((x / 7 + y / 3) % 4 * 60 + c); }},
      {"smooth", [](int x, int y, int c) -> uint8_t { return static_cast<uint8_t>((x + 2 * y) / 9 + c * 40); }},
      {"noise", [](int x, int y, int c) -> uint8_t { return static_cast<uint8_t>((x * 7919 + y * 104729 + c * 31) >> 3); }},
  };
  for (const Content& content : contents) {
    TBitmap b = RandomBitmap(width, height, 24);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) b.pixels[(height - 1 - y) * b.Stride() + 3 * x + 2 - c] = content.value(x, y, c);
    const std::string src = Source(b);
    const std::string ours = dir / "ours.tif";
    ASSERT_EQ(StoreBitmap(lib, ours, b, true), 0);
    for (const std::string& options : {std::string("-r 2"), std::string("-r 60")}) {
      SCOPED_TRACE(std::string(content.name) + " " + options);
      ASSERT_EQ(RunCommand("tiffcp -c lzw " + options + " '" + src + "' '" + dir / "l.tif" + "'"), 0);
      auto r = ReadWhole(lib, dir / "l.tif");
      ASSERT_EQ(r.code, 0);
      EXPECT_TRUE(r.bitmap.pixels == b.pixels);
    }
    SCOPED_TRACE(content.name);
    auto r = ReadWhole(lib, ours);
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.bitmap.pixels == b.pixels);
    EXPECT_EQ(LibtiffRgb(ours, dir), TopDownSamples(b));
  }
}

}  // namespace

namespace {

// PackBits data run on across strips; a stream that ends early is short of strips.
TEST_F(TiffReader, PackBitsRunsAcrossStripsAndEndsEarly) {
  // 4 x 2 pixels, 24 bits: 24 bytes. Strip 1: a literal of 5 bytes and the
  // control of a repeat; strip 2: the repeated byte, then a literal.
  const std::vector<uint8_t> s1 = {4, 1, 2, 3, 4, 5, 0xF9};  // 0xF9: repeat 8 times
  const std::vector<uint8_t> s2 = {9, 10, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  auto file = [&](const std::vector<uint8_t>& second) {
    TTiffBuilder t(false);
    const uint32_t o1 = t.Data(s1), o2 = t.Data(second);
    t.Tag(256, 4, {4}).Tag(257, 4, {2}).Tag(258, 3, {8, 8, 8}).Tag(259, 3, {32773}).Tag(262, 3, {2});
    t.Tag(273, 4, {o1, o2}).Tag(277, 3, {3}).Tag(278, 4, {1}).Tag(279, 4, {7, uint32_t(second.size())});
    return t.Build();
  };
  auto r = ReadWhole(lib, Save(file(s2)));
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(TopDownSamples(r.bitmap), (std::vector<uint8_t>{1, 2, 3, 4, 5, 9, 9, 9, 9, 9, 9, 9, 9, 6, 7, 8, 9, 10,
                                                            11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(ReadWhole(lib, Save(file({9, 10, 6, 7}))).code, 6);
}

}  // namespace

namespace {

// LZW code streams made code by code: a string that runs into itself across
// the 16-byte steps of the copy, strings written long before (outside the
// decoder's window), and noisy streams whose codes fall on every bit phase at
// the ends of the reader's input blocks. Each is read as libtiff reads it.
class TCodeWriter {
 public:
  void Put(uint32_t code) {
    const int width = 9 + (next_ >= 511) + (next_ >= 1023) + (next_ >= 2047);
    acc_ = acc_ << width | code;
    bits_ += width;
    while (bits_ >= 8) {
      bits_ -= 8;
      bytes_.push_back(static_cast<uint8_t>(acc_ >> bits_));
    }
    // What the decoder makes of it: the string's length, the next entry
    // (none for Clear nor the byte after it).
    if (code == 256) {
      next_ = 257;
      return;
    }
    const uint32_t length = code < 256 ? 1 : code == next_ ? previous_ + 1 : lengths_[code];
    if (next_ > 257 && next_ < 4096) lengths_[next_] = previous_ + 1;
    next_ = std::min(next_ + 1, 4096u);
    previous_ = length;
    decoded_ += length;
  }
  uint32_t Next() const { return next_; }
  size_t Decoded() const { return decoded_; }
  std::vector<uint8_t> End() {
    Put(257);
    if (bits_) bytes_.push_back(static_cast<uint8_t>(acc_ << (8 - bits_)));
    return bytes_;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t acc_ = 0;
  int bits_ = 0;
  uint32_t next_ = 257;
  uint32_t previous_ = 0;
  uint32_t lengths_[4096] = {};
  size_t decoded_ = 0;
};

TEST_F(TiffReader, LzwCodeStreamsReadAsLibtiffReadsThem) {
  struct Case {
    std::string name;
    std::function<void(TCodeWriter&)> codes;
  };
  std::vector<Case> cases = {
      {"a string runs into itself, 2 to 300 bytes",
       [](TCodeWriter& w) {
         w.Put(7);
         for (int i = 0; i < 299; ++i) w.Put(w.Next());
       }},
      // 1.8 MB of one byte after the first entries, then those entries: the
      // decoder keeps far less, so they come from the table's prefixes.
      {"strings written 1.8 MB before",
       [](TCodeWriter& w) {
         for (uint32_t b : {1, 2, 3, 4, 5}) w.Put(b);  // entries 258..261: 12 23 34 45
         w.Put(9);
         for (int i = 0; i < 1900; ++i) w.Put(w.Next());
         for (uint32_t c : {258, 261, 259, 260, 262, 300, 5}) w.Put(c);
       }},
  };
  // Mostly bytes, with short strings and the string being made, a Clear
  // before the table is full, over several of the reader's input blocks;
  // 0 to 7 more Clears (9 bits each) first move the codes over every bit
  // phase at the blocks' ends.
  for (int lead = 0; lead < 8; ++lead)
    cases.push_back({"noise after " + std::to_string(lead) + " more Clears", [lead](TCodeWriter& w) {
                       for (int i = 0; i < lead; ++i) w.Put(256);
                       uint32_t seed = 12345u + static_cast<uint32_t>(lead);
                       for (int i = 0; i < 150000; ++i) {
                         seed = seed * 1103515245u + 12345u;
                         const uint32_t r = seed >> 8;
                         if (w.Next() >= 4000) w.Put(256);
                         if (w.Next() == 257 || r % 4 != 0)
                           w.Put(r % 256);
                         else
                           w.Put(258 + (r >> 2) % (w.Next() - 257));
                       }
                     }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCodeWriter w;
    w.Put(256);
    c.codes(w);
    // A row's worth of bytes more, so that the picture takes all of the above.
    w.Put(256);
    for (uint32_t i = 0; i < 3000; ++i) w.Put(i % 251);
    const std::vector<uint8_t> strip = w.End();
    // Whole rows of 1000 pixels out of what the codes decode to.
    const uint32_t width = 1000, height = static_cast<uint32_t>(w.Decoded() / 3000);
    ASSERT_GT(height, 0u);
    TTiffBuilder t(false);
    const uint32_t at = t.Data(strip);
    t.Tag(256, 4, {width}).Tag(257, 4, {height}).Tag(258, 3, {8, 8, 8}).Tag(259, 3, {5}).Tag(262, 3, {2});
    t.Tag(273, 4, {at}).Tag(277, 3, {3}).Tag(278, 4, {height}).Tag(279, 4, {uint32_t(strip.size())});
    const std::string path = Save(t.Build());
    ASSERT_EQ(TiffinfoComplaints(path), "");
    ASSERT_EQ(RunCommand("tiffcp -c none '" + path + "' '" + dir / "plain.tif" + "'"), 0);
    const auto ours = ReadWhole(lib, path);
    const auto libtiff = ReadWhole(lib, dir / "plain.tif");
    ASSERT_EQ(ours.code, 0);
    ASSERT_EQ(libtiff.code, 0);
    EXPECT_TRUE(ours.bitmap.pixels == libtiff.bitmap.pixels);
  }
}

}  // namespace

namespace {

// Large LZW images are decoded strip by strip on several threads; the rows,
// the result code and the progress must be those of the reading in order,
// also where a strip in the middle does not hold exactly its rows' bytes
// (the reading in order then runs on with the next strip's bytes), has a
// broken code, or the reader is cancelled.
TEST_F(TiffReader, LzwStripsAtOnceReadAsInOrder) {
  // 1000 x 1500, 10 rows a strip: 4.5 MB in 150 strips.
  const uint32_t width = 1000, height = 1500, perStrip = 10, strips = height / perStrip;
  const size_t stripBytes = size_t{3} * width * perStrip;
  enum Fault { kNone, kShort, kLong, kBroken, kTrailing, kBrokenAfter };
  auto file = [&](Fault fault, uint32_t at) {
    TTiffBuilder t(false);
    std::vector<uint32_t> offsets, counts;
    uint32_t seed = 99;
    for (uint32_t s = 0; s < strips; ++s) {
      TCodeWriter w;
      w.Put(256);
      size_t bytes = stripBytes;
      if (s == at && fault == kShort) bytes -= 4;
      if (s == at && fault == kLong) bytes += 5;
      for (size_t i = 0; i < bytes; ++i) {
        if (w.Next() >= 4000) w.Put(256);
        seed = seed * 1103515245u + 12345u;
        // Smooth with some noise: strings of several bytes and single bytes.
        w.Put((i / 7 + (seed >> 29)) % 256);
        if (s == at && fault == kBroken && i == bytes / 2) w.Put(4095);
      }
      if (s == at && fault == kBrokenAfter)
        for (uint32_t code : {1u, 2u, 4095u}) w.Put(code);  // past the strip's rows
      std::vector<uint8_t> strip = w.End();
      if (s == at && fault == kTrailing) strip.insert(strip.end(), {0xFF, 0x00, 0x12});
      offsets.push_back(t.Data(strip));
      counts.push_back(static_cast<uint32_t>(strip.size()));
    }
    t.Tag(256, 4, {width}).Tag(257, 4, {height}).Tag(258, 3, {8, 8, 8}).Tag(259, 3, {5}).Tag(262, 3, {2});
    t.Tag(273, 4, offsets).Tag(277, 3, {3}).Tag(278, 4, {perStrip}).Tag(279, 4, counts);
    return Save(t.Build(), "strips.tif");
  };
  struct TRun {
    int code;
    std::vector<uint8_t> pixels;
    std::vector<float> progress;
  };
  auto read = [&](const std::string& path, const char* threads, int stopAt) {
    setenv("TINTWELL_THREADS", threads, 1);
    TRun r;
    int32_t size = 0;
    BITMAPINFOHEADER h{};
    TTIFFInfo info{};
    r.code = lib.Read(path.c_str(), rmQuery, 1, &size, &info, &h, nullptr, nullptr);
    if (r.code == 0) {
      r.pixels.assign(static_cast<size_t>(size), 0xCD);
      TProgressLog::seen.clear();
      TProgressLog::stopAt = stopAt;
      r.code = lib.Read(path.c_str(), rmRead, 1, &size, &info, &h, r.pixels.data(), TProgressLog::Record);
      r.progress = TProgressLog::seen;
      TProgressLog::stopAt = -1;
    }
    unsetenv("TINTWELL_THREADS");
    return r;
  };
  struct Case {
    const char* name;
    Fault fault;
    uint32_t at;
    int stopAt;
    int code;  // of the reading in order
  };
  const Case cases[] = {
      {"every strip fits", kNone, 0, -1, 0},
      {"a middle strip short", kShort, 70, -1, 6},
      {"a middle strip long", kLong, 70, -1, 0},
      {"the first strip long", kLong, 0, -1, 0},
      {"a broken code in a middle strip", kBroken, 90, -1, 7},
      {"bytes after the end of a strip", kTrailing, 40, -1, 0},
      {"bytes after the end of the last strip", kTrailing, strips - 1, -1, 0},
      {"a broken code in the last strip", kBroken, strips - 1, -1, 7},
      {"a broken code past a middle strip's rows", kBrokenAfter, 60, -1, 7},
      {"a broken code past the last strip's rows", kBrokenAfter, strips - 1, -1, 7},
      {"cancelled at row 600", kNone, 0, 600, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.fault, c.at);
    const TRun inOrder = read(path, "1", c.stopAt);
    const TRun atOnce = read(path, "4", c.stopAt);
    EXPECT_EQ(inOrder.code, c.code);
    EXPECT_EQ(atOnce.code, inOrder.code);
    if (c.code == 0) {
      EXPECT_TRUE(atOnce.pixels == inOrder.pixels);
      EXPECT_EQ(atOnce.progress, inOrder.progress);
    } else {
      // Once per row in order, however far each got before the failure
      // (the reading in order decodes a little ahead of its rows).
      EXPECT_LE(atOnce.progress.size(), height);
      for (size_t i = 0; i < atOnce.progress.size(); ++i)
        ASSERT_EQ(atOnce.progress[i], static_cast<float>(i) / static_cast<float>(height));
    }
    if (c.stopAt > 0) EXPECT_EQ(atOnce.progress.size(), static_cast<size_t>(c.stopAt));
  }
  // A long strip shifts every row after it: the reading in order really
  // did run on, and the rows before it are the fitting file's.
  const TRun fits = read(file(kNone, 0), "4", -1);
  const TRun shifted = read(file(kLong, 70), "4", -1);
  ASSERT_EQ(fits.code, 0);
  const size_t row = size_t{3} * width;
  EXPECT_TRUE(std::equal(fits.pixels.end() - 700 * row, fits.pixels.end(), shifted.pixels.end() - 700 * row));
  EXPECT_FALSE(std::equal(fits.pixels.begin(), fits.pixels.begin() + 700 * row, shifted.pixels.begin()));
}

}  // namespace
