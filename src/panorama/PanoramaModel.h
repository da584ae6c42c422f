#pragma once
// The panorama: open pictures placed on one canvas, each with a frame (the
// part of it that takes part), stacked in one list whose head lies on top;
// and the composition of the framed parts into a new picture.
//
// Canvas coordinates: one unit is one picture pixel, origin top-left, y down,
// no picture at a negative position.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Progress.h"
#include "base/Rect.h"
#include "image/DIBImage.h"

// One picture of an open image window. Header and pixels are the window's,
// borrowed for the time the panorama window is shown, never copied.
struct TImagePanoramaData {
  std::string Name;
  const BITMAPINFOHEADER* Header = nullptr;
  const uint8_t* Bits = nullptr;
  TPoint Position;
  // The picture's own pixels that take part (top-down, Right and Bottom
  // exclusive). Clipping can empty it; an empty frame is collapsed onto one
  // edge and kept inside the picture, and takes part in nothing.
  TRect Frame;
  bool Included = true;
  int32_t ListIndex = 0;

  int32_t Width() const { return Header ? Header->biWidth : 0; }
  int32_t Height() const { return Header ? Header->biHeight : 0; }
  // The frame offset by Position: the canvas pixels the picture gives.
  TRect CanvasFrame() const;
  // Position to Position + size: the whole picture on the canvas.
  TRect CanvasBounds() const;
};

enum TFrameEdge { feLeft, feTop, feRight, feBottom };

// The smallest rectangle holding both; an empty one adds nothing.
TRect UnionRect(const TRect& a, const TRect& b);
TRect IntersectRect(const TRect& a, const TRect& b);
// The bounding box of a minus b (empty when b covers a).
TRect DifferenceBounds(const TRect& a, const TRect& b);

class TPanoramaModel {
 public:
  using Record = TImagePanoramaData;

  // Appends the i-th picture: at (20 i, 20 i), whole, included.
  Record& Add(const std::string& name, const BITMAPINFOHEADER* header, const uint8_t* bits);

  // The stacking order, top first.
  const std::vector<std::unique_ptr<Record>>& Images() const { return images_; }
  // The head of the list: the picture the tools, keys and bars act on.
  Record* ActiveImage() const { return images_.empty() ? nullptr : images_.front().get(); }
  // The record shown at list index i, or the last record when none is.
  Record* FindByListIndex(int32_t i) const;

  TRect CanvasExtent() const;
  TRect FramesUnion() const;

  // Derived from FramesUnion when empty.
  TRect GetPanoramaRect();
  const TRect& StoredPanoramaRect() const { return panoramaRect_; }
  // Stores r (an empty r is ignored) and returns the bounds of the area that
  // changed: old minus new, or new minus old when the first is empty.
  TRect SetPanoramaRect(const TRect& r);
  // Clips every included frame to PanoramaRect, then empties it.
  void ApplyPanoramaRect();

  void BringToFront(Record* record);
  // Included records go to the head of the list, excluded ones to its end.
  void SetIncluded(Record* record, bool included);
  // Adds (dx, dy); a coordinate that would become negative becomes 0, one
  // that would put the picture's far edge past 2^31 / 16 stops there (the
  // canvas shown at 16:1 keeps to 32 bits).
  void Move(Record* record, int32_t dx, int32_t dy);
  // One edge of the active image's frame, kept inside the picture.
  void SetFrameEdge(TFrameEdge edge, int32_t value);

 private:
  std::vector<std::unique_ptr<Record>> images_;
  TRect panoramaRect_;
};

enum TPanoramaResult { panOk = 0, panOutOfMemory = -1, panNothing = -2 };

// The caption of the progress shown while composing.
inline constexpr const char* ComposeCaption = "Composing panorama";

// The framed parts of all included pictures, unscaled, in a new picture the
// size of FramesUnion: where frames overlap the higher picture wins, where
// none lies the pixels are black. Header fields and colour table are the top
// picture's, with the new size and its own biSizeImage (0 stays 0).
// panOk: result holds the new image. panOutOfMemory: the canvas cannot be
// held. panNothing: no included picture has a non-empty frame, or the
// progress callback cancelled. Progress is reported once per row.
int ComposePanorama(const TPanoramaModel& model, std::unique_ptr<TDIBImage>& result,
                    const TProgress& progress = {});

// The screen columns [first, last) that show canvas columns [lo, hi) at zoom:
// screen pixel x shows canvas pixel x div n at n:1 and x * m at 1:m.
struct TSpan {
  int64_t First = 0, Last = 0;
};
TSpan ScreenSpan(int64_t lo, int64_t hi, int zoom);

// Draws the canvas part `area` (display coordinates: the canvas scaled by
// zoom) as the composite will hold it: each covered screen pixel from the
// topmost frame covering its canvas pixel, straight from the rows. clip,
// when given, is a canvas rectangle outside which nothing is drawn.
// Uncovered pixels of dest are left as they are.
void RenderPanoramaView(const TPanoramaModel& model, int zoom, const TRect* clip, const TRect& area, uint32_t* dest,
                        int destStride);

// The same view, but where the active picture lies over others its pixels
// show their difference to what lies below (per channel, black where the two
// agree): an aid for aligning a picture. The composite is not affected.
void RenderPanoramaDifference(const TPanoramaModel& model, int zoom, const TRect* clip, const TRect& area,
                              uint32_t* dest, int destStride);
