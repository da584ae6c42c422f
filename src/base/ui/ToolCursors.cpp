/*
 * Paints the 32 x 32 tool cursors and pairs each with its hot spot. ToolCursor fills a pixmap with
 * transparency, lets one or two helpers draw into it through a shared painter, and hands the
 * pixmap to QCursor. The helpers leave their last pen and brush set in the painter, so a shape
 * added after one of them has to set its own. An empty or unknown name gives the standard arrow.
 */
#include "base/ui/ToolCursors.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
constexpr int kSize = 32;

// Every stroke is drawn white and wide first, then black, so the cursor
// shows on dark and light pictures alike.
void Stroke(QPainter& p, const QPainterPath& path, qreal width = 1.0) {
  p.setBrush(Qt::NoBrush);
  // The extra two pixels leave a white rim of one pixel on each side: for width 1 a white line of
  // 3 lies under a black line of 1.
  p.setPen(QPen(Qt::white, width + 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawPath(path);
  p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawPath(path);
}

void CrossHair(QPainter& p) {
  QPainterPath path;
  path.moveTo(15.5, 2);
  path.lineTo(15.5, 12);
  path.moveTo(15.5, 19);
  path.lineTo(15.5, 29);
  path.moveTo(2, 15.5);
  path.lineTo(12, 15.5);
  path.moveTo(19, 15.5);
  path.lineTo(29, 15.5);
  Stroke(p, path);
}

// The text becomes a path so that it can have a white outline: the wide white pen goes first, then
// the black fill without a pen covers its inner half. (20, 30) is the left end of the baseline,
// which puts the letter at the lower right, clear of the cross hair's arms.
void Letter(QPainter& p, const QString& text) {
  QFont f(QStringLiteral("Sans"));
  f.setPixelSize(11);
  f.setBold(true);
  QPainterPath path;
  path.addText(20, 30, f, text);
  p.setPen(QPen(Qt::white, 2.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawPath(path);
}

// The lens spans 1.5 to 17.5, so its centre is (9.5, 9.5). Both strokes of the sign cross there
// and ToolCursor puts the hot spot at (9, 9); moving the lens means moving all three.
void Magnifier(QPainter& p, bool plus) {
  QPainterPath path;
  path.addEllipse(QRectF(1.5, 1.5, 16, 16));
  path.moveTo(15.5, 15.5);
  path.lineTo(27, 27);
  Stroke(p, path, 2);
  QPainterPath sign;
  sign.moveTo(5.5, 9.5);
  sign.lineTo(13.5, 9.5);
  if (plus) {
    sign.moveTo(9.5, 5.5);
    sign.lineTo(9.5, 13.5);
  }
  p.setPen(QPen(Qt::black, 2));
  p.drawPath(sign);
}

// A pipette from its tip at the top-left corner to the bulb at the lower right.
void Pipette(QPainter& p) {
  QPainterPath body;
  body.moveTo(1.5, 1.5);
  body.lineTo(4, 9);
  body.lineTo(16, 21);
  body.lineTo(21, 16);
  body.lineTo(9, 4);
  body.closeSubpath();
  p.setPen(QPen(Qt::white, 3));
  p.setBrush(Qt::NoBrush);
  p.drawPath(body);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(200, 220, 255));
  p.drawPath(body);
  p.setBrush(Qt::black);
  p.drawEllipse(QRectF(17, 17, 10, 10));
}

void Scissors(QPainter& p) {
  // Two blades crossing at the hot spot, a ring at the end of each handle.
  QPainterPath blades;
  blades.moveTo(4, 1);
  blades.lineTo(20, 21);
  blades.moveTo(18, 1);
  blades.lineTo(2, 21);
  Stroke(p, blades, 1.5);
  QPainterPath rings;
  rings.addEllipse(QRectF(18, 20, 10, 10));
  rings.addEllipse(QRectF(-4 + 4, 20, 10, 10));
  Stroke(p, rings, 2);
}
// An open hand: four fingers over a palm, the thumb to the left.
void Hand(QPainter& p) {
  QPainterPath hand;
  // The fingers start at x = 9.5, 13.5, 17.5 and 21.5. The outer two sit 3 lower (top at 6.5
  // instead of 3.5), and all reach below 12.5, where the palm begins, so that they join it.
  for (int i = 0; i < 4; ++i) hand.addRoundedRect(QRectF(9.5 + 4 * i, 3.5 + (i == 0 || i == 3 ? 3 : 0), 3.5, 13), 1.7, 1.7);
  hand.addRoundedRect(QRectF(9.5, 12.5, 15.5, 14), 4, 4);
  QPainterPath thumb;
  thumb.moveTo(10, 20);
  thumb.lineTo(4.5, 14.5);
  thumb.lineTo(3, 16.5);
  thumb.lineTo(9.5, 25);
  hand.addPath(thumb);
  // Merges fingers, palm and thumb into one outline; otherwise the black pen would also trace
  // their overlapping edges inside the hand.
  hand = hand.simplified();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPath(hand);
}

// The arrow of the pointer, tip at (1, 1).
void Arrow(QPainter& p) {
  QPainterPath arrow;
  arrow.moveTo(1.5, 1.5);
  arrow.lineTo(1.5, 17);
  arrow.lineTo(5.5, 13);
  arrow.lineTo(8.5, 19.5);
  arrow.lineTo(10.5, 18.5);
  arrow.lineTo(7.5, 12);
  arrow.lineTo(13, 12);
  arrow.closeSubpath();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPath(arrow);
}

// Frame corners: one small frame, or a large one around three pictures.
void Frames(QPainter& p, bool all) {
  QPainterPath frame;
  if (all) {
    // Starts at 13.5, just right of the arrow, whose widest point is x = 13.
    frame.addRect(QRectF(13.5, 13.5, 17, 15));
    QPainterPath inside;
    inside.addRect(QRectF(16.5, 16.5, 5, 4));
    inside.addRect(QRectF(22.5, 19.5, 5, 4));
    inside.addRect(QRectF(17.5, 22.5, 6, 3));
    Stroke(p, frame);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(inside);
  } else {
    frame.addRect(QRectF(15.5, 15.5, 12, 10));
    Stroke(p, frame);
  }
}
}  // namespace

QCursor ToolCursor(const QString& name) {
  if (name.isEmpty()) return QCursor(Qt::ArrowCursor);
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Fits the cross hairs; the other shapes replace it below.
  QPoint hot(15, 15);
  if (name == QLatin1String("ZOOMIN") || name == QLatin1String("ZOOMOUT")) {
    Magnifier(p, name == QLatin1String("ZOOMIN"));
    hot = QPoint(9, 9);
  } else if (name == QLatin1String("CROSSW") || name == QLatin1String("CROSSB") ||
             name == QLatin1String("CROSSG") || name == QLatin1String("CROSSA")) {
    CrossHair(p);
    // The last letter of the name is the mark: "CROSSW" draws a W.
    Letter(p, name.right(1));
  } else if (name == QLatin1String("CROSSRECT")) {
    CrossHair(p);
    QPainterPath frame;
    frame.addRect(QRectF(20.5, 20.5, 9, 7));
    Stroke(p, frame);
  } else if (name == QLatin1String("FROMIMAGE") || name == QLatin1String("EYEDROPPER")) {
    Pipette(p);
    if (name == QLatin1String("FROMIMAGE")) {
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(QColor(230, 60, 40));
      p.drawRect(QRectF(21.5, 2.5, 8, 8));
    }
    hot = QPoint(1, 1);
  } else if (name == QLatin1String("HAND")) {
    Hand(p);
    hot = QPoint(14, 14);
  } else if (name == QLatin1String("FRAMEONE") || name == QLatin1String("FRAMEALL")) {
    Arrow(p);
    Frames(p, name == QLatin1String("FRAMEALL"));
    hot = QPoint(1, 1);
  } else if (name == QLatin1String("CLIPPERS")) {
    Scissors(p);
    hot = QPoint(11, 11);
  } else {
    return QCursor(Qt::ArrowCursor);
  }
  // Painting has to end before the pixmap is handed to the cursor.
  p.end();
  return QCursor(pixmap, hot.x(), hot.y());
}
