#include "image/Geometry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "TestFiles.h"
#include "base/WorkerPool.h"

namespace {

// Pixel (x, y) of a 24-bit image, y = 0 at the top.
const uint8_t* At(const TDIBImage& image, int x, int y) { return image.Row(y) + 3 * x; }

bool SamePixel(const TDIBImage& a, int ax, int ay, const TDIBImage& b, int bx, int by) {
  return std::memcmp(At(a, ax, ay), At(b, bx, by), 3) == 0;
}

// Row padding of a kernel's result is zero.
bool PaddingIsZero(const TDIBImage& image) {
  const int64_t used = int64_t{image.Width()} * image.Header->biBitCount / 8;
  for (int y = 0; y < image.Height(); ++y)
    for (int64_t i = used; i < image.RowBytes(); ++i)
      if (image.Row(y)[i] != 0) return false;
  return true;
}

}  // namespace

TEST(Geometry, RotateMovesEveryPixelAndSwapsResolution) {
  // Odd sizes so that row padding differs between source and result.
  // 130 x 67 spans several 64-pixel tiles both ways, with partial ones at the ends.
  for (auto [w, h] : {std::pair{3, 2}, {1, 1}, {5, 7}, {70, 33}, {130, 67}, {67, 130}}) {
    auto src = PatternImage(w, h, static_cast<uint32_t>(w * 100 + h));
    src->Header->biXPelsPerMeter = 3780;
    src->Header->biYPelsPerMeter = 2835;
    src->Header->biClrImportant = 7;  // any other header field is carried over
    src->Header->biSizeImage = static_cast<uint32_t>(src->ImageBytes());
    const BITMAPINFOHEADER before = *src->Header;
    for (int angle : {rot90, rot180, rot270}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " angle " << angle);
      std::unique_ptr<TDIBImage> r;
      ASSERT_EQ(RotateImage(*src, angle, r), geoOk);
      EXPECT_EQ(std::memcmp(src->Header, &before, sizeof before), 0);  // borrowed header restored
      const bool quarter = angle != rot180;
      ASSERT_EQ(r->Width(), quarter ? h : w);
      ASSERT_EQ(r->Height(), quarter ? w : h);
      EXPECT_EQ(r->Header->biXPelsPerMeter, quarter ? 2835 : 3780);
      EXPECT_EQ(r->Header->biYPelsPerMeter, quarter ? 3780 : 2835);
      EXPECT_EQ(r->Header->biClrImportant, 7u);
      EXPECT_EQ(r->Header->biSizeImage, r->ImageBytes());  // a stated size follows the new block
      // Picture coordinates, clockwise: (x, y) goes to (h-1-y, x), (w-1-x, h-1-y), (y, w-1-x).
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const auto [rx, ry] = angle == rot90    ? std::pair{h - 1 - y, x}
                                : angle == rot180 ? std::pair{w - 1 - x, h - 1 - y}
                                                  : std::pair{y, w - 1 - x};
          ASSERT_TRUE(SamePixel(*src, x, y, *r, rx, ry)) << x << "," << y;
        }
      EXPECT_TRUE(PaddingIsZero(*r));
    }
  }
}

TEST(Geometry, RotateTopLeftOfThreeByTwoEndsTopRight) {
  auto src = PatternImage(3, 2);
  std::unique_ptr<TDIBImage> r;
  ASSERT_EQ(RotateImage(*src, rot90, r), geoOk);
  EXPECT_TRUE(SamePixel(*src, 0, 0, *r, 1, 0));
  std::unique_ptr<TDIBImage> back, twice;
  ASSERT_EQ(RotateImage(*src, rot180, back), geoOk);
  ASSERT_EQ(RotateImage(*back, rot180, twice), geoOk);
  // Twice 180 gives the same bytes (the pattern's padding aside).
  for (int y = 0; y < 2; ++y) EXPECT_EQ(std::memcmp(twice->Row(y), src->Row(y), 9), 0);
}

TEST(Geometry, EightBitPixelsAreCopiedOtherDepthsZeroed) {
  BITMAPINFOHEADER h = MakeHeader24(5, 3);
  h.biBitCount = 8;
  h.biClrUsed = 2;
  TDIBImage src;
  ASSERT_TRUE(src.CreateFromHeader(&h));
  for (uint64_t i = 0; i < src.ImageBytes(); ++i) src.Bits[i] = static_cast<uint8_t>(i + 1);
  std::unique_ptr<TDIBImage> r;
  ASSERT_EQ(RotateImage(src, rot270, r), geoOk);
  ASSERT_EQ(r->HeaderSize(), 48u);  // colour table carried over
  // (x, y) -> (y, w-1-x): picture pixel (0, 0) of the source goes to (0, 4).
  EXPECT_EQ(r->Row(4)[0], src.Row(0)[0]);
  EXPECT_EQ(r->Row(0)[2], src.Row(2)[4]);

  h.biBitCount = 32;  // no pixels copied: the result is zero, not stale memory
  ASSERT_TRUE(src.CreateFromHeader(&h));
  std::memset(src.Bits, 0xAB, src.ImageBytes());
  ASSERT_EQ(ResizeImage(src, 4, 4, r), geoOk);
  for (uint64_t i = 0; i < r->ImageBytes(); ++i) ASSERT_EQ(r->Bits[i], 0);
}

TEST(Geometry, ResizePicksStorageRowsAndColumnsHalvesToEven) {
  struct Case { int w, h, nw, nh; std::vector<int> cols, rows; };
  // Columns and storage rows (from the bottom) of the source each result pixel comes from.
  for (const Case& c : {Case{4, 4, 2, 2, {0, 2}, {0, 2}}, Case{2, 2, 4, 4, {0, 0, 1, 1}, {0, 0, 1, 1}},
                        Case{3, 1, 2, 1, {0, 1}, {0}},  // single 2/3 is a bit above 2/3: 1/sx < 1.5
                        Case{5, 3, 5, 3, {0, 1, 2, 3, 4}, {0, 1, 2}}, Case{7, 2, 3, 5, {0, 2, 5}, {0, 0, 1, 1, 1}}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.nw << "x" << c.nh);
    auto src = PatternImage(c.w, c.h, 9);
    src->Header->biXPelsPerMeter = 1234;
    std::unique_ptr<TDIBImage> r;
    ASSERT_EQ(ResizeImage(*src, c.nw, c.nh, r), geoOk);
    ASSERT_EQ(r->Width(), c.nw);
    ASSERT_EQ(r->Height(), c.nh);
    EXPECT_EQ(r->Header->biXPelsPerMeter, 1234);
    for (int i = 0; i < c.nh; ++i)
      for (int j = 0; j < c.nw; ++j)
        ASSERT_EQ(std::memcmp(r->Bits + i * r->RowBytes() + 3 * j, src->Bits + c.rows[i] * src->RowBytes() + 3 * c.cols[j], 3), 0)
            << j << "," << i;
    EXPECT_TRUE(PaddingIsZero(*r));
  }
}

TEST(Geometry, CutTakesTheRectangleInPictureCoordinates) {
  auto src = PatternImage(4, 4, 3);
  std::unique_ptr<TDIBImage> r;
  ASSERT_EQ(CutImage(*src, TRect{1, 1, 3, 2}, r), geoOk);
  ASSERT_EQ(r->Width(), 2);
  ASSERT_EQ(r->Height(), 1);
  EXPECT_TRUE(SamePixel(*r, 0, 0, *src, 1, 1));
  EXPECT_TRUE(SamePixel(*r, 1, 0, *src, 2, 1));
  EXPECT_TRUE(PaddingIsZero(*r));

  auto big = PatternImage(37, 23, 5);
  ASSERT_EQ(CutImage(*big, TRect{0, 0, 37, 23}, r), geoOk);  // the whole picture
  for (int y = 0; y < 23; ++y) ASSERT_EQ(std::memcmp(r->Row(y), big->Row(y), 37 * 3), 0);
  ASSERT_EQ(CutImage(*big, TRect{36, 22, 37, 23}, r), geoOk);  // the bottom-right pixel
  EXPECT_TRUE(SamePixel(*r, 0, 0, *big, 36, 22));
}

TEST(Geometry, RefusesArgumentsOutsideThePicture) {
  auto src = PatternImage(4, 4);
  const BITMAPINFOHEADER before = *src->Header;
  std::unique_ptr<TDIBImage> r;
  for (TRect rect : {TRect{-1, 0, 2, 2}, TRect{0, 0, 5, 4}, TRect{0, 0, 4, 5}, TRect{2, 2, 2, 3}, TRect{3, 1, 1, 2}})
    EXPECT_EQ(CutImage(*src, rect, r), geoBadArgument);
  EXPECT_EQ(RotateImage(*src, 3, r), geoBadArgument);
  EXPECT_EQ(ResizeImage(*src, 0, 4, r), geoBadArgument);
  EXPECT_EQ(r, nullptr);
  TDIBImage empty;
  EXPECT_EQ(RotateImage(empty, rot90, r), geoBadArgument);
  EXPECT_EQ(std::memcmp(src->Header, &before, sizeof before), 0);
}

TEST(Geometry, OutOfMemoryRestoresTheHeader) {
  auto src = PatternImage(4, 4);
  src->Header->biXPelsPerMeter = 10;
  const BITMAPINFOHEADER before = *src->Header;
  std::unique_ptr<TDIBImage> r;
  EXPECT_EQ(ResizeImage(*src, 2000000000, 2000000000, r), geoOutOfMemory);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(std::memcmp(src->Header, &before, sizeof before), 0);
}

TEST(Geometry, ProgressOncePerRowAndCancel) {
  auto src = PatternImage(50, 70);
  struct Run { const char* name; std::function<int(const TProgress&, std::unique_ptr<TDIBImage>&)> kernel; int rows; };
  const std::vector<Run> runs = {
      {"rotate90", [&](const TProgress& p, auto& r) { return RotateImage(*src, rot90, r, p); }, 70},
      {"rotate180", [&](const TProgress& p, auto& r) { return RotateImage(*src, rot180, r, p); }, 70},
      {"resize", [&](const TProgress& p, auto& r) { return ResizeImage(*src, 20, 40, r, p); }, 40},
      {"cut", [&](const TProgress& p, auto& r) { return CutImage(*src, TRect{5, 10, 25, 40}, r, p); }, 30},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    std::vector<float> seen;
    std::unique_ptr<TDIBImage> r;
    ASSERT_EQ(run.kernel([&](float f) { seen.push_back(f); return true; }, r), geoOk);
    ASSERT_EQ(seen.size(), static_cast<size_t>(run.rows));
    EXPECT_FLOAT_EQ(seen.front(), 1.0f / run.rows);
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
    seen.clear();
    EXPECT_EQ(run.kernel([&](float f) { seen.push_back(f); return seen.size() < 3; }, r), geoCancelled);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(seen.size(), 3u);
  }
}

// In bands on the pool every kernel gives the bytes of one thread, at odd
// widths where quarter turns write whole 4-byte words across band borders
// and for 8-bit pixels; progress stays once per row of the whole picture.
TEST(Geometry, BandsGiveTheBytesOfOneThread) {
  if (TWorkerPool::Shared().Threads() < 2) GTEST_SKIP() << "one thread only";
  SetGeometryBandMinimum(1 << 16);  // bands on these small pictures
  for (int bits : {24, 8})
    for (int width : {1, 3, 63, 65, 257}) {
      const int height = (1 << 16) / width + 67 + width % 2;  // above the lowered threshold, not whole strips
      BITMAPINFOHEADER h = MakeHeader24(width, height);
      h.biBitCount = static_cast<uint16_t>(bits);
      TDIBImage src;
      ASSERT_TRUE(src.CreateFromHeader(&h));
      uint32_t x = 5;
      for (uint64_t i = 0; i < src.ImageBytes(); ++i) src.Bits[i] = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
      struct Run {
        const char* name;
        std::function<int(const TProgress&, std::unique_ptr<TDIBImage>&)> kernel;
        int rows;
      };
      const std::vector<Run> runs = {
          {"rotate90", [&](const TProgress& p, auto& r) { return RotateImage(src, rot90, r, p); }, height},
          {"rotate270", [&](const TProgress& p, auto& r) { return RotateImage(src, rot270, r, p); }, height},
          {"rotate180", [&](const TProgress& p, auto& r) { return RotateImage(src, rot180, r, p); }, height},
          {"resize down", [&](const TProgress& p, auto& r) { return ResizeImage(src, width / 2 + 1, height / 3, r, p); }, height / 3},
          {"resize up", [&](const TProgress& p, auto& r) { return ResizeImage(src, width * 2 + 1, height * 2 - 1, r, p); }, height * 2 - 1},
          {"cut", [&](const TProgress& p, auto& r) { return CutImage(src, TRect{width / 3, 2, width, height - 1}, r, p); }, height - 3},
      };
      for (const Run& run : runs) {
        SCOPED_TRACE(testing::Message() << run.name << " " << bits << " bits, " << width << " x " << height);
        std::unique_ptr<TDIBImage> one, many;
        {
          TCoreShare single(1);
          ASSERT_EQ(run.kernel(nullptr, one), geoOk);
        }
        int reports = 0;
        float last = 0;
        bool ordered = true;
        ASSERT_EQ(run.kernel([&](float f) {
                    ordered = ordered && f > last;
                    last = f;
                    ++reports;
                    return true;
                  }, many), geoOk);
        ASSERT_EQ(one->ImageBytes(), many->ImageBytes());
        EXPECT_EQ(std::memcmp(one->Bits, many->Bits, one->ImageBytes()), 0);
        EXPECT_EQ(reports, run.rows);
        EXPECT_TRUE(ordered);
        EXPECT_EQ(last, 1.0f);
      }
    }
  SetGeometryBandMinimum(int64_t{1} << 22);
}

// A result passed back in lends its block when it fits, and the picture is
// the one a fresh result gets; one that does not fit is replaced.
TEST(Geometry, AnEarlierResultIsReusedWhenItFits) {
  auto src = PatternImage(37, 21);
  std::unique_ptr<TDIBImage> fresh, reused;
  ASSERT_EQ(RotateImage(*src, rot180, fresh), geoOk);
  ASSERT_EQ(CutImage(*src, TRect{0, 0, 37, 21}, reused), geoOk);  // same shape: fits a 180-degree turn
  std::memset(reused->Bits, 0x5A, reused->ImageBytes());
  reused->Processed = true;
  const uint8_t* block = reused->Bits;
  ASSERT_EQ(RotateImage(*src, rot180, reused), geoOk);
  EXPECT_EQ(reused->Bits, block);
  EXPECT_FALSE(reused->Processed);
  ASSERT_EQ(fresh->ImageBytes(), reused->ImageBytes());
  EXPECT_EQ(std::memcmp(fresh->Bits, reused->Bits, fresh->ImageBytes()), 0);  // padding zero again too
  EXPECT_EQ(std::memcmp(fresh->Header, reused->Header, fresh->HeaderSize()), 0);
  // A quarter turn has another shape: a new block.
  ASSERT_EQ(RotateImage(*src, rot90, reused), geoOk);
  EXPECT_EQ(reused->Width(), 21);
  EXPECT_EQ(reused->Height(), 37);
  // A refused call leaves no result.
  EXPECT_EQ(CutImage(*src, TRect{0, 0, 99, 1}, reused), geoBadArgument);
  EXPECT_EQ(reused, nullptr);
}

TEST(Geometry, UnitTextsAndResolutions) {
  // 10.66535 inches shows "10.66"; 27.0899 cm shows "27.08".
  EXPECT_EQ(FormatInUnit(3200, 11811, unInches), "10.66");  // 10.6667: cut, not rounded
  EXPECT_EQ(FormatInUnit(1000, 3692, unCm), "27.08");       // 27.0855
  EXPECT_EQ(FormatInUnit(32, 11812, unCm), "0.270");
  EXPECT_EQ(FormatInUnit(1234, 0, unCm), "0");
  EXPECT_EQ(FormatInUnit(1234, 0, unPixels), "1234");
  struct Case { const char* text; int32_t ppm; int unit; int pixels; };
  for (const Case& c : {Case{"300", 0, unPixels, 300}, Case{"3x", 0, unPixels, -1}, Case{"", 0, unPixels, -1},
                        Case{"1.5", 0, unPixels, -1}, Case{"10.66", 11811, unInches, 3198},
                        Case{"1", 3780, unInches, 96}, Case{"2,5", 3780, unCm, -1}, Case{"2.5", 3780, unCm, 94},
                        Case{"abc", 3780, unCm, -1}, Case{"1e9", 3780, unCm, -1}}) {
    EXPECT_EQ(ParseInUnit(c.text, c.ppm, c.unit), c.pixels) << c.text;
  }
  EXPECT_EQ(DpiFromPelsPerMeter(11811), 300);
  EXPECT_EQ(DpiFromPelsPerMeter(3780), 96);
  EXPECT_EQ(PelsPerMeterFromDpi(300), 11811);
  EXPECT_EQ(PelsPerMeterFromDpi(72), 2835);
}
