#pragma once
// TTrackSizeBar: a ruler with two movable borders along an edge of the
// panorama canvas. The part between the borders is white, the rest grey; a
// triangular thumb marks the active border, which the user drags, steps with
// the arrow buttons, or moves through DecreaseBorder/IncreaseBorder. Every
// change by the user is reported; setting a property from code is not.
#include <QFrame>

#include "panorama/TrackSizeBarLogic.h"

class TUpDown;

class TTrackSizeBar : public QFrame {
  Q_OBJECT
  Q_PROPERTY(int Orientation READ Orientation WRITE SetOrientation)
  Q_PROPERTY(int StartPosition READ StartPosition WRITE SetStartPosition)
  Q_PROPERTY(int Range READ Range WRITE SetRange)
  Q_PROPERTY(int Border1 READ Border1 WRITE SetBorder1)
  Q_PROPERTY(int Border2 READ Border2 WRITE SetBorder2)
  Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
  Q_PROPERTY(int ThumbSide READ ThumbSide WRITE SetThumbSide)

 public:
  explicit TTrackSizeBar(QWidget* parent = nullptr, TOrientation orientation = tsbHorizontal);

  int Orientation() const { return logic_.Orientation(); }
  int StartPosition() const { return logic_.StartPosition(); }
  int Range() const { return logic_.Range(); }
  int Border1() const { return logic_.Border1(); }
  int Border2() const { return logic_.Border2(); }
  int Increment() const { return logic_.Increment(); }
  int ThumbSide() const { return logic_.ThumbSide(); }

  void SetOrientation(int o);
  void SetStartPosition(int p);
  void SetRange(int r);
  void SetBorder1(int b);
  void SetBorder2(int b);
  void SetIncrement(int i) { logic_.SetIncrement(i); }
  void SetThumbSide(int s);

  void DecreaseBorder() {
    logic_.DecreaseBorder();
    update();
  }
  void IncreaseBorder() {
    logic_.IncreaseBorder();
    update();
  }
  // The screen point lies on the arrow buttons.
  bool PointOnUpDown(const QPoint& screen) const;

  const TTrackSizeBarLogic& Logic() const { return logic_; }
  TUpDown* UpDown() const { return upDown_; }
  // Where the ruler's white band lies along the bar (widget coordinates,
  // end exclusive).
  int BandLo() const { return logic_.BandLo(); }
  int BandHi() const { return logic_.BandHi(); }

 signals:
  void OnChangingBorder1();
  void OnChangingBorder2();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  static int ScrollBarExtent();
  void CreateUpDown();
  void Relayout();
  void PaintRuler(class QPainter& p) const;

  TTrackSizeBarLogic logic_;
  TUpDown* upDown_ = nullptr;
};
