/*
 * Keeps the geometry of a ruler with two borders and a movable thumb. Setters and Layout store
 * their values and end in RulerChanged, which moves the thumb's rectangle; GrabArea derives from
 * that rectangle where a press may start a drag. User input through arrows, keys or the mouse goes
 * through SetActiveBorder, which clamps, and then through Report, so the listener reads the new
 * value. The ruler's position and range must be set before the borders.
 */
#include "panorama/TrackSizeBarLogic.h"

#include <algorithm>

// Layout overwrites the size across the ruler, so after a change of direction the length is only
// right once Layout is called with the control's real size.
void TTrackSizeBarLogic::SetOrientation(TOrientation o) {
  orientation_ = o;
  Layout(width_, height_);
}

void TTrackSizeBarLogic::SetStartPosition(int32_t p) {
  startPosition_ = p;
  Layout(width_, height_);
}

// The borders are not clamped to the new range here; set them afterwards.
void TTrackSizeBarLogic::SetRange(int32_t r) {
  range_ = r;
  Layout(width_, height_);
}

void TTrackSizeBarLogic::SetBorder1(int32_t b) {
  if (b < 0) b = 0;
  if (b > border2_) b = border2_;
  border1_ = b;
  RulerChanged();
}

void TTrackSizeBarLogic::SetBorder2(int32_t b) {
  // With Range 100 and Border1 40, a request for 20 gives 40 and one for 200 gives 99.
  if (b < border1_) b = border1_;
  if (b > range_ - 1) b = range_ - 1;
  border2_ = b;
  RulerChanged();
}

void TTrackSizeBarLogic::SetThumbSide(TThumbSide s) {
  thumbSide_ = s;
  RulerChanged();
}

void TTrackSizeBarLogic::SetActiveBorder(int32_t v) {
  if (thumbSide_ == thsBorder1)
    SetBorder1(v);
  else
    SetBorder2(v);
}

void TTrackSizeBarLogic::Report() {
  // Calling an empty std::function throws, so a bar without a listener must be caught here.
  if (OnChanging) OnChanging(thumbSide_);
}

void TTrackSizeBarLogic::DecreaseBorder() {
  SetActiveBorder(ActiveBorder() - increment_);
  Report();
}

void TTrackSizeBarLogic::IncreaseBorder() {
  SetActiveBorder(ActiveBorder() + increment_);
  Report();
}

void TTrackSizeBarLogic::StepFromArrow(int direction) {
  if (direction < 0)
    DecreaseBorder();
  else
    IncreaseBorder();
}

void TTrackSizeBarLogic::Layout(int width, int height) {
  const int thick = cy_ + 4;
  if (orientation_ == tsbHorizontal) {
    height = thick;
    upDown_ = {width - 2 * cx_ - 1, 2, width - 1, cy_ + 2};
    // The offset equals the thickness of a vertical bar. With such a bar to the left of the
    // canvas, ruler position 0 lies above the canvas's first column.
    rulerOffset_ = height;
    const int64_t right = int64_t{rulerOffset_} + startPosition_ + range_;
    ruler_.Left = static_cast<int32_t>(std::max<int64_t>(int64_t{rulerOffset_} + startPosition_, rulerOffset_));
    ruler_.Top = 6;
    // The ruler stops 4 pixels before the arrows. Scrolled far out, its right edge can fall left
    // of its left edge.
    ruler_.Right = static_cast<int32_t>(std::min<int64_t>(right, upDown_.Left - 4));
    ruler_.Bottom = cy_ / 2 + 5;
  } else {
    width = thick;
    upDown_ = {2, height - 2 * cx_ - 1, cy_ + 2, height - 1};
    rulerOffset_ = 0;
    ruler_.Left = 6;
    ruler_.Top = std::max(startPosition_, 0);
    ruler_.Right = cy_ / 2 + 5;
    ruler_.Bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{startPosition_} + range_, upDown_.Top - 4));
  }
  width_ = width;
  height_ = height;
  RulerChanged();
}

namespace {
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

int TTrackSizeBarLogic::BandLo() const {
  const int lo = orientation_ == tsbHorizontal ? ruler_.Left : ruler_.Top;
  const int hi = orientation_ == tsbHorizontal ? ruler_.Right : ruler_.Bottom;
  const int64_t e = int64_t{rulerOffset_} + startPosition_ + border1_;
  // std::clamp needs ordered limits, hence the max for an inverted ruler.
  return Saturate(std::clamp<int64_t>(e, lo, std::max(lo, hi)));
}

int TTrackSizeBarLogic::BandHi() const {
  const int lo = orientation_ == tsbHorizontal ? ruler_.Left : ruler_.Top;
  const int hi = orientation_ == tsbHorizontal ? ruler_.Right : ruler_.Bottom;
  // Border2 is inclusive and the band's end exclusive, hence the 1.
  const int64_t d = int64_t{rulerOffset_} + startPosition_ + border2_ + 1;
  return Saturate(std::clamp<int64_t>(d, lo, std::max(lo, hi)));
}

int TTrackSizeBarLogic::ThumbPosition() const {
  const int64_t base = int64_t{rulerOffset_} + startPosition_;
  // Border1's thumb stands one pixel before the band, Border2's on the band's last pixel.
  return Saturate(thumbSide_ == thsBorder1 ? base + border1_ - 1 : base + border2_);
}

bool TTrackSizeBarLogic::ThumbVisible() const {
  const int t = ThumbPosition();
  // Left - 1 still counts as visible, because Border1 = 0 puts the thumb there.
  if (orientation_ == tsbHorizontal) return ruler_.Left - 2 < t && t < ruler_.Right;
  return ruler_.Top - 2 < t && t < ruler_.Bottom;
}

TPoint TTrackSizeBarLogic::ThumbTip() const {
  const int t = ThumbPosition();
  if (orientation_ == tsbHorizontal) return {t, ruler_.Bottom - 2};
  return {ruler_.Right - 2, t};
}

void TTrackSizeBarLogic::RulerChanged() {
  // The thumb is drawn, and its rectangle moves, only while it lies on the
  // ruler; otherwise the rectangle stays where it was last drawn.
  if (!ThumbVisible()) return;
  const TPoint tip = ThumbTip();
  const int a = tip.X, b = tip.Y;
  if (orientation_ == tsbHorizontal)
    thumbRect_ = {a - 4, b - 9, a + 6, b + 2};
  else
    thumbRect_ = {a - 9, b - 4, a + 2, b + 6};
}

TRect TTrackSizeBarLogic::GrabArea() const {
  if (thumbRect_.IsEmpty()) return {};
  if (orientation_ == tsbHorizontal) {
    const int w = thumbRect_.Width();
    return {thumbRect_.Left - w, 0, thumbRect_.Right + w, height_};
  }
  const int h = thumbRect_.Height();
  return {0, thumbRect_.Top - h, width_, thumbRect_.Bottom + h};
}

bool TTrackSizeBarLogic::PressAt(int x, int y) {
  if (!GrabArea().Contains(x, y)) return false;
  dragging_ = true;
  dragStart_ = Along(x, y);
  dragValue_ = ActiveBorder();
  return true;
}

void TTrackSizeBarLogic::MoveTo(int x, int y) {
  if (!dragging_) return;
  // The distance is taken from the press and not from the last move, so truncation does not add
  // up: with Increment 4, a distance of -7 moves the border by -4.
  const int64_t delta = int64_t{Along(x, y)} - dragStart_;
  // Whole steps only, truncated toward zero; an Increment below 1 would
  // divide by zero and counts as 1.
  const int64_t inc = std::max(increment_, 1);
  SetActiveBorder(Saturate(dragValue_ + inc * (delta / inc)));
  Report();
}

void TTrackSizeBarLogic::Release() {
  if (!dragging_) return;
  dragging_ = false;
  Report();
}
