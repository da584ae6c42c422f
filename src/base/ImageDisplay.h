#pragma once
// Zoom arithmetic, coordinate conversions and nearest-neighbour rendering of
// an image window, free of any window system so that they can be tested.
//
// Zoom n > 0 is n:1 (each picture pixel is n x n screen pixels); n < 0 is
// 1:|n| (every |n|-th pixel). Valid values are -16..-2 and 1..16.
#include <cstdint>
#include <string>

#include "base/BitmapHeader.h"
#include "base/Rect.h"

constexpr int MinZoom = -16;
constexpr int MaxZoom = 16;

struct TSize {
  int32_t Width = 0, Height = 0;
  bool operator==(const TSize&) const = default;
};

// 0 and -1 become 1; then limited to -16..16.
int NormalizeZoom(int n);
// 1:2 -> 1:1 (never 0); 16:1 stays.
int ZoomInFrom(int zoom);
// 1:1 -> 1:2; 1:16 stays.
int ZoomOutFrom(int zoom);

// Picture size on screen: n:1 multiplies, 1:m divides rounding down.
TSize DisplaySizeAt(int imageWidth, int imageHeight, int zoom);

// The zoom at which a new window fits the MDI client area (area size), the
// window frame included. The fit test rounds the reduced size up.
int FitZoom(int areaWidth, int areaHeight, int imageWidth, int imageHeight, int frameWidth, int frameHeight);

// Marquee zoom: the new zoom for a picture rectangle seen in a client area
// of clientWidth x clientHeight at zoom.
int ZoomForRect(int zoom, int clientWidth, int clientHeight, const TRect& rect);

// Scroll step for both bars.
inline int ScrollIncrement(int zoom) { return zoom < 1 ? 3 : 3 * zoom; }

// One axis of the conversions; scroll is the scroll position of that axis.
// Client coordinates are those of the visible area, display coordinates
// those of the whole zoomed picture.
inline int32_t ClientToImageAxis(int32_t client, int32_t scroll, int zoom) {
  return zoom > 0 ? (client + scroll) / zoom : (client + scroll) * -zoom;
}
inline int32_t ImageToDisplayAxis(int32_t image, int zoom) { return zoom > 0 ? image * zoom : image / -zoom; }
inline int32_t ImageToClientAxis(int32_t image, int32_t scroll, int zoom) {
  return ImageToDisplayAxis(image, zoom) - scroll;
}

// Scroll position that brings display coordinate d near the middle of a
// client extent, on the scroll step grid.
int32_t CenteredScroll(int32_t display, int32_t clientExtent, int zoom);

// "photo.bmp (1:2)", "New 3 (4:1)": the name without its folder and the zoom.
std::string ImageWindowCaption(const std::string& fileName, int zoom);

// Draws the part `area` of the zoomed picture (display coordinates, clipped
// to the display size) into 32-bit 0xffRRGGBB pixels: dest points at the
// pixel for area's top-left, destStride is the distance between dest rows in
// pixels. Nearest neighbour straight from the rows: at n:1 display pixel x
// shows picture column x div n, at 1:m column x * m. Only 24-bit pictures are
// drawn; other depths come out black.
// header and bits are those of a bottom-up DIB (TDIBImage::Header, Bits).
void RenderZoomed(const BITMAPINFOHEADER* header, const uint8_t* bits, int zoom, const TRect& area, uint32_t* dest,
                  int destStride);
// The same for a picture lying at canvas pixel origin: area is in display
// coordinates of the whole canvas, where display pixel x shows canvas column
// x div n at n:1 and x * m at 1:m, and the picture column is that minus
// origin.X (rows the same). Display pixels off the picture are left as they
// are.
void RenderZoomedAt(const BITMAPINFOHEADER* header, const uint8_t* bits, int zoom, TPoint origin,
                    const TRect& area, uint32_t* dest, int destStride);
