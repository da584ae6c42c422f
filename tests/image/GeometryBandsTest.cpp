// Geometry results written band by band are the files the whole results
// give, byte for byte (bands filled on one thread or on the pool, written
// straight or with the next band read ahead), with progress once per row and
// a cancel that leaves nothing behind, no thread either.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FakeMessageBoxes.h"
#include "TestFiles.h"
#include "image/Bitmap.h"
#include "image/Geometry.h"
#include "image/ImageFiles.h"
#include "image/Jpeg.h"
#include "image/Png.h"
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

enum TFormat { fmBmp, fmJpeg, fmTiff, fmTiffLzw, fmPng };
const char* const kFormatNames[] = {"bmp", "jpg", "tif", "lzw.tif", "png"};

int WriteWhole(TFormat f, const std::string& path, TDIBImage& image) {
  switch (f) {
    case fmBmp: return WriteBitmapFile(path, image.Header, image.Bits);
    case fmJpeg: return WriteJpegFile(path, image, 90);
    case fmTiff: return WriteTiffFile(path, image, {}, false, kBin);
    case fmTiffLzw: return WriteTiffFile(path, image, {}, true, kBin);
    case fmPng: return WritePngFile(path, image);
  }
  return -100;
}

// Straight to the format's writer, or (ahead) through the save dispatch,
// which reads the next band ahead while the writer encodes; there a failure
// that shows nothing (a cancel) gives 1, one that shows a message 2.
int WriteBands(TFormat f, const std::string& path, TBandSource& bands, bool ahead = false) {
  if (ahead) {
    FakeMessageBoxes messages;
    TImageFileHost host{messages};
    TSaveOptions options;
    options.JpegQuality = 90;
    options.TiffLzw = f == fmTiffLzw;
    const bool saved = SaveImageBands(bands, path, options, host);
    return saved ? 0 : messages.shown.empty() ? 1 : 2;
  }
  switch (f) {
    case fmBmp: return WriteBitmapBands(path, bands);
    case fmJpeg: return WriteJpegBands(path, bands, 90);
    case fmTiff: return WriteTiffBands(path, bands, false, kBin);
    case fmTiffLzw: return WriteTiffBands(path, bands, true, kBin);
    case fmPng: return WritePngBands(path, bands);
  }
  return -100;
}

int CancelCode(TFormat f, bool ahead) {
  if (ahead) return 1;
  return f == fmBmp ? bmpWriteCancelled : f == fmJpeg ? jpgWriteCancelled : f == fmPng ? pngWriteCancelled : 30;
}

// Threads of this process now.
long ThreadCount() { return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}); }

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

// Each banded file three ways: filled on this thread and written straight;
// filled on this thread with the next band read ahead; filled on the pool
// (as large pictures are) and read ahead.
void ExpectSameFiles(TDIBImage& source, const std::vector<TFormat>& formats, const TempDir& dir) {
  for (const TCommand& c : CommandsFor(source.Width(), source.Height())) {
    std::unique_ptr<TDIBImage> whole;
    ASSERT_EQ(c.whole(source, whole), geoOk) << c.name;
    for (TFormat f : formats) {
      SCOPED_TRACE(c.name + " to " + kFormatNames[f]);
      const std::string a = dir / (std::string("whole.") + kFormatNames[f]);
      const std::string b = dir / (std::string("bands.") + kFormatNames[f]);
      ASSERT_EQ(WriteWhole(f, a, *whole), 0);
      const auto wholeBytes = ReadBytes(a);
      ASSERT_FALSE(wholeBytes.empty());
      for (auto [pool, ahead] : {std::pair{false, false}, std::pair{false, true}, std::pair{true, true}}) {
        SCOPED_TRACE(std::string(pool ? "on the pool" : "on one thread") + (ahead ? ", read ahead" : ", straight"));
        SetGeometryBandMinimum(pool ? 1 : int64_t{1} << 40);
        std::unique_ptr<TBandSource> bands;
        ASSERT_EQ(c.banded(source, bands, {}), geoOk);
        const int written = WriteBands(f, b, *bands, ahead);
        SetGeometryBandMinimum(int64_t{1} << 22);
        ASSERT_EQ(written, 0);
        ASSERT_TRUE(wholeBytes == ReadBytes(b));
      }
    }
  }
}

}  // namespace

TEST(GeometryBands, FilesAreTheWholeResultsFiles) {
  TempDir dir;
  const std::vector<TFormat> all = {fmBmp, fmJpeg, fmTiff, fmTiffLzw, fmPng};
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
  // 8-bit pixels with their colour table (JPEG and PNG take 24-bit pictures only).
  auto palette = PaletteImage(65, 63);
  ExpectSameFiles(*palette, {fmBmp, fmTiff}, dir);
}

TEST(GeometryBands, ProgressOncePerRowAndCancelLeavesTheOldFile) {
  TempDir dir;
  // Rows of 60 KB, bands of 16: a cancel in the second band comes after one
  // was written.
  auto source = PatternImage(37, 20001, 3);
  int formats = 0;
  for (bool ahead : {false, true})
  for (TFormat f : {fmBmp, fmJpeg, fmTiff, fmTiffLzw, fmPng}) {
    SCOPED_TRACE(std::string(kFormatNames[f]) + (ahead ? " read ahead" : ""));
    const std::string path = dir / (std::string(ahead ? "ahead." : "out.") + kFormatNames[f]);
    std::vector<float> seen;
    std::unique_ptr<TBandSource> bands;
    ASSERT_EQ(RotateBands(*source, rot90, bands, [&](float v) { return seen.push_back(v), true; }), geoOk);
    ASSERT_EQ(WriteBands(f, path, *bands, ahead), 0);
    ASSERT_EQ(seen.size(), 37u);  // the result's rows
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_FLOAT_EQ(seen[k], static_cast<float>(k + 1) / 37.0f);
    const auto written = ReadBytes(path);

    int calls = 0;
    ASSERT_EQ(RotateBands(*source, rot270, bands, [&](float) { return ++calls < 20; }), geoOk);
    EXPECT_EQ(WriteBands(f, path, *bands, ahead), CancelCode(f, ahead));
    EXPECT_EQ(calls, 20);  // nothing after the refusal
    EXPECT_TRUE(ReadBytes(path) == written);
    // No temporary left: one finished file per format so far.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), ++formats);
  }
}

namespace {

// A picture of 20001 x 100 pixels: rows of 60 KB, bands of 16, the last one
// short. Each band is a little slow to make (so that the writer waits for the
// one read ahead); the source refuses or throws at one band and records how
// it was called.
constexpr int StripesWidth = 20001, StripesHeight = 100, StripesBand = 16;
class TSlowStripes final : public TBandSource {
 public:
  TSlowStripes(int refuseAt, bool throws) : refuseAt_(refuseAt), throws_(throws) {
    header_ = MakeHeader24(StripesWidth, StripesHeight);
  }
  const BITMAPINFOHEADER* Header() const override { return &header_; }
  bool Fill(int first, int count, uint8_t* bits) override {
    if (inFill_.exchange(true)) overlapped_ = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    {
      std::lock_guard lock(m_);
      asked_.push_back(first);
      if (std::this_thread::get_id() != caller_) ++elsewhere_;
    }
    const int64_t rowBytes = TDIBImage::RowBytesOf(header_);
    for (int k = 0; k < count; ++k)
      for (int64_t b = 0; b < rowBytes; ++b)
        bits[(count - 1 - k) * rowBytes + b] = b < StripesWidth * 3 ? static_cast<uint8_t>((first + k) * 7 + b) : 0;
    const bool refuse = refuseAt_ >= 0 && asked_.size() == static_cast<size_t>(refuseAt_ + 1);
    inFill_ = false;
    if (refuse && throws_) throw std::runtime_error("band");
    return !refuse;
  }
  std::vector<int> Asked() {
    std::lock_guard lock(m_);
    return asked_;
  }
  int Elsewhere() {
    std::lock_guard lock(m_);
    return elsewhere_;
  }
  bool Overlapped() const { return overlapped_; }

 private:
  BITMAPINFOHEADER header_;
  int refuseAt_;
  bool throws_;
  std::thread::id caller_ = std::this_thread::get_id();
  std::atomic<bool> inFill_{false}, overlapped_{false};
  std::mutex m_;
  std::vector<int> asked_;
  int elsewhere_ = 0;
};

}  // namespace

// With the next band read ahead on another thread, the source is still
// asked for each band once, in the writer's order, one call at a time; a
// band refused (or thrown) in the middle leaves the old file and nothing
// else, and once the save has returned no thread is left and none fills.
TEST(GeometryBands, ReadAheadKeepsTheOrderAndACancelLeavesNoThreadNorFile) {
  TempDir dir;
  const long threadsBefore = ThreadCount();
  ASSERT_EQ(BandRowsFor(TDIBImage::RowBytesOf(MakeHeader24(StripesWidth, StripesHeight))), StripesBand);
  constexpr int Bands = (StripesHeight + StripesBand - 1) / StripesBand;
  for (TFormat f : {fmBmp, fmJpeg, fmTiff, fmPng}) {
    SCOPED_TRACE(kFormatNames[f]);
    const std::string path = dir / (std::string("out.") + kFormatNames[f]);
    TSlowStripes whole(-1, false);
    ASSERT_EQ(WriteBands(f, path, whole, true), 0);
    const auto written = ReadBytes(path);
    std::vector<int> order = whole.Asked();
    ASSERT_EQ(order.size(), static_cast<size_t>(Bands));
    // From the top, or for BMP from the bottom.
    for (int k = 0; k < Bands; ++k)
      EXPECT_EQ(order[k], f == fmBmp ? std::max(0, StripesHeight - (k + 1) * StripesBand) : k * StripesBand);
    EXPECT_FALSE(whole.Overlapped());
    EXPECT_EQ(whole.Elsewhere(), Bands - 1);  // all but the first made ahead
    EXPECT_EQ(ThreadCount(), threadsBefore);

    for (bool throws : {false, true})
      for (int at : {1, 3, Bands - 1}) {
        SCOPED_TRACE(testing::Message() << (throws ? "throws" : "refuses") << " at band " << at);
        TSlowStripes stripes(at, throws);
        int result = 0;
        try {
          result = WriteBands(f, path, stripes, true);
        } catch (const std::runtime_error&) {
          result = -1;  // the BMP writer lets it through, as without the read-ahead
        }
        EXPECT_EQ(result, throws ? (f == fmBmp ? -1 : 2) : 1);
        const size_t asked = stripes.Asked().size();
        EXPECT_EQ(asked, static_cast<size_t>(at + 1));  // nothing after the refusal
        EXPECT_EQ(ThreadCount(), threadsBefore);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(stripes.Asked().size(), asked);
        EXPECT_FALSE(stripes.Overlapped());
        EXPECT_TRUE(ReadBytes(path) == written);
      }
  }
  // The finished files and no temporaries.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 4);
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
