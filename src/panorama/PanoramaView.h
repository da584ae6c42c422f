#pragma once
// The arithmetic of the panorama window that needs no window system: its
// caption, the initial zoom, the mapping between frame edges and track bar
// borders, scrolling a point into view, and the anchors that recorded
// examples use to find points in the window again.
#include <array>
#include <cstdint>
#include <string>

#include "base/ImageDisplay.h"
#include "base/Rect.h"

// "Panorama (1:1)", "Panorama (1:4)", "Panorama (3:1)".
std::string PanoramaCaption(int zoom);

// The zoom at which an extent fits a canvas window: m = the larger ratio of
// extent to window size, n = trunc(m) + 1 when m's fraction is at most 0.1,
// else trunc(m) + 2; the zoom is 1:n (n = 1 gives 1:1).
int InitialPanoramaZoom(int extentWidth, int extentHeight, int windowWidth, int windowHeight);

// A canvas length on screen and back, truncating (n:1 multiplies, 1:m divides).
inline int32_t ScaledLength(int32_t c, int zoom) { return ImageToDisplayAxis(c, zoom); }
inline int32_t UnscaledLength(int32_t d, int zoom) { return ClientToImageAxis(d, 0, zoom); }

// One axis of a track bar: where its ruler starts (client coordinate), how
// long it is, and its two borders (an inclusive range of ruler pixels).
struct TBarAxis {
  int32_t StartPosition = 0, Range = 0, Border1 = 0, Border2 = 0;
  bool operator==(const TBarAxis&) const = default;
};

// The active picture along one axis: position and length on the canvas, its
// frame edges [lo, hi), the scroll position of that axis. The ruler covers
// exactly the screen pixels that show the picture, and the white band
// exactly those that show the frame (at 1:m screen pixel x shows canvas
// pixel x * m), so Border2 is the last screen pixel of the frame and
// Border2 = Range - 1 stands for the far edge.
TBarAxis ImageBarAxis(int32_t position, int32_t length, int32_t frameLo, int32_t frameHi, int32_t scroll, int zoom);
// A border back to a frame edge: the first picture column shown from that
// screen pixel on. Border1 <= 0 is the near edge, Border2 >= Range - 1 the
// far edge (at 1:m the last pixels of a picture may share a screen pixel
// with nothing else).
int32_t FrameLoFromBorder(int32_t border1, int32_t position, int32_t length, int zoom);
int32_t FrameHiFromBorder(int32_t border2, int32_t range, int32_t position, int32_t length, int zoom);

// The same for the common rectangle [rectLo, rectHi) over the canvas extent
// [extentLo, extentHi).
TBarAxis RectBarAxis(int32_t extentLo, int32_t extentHi, int32_t rectLo, int32_t rectHi, int32_t scroll, int zoom);
int32_t RectLoFromBorder(const TBarAxis& bar, int32_t extentLo, int zoom);
int32_t RectHiFromBorder(const TBarAxis& bar, int32_t extentLo, int32_t extentHi, int zoom);

// Canvas <-> client along one axis.
inline int32_t CanvasToClientAxis(int32_t c, int32_t scroll, int zoom) { return ImageToClientAxis(c, scroll, zoom); }
inline int32_t ClientToCanvasAxis(int32_t x, int32_t scroll, int zoom) { return ClientToImageAxis(x, scroll, zoom); }

// The scroll positions that bring canvas point p into a client area of
// clientWidth x clientHeight, leaving 40 pixels at the right and bottom;
// unchanged when it is already inside.
TPoint EnsureVisibleScroll(TPoint p, TPoint scroll, int clientWidth, int clientHeight, int zoom);

// --- example anchors --------------------------------------------------------

// Screen rectangles of the parts of the panorama window.
struct TPanoramaLayout {
  TRect Window;       // the whole window
  TRect ButtonPanel;  // client areas
  TRect ListView;
  TRect Canvas;
  TRect VertBar, VertUpDown;
  TRect HorzBar, HorzUpDown;
  int32_t BottomPanelTop = 0;  // screen y
};

using TAnchorData = std::array<uint8_t, 8>;

struct TPanoramaAnchor {
  int SubAnchor = 1;
  TPoint Relative;
  bool ScaleX = true, ScaleY = true;
  TAnchorData Data{};
};

// What the anchor conversions need from the window.
class TPanoramaAnchorSite {
 public:
  virtual ~TPanoramaAnchorSite() = default;
  virtual TPanoramaLayout Layout() const = 0;
  virtual int Zoom() const = 0;
  virtual TPoint Scroll() const = 0;
  virtual void SetZoom(int zoom) = 0;
  virtual void EnsureCanvasPointVisible(TPoint p) = 0;
};

TPanoramaAnchor PanoramaPointToAnchor(const TPanoramaAnchorSite& site, TPoint screen);
// dataIn holds the anchor data as read (bytes 1-3 are not looked at).
TPoint PanoramaAnchorToPoint(TPanoramaAnchorSite& site, TPoint relative, const TAnchorData& data);

// Byte 0 the sub-anchor, bytes 1-3 kept as given, bytes 4-7 the zoom as a
// little-endian signed 32-bit integer.
TAnchorData PackAnchorData(int subAnchor, int zoom, const TAnchorData& keep = {});
int AnchorSubAnchor(const TAnchorData& data);
int32_t AnchorZoom(const TAnchorData& data);
