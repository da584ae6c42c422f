/*
 * Keeps the list of frames a drag has drawn and paints them inverted over the canvas. BeginDraw
 * clears the list, MoveTo and EndDraw call the virtual hooks, and the hooks toggle frames through
 * InvertFrame, which also asks the canvas to repaint. Paint only reads the list. A tool erases a
 * frame by toggling it again with the same corners, so it must still know the old position when it
 * moves.
 */
#include "base/ui/DrawTool.h"

#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <algorithm>

void TDrawTool::BeginDraw(QWidget* canvas, int x, int y) {
  Canvas = canvas;
  // Fixed for the whole drag: width is part of a frame's identity, so changing PenWidth midway
  // cannot keep an old frame from being found and removed.
  penWidth_ = std::max(1, PenWidth);
  shown_.clear();
  StartPoint = CurrentPoint = QPoint(x, y);
  DrawStart(x, y);
}

void TDrawTool::MoveTo(int x, int y) {
  if (!Canvas) return;
  // DrawMove runs before CurrentPoint changes, so the tool can still erase the frame at the old
  // position.
  DrawMove(x, y);
  CurrentPoint = QPoint(x, y);
}

TRect TDrawTool::EndDraw() {
  if (Canvas) DrawEnd();
  // Whatever a derived tool left shown goes: the canvas must be as before.
  if (Canvas)
    for (const TFrame& f : shown_) Canvas->update(f.Rect.adjusted(-f.Width - 1, -f.Width - 1, f.Width + 1, f.Width + 1));
  shown_.clear();
  Canvas = nullptr;
  return NormalizedRect({StartPoint.x(), StartPoint.y(), CurrentPoint.x(), CurrentPoint.y()});
}

void TDrawTool::InvertFrame(QPoint a, QPoint b) {
  const TRect r = NormalizedRect({a.x(), a.y(), b.x(), b.y()});
  if (r.IsEmpty()) return;  // an empty rectangle draws nothing
  // QRect corners are inclusive: (10,10) to (30,20) becomes columns 10 to 29 and rows 10 to 19.
  const TFrame f{QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)), penWidth_};
  const auto it = std::find(shown_.begin(), shown_.end(), f);
  if (it != shown_.end())
    shown_.erase(it);
  else
    shown_.push_back(f);
  if (Canvas) Canvas->update(f.Rect.adjusted(-f.Width - 1, -f.Width - 1, f.Width + 1, f.Width + 1));
}

void TDrawTool::Paint(QPainter& painter) const {
  if (shown_.empty()) return;
  painter.save();
  // Source white XOR destination inverts each pixel drawn.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.setBrush(Qt::NoBrush);
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const TFrame& f : shown_) {
    if (f.Width <= 1) {
      painter.setPen(QPen(Qt::white, 0));
      painter.drawRect(f.Rect.adjusted(0, 0, -1, -1));  // a stroked QRect covers right and bottom + 1
    } else {
      // A wide outline as filled strips, so that no pixel is inverted twice.
      const QRect o = f.Rect.adjusted(-(f.Width - 1) / 2, -(f.Width - 1) / 2, f.Width / 2, f.Width / 2);
      const QRect i = o.adjusted(f.Width, f.Width, -f.Width, -f.Width);
      QRegion ring(o);
      // A frame too small to have an inside is filled whole: 2 by 2 at width 3 gives a 4 by 4
      // block.
      if (i.isValid()) ring -= QRegion(i);
      for (const QRect& part : ring) painter.fillRect(part, Qt::white);
    }
  }
  painter.restore();
}

void TRectTool::DrawMove(int x, int y) {
  // On the first move both points are equal, so this rectangle is empty and nothing is toggled.
  InvertFrame(StartPoint, CurrentPoint);
  InvertFrame(StartPoint, QPoint(x, y));
}

void TRectTool::DrawEnd() { InvertFrame(StartPoint, CurrentPoint); }

void TConstRectTool::DrawFrameAt(QPoint offset) {
  const QRect r = Frame.translated(offset);
  InvertFrame(r.topLeft(), r.bottomRight() + QPoint(1, 1));
}

void TConstRectTool::DrawStart(int, int) { DrawFrameAt(CurrentPoint - StartPoint); }

void TConstRectTool::DrawMove(int x, int y) {
  DrawFrameAt(CurrentPoint - StartPoint);
  DrawFrameAt(QPoint(x, y) - StartPoint);
}

void TConstRectTool::DrawEnd() {
  LastOffset = CurrentPoint - StartPoint;
  // Erase before Frame is translated, because DrawFrameAt starts from Frame.
  DrawFrameAt(LastOffset);
  Frame.translate(LastOffset);
}
