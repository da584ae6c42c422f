/*
 * Draws the tool-bar glyphs and the program icon with QPainter, which needs a running
 * QGuiApplication. ToolIcon renders one glyph at three sizes and collects them in a QIcon; Draw
 * picks the shape by its exact lower-case name and works on a grid of 20 x 20 units whatever the
 * size. Colours from Ink are read while drawing, so an icon keeps the palette it was made under
 * until it is made again. An unknown name gives a fully transparent icon.
 */
#include "base/ui/ToolIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPainterPath>
#include <QPixmap>

namespace {
// Strokes drawn straight on the tool bar take the palette's text colour, so
// that they stay visible on a dark desktop; strokes on a light filled shape
// stay black.
QColor Ink() { return QGuiApplication::palette().color(QPalette::WindowText); }

void Magnifier(QPainter& p, bool plus) {
  p.setPen(QPen(Qt::black, 1.6));
  p.setBrush(QColor(220, 235, 255));
  p.drawEllipse(QRectF(2.5, 2.5, 10, 10));
  p.setPen(QPen(QColor(90, 60, 20), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(12, 12), QPointF(17, 17));
  p.setPen(QPen(Qt::black, 1.6));
  // The sign crosses at (7.5, 7.5), the centre of the lens, which spans 2.5 to 12.5.
  p.drawLine(QPointF(5, 7.5), QPointF(10, 7.5));
  if (plus) p.drawLine(QPointF(7.5, 5), QPointF(7.5, 10));
}

// The hill and the sun's place are fractions of r, so one drawing serves several sizes; only the
// sun's radius is fixed. For r from (4.5, 4.5) with sides of 11, the first peak is at x = 4.5 +
// 4.4 = 8.9 and y = 4.5 + 4.95 = 9.45.
void Picture(QPainter& p, const QRectF& r) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(120, 170, 230));
  p.drawRect(r);
  p.setBrush(QColor(60, 140, 60));
  QPainterPath hill;
  hill.moveTo(r.left(), r.bottom());
  hill.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.45);
  hill.lineTo(r.left() + r.width() * 0.7, r.top() + r.height() * 0.7);
  hill.lineTo(r.right(), r.top() + r.height() * 0.5);
  hill.lineTo(r.right(), r.bottom());
  hill.closeSubpath();
  p.setPen(Qt::NoPen);
  p.drawPath(hill);
  p.setBrush(QColor(250, 210, 40));
  p.drawEllipse(QPointF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.28), 1.6, 1.6);
}

// In each branch later shapes cover earlier ones, so the order of the calls is part of the
// picture.
void Draw(QPainter& p, const QString& n) {
  p.setRenderHint(QPainter::Antialiasing);
  if (n == "open") {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(QRectF(2.5, 5.5, 14, 11));
    p.setBrush(QColor(255, 225, 120));
    QPolygonF lid({QPointF(5, 9.5), QPointF(19, 9.5), QPointF(16.5, 16.5), QPointF(2.5, 16.5)});
    p.drawPolygon(lid);
  } else if (n == "save") {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(60, 80, 160));
    p.drawRect(QRectF(2.5, 2.5, 15, 15));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 2.5, 9, 6));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(5.5, 11.5, 9, 6));
  } else if (n == "print" || n == "printall") {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 2.5, 9, 6));
    p.setBrush(QColor(190, 190, 190));
    // The body goes between the two sheets: it is drawn after the upper one, and the lower sheet
    // (12.5 to 17.5) then covers part of the body's bottom edge at 14.5.
    p.drawRect(QRectF(2.5, 8.5, 15, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 12.5, 9, 5));
    if (n == "printall") {
      p.setPen(QPen(QColor(200, 0, 0), 1.5));
      p.drawLine(QPointF(1, 1), QPointF(4, 1));
      p.drawLine(QPointF(16, 1), QPointF(19, 1));
    }
  } else if (n == "zoomin" || n == "zoomout") {
    Magnifier(p, n == "zoomin");
  } else if (n == "adjust") {
    p.setPen(QPen(Ink(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 1.5, 17, 17));
    Picture(p, QRectF(4.5, 4.5, 11, 11));
  } else if (n == "fit") {
    Picture(p, QRectF(2.5, 4.5, 15, 11));
    p.setPen(QPen(Ink(), 1.4));
    p.drawLine(QPointF(1, 1), QPointF(5, 1));
    p.drawLine(QPointF(1, 1), QPointF(1, 5));
    p.drawLine(QPointF(19, 19), QPointF(15, 19));
    p.drawLine(QPointF(19, 19), QPointF(19, 15));
  } else if (n == "eyedropper") {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(180, 180, 180));
    QPolygonF tube({QPointF(4, 16), QPointF(12, 8), QPointF(14, 10), QPointF(6, 18)});
    p.drawPolygon(tube);
    p.setBrush(Ink());
    p.drawEllipse(QPointF(15, 5), 3, 3);
    p.setPen(QPen(Ink(), 1.5));
    p.drawLine(QPointF(2, 18), QPointF(4, 16));
  } else if (n == "cut") {
    p.setPen(QPen(Ink(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(5, 15), 2.5, 2.5);
    p.drawEllipse(QPointF(15, 15), 2.5, 2.5);
    p.drawLine(QPointF(7, 13), QPointF(15, 2));
    p.drawLine(QPointF(13, 13), QPointF(5, 2));
  } else if (n == "internal" || n == "external" || n == "delareas") {
    // Inside the internal area's white square the letter stays black.
    const QColor ink = n == "internal" ? QColor(Qt::black) : Ink();
    p.setPen(QPen(ink, 1, Qt::DashLine));
    p.setBrush(n == "external" ? QBrush(Qt::gray, Qt::BDiagPattern) : QBrush(Qt::NoBrush));
    // fillRect ignores the painter's pen and brush. The hatch covers 18 x 18 units, the next line
    // clears the middle 10 x 10, and the dashed frame follows with no brush, so the cleared square
    // stays white. For "external" it is the other way round: the brush set above hatches the
    // inside of the frame.
    if (n == "internal") p.fillRect(QRectF(1, 1, 18, 18), QBrush(Qt::gray, Qt::BDiagPattern));
    if (n == "internal") p.fillRect(QRectF(5, 5, 10, 10), Qt::white);
    p.drawRect(QRectF(4.5, 4.5, 11, 11));
    // Setting a plain colour also brings back a solid pen in place of the dashed one.
    p.setPen(ink);
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(4.5, 4.5, 11, 11), Qt::AlignCenter, QStringLiteral("A"));
    if (n == "delareas") {
      p.setPen(QPen(QColor(200, 0, 0), 2));
      p.drawLine(QPointF(3, 3), QPointF(17, 17));
      p.drawLine(QPointF(17, 3), QPointF(3, 17));
    }
  } else if (n == "next" || n == "tile" || n == "closeall") {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    if (n == "tile") {
      p.drawRect(QRectF(1.5, 3.5, 8, 13));
      p.drawRect(QRectF(10.5, 3.5, 8, 13));
      // The title strip starts at (2, 4), just inside the outline, which runs along 1.5 and 3.5
      // and covers half a unit on either side.
      p.fillRect(QRectF(2, 4, 7.5, 2.5), QColor(40, 60, 160));
      p.fillRect(QRectF(11, 4, 7.5, 2.5), QColor(40, 60, 160));
    } else {
      p.drawRect(QRectF(1.5, 1.5, 12, 10));
      // The white fill of this second window hides the corner of the first, which makes it look in
      // front.
      p.drawRect(QRectF(6.5, 7.5, 12, 10));
      p.fillRect(QRectF(7, 8, 11.5, 2.5), QColor(40, 60, 160));
      if (n == "closeall") {
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(QPointF(9, 12), QPointF(16, 17));
        p.drawLine(QPointF(16, 12), QPointF(9, 17));
      }
    }
  } else if (n == "info") {
    p.setPen(QPen(QColor(20, 60, 160), 1));
    p.setBrush(QColor(20, 60, 160));
    p.drawEllipse(QRectF(2, 2, 16, 16));
    // Text is drawn in the pen's colour, so the pen has to change from the disc's blue to white.
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(true);
    f.setFamily(QStringLiteral("serif"));
    p.setFont(f);
    p.drawText(QRectF(2, 2, 16, 16), Qt::AlignCenter, QStringLiteral("i"));
  } else if (n == "example") {
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(240, 240, 240));
    p.drawRect(QRectF(2.5, 3.5, 15, 13));
    p.setBrush(QColor(200, 0, 0));
    p.drawEllipse(QPointF(10, 10), 3.5, 3.5);
  }
}
}  // namespace

QIcon ToolIcon(const QString& name) {
  // Drawn for 100 %, 200 % and 300 %: crisp at every scale factor.
  QIcon icon;
  for (int scale = 1; scale <= 3; ++scale) {
    QPixmap pm(20 * scale, 20 * scale);
    // Set before the painter is made, so that Draw can keep its 20 x 20 units: at scale 3 the
    // pixmap has 60 x 60 pixels and a point at x = 17 lands on pixel 51.
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    Draw(p, name);
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

// Three circles of radius 17 with centres about 16 apart, so each overlaps the other two. An alpha
// of 170 out of 255 lets about a third of what lies below show through, which mixes the colours in
// the overlaps. Together they span 7 to 57 across and 7 to 55 down, inside the 64 x 64 pixmap.
QIcon ProgramIcon() {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colours[3] = {QColor(230, 40, 40), QColor(40, 180, 60), QColor(40, 80, 230)};
  const QPointF centres[3] = {QPointF(24, 24), QPointF(40, 24), QPointF(32, 38)};
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    QColor c = colours[i];
    c.setAlpha(170);
    p.setBrush(c);
    p.drawEllipse(centres[i], 17, 17);
  }
  p.end();
  return QIcon(pm);
}
