/*
 * Shows a ruler with a light band between two borders, a thumb on one of them and a pair of arrow
 * buttons. Positions and drag state live in logic_; the widget passes sizes, mouse events and
 * arrow clicks to it, then repaints from what it reports. Border changes come back through
 * OnChanging and leave as signals. The logic must be laid out before its rectangles are read, so
 * Layout comes first wherever the arrows are placed.
 */
#include "panorama/ui/TrackSizeBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QToolButton>

#include "base/ui/UpDown.h"

// The first call fixes the value for the whole run, so a later change of style is not picked up.
int TTrackSizeBar::ScrollBarExtent() {
  // Read once and shared by every bar, like the system metrics it stands for.
  static const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  return extent;
}

TTrackSizeBar::TTrackSizeBar(QWidget* parent, TOrientation orientation)
    : QFrame(parent), logic_(ScrollBarExtent(), ScrollBarExtent()) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  logic_.OnChanging = [this](TThumbSide side) {
    if (side == thsBorder1)
      emit OnChangingBorder1();
    else
      emit OnChangingBorder2();
  };
  // The orientation must be set before CreateUpDown, which reads it, and Relayout needs the arrow
  // control to exist.
  logic_.SetOrientation(orientation);
  CreateUpDown();
  Relayout();
}

void TTrackSizeBar::CreateUpDown() {
  upDown_ = new TUpDown(logic_.Orientation() == tsbHorizontal ? Qt::Horizontal : Qt::Vertical, this);
  // The control rests at 1 in the range 0 to 2, so a click reports 0 or 2 and position - 1 gives a
  // step of -1 or +1. On a vertical bar the sign is turned: up reports 2 and steps by -1.
  upDown_->SetRange(0, 2);
  upDown_->SetPosition(1);
  connect(upDown_, &TUpDown::Clicked, this, [this](int position) {
    // Right adds and left subtracts; on a vertical bar up subtracts and down
    // adds. The control goes back to 1 at once, so that it never stops at
    // an end.
    const int delta = position - 1;
    upDown_->SetPosition(1);
    if (delta == 0) return;
    logic_.StepFromArrow(logic_.Orientation() == tsbHorizontal ? delta : -delta);
    update();
  });
  upDown_->show();
}

void TTrackSizeBar::Relayout() {
  const int thick = logic_.ControlThickness();
  const int cx = ScrollBarExtent();
  if (logic_.Orientation() == tsbHorizontal) {
    // A fixed height sets both the minimum and the maximum, so the limits are opened first;
    // otherwise a bar that has turned would keep its old fixed side as well as the new one.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedHeight(thick);
    upDown_->UpButton()->setFixedSize(cx, thick - 4);
    upDown_->DownButton()->setFixedSize(cx, thick - 4);
  } else {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setFixedWidth(thick);
    upDown_->UpButton()->setFixedSize(thick - 4, cx);
    upDown_->DownButton()->setFixedSize(thick - 4, cx);
  }
  logic_.Layout(width(), height());
  const TRect u = logic_.UpDownRect();
  upDown_->setGeometry(u.Left, u.Top, u.Width(), u.Height());
  update();
}

// Any value other than tsbVertical counts as horizontal. With the orientation unchanged the arrow
// control is kept and only the layout is redone.
void TTrackSizeBar::SetOrientation(int o) {
  const TOrientation orientation = o == tsbVertical ? tsbVertical : tsbHorizontal;
  if (orientation != logic_.Orientation()) {
    // The arrow buttons turn with the bar.
    delete upDown_;
    upDown_ = nullptr;
    logic_.SetOrientation(orientation);
    CreateUpDown();
  }
  Relayout();
}

void TTrackSizeBar::SetStartPosition(int p) {
  logic_.SetStartPosition(p);
  update();
}

void TTrackSizeBar::SetRange(int r) {
  logic_.SetRange(r);
  update();
}

void TTrackSizeBar::SetBorder1(int b) {
  logic_.SetBorder1(b);
  update();
}

void TTrackSizeBar::SetBorder2(int b) {
  logic_.SetBorder2(b);
  update();
}

void TTrackSizeBar::SetThumbSide(int s) {
  logic_.SetThumbSide(s == thsBorder1 ? thsBorder1 : thsBorder2);
  update();
}

bool TTrackSizeBar::PointOnUpDown(const QPoint& screen) const {
  const QRect r(upDown_->mapToGlobal(QPoint(0, 0)), upDown_->size());
  return r.contains(screen);
}

// Only the arrow control's place follows a resize; the bar's thickness and the button sizes stay
// as Relayout fixed them.
void TTrackSizeBar::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  logic_.Layout(width(), height());
  const TRect u = logic_.UpDownRect();
  upDown_->setGeometry(u.Left, u.Top, u.Width(), u.Height());
}

void TTrackSizeBar::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);  // the raised bevel
  QPainter p(this);
  const QPalette& pal = palette();
  // These lines go over the bevel, so the base class has to paint first.
  if (logic_.Orientation() == tsbHorizontal) {
    const int h = height();
    p.setPen(pal.color(QPalette::Window));
    p.drawLine(h - 2, h - 1, 0, h - 1);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(0, h - 1, 0, 0);
  } else {
    p.setPen(pal.color(QPalette::Window));
    p.drawLine(1, 0, width() - 1, 0);
  }
  PaintRuler(p);
}

void TTrackSizeBar::PaintRuler(QPainter& p) const {
  const QPalette& pal = palette();
  const QColor shadow = pal.color(QPalette::Dark), light = pal.color(QPalette::Light);
  const QColor band = pal.color(QPalette::Base), face = pal.color(QPalette::Button);
  const TRect r = logic_.RulerRect();
  // R and B lie just outside the ruler, and the sunken frame is drawn one pixel around it.
  const int L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
  if (R <= L || B <= T) return;
  // Sunken frame.
  p.setPen(shadow);
  p.drawLine(L - 1, B, L - 1, T - 1);
  p.drawLine(L - 1, T - 1, R, T - 1);
  p.setPen(light);
  p.drawLine(R, T - 1, R, B);
  p.drawLine(R, B, L - 1, B);
  // Grey, white between the borders, grey.
  const int e = logic_.BandLo(), d = logic_.BandHi();
  if (logic_.Orientation() == tsbHorizontal) {
    p.fillRect(QRect(QPoint(L, T + 2), QPoint(e - 1, B - 1)), shadow);
    p.fillRect(QRect(QPoint(e, T + 2), QPoint(d - 1, B - 1)), band);
    p.fillRect(QRect(QPoint(d, T + 2), QPoint(R - 1, B - 1)), shadow);
  } else {
    p.fillRect(QRect(QPoint(L + 1, T), QPoint(R - 1, e - 1)), shadow);
    p.fillRect(QRect(QPoint(L + 1, e), QPoint(R - 1, d - 1)), band);
    p.fillRect(QRect(QPoint(L + 1, d), QPoint(R - 1, B - 1)), shadow);
  }
  if (!logic_.ThumbVisible()) return;
  const TPoint tip = logic_.ThumbTip();
  const int a = tip.X, b = tip.Y;
  QPolygon pentagon;
  p.setRenderHint(QPainter::Antialiasing, false);
  if (logic_.Orientation() == tsbHorizontal) {
    // The tip points down at (a, b) and the body sits above it: a tip at (50, 20) gives a body
    // from x 46 to 54 and y 11 to 16. The vertical bar uses the same shape turned to point right.
    pentagon << QPoint(a - 4, b - 4) << QPoint(a - 4, b - 9) << QPoint(a + 4, b - 9) << QPoint(a + 4, b - 4)
             << QPoint(a, b);
    p.setBrush(face);
    p.setPen(pal.color(QPalette::Shadow));
    p.drawPolygon(pentagon);
    p.setPen(shadow);
    p.drawPolyline(QPolygon({QPoint(a + 3, b - 8), QPoint(a + 3, b - 4), QPoint(a, b - 1)}));
    // The light line comes second and wins the corner pixel it shares with the dark one.
    p.setPen(light);
    p.drawPolyline(QPolygon({QPoint(a, b - 1), QPoint(a - 3, b - 4), QPoint(a - 3, b - 8), QPoint(a + 3, b - 8)}));
  } else {
    pentagon << QPoint(a - 4, b - 4) << QPoint(a - 9, b - 4) << QPoint(a - 9, b + 4) << QPoint(a - 4, b + 4)
             << QPoint(a, b);
    p.setBrush(face);
    p.setPen(pal.color(QPalette::Shadow));
    p.drawPolygon(pentagon);
    p.setPen(shadow);
    p.drawPolyline(QPolygon({QPoint(a - 8, b + 3), QPoint(a - 4, b + 3), QPoint(a - 1, b)}));
    p.setPen(light);
    p.drawPolyline(QPolygon({QPoint(a - 1, b), QPoint(a - 4, b - 3), QPoint(a - 8, b - 3), QPoint(a - 8, b + 3)}));
  }
}

void TTrackSizeBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QFrame::mousePressEvent(e);
  const QPoint pos = e->position().toPoint();
  logic_.PressAt(pos.x(), pos.y());
}

void TTrackSizeBar::mouseMoveEvent(QMouseEvent* e) {
  if (!logic_.Dragging()) return QFrame::mouseMoveEvent(e);
  const QPoint pos = e->position().toPoint();
  logic_.MoveTo(pos.x(), pos.y());
  update();
}

// Letting go of another button during a drag does not end it.
void TTrackSizeBar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !logic_.Dragging()) return QFrame::mouseReleaseEvent(e);
  logic_.Release();
  update();
}
