#pragma once
// Rubber-band tools. A widget cannot be drawn on outside its paint event,
// so a tool keeps the frames it has "drawn" and the widget paints them over
// its picture with an inverting raster operation (Paint). Drawing a frame
// toggles it: drawing the same frame twice removes it, and the picture comes
// back as it was, just as inverting twice restores the screen.
#include <QPoint>
#include <QRect>
#include <vector>

#include "base/Rect.h"

class QPainter;
class QWidget;

class TDrawTool {
 public:
  virtual ~TDrawTool() = default;

  QWidget* Canvas = nullptr;
  QPoint StartPoint, CurrentPoint;
  int PenWidth = 1;

  // Points are in the canvas's coordinates. The mouse stays with the canvas
  // while its button is held (Qt's implicit grab).
  void BeginDraw(QWidget* canvas, int x, int y);
  void MoveTo(int x, int y);
  // Ends the band, leaves the canvas as it was and returns the rectangle
  // spanned by StartPoint and CurrentPoint, normalised.
  TRect EndDraw();
  bool Drawing() const { return Canvas != nullptr; }

  // Called by the canvas's paint event after everything else.
  void Paint(QPainter& painter) const;
  // True while any frame is shown inverted.
  bool Showing() const { return !shown_.empty(); }

 protected:
  virtual void DrawStart(int /*x*/, int /*y*/) {}
  virtual void DrawMove(int /*x*/, int /*y*/) {}
  virtual void DrawEnd() {}
  // Inverts the outline of the rectangle with corners a and b (right and
  // bottom exclusive) with the current pen width.
  void InvertFrame(QPoint a, QPoint b);

 private:
  struct TFrame {
    QRect Rect;
    int Width;
    bool operator==(const TFrame&) const = default;
  };
  std::vector<TFrame> shown_;
  int penWidth_ = 1;  // the width frames are drawn with during one band
};

// A band from StartPoint to the pointer.
class TRectTool : public TDrawTool {
 protected:
  void DrawMove(int x, int y) override;
  void DrawEnd() override;
};

// Drags a rectangle of fixed size; after EndDraw, Frame is the moved
// rectangle and LastOffset the distance it moved.
class TConstRectTool : public TDrawTool {
 public:
  QRect Frame;
  QPoint LastOffset;

 protected:
  void DrawStart(int x, int y) override;
  void DrawMove(int x, int y) override;
  void DrawEnd() override;

 private:
  void DrawFrameAt(QPoint offset);
};
