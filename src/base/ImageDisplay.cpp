/*
 * Computes zoom steps, fitting and scroll positions, and draws the zoomed picture into 32-bit
 * pixels. Zoom is one signed number without 0 or -1, so the functions branch on its sign to
 * multiply or divide. RenderZoomed clips to the display size and hands the rest to RenderZoomedAt
 * with a zero origin; that one clips to the picture before it reads any pixel.
 */
#include "base/ImageDisplay.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

int NormalizeZoom(int n) {
  // The clamp alone would let both through: 0 would become a divisor, and -1 would be a second
  // form of 1:1.
  if (n == 0 || n == -1) n = 1;
  return std::clamp(n, MinZoom, MaxZoom);
}

int ZoomInFrom(int zoom) { return NormalizeZoom(zoom + 1); }

// From 1 the plain step gives 0, which NormalizeZoom turns back into 1, so zooming out would stick
// at 1:1.
int ZoomOutFrom(int zoom) { return zoom == 1 ? -2 : NormalizeZoom(zoom - 1); }

TSize DisplaySizeAt(int imageWidth, int imageHeight, int zoom) {
  if (zoom >= 1) return {imageWidth * zoom, imageHeight * zoom};
  const int m = -zoom;
  return {imageWidth / m, imageHeight / m};
}

int FitZoom(int areaWidth, int areaHeight, int imageWidth, int imageHeight, int frameWidth, int frameHeight) {
  // Here -1 stands for 1:1 so that the loop can count down; a small picture is never magnified.
  // For an area 1000 wide, a picture 2000 wide and a frame of 10, 1:2 needs 1010 and 1:3 needs
  // 677, so the result is -3. At 1:16 the loop ends whether or not the picture fits.
  int z = -1;
  int64_t w = imageWidth, h = imageHeight;
  while ((areaWidth < w + frameWidth || areaHeight < h + frameHeight) && z > MinZoom) {
    --z;
    const int m = -z;
    w = (int64_t{imageWidth} + m - 1) / m;
    h = (int64_t{imageHeight} + m - 1) / m;
  }
  return z == -1 ? 1 : z;
}

int ZoomForRect(int zoom, int clientWidth, int clientHeight, const TRect& rectIn) {
  const TRect rect = NormalizedRect(rectIn);
  // The client area measured in picture pixels, the unit of the rectangle.
  const int cw = zoom < 1 ? clientWidth * -zoom : clientWidth / zoom;
  const int ch = zoom < 1 ? clientHeight * -zoom : clientHeight / zoom;
  // A degenerate rectangle cannot divide; treat it as one pixel.
  const int rw = std::max(rect.Width(), 1), rh = std::max(rect.Height(), 1);
  int f = std::min(cw / rw, ch / rh);
  // A marquee nearly as large as the view still zooms in.
  if (f == 1) f = 2;
  if (f < 1) f = 1;  // the marquee is larger than the view: keep the scale
  if (zoom < 1) {
    const int m = -zoom;
    // At 1:8 a factor of 2 gives -4, while a factor of 20 crosses into magnification as 20 / 8 =
    // 2. A quotient of -1 becomes 1 in NormalizeZoom.
    return NormalizeZoom(f < m ? zoom / f : f / m);
  }
  return NormalizeZoom(zoom * f);
}

int32_t CenteredScroll(int32_t display, int32_t clientExtent, int zoom) {
  const int inc = ScrollIncrement(zoom);
  // At 2:1 the step is 6: display 500 in a client of 300 gives 350, rounded down to 348. Only the
  // lower end is limited here.
  return inc * (std::max(0, display - clientExtent / 2) / inc);
}

std::string ImageWindowCaption(const std::string& fileName, int zoom) {
  std::string name = std::filesystem::path(fileName).filename().string();
  if (zoom >= 1) return name + " (" + std::to_string(zoom) + ":1)";
  return name + " (1:" + std::to_string(-zoom) + ")";
}

namespace {
// First display coordinate whose picture coordinate is at least c.
int64_t FirstDisplayAt(int64_t c, int zoom) {
  if (zoom > 0) return c * zoom;
  const int64_t m = -zoom;
  // Division rounding up for both signs: at 1:2, 5 gives 3 and -5 gives -2.
  return c >= 0 ? (c + m - 1) / m : -(-c / m);
}
}  // namespace

void RenderZoomed(const BITMAPINFOHEADER* header, const uint8_t* bits, int zoom, const TRect& areaIn, uint32_t* dest,
                  int destStride) {
  const int iw = header ? header->biWidth : 0, ih = header ? header->biHeight : 0;
  const TSize display = DisplaySizeAt(iw, ih, zoom);
  TRect area = areaIn;
  area.Left = std::max(area.Left, 0);
  area.Top = std::max(area.Top, 0);
  // DisplaySizeAt rounds down, so a picture 5 wide at 1:2 shows 2 columns here, where
  // RenderZoomedAt alone would draw 3.
  area.Right = std::min(area.Right, display.Width);
  area.Bottom = std::min(area.Bottom, display.Height);
  if (area.IsEmpty()) return;
  // Skips the clipped rows and columns, so that the remaining pixels keep their place in the
  // buffer.
  dest += static_cast<int64_t>(area.Top - areaIn.Top) * destStride + (area.Left - areaIn.Left);
  RenderZoomedAt(header, bits, zoom, TPoint{}, area, dest, destStride);
}

void RenderZoomedAt(const BITMAPINFOHEADER* header, const uint8_t* bits, int zoom, TPoint origin,
                    const TRect& areaIn, uint32_t* dest, int destStride) {
  const int iw = header ? header->biWidth : 0, ih = header ? header->biHeight : 0;
  if (iw <= 0 || ih <= 0) return;
  // The display pixels whose canvas pixel lies on the picture.
  TRect area = areaIn;
  area.Left = static_cast<int32_t>(std::max<int64_t>(area.Left, FirstDisplayAt(origin.X, zoom)));
  area.Top = static_cast<int32_t>(std::max<int64_t>(area.Top, FirstDisplayAt(origin.Y, zoom)));
  // The edge is exclusive: the first display pixel past the picture.
  area.Right = static_cast<int32_t>(std::min<int64_t>(area.Right, FirstDisplayAt(int64_t{origin.X} + iw, zoom)));
  area.Bottom = static_cast<int32_t>(std::min<int64_t>(area.Bottom, FirstDisplayAt(int64_t{origin.Y} + ih, zoom)));
  if (area.IsEmpty()) return;
  dest += static_cast<int64_t>(area.Top - areaIn.Top) * destStride + (area.Left - areaIn.Left);
  const int width = area.Width();
  if (header->biBitCount != 24 || !bits) {
    for (int y = area.Top; y < area.Bottom; ++y, dest += destStride)
      std::fill(dest, dest + width, 0xff000000u);
    return;
  }
  // Picture column of a display column (floor division: the canvas is never
  // negative, but an origin may lie left of the display).
  auto toPicture = [zoom](int64_t d, int32_t o) {
    return (zoom > 0 ? (d >= 0 ? d / zoom : -((-d + zoom - 1) / zoom)) : d * -zoom) - o;
  };
  // Byte offset of the source pixel of every display column, computed once.
  thread_local std::vector<uint32_t> columns;
  // Kept between calls on the same thread to save allocations; every entry used below is rewritten
  // first.
  columns.resize(width);
  for (int i = 0; i < width; ++i) columns[i] = static_cast<uint32_t>(3 * toPicture(area.Left + i, origin.X));
  // Rows are bottom-up, each padded to 4 bytes.
  const int64_t rowBytes = (int64_t{iw} * 3 + 3) & ~int64_t{3};
  // No picture row is -1 after the clipping, so the first row is always drawn from the source.
  int64_t previousRow = -1;
  const uint32_t* previousDest = nullptr;
  for (int y = area.Top; y < area.Bottom; ++y, dest += destStride) {
    const int64_t sy = toPicture(y, origin.Y);
    if (sy == previousRow) {  // magnified: the same picture row again
      std::memcpy(dest, previousDest, sizeof(uint32_t) * width);
      continue;
    }
    const uint8_t* row = bits + (ih - 1 - sy) * rowBytes;
    for (int i = 0; i < width; ++i) {
      const uint8_t* p = row + columns[i];
      dest[i] = 0xff000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    previousRow = sy;
    previousDest = dest;
  }
}
