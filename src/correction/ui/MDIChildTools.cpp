// The mouse tools of an image window: pressing, dragging and releasing in
// each tool mode, labels, the region popup commands and the overlay of
// regions, areas and the cut rectangle.
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "correction/SelectionTools.h"
#include "correction/ui/MDIChild.h"
#include "base/ui/MainWindowMessages.h"
#include "base/ui/PointerPosition.h"
#include "correction/Measurements.h"

namespace {
// Built on the first call, not at program start, because a QCursor needs the running application
// object. The reference lets the setter and the getter below share one cursor.
QCursor& ClassCursorStore() {
  static QCursor cursor(Qt::ArrowCursor);
  return cursor;
}

QPoint PointOf(const QMouseEvent* e) { return e->position().toPoint(); }

bool CtrlHeld(const QMouseEvent* e) { return e->modifiers() & Qt::ControlModifier; }

// A negative index from the label search means that no label was hit, and becomes null here.
TRefRegion* Entry(const TRefRegionList& list, int index) { return index >= 0 ? list.Items(index) : nullptr; }
}  // namespace

// Changes only the shared store. A window shows the new cursor when its ShowClassCursor runs, for
// example at the next move that is not over a label.
void TfrmMDIChild::SetClassCursor(const QCursor& cursor) { ClassCursorStore() = cursor; }
const QCursor& TfrmMDIChild::ClassCursor() { return ClassCursorStore(); }
void TfrmMDIChild::ShowClassCursor() { canvas_->viewport()->setCursor(ClassCursor()); }

void TfrmMDIChild::TellRecorder() {
  if (host_.IsRecordingExample()) host_.RecordPopupCommand();
}

// The box starts at the region's top left corner and takes its size from the text in the
// viewport's font, so it does not grow with the zoom. Both the hit tests and PaintOverlay use it,
// which keeps the clickable box equal to the painted one.
TRect TfrmMDIChild::LabelRect(const TRefRegion& region, const std::string& label) const {
  const QFontMetrics fm(canvas_->viewport()->font());
  const TPoint c = ImageToClient(TPoint{region.Rect.Left, region.Rect.Top});
  return {c.X, c.Y, c.X + fm.horizontalAdvance(QString::fromStdString(label)), c.Y + fm.height()};
}

TRefRegion* TfrmMDIChild::RegionLabelAt(QPoint p) const {
  return Entry(Regions, LabelAt(Regions, p.x(), p.y(), [this](const TRefRegion& r, const std::string& label) {
                 return LabelRect(r, label);
               }));
}

TRefRegion* TfrmMDIChild::AreaLabelAt(QPoint p) const {
  return Entry(Areas, LabelAt(Areas, p.x(), p.y(), [this](const TRefRegion& r, const std::string& label) {
                 return LabelRect(r, label);
               }));
}

// Reads only Rect and Kind, so it also works for a region that is no longer in a list, as long as
// both fields are filled in.
void TfrmMDIChild::InvalidateRegion(const TRefRegion& region) {
  const TRect c = ImageToClient(region.Rect);
  // Frames, their shadow and wide pens reach a few pixels beyond the
  // rectangle; the label may be wider than a small region.
  constexpr int kMargin = 3;
  // Moves the left and top edges out by one more pixel for an internal area. The width and height
  // grow by the same one, so the right and bottom edges stay where they are.
  const int extra = region.Kind == rkInternalArea ? 1 : 0;
  const QFontMetrics fm(canvas_->viewport()->font());
  const QString widest = region.Kind == rkColor ? QStringLiteral("100") : QStringLiteral("W");
  const int w = std::max(c.Right + 1 - c.Left, fm.horizontalAdvance(widest));
  const int h = std::max(c.Bottom + 1 - c.Top, fm.height());
  canvas_->viewport()->update(
      QRect(c.Left - kMargin - extra, c.Top - kMargin - extra, w + 2 * kMargin + extra, h + 2 * kMargin + extra));
}

TRect TfrmMDIChild::ToPicture(const TRect& band) const {
  // The band stays on the picture; the limit keeps a region inside it
  // whatever the zoom arithmetic gives at the last pixel.
  TRect r = NormalizedRect(ClientToImage(band));
  // Right and Bottom are exclusive, so the limit is the full width or height and not one less. In
  // a picture 100 wide, 98..103 becomes 98..100; a band wholly outside becomes empty.
  r.Left = std::clamp(r.Left, 0, ImageWidth);
  r.Right = std::clamp(r.Right, 0, ImageWidth);
  r.Top = std::clamp(r.Top, 0, ImageHeight);
  r.Bottom = std::clamp(r.Bottom, 0, ImageHeight);
  return r;
}

// Starts a drag. A press on a label only activates its entry, zoom out acts at once, and tools
// with a pen width start the rubber band that FormMouseUp turns into a result.
void TfrmMDIChild::FormMouseDown(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !Image) return;
  const QPoint p = PointOf(e);
  // Client position plus scroll gives the position in the zoomed picture. With DisplayWidth 300
  // and ScrollX 250, a press at x = 60 is at 310, beyond 299, and is ignored.
  if (p.x() + ScrollX() < 0 || p.x() + ScrollX() > DisplayWidth - 1 || p.y() + ScrollY() < 0 ||
      p.y() + ScrollY() > DisplayHeight - 1)
    return;
  const int mode = host_.CurrentToolMode();
  const TToolModeInfo& info = ToolModeInfo(mode);
  Dragging = true;
  const QSize client = ClientSize();
  // A client width of 200 and a DisplayWidth of 500 give a width of 201, so x may run from 0 to
  // 200. A picture only 150 wide limits it to 0..149.
  confine_ = QRect(0, 0, std::min(client.width() + 1, DisplayWidth), std::min(client.height() + 1, DisplayHeight));

  if (info.Labels) {
    // The flags come from the last move; a press with no move before it
    // (a touch, a test) looks again.
    OverRegionLabel = RegionLabelAt(p) != nullptr;
    OverAreaLabel = AreaLabelAt(p) != nullptr;
    // Where an area label and a region label overlap, the area wins.
    TRefRegionList* list = OverAreaLabel ? &Areas : OverRegionLabel ? &Regions : nullptr;
    if (list) {
      TRefRegion* hit = OverAreaLabel ? AreaLabelAt(p) : RegionLabelAt(p);
      // The entry that was active is repainted as well, because active frames are drawn with a
      // wider pen.
      if (TRefRegion* before = list->SetActive(hit)) InvalidateRegion(*before);
      InvalidateRegion(*hit);
      if (hit->Kind == rkInternalArea) canvas_->viewport()->update();
      return;
    }
  }
  if (mode == tmZoomOut) {
    // Taken before the zoom step, since the same client point maps to another picture point
    // afterwards.
    const TPoint at = ClientToImage(TPoint{p.x(), p.y()});
    ZoomOutStep();
    CenterOn(at);
    return;
  }
  // A tool without a band still leaves Dragging set, so the pointer stays confined until the
  // release.
  if (info.PenWidth == 0) return;
  RubberBand.PenWidth = info.PenWidth;
  const TPoint s = SnapToPixel({p.x(), p.y()}, ScrollX(), ScrollY(), Zoom, false);
  RubberBand.BeginDraw(canvas_->viewport(), s.X, s.Y);
}

void TfrmMDIChild::FormMouseMove(QMouseEvent* e) {
  QPoint p = PointOf(e);
  if (Dragging && !(e->buttons() & Qt::LeftButton)) {
    // The release went elsewhere (a dialog or another program took the
    // pointer): the drag is dropped, nothing is made.
    Dragging = false;
    confine_ = QRect();
    if (RubberBand.Drawing()) RubberBand.EndDraw();
  }
  if (Dragging && !confine_.isEmpty() && !confine_.contains(p)) {
    // Keeps the pointer on the picture while a button is held.
    p.setX(std::clamp(p.x(), confine_.left(), confine_.right()));
    p.setY(std::clamp(p.y(), confine_.top(), confine_.bottom()));
    SetPointerPos(canvas_->viewport()->mapToGlobal(p));
  }
  const TPoint image = ClientToImage(TPoint{p.x(), p.y()});
  ReportPointer(image.X, image.Y);

  const int mode = host_.CurrentToolMode();
  const TToolModeInfo& info = ToolModeInfo(mode);
  // The label flags change here and on a press, but not during a drag, so the release still sees
  // what the press found.
  if (!Dragging) {
    if (info.Labels) {
      OverRegionLabel = RegionLabelAt(p) != nullptr;
      OverAreaLabel = AreaLabelAt(p) != nullptr;
      if (OverRegionLabel || OverAreaLabel)
        canvas_->viewport()->setCursor(Qt::ArrowCursor);
      else
        ShowClassCursor();
    }
    return;
  }
  if (!RubberBand.Drawing()) return;
  // In the tools with labels, holding Ctrl stops the band from following. Zoom in, colour
  // extraction and cutting follow whether or not Ctrl is held.
  const bool follow = mode == tmZoomIn || mode == tmExtractColor || mode == tmCutFragment ||
                      (info.Labels && !OverRegionLabel && !OverAreaLabel && !CtrlHeld(e));
  if (!follow) return;
  const TPoint c = SnapToPixel({p.x(), p.y()}, ScrollX(), ScrollY(), Zoom, true);
  RubberBand.MoveTo(c.X, c.Y);
}

// Ends the drag and takes the band down before the tool acts. The tool mode is read at the
// release, and the band is in client coordinates until a case converts it.
void TfrmMDIChild::FormMouseUp(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !Dragging) return;
  Dragging = false;
  confine_ = QRect();
  const bool band = RubberBand.Drawing();
  const TRect r = band ? RubberBand.EndDraw() : TRect{};
  if (!band) return;  // a label press, zoom out, or a tool without a band
  const int mode = host_.CurrentToolMode();
  const bool labelOrCtrl = OverRegionLabel || OverAreaLabel || CtrlHeld(e);
  switch (mode) {
    case tmZoomIn: {
      if (ZoomBandIsClick(r, Zoom)) {
        const QPoint p = PointOf(e);
        const TPoint at = ClientToImage(TPoint{p.x(), p.y()});
        ZoomInStep();
        CenterOn(at);
      } else {
        ZoomToRect(ClientToImage(r));
      }
      break;
    }
    case tmRefWhite:
    case tmRefBlack:
    case tmRefGray:
    case tmColorRegions: {
      // Ctrl counts as it is at the release, so pressing it before letting go cancels the new
      // region.
      if (labelOrCtrl) break;
      auto region = std::make_unique<TRefRegion>();
      region->Rect = AtLeastOnePixel(ToPicture(r));
      region->Kind = static_cast<uint8_t>(ToolModeInfo(mode).Kind);
      TRefRegion* added = nullptr;
      if (region->Kind == rkColor) {
        const uint8_t* c = host_.Config().CurrentColor;  // R, G, B
        // Red goes into the lowest byte: R 10, G 20, B 30 give 0x1E140A.
        region->Color = static_cast<TColorRef>(c[0] | (c[1] << 8) | (c[2] << 16));
        added = Regions.Add(std::move(region));
      } else {
        // The list takes the region over in the call below and leaves the unique_ptr empty, so the
        // pointer and the kind are kept first. Colour regions add up, while each other kind
        // replaces its predecessor.
        TRefRegion* raw = region.get();
        TRect oldRect;
        const uint8_t kind = raw->Kind;
        if (Regions.ReplaceKind(std::move(region), oldRect)) {
          // The replaced region is gone by now, so a temporary one with its rectangle and kind
          // marks the old place for repainting.
          TRefRegion old;
          old.Rect = oldRect;
          old.Kind = kind;
          InvalidateRegion(old);
        }
        added = raw;
      }
      if (TRefRegion* before = Regions.SetActive(added)) InvalidateRegion(*before);
      InvalidateRegion(*added);
      break;
    }
    case tmExtractColor: {
      TRefRegion region;
      region.Rect = AtLeastOnePixel(ToPicture(r));
      const TRGBTriple c = AverageColor(*Image, &region);  // blue, green, red
      // The average comes as blue, green, red, so the ends are swapped: 30, 20, 10 gives 0x1E140A,
      // the same layout as a region's Color.
      const TColorRef colour = static_cast<TColorRef>(c[2] | (c[1] << 8) | (c[0] << 16));
      TMainWindowMessage add(msgAddColor, static_cast<intptr_t>(colour));
      // sendEvent delivers before it returns and does not take ownership, so the message can live
      // on the stack.
      QCoreApplication::sendEvent(host_.MessageTarget(), &add);
      break;
    }
    case tmInternalArea:
    case tmExternalArea: {
      // An empty band makes no area. The rectangle is tested again below, because conversion and
      // clamping can empty it too.
      if (labelOrCtrl || r.IsEmpty()) break;
      auto area = std::make_unique<TRefRegion>();
      area->Rect = ToPicture(r);
      if (area->Rect.IsEmpty()) break;
      area->Kind = mode == tmInternalArea ? rkInternalArea : rkExternalArea;
      TRefRegion* added = Areas.Add(std::move(area));
      TRefRegion* before = Areas.SetActive(added);
      if (added->Kind == rkInternalArea) {
        canvas_->viewport()->update();  // the hatching changes everywhere
      } else {
        if (before) InvalidateRegion(*before);
        InvalidateRegion(*added);
      }
      break;
    }
    case tmCutFragment:
      CutRect = ToPicture(r);
      // The whole viewport is redrawn because the previous cut frame may lie anywhere in it.
      canvas_->viewport()->update();
      break;
    default: break;
  }
}

void TfrmMDIChild::DeleteActiveRegion() {
  TRefRegion removed;
  const int from = DeleteActiveEntry(Regions, removed);
  if (from < 0) return;
  InvalidateRegion(removed);
  // Labels are made from the index, so entries that moved up after the deletion may show another
  // text.
  for (int i = from; i < Regions.Count(); ++i) InvalidateRegion(*Regions.Items(i));
}

void TfrmMDIChild::DeleteActiveArea() {
  TRefRegion removed;
  const int from = DeleteActiveEntry(Areas, removed);
  if (from < 0) return;
  // While an internal area remains, the hatch around it stays and the removed rectangle is enough.
  // With none left, hatching may have to vanish everywhere.
  if (Areas.FindKind(rkInternalArea))
    InvalidateRegion(removed);
  else
    canvas_->viewport()->update();
  for (int i = from; i < Areas.Count(); ++i) InvalidateRegion(*Areas.Items(i));
}

// Draws in layers, later ones over earlier ones, and restores the painter's state at the end.
void TfrmMDIChild::PaintOverlay(QPainter& p) {
  if (Regions.Count() == 0 && Areas.Count() == 0 && CutRect.IsEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrushOrigin(-ScrollX(), -ScrollY());  // the hatch moves with the picture
  const QFontMetrics fm(canvas_->viewport()->font());
  // The rectangle whose stroked outline covers the outermost pixels of a
  // picture rectangle (right and bottom exclusive): a stroked QRect covers
  // one pixel more to the right and bottom than the rectangle itself.
  auto frameOf = [this](const TRect& picture) {
    const TRect c = ImageToClient(picture);
    // Client columns 10 up to but excluding 20 give a QRect of width 9, whose one-pixel outline
    // covers 10..19.
    return QRect(c.Left, c.Top, c.Width() - 1, c.Height() - 1);
  };
  auto label = [&](const TRefRegion& region, const std::string& text) {
    const TRect l = LabelRect(region, text);
    const QRect box(l.Left, l.Top, l.Width(), l.Height());
    p.fillRect(box, Qt::white);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
  };
  const QBrush hatch(Qt::white, Qt::BDiagPattern);

  // 1. Regions: dotted white frames with a black shadow, then the label.
  for (int i = 0; i < Regions.Count(); ++i) {
    const TRefRegion& r = *Regions.Items(i);
    const QRect f = frameOf(r.Rect);
    const int width = r.Active ? 2 : 1;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, width, Qt::DotLine, Qt::FlatCap));
    p.drawRect(f.translated(1, 1));
    p.setPen(QPen(Qt::white, width, Qt::DotLine, Qt::FlatCap));
    p.drawRect(f);
    label(r, RegionLabel(Regions, i));
  }

  // 2. External areas: hatched inside, black frame just outside.
  for (int i = 0; i < Areas.Count(); ++i) {
    const TRefRegion& a = *Areas.Items(i);
    if (a.Kind != rkExternalArea) continue;
    QRect f = frameOf(a.Rect);
    p.setBrush(hatch);
    if (a.Active) {
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      // A two-pixel pen also covers the pixel before its line, so the top left corner moves in by
      // one to keep the stroke inside the area.
      f.setTopLeft(f.topLeft() + QPoint(1, 1));
    } else {
      p.setPen(QPen(Qt::white, 1));
    }
    p.drawRect(f);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(frameOf(a.Rect).adjusted(-1, -1, 1, 1));
    label(a, "A");
  }

  // 3. Internal areas: everything outside them hatched.
  if (Areas.FindKind(rkInternalArea)) {
    // The clip is the viewport minus the inside of each internal area. For columns 10..19 the hole
    // is 11..18, so the outermost pixels can still take the frame.
    QRegion clip(canvas_->viewport()->rect());
    for (int i = 0; i < Areas.Count(); ++i)
      if (Areas.Items(i)->Kind == rkInternalArea) clip -= QRegion(frameOf(Areas.Items(i)->Rect).adjusted(1, 1, 0, 0));
    p.setClipRegion(clip);
    p.fillRect(QRect(-1 - ScrollX(), -1 - ScrollY(), DisplayWidth + 3, DisplayHeight + 3), hatch);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < Areas.Count(); ++i) {
      const TRefRegion& a = *Areas.Items(i);
      if (a.Kind != rkInternalArea) continue;
      const int width = a.Active ? 2 : 1;
      const QRect f = frameOf(a.Rect);
      p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      p.drawRect(f);
      p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      p.drawRect(f.adjusted(-width, -width, width, width));
    }
    // Labels lie inside the holes of the clip and would be cut away if it were still set.
    p.setClipping(false);
    for (int i = 0; i < Areas.Count(); ++i)
      if (Areas.Items(i)->Kind == rkInternalArea) label(*Areas.Items(i), "A");
  }

  // 4. The cut rectangle: a dashed black-and-white frame.
  if (!CutRect.IsEmpty()) {
    const QRect f = frameOf(CutRect);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(f);
    p.setPen(QPen(Qt::white, 1, Qt::DotLine, Qt::FlatCap));
    p.drawRect(f);
  }
  p.restore();
}
