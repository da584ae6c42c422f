#pragma once
// The state and arithmetic of the track size bar: a ruler with two borders,
// the active one marked by a thumb, moved by drags, arrow buttons and keys.
// Free of any window system; the widget draws what this computes.
#include <cstdint>
#include <functional>

#include "base/Rect.h"

enum TOrientation { tsbHorizontal, tsbVertical };
enum TThumbSide { thsBorder1, thsBorder2 };

class TTrackSizeBarLogic {
 public:
  // cx: width of a scroll bar's arrow button; cy: height of a horizontal
  // scroll bar (the platform's scroll bar extent).
  TTrackSizeBarLogic(int cx, int cy) : cx_(cx), cy_(cy) {}

  // Raised with the active side whenever the user changed, or tried to
  // change, that border. Setting a border from code raises nothing.
  std::function<void(TThumbSide)> OnChanging;

  TOrientation Orientation() const { return orientation_; }
  int32_t StartPosition() const { return startPosition_; }
  int32_t Range() const { return range_; }
  int32_t Border1() const { return border1_; }
  int32_t Border2() const { return border2_; }
  int32_t Increment() const { return increment_; }
  TThumbSide ThumbSide() const { return thumbSide_; }

  // These three recompute the layout for the given control size.
  void SetOrientation(TOrientation o);
  void SetStartPosition(int32_t p);
  void SetRange(int32_t r);
  // Negative -> 0, then above Border2 -> Border2.
  void SetBorder1(int32_t b);
  // Below Border1 -> Border1, then above Range - 1 -> Range - 1 (in that
  // order, so that a Border1 past the range leaves Border2 below it).
  void SetBorder2(int32_t b);
  void SetIncrement(int32_t i) { increment_ = i; }
  void SetThumbSide(TThumbSide s);

  // The active border minus / plus Increment, then the change is reported.
  void DecreaseBorder();
  void IncreaseBorder();
  // An arrow button: +1 for right (horizontal) or down (vertical), -1 for
  // left or up; moves the active border one Increment and reports.
  void StepFromArrow(int direction);

  // Layout for a control of width x height; the control's thickness across
  // the ruler is always cy + 4 (ControlThickness).
  void Layout(int width, int height);
  int ControlThickness() const { return cy_ + 4; }
  const TRect& UpDownRect() const { return upDown_; }
  const TRect& RulerRect() const { return ruler_; }
  int RulerOffset() const { return rulerOffset_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Band edges of the ruler along its length: white from BandLo to BandHi
  // (exclusive), shadow outside; both limited to the ruler.
  int BandLo() const;
  int BandHi() const;
  // Where the thumb tip lies along the ruler; whether it is drawn.
  int ThumbPosition() const;
  bool ThumbVisible() const;
  // The tip of the thumb as drawn (x, y).
  TPoint ThumbTip() const;
  // Where the thumb was last drawn (empty before the first time).
  const TRect& ThumbRect() const { return thumbRect_; }
  // ThumbRect widened by its own length on both sides along the ruler, the
  // whole control across it.
  TRect GrabArea() const;

  // Mouse: pos is the coordinate along the ruler.
  bool PressAt(int x, int y);  // true: a drag started
  void MoveTo(int x, int y);
  void Release();
  bool Dragging() const { return dragging_; }

 private:
  // Redraws the ruler in the widget: here only the thumb's rectangle.
  void RulerChanged();
  void Report();
  int32_t& ActiveBorder() { return thumbSide_ == thsBorder1 ? border1_ : border2_; }
  void SetActiveBorder(int32_t v);
  int Along(int x, int y) const { return orientation_ == tsbHorizontal ? x : y; }

  int cx_, cy_;
  TOrientation orientation_ = tsbHorizontal;
  int32_t startPosition_ = 0, range_ = 100, border1_ = 0, border2_ = 99, increment_ = 1;
  TThumbSide thumbSide_ = thsBorder2;
  int width_ = 0, height_ = 0;
  TRect upDown_, ruler_, thumbRect_;
  int rulerOffset_ = 0;
  bool dragging_ = false;
  int dragStart_ = 0;
  int32_t dragValue_ = 0;
};
