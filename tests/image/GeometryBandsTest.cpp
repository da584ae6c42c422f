// Geometry results written band by band are the files the whole results
// give, byte for byte, with progress once per row and a cancel that leaves
// nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "image/Bitmap.h"
#include "image/Geometry.h"
#include "image/Jpeg.h"
#include "image/TiffBinding.h"

namespace {

const std::string kBin = std::string(TINTWELL_BIN_DIR) + "/";

using TWhole = std::function<int(const TDIBImage&, std::unique_ptr<TDIBImage>&)>;
using TBanded = std::function<int(const TDIBImage&, std::unique_ptr<TBandSource>&, const TProgress&)>;

struct TCommand {
  std::string name;
  TWhole whole;
  TBanded banded;
};

// Every kernel with arguments that fit a w x h picture.
std::vector<TCommand> CommandsFor(int w, int h) {
  std::vector<TCommand> commands;
  for (int angle : {rot90, rot180, rot270})
    commands.push_back({"rotate " + std::to_string(angle),
                        [=](const TDIBImage& s, std::unique_ptr<TDIBImage>& r) { return RotateImage(s, angle, r); },
                        [=](const TDIBImage& s, std::unique_ptr<TBandSource>& b, const TProgress& p) {
                          return RotateBands(s, angle, b, p);
                        }});
  const TRect rect{w / 3, h / 3, std::max(w / 3 + 1, w - w / 5), std::max(h / 3 + 1, h - h / 5)};
  commands.push_back({"cut", [=](const TDIBImage& s, std::unique_ptr<TDIBImage>& r) { return CutImage(s, rect, r); },
                      [=](const TDIBImage& s, std::unique_ptr<TBandSource>& b, const TProgress& p) {
                        return CutBands(s, rect, b, p);
                      }});
  for (auto [nw, nh] : {std::pair{(w + 1) / 2, (h + 1) / 2}, std::pair{2 * w + 1, h * 3 / 2 + 1}})
    commands.push_back({"resize " + std::to_string(nw) + "x" + std::to_string(nh),
                        [=](const TDIBImage& s, std::unique_ptr<TDIBImage>& r) { return ResizeImage(s, nw, nh, r); },
                        [=](const TDIBImage& s, std::unique_ptr<TBandSource>& b, const TProgress& p) {
                          return ResizeBands(s, nw, nh, b, p);
                        }});
  return commands;
}

enum TFormat { fmBmp, fmJpeg, fmTiff, fmTiffLzw };
const char* const kFormatNames[] = {"bmp", "jpg", "tif", "lzw.tif"};

int WriteWhole(TFormat f, const std::string& path, TDIBImage& image) {
  switch (f) {
    case fmBmp: return WriteBitmapFile(path, image.Header, image.Bits);
    case fmJpeg: return WriteJpegFile(path, image, 90);
    case fmTiff: return WriteTiffFile(path, image, {}, false, kBin);
    case fmTiffLzw: return WriteTiffFile(path, image, {}, true, kBin);
  }
  return -100;
}

int WriteBands(TFormat f, const std::string& path, TBandSource& bands) {
  switch (f) {
    case fmBmp: return WriteBitmapBands(path, bands);
    case fmJpeg: return WriteJpegBands(path, bands, 90);
    case fmTiff: return WriteTiffBands(path, bands, false, kBin);
    case fmTiffLzw: return WriteTiffBands(path, bands, true, kBin);
  }
  return -100;
}

int CancelCode(TFormat f) { return f == fmBmp ? bmpWriteCancelled : f == fmJpeg ? jpgWriteCancelled : 30; }

// An 8-bit picture with a colour table of its own.
std::unique_ptr<TDIBImage> PaletteImage(int w, int h) {
  auto image = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER hdr = MakeHeader24(w, h);
  hdr.biBitCount = 8;
  hdr.biClrUsed = 256;
  if (!image->CreateFromHeader(&hdr)) return nullptr;
  auto* table = reinterpret_cast<uint8_t*>(image->Header) + 40;
  for (int i = 0; i < 4 * 256; ++i) table[i] = static_cast<uint8_t>(i * 7);
  auto pattern = PatternImage(w, h, 5);
  std::memcpy(image->Bits, pattern->Bits, static_cast<size_t>(image->ImageBytes()));
  return image;
}

void ExpectSameFiles(TDIBImage& source, const std::vector<TFormat>& formats, const TempDir& dir) {
  for (const TCommand& c : CommandsFor(source.Width(), source.Height())) {
    std::unique_ptr<TDIBImage> whole;
    ASSERT_EQ(c.whole(source, whole), geoOk) << c.name;
    for (TFormat f : formats) {
      SCOPED_TRACE(c.name + " to " + kFormatNames[f]);
      const std::string a = dir / (std::string("whole.") + kFormatNames[f]);
      const std::string b = dir / (std::string("bands.") + kFormatNames[f]);
      ASSERT_EQ(WriteWhole(f, a, *whole), 0);
      std::unique_ptr<TBandSource> bands;
      ASSERT_EQ(c.banded(source, bands, {}), geoOk);
      ASSERT_EQ(WriteBands(f, b, *bands), 0);
      const auto wholeBytes = ReadBytes(a), bandBytes = ReadBytes(b);
      ASSERT_FALSE(wholeBytes.empty());
      ASSERT_TRUE(wholeBytes == bandBytes);
    }
  }
}

}  // namespace

TEST(GeometryBands, FilesAreTheWholeResultsFiles) {
  TempDir dir;
  const std::vector<TFormat> all = {fmBmp, fmJpeg, fmTiff, fmTiffLzw};
  // Odd sizes: every row padding, one-pixel sides, partial JPEG blocks.
  for (int w : {1, 3, 63, 65})
    for (int h : {1, 3, 63, 65}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h);
      auto source = PatternImage(w, h, static_cast<uint32_t>(w * 131 + h));
      source->Header->biXPelsPerMeter = 3780;
      source->Header->biYPelsPerMeter = 2362;
      ExpectSameFiles(*source, all, dir);
    }
  // Rows of 60 KB give bands of 16 rows: results of several bands, the last
  // one short, both ways round.
  for (auto [w, h] : {std::pair{20001, 37}, std::pair{37, 20001}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    auto source = PatternImage(w, h, 9);
    source->Header->biSizeImage = static_cast<uint32_t>(source->ImageBytes());  // a stated size follows
    ExpectSameFiles(*source, all, dir);
  }
  // 8-bit pixels with their colour table (JPEG takes 24-bit pictures only).
  auto palette = PaletteImage(65, 63);
  ExpectSameFiles(*palette, {fmBmp, fmTiff}, dir);
}

TEST(GeometryBands, ProgressOncePerRowAndCancelLeavesTheOldFile) {
  TempDir dir;
  // Rows of 60 KB, bands of 16: a cancel in the second band comes after one
  // was written.
  auto source = PatternImage(37, 20001, 3);
  for (TFormat f : {fmBmp, fmJpeg, fmTiff, fmTiffLzw}) {
    SCOPED_TRACE(kFormatNames[f]);
    const std::string path = dir / (std::string("out.") + kFormatNames[f]);
    std::vector<float> seen;
    std::unique_ptr<TBandSource> bands;
    ASSERT_EQ(RotateBands(*source, rot90, bands, [&](float v) { return seen.push_back(v), true; }), geoOk);
    ASSERT_EQ(WriteBands(f, path, *bands), 0);
    ASSERT_EQ(seen.size(), 37u);  // the result's rows
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_FLOAT_EQ(seen[k], static_cast<float>(k + 1) / 37.0f);
    const auto written = ReadBytes(path);

    int calls = 0;
    ASSERT_EQ(RotateBands(*source, rot270, bands, [&](float) { return ++calls < 20; }), geoOk);
    EXPECT_EQ(WriteBands(f, path, *bands), CancelCode(f));
    EXPECT_EQ(calls, 20);  // nothing after the refusal
    EXPECT_TRUE(ReadBytes(path) == written);
    // No temporary left: one finished file per format so far.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), static_cast<long>(f) + 1);
  }
}

TEST(GeometryBands, RefusesWhatTheKernelsRefuse) {
  auto source = PatternImage(10, 8);
  std::unique_ptr<TBandSource> bands;
  EXPECT_EQ(RotateBands(*source, 3, bands), geoBadArgument);
  EXPECT_EQ(CutBands(*source, {2, 2, 11, 8}, bands), geoBadArgument);
  EXPECT_EQ(CutBands(*source, {2, 2, 2, 8}, bands), geoBadArgument);
  EXPECT_EQ(ResizeBands(*source, 0, 8, bands), geoBadArgument);
  EXPECT_EQ(bands, nullptr);
  TDIBImage empty;
  EXPECT_EQ(RotateBands(empty, rot90, bands), geoBadArgument);
}
