/*
 * Checks PNG reading and writing against ImageMagick as an independent peer, against header bytes
 * at fixed offsets and against damaged input. The variant test hands one raw RGBA picture to
 * ImageMagick, which encodes it in many PNG forms, and compares what the reader delivers with
 * ImageMagick's own decoding over white. The round trip goes the other way, from a picture in
 * memory through the writer and back. The failure test starts from a good file made by the writer,
 * patches it with the big-endian and CRC helpers, and expects a read error and no picture. The
 * last test pins the rounding of 16-bit values composed over white.
 */
#include "image/Png.h"

#include <gtest/gtest.h>

#include <cstring>

#include "AddressCap.h"
#include "TestFiles.h"
#include "image/ImageFiles.h"

namespace {

// The output is discarded, so the exit status alone decides. It is asked anew on each call.
bool HaveImageMagick() { return RunCommand("convert -version >/dev/null 2>&1") == 0; }

// On CI the peer must be there: a missing ImageMagick fails instead of skipping.
#define REQUIRE_IMAGEMAGICK()                                                          \
  do {                                                                                 \
    if (!HaveImageMagick()) {                                                          \
      const char* ci = std::getenv("CI");                                              \
      if (ci && std::string(ci) == "true") FAIL() << "ImageMagick (convert) is missing"; \
      GTEST_SKIP() << "ImageMagick (convert) is not installed";                        \
    }                                                                                  \
  } while (0)

// PNG stores its numbers with the highest byte first. The bytes are widened to uint32_t before the
// shift, because a byte of 128 or more shifted by 24 would not fit a signed int. The caller must
// make sure that four bytes exist from `at`.
uint32_t Be32(const std::vector<uint8_t>& v, size_t at) {
  return uint32_t(v[at]) << 24 | uint32_t(v[at + 1]) << 16 | uint32_t(v[at + 2]) << 8 | v[at + 3];
}
void PutBe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  // The shifts run 24, 16, 8, 0, so 60000 (0xEA60) is stored as 00 00 EA 60.
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (24 - 8 * i));
}
// PNG's CRC-32 (the zlib polynomial), bit by bit: small and independent.
uint32_t Crc32(const uint8_t* p, size_t n) {
  // The register starts as all ones and is inverted at the end, as PNG requires. Leaving out
  // either step gives checksums that a PNG reader rejects.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // This is the bit-reversed form of the polynomial: the lowest bit is taken first and the
    // register moves right, one step for each bit of the byte.
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}
// Recomputes the CRC of the chunk whose length field is at `at`.
void FixCrc(std::vector<uint8_t>& v, size_t at) {
  // A chunk is length (4 bytes), type (4), data, CRC (4), and the CRC covers type and data but not
  // the length. For IHDR at 8 with length 13, it is computed over the 17 bytes from 12 and stored
  // at 29. The length field must already be right, since it decides where the CRC goes.
  const uint32_t length = Be32(v, at);
  PutBe32(v, at + 8 + length, Crc32(v.data() + at + 4, length + 4));
}

// A picture with every kind of pixel the variants must carry: colours,
// greys, full and partial transparency, odd width (row padding).
void WriteSourceRgba(const std::string& path, int width, int height) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Dividing by width - 1 and height - 1 makes the ramps reach exactly 255 at the last column
      // and row, so both sizes must be at least 2.
      const uint8_t r = uint8_t(x * 255 / (width - 1)), g = uint8_t(y * 255 / (height - 1)),
                    b = uint8_t((x * 7 + y * 13) & 255);
      // Columns 0 to 3 are opaque, 4 to 7 are clear and the rest vary: x = 8, y = 0 gives 296 &
      // 255 = 40.
      const uint8_t a = x < 4 ? 255 : x < 8 ? 0 : uint8_t((x * 37 + y * 11) & 255);
      rgba.insert(rgba.end(), {r, g, b, a});
    }
  WriteBytes(path, rgba);
}

}  // namespace

// Each variant made by ImageMagick from the same picture opens with exactly
// the pixels ImageMagick itself reads from it (composed over white, 8 bits).
TEST(Png, OpensImageMagickVariantsExactly) {
  // This has to be a macro in the test body: FAIL and GTEST_SKIP return from the function they
  // stand in, so inside a helper they would not end the test.
  REQUIRE_IMAGEMAGICK();
  TempDir dir;
  // 37 pixels take 111 bytes and DIB rows are padded to a multiple of 4, so there is one padding
  // byte per row to check.
  const int width = 37, height = 23;
  WriteSourceRgba(dir / "src.rgba", width, height);
  struct Variant {
    const char* name;
    const char* options;  // between the source and the output
    int bitDepth, colorType;
    bool interlaced, noted;
  };
  // `noted` is true exactly for the variants that lose something when opened as 24-bit colour:
  // those with transparency and those with 16 bits per channel. The depth, colour type and
  // interlacing are what the header of the generated file must show.
  const Variant variants[] = {
      {"rgb8", "-alpha off -define png:color-type=2 -define png:bit-depth=8", 8, 2, false, false},
      {"rgba8", "-define png:color-type=6 -define png:bit-depth=8", 8, 6, false, true},
      {"grey8", "-alpha off -colorspace Gray -define png:color-type=0 -define png:bit-depth=8", 8, 0, false, false},
      {"greyalpha8", "-colorspace Gray -define png:color-type=4 -define png:bit-depth=8", 8, 4, false, true},
      {"grey1", "-alpha off -colorspace Gray -threshold 50% -define png:color-type=0 -define png:bit-depth=1", 1, 0,
       false, false},
      {"palette8", "-alpha off -colors 200 -define png:color-type=3 -define png:bit-depth=8", 8, 3, false, false},
      {"palette4", "-alpha off -colors 12 -define png:color-type=3 -define png:bit-depth=4", 4, 3, false, false},
      {"palette8-trns", "-channel A -threshold 50% +channel -colors 12 -define png:format=png8", 8, 3, false, true},
      {"rgb16", "-alpha off -depth 16 -define png:color-type=2 -define png:bit-depth=16", 16, 2, false, true},
      {"rgba16", "-depth 16 -define png:color-type=6 -define png:bit-depth=16", 16, 6, false, true},
      {"grey16", "-alpha off -colorspace Gray -depth 16 -define png:color-type=0 -define png:bit-depth=16", 16, 0,
       false, true},
      {"rgb8-interlaced", "-alpha off -interlace PNG -define png:color-type=2 -define png:bit-depth=8", 8, 2, true,
       false},
      {"rgba16-interlaced", "-interlace PNG -depth 16 -define png:color-type=6 -define png:bit-depth=16", 16, 6, true,
       true},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    const std::string png = dir / (std::string(v.name) + ".png"), ref = dir / (std::string(v.name) + ".rgb");
    // -depth 16 before reading makes the 16-bit variants carry real 16-bit values.
    const std::string source = "-size " + std::to_string(width) + "x" + std::to_string(height) + " -depth 8 rgba:'" +
                               (dir / "src.rgba") + "'";
    ASSERT_EQ(RunCommand("convert " + source + " " + v.options + " 'PNG:" + png + "' 2>/dev/null"), 0);
    const auto bytes = ReadBytes(png);
    // 33 bytes are the signature (8) and the whole IHDR chunk (25), so the fixed offsets read
    // below exist.
    ASSERT_GT(bytes.size(), 33u);
    // IHDR's data starts at 16 with width and height, which puts the bit depth at 24, the colour
    // type at 25 and the interlace method at 28. Without these checks a converter that chose
    // another form would leave the intended variant untested.
    ASSERT_EQ(bytes[24], v.bitDepth) << "ImageMagick wrote another depth";
    ASSERT_EQ(bytes[25], v.colorType) << "ImageMagick wrote another colour type";
    ASSERT_EQ(bytes[28], v.interlaced ? 1 : 0);
    if (std::string(v.name).find("trns") != std::string::npos)
      ASSERT_NE(std::string(bytes.begin(), bytes.end()).find("tRNS"), std::string::npos);
    ASSERT_EQ(RunCommand("convert '" + png + "' -background white -alpha remove -alpha off -depth 8 'rgb:" + ref + "'"), 0);
    const auto expected = ReadBytes(ref);
    // The raw RGB file has no header or padding, so its size is exactly 37 * 23 * 3 = 2553 bytes.
    ASSERT_EQ(expected.size(), size_t(width * height * 3));

    std::unique_ptr<TDIBImage> image;
    ASSERT_EQ(ReadPngFile(png, image), pngOk);
    ASSERT_EQ(image->Width(), width);
    ASSERT_EQ(image->Height(), height);
    // Counts each differing channel byte, but only the first three are printed, so that a wholly
    // wrong picture does not flood the log.
    int differences = 0;
    for (int y = 0; y < height; ++y) {
      // Rows hold blue, green, red while the reference holds red, green, blue, hence the index 2 -
      // c: red, c = 0, is byte 2 of the pixel.
      const uint8_t* row = image->Row(y);
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
          if (row[3 * x + 2 - c] != expected[size_t((y * width + x) * 3 + c)] && differences++ < 3)
            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << int(row[3 * x + 2 - c])
                          << " against ImageMagick's " << int(expected[size_t((y * width + x) * 3 + c)]);
      for (int64_t p = 3 * width; p < image->RowBytes(); ++p) EXPECT_EQ(row[p], 0) << "row padding";
    }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(!image->SourceNote.empty(), v.noted) << image->SourceNote;
  }
}

TEST(Png, WrittenFilesRoundTripAndImageMagickAgrees) {
  TempDir dir;
  auto image = PatternImage(13, 7, 5);
  // PNG can store whole pixels per metre, so these values must come back exactly. They differ so
  // that swapped axes would show.
  image->Header->biXPelsPerMeter = 11811;  // 300 dpi
  image->Header->biYPelsPerMeter = 5906;
  const std::string file = dir / "out.png";
  ASSERT_EQ(WritePngFile(file, *image), pngOk);
  const auto bytes = ReadBytes(file);
  EXPECT_EQ(bytes[24], 8);   // 8 bits
  EXPECT_EQ(bytes[25], 2);   // RGB
  EXPECT_EQ(bytes[28], 0);   // not interlaced
  std::unique_ptr<TDIBImage> back;
  ASSERT_EQ(ReadPngFile(file, back), pngOk);
  EXPECT_TRUE(SamePicturePixels(*image, *back));
  EXPECT_EQ(back->Header->biXPelsPerMeter, 11811);
  EXPECT_EQ(back->Header->biYPelsPerMeter, 5906);
  EXPECT_TRUE(back->SourceNote.empty());
  // The checks above need no outside program and have already run, so the test ends here as passed
  // instead of skipped.
  if (!HaveImageMagick()) return;
  ASSERT_EQ(RunCommand("convert '" + file + "' 'rgb:" + (dir / "im.rgb") + "'"), 0);
  const auto im = ReadBytes(dir / "im.rgb");
  ASSERT_EQ(im.size(), 13u * 7 * 3);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(im[size_t((y * 13 + x) * 3 + c)], image->Row(y)[3 * x + 2 - c]);
}

TEST(Png, ThroughTheFileDispatchAndFailures) {
  TempDir dir;
  auto image = PatternImage(5, 4, 9);
  // The upper-case extension shows that the format is recognised regardless of case.
  const std::string file = dir / "UPPER.PNG";
  ASSERT_EQ(ImageFormatOf(file), TImageFormat::Png);
  ASSERT_EQ(WritePngFile(file, *image), pngOk);
  const auto good = ReadBytes(file);

  // A save that cannot finish keeps the old file as it was.
  EXPECT_EQ(WritePngFile(dir / "no/such/folder.png", *image), pngCreateError);
  // The callback agrees once and refuses on its second call, so the cancel arrives after the write
  // has begun reporting progress.
  int calls = 0;
  EXPECT_EQ(WritePngFile(file, *PatternImage(5, 4, 1), [&](float) { return ++calls < 2; }), pngWriteCancelled);
  EXPECT_EQ(ReadBytes(file), good);
  std::unique_ptr<TDIBImage> none;
  EXPECT_EQ(ReadPngFile(file, none, [](float) { return false; }), pngReadCancelled);
  EXPECT_EQ(none, nullptr);

  struct Bad {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The CRC is recomputed after the size is patched, so the refusal must come from the size itself
  // and not from a checksum mismatch.
  auto withHeader = [&](uint32_t w, uint32_t h) {
    auto v = good;
    PutBe32(v, 16, w);
    PutBe32(v, 20, h);
    FixCrc(v, 8);
    return v;
  };
  // IHDR's CRC begins at 8 + 4 + 4 + 13 = 29. One flipped bit there leaves the header fields valid
  // and only the checksum wrong.
  auto badCrc = good;
  badCrc[29] ^= 1;  // IHDR's CRC
  const Bad bad[] = {
      {"empty", {}},
      {"not a PNG", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"truncated in the pixels", std::vector<uint8_t>(good.begin(), good.end() - 20)},
      {"header CRC wrong", badCrc},
      // 60000 x 60000 pixels claimed by a file of a hundred bytes: refused
      // before ten gigabytes are asked for.
      {"huge claim", withHeader(60000, 60000)},
      {"zero width", withHeader(0, 4)},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    WriteBytes(dir / "bad.png", b.bytes);
    std::unique_ptr<TDIBImage> read;
    EXPECT_EQ(ReadPngFile(dir / "bad.png", read), pngReadError);
    EXPECT_EQ(read, nullptr);
  }
  EXPECT_EQ(PngResultMessage(pngReadError, "/x/a.png"), "File a.png read error");

  // A damaged chunk length (1.6 GB in a file of 130 bytes, found by fuzzing)
  // is a read error before libpng takes a buffer of that size.
  auto lying = std::vector<uint8_t>(good.begin(), good.begin() + 33);  // signature and IHDR
  const uint8_t text[] = {0x64, 0x00, 0x00, 0x25, 't', 'E', 'X', 't', 'd', 'a', 't', 'e', 0, 0, 0, 0};
  lying.insert(lying.end(), std::begin(text), std::end(text));
  // The rest of the good file follows, so the claimed length is what sets this file apart from a
  // readable one.
  lying.insert(lying.end(), good.begin() + 33, good.end());
  WriteBytes(dir / "lying.png", lying);
  uint64_t peak = 0;
  const int code = RunMeasuringPeakResident([&] {
    std::unique_ptr<TDIBImage> read;
    return ReadPngFile(dir / "lying.png", read);
  }, peak);
  EXPECT_EQ(code, pngReadError);
  // 64 << 20 is 64 MiB, far below the 1.6 GB claimed, so filling a buffer of the claimed size
  // would fail here.
  EXPECT_LT(peak, uint64_t{64} << 20);
}

TEST(Png, ComposeOverWhiteAsImageMagick) {
  // Opaque keeps an 8-bit value, clear gives white.
  for (uint32_t v : {0u, 1u, 128u, 254u, 255u}) EXPECT_EQ(ComposeOverWhite16(v * 257, 65535), v);
  // With alpha 0 the colour has no weight, whatever its value.
  EXPECT_EQ(ComposeOverWhite16(12345, 0), 255);
  // 8-bit 56 at alpha 40: 56 * 40/255 + 255 * 215/255 = 223.78, shown as 223.
  EXPECT_EQ(ComposeOverWhite16(56 * 257, 40 * 257), 223);
  // 16-bit values lose their fraction of v / 257.
  EXPECT_EQ(ComposeOverWhite16(256, 65535), 0);
  EXPECT_EQ(ComposeOverWhite16(257, 65535), 1);
  // 65534 / 257 is 254.996, which gives 254: the fraction is cut off, not rounded.
  EXPECT_EQ(ComposeOverWhite16(65534, 65535), 254);
}
