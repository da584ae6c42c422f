/*
 * Shows one picture in an MDI window with zoom, scrolling, a context menu and a question before
 * closing. The canvas paints the visible part and hands mouse and wheel input to its owner, the
 * window, which holds the picture, the zoom and the display size derived from them. A change of
 * zoom or picture recomputes the display size first, then the scroll bars, then the caption and
 * the pointer report. The natural white and black points are measured on a second thread that
 * reads the picture, so the picture may only be replaced or freed after WaitForMeasurement.
 */
#include "correction/ui/MDIChild.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStyle>
#include <algorithm>

#include "base/ui/MainWindowMessages.h"
#include "base/ui/ToolIcons.h"
#include "correction/Measurements.h"

// --- the client area -------------------------------------------------------

TImageCanvas::TImageCanvas(TfrmMDIChild* owner) : QAbstractScrollArea(owner), owner_(owner) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Every pixel of the viewport is painted by paintEvent (picture or black),
  // so Qt need not clear it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  // Without tracking, Qt sends move events only while a button is held, and FormMouseMove would
  // miss a pointer that merely passes over the picture.
  viewport()->setMouseTracking(true);
}

void TImageCanvas::paintEvent(QPaintEvent* e) {
  QPainter painter(viewport());
  const QRect clip = e->rect();
  const int sx = owner_->ScrollX(), sy = owner_->ScrollY();
  // The clip in display coordinates, limited to the zoomed picture.
  const QRect picture = QRect(-sx, -sy, owner_->DisplayWidth, owner_->DisplayHeight) & clip;
  if (!picture.isEmpty() && owner_->Image) {
    // One buffer serves every image window (painting happens on one thread),
    // kept between paints: it grows to the largest area painted, no further.
    static QImage frame;
    // Width and height grow separately, so the buffer can be larger than the present area in
    // either direction.
    if (frame.width() < picture.width() || frame.height() < picture.height())
      frame = QImage(std::max(picture.width(), frame.width()), std::max(picture.height(), frame.height()),
                     QImage::Format_RGB32);
    // QRect::right() and bottom() name the last pixel inside, while the area ends one past it.
    // With a scroll position of 100, a clip from 20 to 69 becomes the display columns 120 to 170.
    const TRect area{picture.left() + sx, picture.top() + sy, picture.right() + 1 + sx, picture.bottom() + 1 + sy};
    auto* dest = reinterpret_cast<uint32_t*>(frame.bits());
    // The row length is passed in pixels and comes from the buffer, which may be wider than the
    // area being drawn.
    RenderZoomed(owner_->Image->Header, owner_->Image->Bits, owner_->Zoom, area, dest, static_cast<int>(frame.bytesPerLine() / 4));
    // Only the top left part was rendered just now; the rest of the buffer may hold pixels of an
    // earlier paint.
    painter.drawImage(picture.topLeft(), frame, QRect(0, 0, picture.width(), picture.height()));
  }
  // Outside the picture the window shows black.
  const QRegion outside = QRegion(clip) - QRegion(picture);
  for (const QRect& r : outside) painter.fillRect(r, Qt::black);
  // The overlay and the rubber band come last so that they lie on top of the picture.
  owner_->PaintOverlay(painter);
  owner_->RubberBand.Paint(painter);
}

void TImageCanvas::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  owner_->ScrollSetup();
}

void TImageCanvas::scrollContentsBy(int dx, int dy) {
  // Moves the pixels already on screen, so that only the uncovered strip needs painting. A resting
  // pointer is now over another image pixel, hence the new report.
  viewport()->scroll(dx, dy);
  owner_->RefreshPointerReport();
}

void TImageCanvas::wheelEvent(QWheelEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    // Fine-grained wheels send less than a full step at a time, so the rest is carried over. Three
    // events of 50 add up to 150: one zoom step of 120, with 30 left for the next event.
    wheelRemainder_ += QPoint(0, e->angleDelta().y() + e->angleDelta().x());
    const int steps = wheelRemainder_.y() / QWheelEvent::DefaultDeltasPerStep;
    wheelRemainder_.ry() -= steps * QWheelEvent::DefaultDeltasPerStep;
    if (steps != 0) owner_->ZoomStepAbout(steps, e->position().toPoint());
    e->accept();
    return;
  }
  // Touchpads give pixels; wheels give notches of 120 eighths of a degree,
  // each worth wheelScrollLines lines of the view.
  QPoint pixels = e->pixelDelta();
  if (pixels.isNull()) {
    wheelRemainder_ += e->angleDelta();
    // Dividing a QPoint rounds to the nearest step, so the remainder can turn negative. A delta of
    // 80 gives one step and leaves -40; a further 40 then gives none, and the sum stays right.
    const QPoint steps = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRemainder_ -= steps * QWheelEvent::DefaultDeltasPerStep;
    pixels = steps * (QApplication::wheelScrollLines() * TfrmMDIChild::WheelLinePixels);
  }
  // Shift turns a vertical wheel into a horizontal one, as elsewhere.
  if ((e->modifiers() & Qt::ShiftModifier) && pixels.x() == 0) pixels = QPoint(pixels.y(), 0);
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  // A positive delta moves the contents right or down, which means a smaller scroll value. The
  // scroll bars themselves limit the value to their range.
  h->setValue(h->value() - pixels.x());
  v->setValue(v->value() - pixels.y());
  e->accept();
}

// Mouse events of the viewport go to the window, and returning true ends their handling here. The
// rest must reach the base class, which passes painting, resizing, wheel and context menu events
// to the handlers above.
bool TImageCanvas::viewportEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:  // the second press of a double click is a press too
      owner_->FormMouseDown(static_cast<QMouseEvent*>(e));
      return true;
    case QEvent::MouseMove:
      owner_->FormMouseMove(static_cast<QMouseEvent*>(e));
      return true;
    case QEvent::MouseButtonRelease:
      owner_->FormMouseUp(static_cast<QMouseEvent*>(e));
      return true;
    default:
      return QAbstractScrollArea::viewportEvent(e);
  }
}

void TImageCanvas::contextMenuEvent(QContextMenuEvent* e) {
  if (owner_->pum_ChildMenu) owner_->pum_ChildMenu->popup(e->globalPos());
}

// --- the window -----------------------------------------------------------

TfrmMDIChild::TfrmMDIChild(TImageWindowHost& host, std::unique_ptr<TDIBImage>&& image, const std::string& name)
    : host_(host) {
  // An accepted close also destroys the window, on a later turn of the event loop. Until then the
  // Closing flag marks it as gone.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(ProgramIcon());
  canvas_ = new TImageCanvas(this);
  setWidget(canvas_);
  canvas_->viewport()->setCursor(ClassCursor());
  resize(DesignWidth, DesignHeight);
  FileName = name;
  CreatePopupMenu();
  // The only line that takes the picture from the caller, and so placed after the steps that build
  // the window: if one of them throws, the caller still owns it.
  SetImage(std::move(image));
  // The pointer may rest over this window when it comes to the front.
  connect(this, &QMdiSubWindow::aboutToActivate, this, [this] { RefreshPointerReport(); });
}

// The measuring thread reads the picture through a plain pointer, so it must have finished before
// the members are destroyed.
TfrmMDIChild::~TfrmMDIChild() { WaitForMeasurement(); }

void TfrmMDIChild::MeasureNaturalPoints() {
  // Collects an earlier measurement first, so that at most one runs for each window.
  WaitForMeasurement();
  const TDIBImage* picture = Image.get();
  // Only 24-bit pictures are measured; others keep the points they were given.
  if (!picture || !picture->Header || picture->Header->biBitCount != 24 || !picture->Bits) return;
  // The task works on its own local values and touches no member of the window. Its result is
  // stored by WaitForMeasurement on the calling thread, so the points need no lock.
  measuring_ = std::async(std::launch::async, [picture] {
    TRGBTriple white{255, 255, 255}, black{0, 0, 0};
    NaturalWhiteBlack(*picture, white, black);
    return std::pair{white, black};
  });
}

void TfrmMDIChild::WaitForMeasurement() {
  // The future is valid only between the start of a measurement and the first get(), so each
  // result is stored once and later calls return at once.
  if (!measuring_.valid()) return;
  const auto [white, black] = measuring_.get();
  for (int c = 0; c < 3; ++c) {
    naturalWhite_[c] = white[c];
    naturalBlack_[c] = black[c];
  }
}

// May block until the measurement is done. The pointer refers to the window's own array, whose
// contents change with the next measurement or SetNaturalPoints.
const uint8_t* TfrmMDIChild::NaturalWhite() {
  WaitForMeasurement();
  return naturalWhite_;
}

const uint8_t* TfrmMDIChild::NaturalBlack() {
  WaitForMeasurement();
  return naturalBlack_;
}

void TfrmMDIChild::SetNaturalPoints(const uint8_t white[3], const uint8_t black[3]) {
  // Otherwise a measurement still running would later replace the points set here.
  WaitForMeasurement();
  std::copy(white, white + 3, naturalWhite_);
  std::copy(black, black + 3, naturalBlack_);
}

// Does not wait for a measurement, so a caller replacing a picture must do that first. Without a
// picture the sizes become 0. The zoom is kept, and scroll bars and repainting are left to the
// caller.
void TfrmMDIChild::SetImage(std::unique_ptr<TDIBImage> image) {
  Image = std::move(image);
  ImageWidth = Image ? Image->Width() : 0;
  ImageHeight = Image ? Image->Height() : 0;
  const TSize d = DisplaySizeAt(ImageWidth, ImageHeight, Zoom);
  DisplayWidth = d.Width;
  DisplayHeight = d.Height;
}

void TfrmMDIChild::MeasureFrame() {
  // Applies pending layout changes, so that the canvas has its real size when it is subtracted.
  if (layout()) layout()->activate();
  // The client area is the canvas without its scroll bars.
  FrameWidth = width() - canvas_->width();
  FrameHeight = height() - canvas_->height();
}

QSize TfrmMDIChild::ClientSize() const { return canvas_->viewport()->size(); }
int TfrmMDIChild::ScrollX() const { return canvas_->horizontalScrollBar()->value(); }
int TfrmMDIChild::ScrollY() const { return canvas_->verticalScrollBar()->value(); }

// A positive zoom n shows n:1, a negative one 1:n. Scroll bars and window size are worked out from
// the display size, so that is updated first; AdjustWindowSize ends in ScrollSetup itself.
void TfrmMDIChild::SetZoom(int n) {
  Zoom = NormalizeZoom(n);
  const TSize d = DisplaySizeAt(ImageWidth, ImageHeight, Zoom);
  DisplayWidth = d.Width;
  DisplayHeight = d.Height;
  if (host_.Config().AdjustSizeAfterZoom)
    AdjustWindowSize();
  else
    ScrollSetup();
  UpdateCaption();
  canvas_->viewport()->update();
  RefreshPointerReport();
}

void TfrmMDIChild::ZoomStepAbout(int steps, QPoint at) {
  // Must be read before the zoom changes, as it depends on the old zoom and scroll position.
  const TPoint point = ClientToImage(TPoint{at.x(), at.y()});
  int zoom = Zoom;
  for (int i = 0; i < std::abs(steps); ++i) zoom = steps > 0 ? ZoomInFrom(zoom) : ZoomOutFrom(zoom);
  // At the end of the zoom range nothing changes, and the view keeps its scroll position.
  if (zoom == Zoom) return;
  SetZoom(zoom);
  // Puts the same image point back under the pointer. If it now lies at display column 400 and the
  // pointer is at 150, the view scrolls to 250. Near the picture's edges the scroll range limits
  // this.
  canvas_->horizontalScrollBar()->setValue(ImageToDisplayAxis(point.X, Zoom) - at.x());
  canvas_->verticalScrollBar()->setValue(ImageToDisplayAxis(point.Y, Zoom) - at.y());
}

void TfrmMDIChild::RefreshPointerReport() {
  QWidget* viewport = canvas_->viewport();
  if (!isVisible() || !viewport->isVisible()) return;
  // Scrolling, zooming and activation bring no mouse event, so the pointer's place is asked for
  // directly.
  const QPoint p = viewport->mapFromGlobal(QCursor::pos());
  if (!viewport->rect().contains(p)) return;
  const TPoint image = ClientToImage(TPoint{p.x(), p.y()});
  ReportPointer(image.X, image.Y);
}

void TfrmMDIChild::ZoomInStep() { SetZoom(ZoomInFrom(Zoom)); }
void TfrmMDIChild::ZoomOutStep() { SetZoom(ZoomOutFrom(Zoom)); }

void TfrmMDIChild::ScrollSetup() {
  // Switching a scroll bar on or off resizes the viewport, which leads back here through
  // resizeEvent.
  if (inScrollSetup_) return;
  inScrollSetup_ = true;
  // A bar appears when the picture exceeds the client area; the area left
  // beside one bar decides about the other. Qt's "as needed" would keep a
  // bar that is only needed because the other bar is there.
  const int extent = canvas_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, canvas_);
  int w = canvas_->width(), h = canvas_->height();
  // For example, a 290 x 250 picture in a 300 x 200 canvas with bars 16 wide: the height needs a
  // vertical bar, which leaves 284 columns, so a horizontal bar is needed too. The view is then
  // 284 x 184.
  bool needH = DisplayWidth > w, needV = DisplayHeight > h;
  if (needH && !needV) needV = DisplayHeight > h - extent;
  if (needV && !needH) needH = DisplayWidth > w - extent;
  if (needV) w -= extent;
  if (needH) h -= extent;
  canvas_->setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  canvas_->setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  const int inc = ScrollIncrement(Zoom);
  QScrollBar* hb = canvas_->horizontalScrollBar();
  QScrollBar* vb = canvas_->verticalScrollBar();
  hb->setSingleStep(inc);
  vb->setSingleStep(inc);
  hb->setPageStep(std::max(1, w));
  vb->setPageStep(std::max(1, h));
  // At the largest value the last column stands at the right edge of the view. A picture that fits
  // gets the range 0 to 0, which also takes the scroll position back to 0.
  hb->setRange(0, std::max(0, DisplayWidth - w));
  vb->setRange(0, std::max(0, DisplayHeight - h));
  inScrollSetup_ = false;
}

void TfrmMDIChild::ZoomToFit() {
  const QSize area = host_.MdiArea()->viewport()->size();
  SetZoom(FitZoom(area.width(), area.height(), ImageWidth, ImageHeight, FrameWidth, FrameHeight));
  // SetZoom fits the window to the picture only when the option says so; here it is always done.
  AdjustWindowSize();
}

void TfrmMDIChild::AdjustWindowSize() {
  if (isMaximized() || isMinimized()) showNormal();
  const QSize area = host_.MdiArea()->viewport()->size();
  // The window may grow only as far as the right and bottom edges of the MDI area, seen from its
  // present position. At x = 300 in an area 1000 wide, a window wanting 812 gets 700.
  const int w = std::min(DisplayWidth + FrameWidth, area.width() - x());
  const int h = std::min(DisplayHeight + FrameHeight, area.height() - y());
  resize(std::max(w, 1), std::max(h, 1));
  // ScrollSetup reads the size of the canvas, which has to follow the new window size first.
  if (layout()) layout()->activate();
  ScrollSetup();
}

void TfrmMDIChild::CenterOn(TPoint p) {
  const QSize client = ClientSize();
  // Points near an edge of the picture end up off centre, since the scroll bars stop at their
  // limits.
  canvas_->horizontalScrollBar()->setValue(CenteredScroll(ImageToDisplayAxis(p.X, Zoom), client.width(), Zoom));
  canvas_->verticalScrollBar()->setValue(CenteredScroll(ImageToDisplayAxis(p.Y, Zoom), client.height(), Zoom));
}

void TfrmMDIChild::ZoomToRect(const TRect& rectIn) {
  const TRect rect = NormalizedRect(rectIn);
  const QSize client = ClientSize();
  // Uses the client size from before the change. SetZoom may resize the window, so CenterOn asks
  // for the size again.
  SetZoom(ZoomForRect(Zoom, client.width(), client.height(), rect));
  CenterOn({(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2});
}

void TfrmMDIChild::EnsureRectVisible(const TRect& rect) {
  auto inside = [this](const TRect& c) {
    const QSize s = ClientSize();
    // Each edge is tested against both limits, so a rectangle with swapped corners is judged
    // correctly too.
    return c.Left >= 0 && c.Top >= 0 && c.Left < s.width() && c.Top < s.height() && c.Right >= 0 &&
           c.Bottom >= 0 && c.Right < s.width() && c.Bottom < s.height();
  };
  TRect c = ImageToClient(rect);
  if (inside(c)) return;
  // Zooms out one step at a time until the rectangle fits or the smallest zoom is reached. Each
  // step can change the window size as well, so both sizes are taken anew.
  while (Zoom > MinZoom) {
    const QSize s = ClientSize();
    if (s.width() >= c.Width() && s.height() >= c.Height()) break;
    ZoomOutStep();
    c = ImageToClient(rect);
  }
  QScrollBar* h = canvas_->horizontalScrollBar();
  QScrollBar* v = canvas_->verticalScrollBar();
  if (c.Top < 0) v->setValue(v->value() + c.Top);
  if (c.Left < 0) h->setValue(h->value() + c.Left);
  // The scrolling above moved the rectangle within the view, so its position is worked out again
  // before the other two edges are checked.
  c = ImageToClient(rect);
  const QSize s = ClientSize();
  // With a view 200 high and the bottom at 230, scrolling by 31 brings it to 199, the last visible
  // row.
  if (c.Bottom >= s.height()) v->setValue(v->value() + c.Bottom - s.height() + 1);
  if (c.Right >= s.width()) h->setValue(h->value() + c.Right - s.width() + 1);
}

TPoint TfrmMDIChild::ClientToImage(TPoint p) const {
  return {ClientToImageAxis(p.X, ScrollX(), Zoom), ClientToImageAxis(p.Y, ScrollY(), Zoom)};
}
TPoint TfrmMDIChild::ImageToClient(TPoint p) const {
  return {ImageToClientAxis(p.X, ScrollX(), Zoom), ImageToClientAxis(p.Y, ScrollY(), Zoom)};
}
TPoint TfrmMDIChild::ImageToDisplay(TPoint p) const {
  return {ImageToDisplayAxis(p.X, Zoom), ImageToDisplayAxis(p.Y, Zoom)};
}
TPoint TfrmMDIChild::ScreenToImage(TPoint p) const {
  const QPoint c = canvas_->viewport()->mapFromGlobal(QPoint(p.X, p.Y));
  return ClientToImage(TPoint{c.x(), c.y()});
}
TPoint TfrmMDIChild::ImageToScreen(TPoint p) const {
  const TPoint c = ImageToClient(p);
  const QPoint s = canvas_->viewport()->mapToGlobal(QPoint(c.X, c.Y));
  return {s.x(), s.y()};
}
// The two corners are converted separately and not sorted.
TRect TfrmMDIChild::ClientToImage(const TRect& r) const {
  const TPoint a = ClientToImage(TPoint{r.Left, r.Top}), b = ClientToImage(TPoint{r.Right, r.Bottom});
  return {a.X, a.Y, b.X, b.Y};
}
TRect TfrmMDIChild::ImageToClient(const TRect& r) const {
  const TPoint a = ImageToClient(TPoint{r.Left, r.Top}), b = ImageToClient(TPoint{r.Right, r.Bottom});
  return {a.X, a.Y, b.X, b.Y};
}

void TfrmMDIChild::UpdateCaption() {
  setWindowTitle(QString::fromStdString(ImageWindowCaption(FileName, Zoom)));
  // A tiny picture still gets a window whose title bar shows the caption and
  // the buttons (the picture sits in the corner, the rest is background).
  // Long captions may be cut: the allowance for the text is bounded.
  const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  QFont titleFont = font();
  titleFont.setBold(true);  // styles that draw the active caption bold need the most
  // With a title bar of 24 pixels the text counts for at most 384, so the caption asks for a
  // window no wider than 504.
  const int text = std::min(QFontMetrics(titleFont).horizontalAdvance(windowTitle()), 16 * titleBar);
  const QSize hint = QMdiSubWindow::minimumSizeHint();
  // Width: the icon, three buttons and some room around the text. Height:
  // the title bar, the frame and a client area as high as the title bar (the
  // client area's own minimum, with room for scroll bars, would make small
  // pictures' windows needlessly tall).
  const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
  setMinimumSize(std::max(hint.width(), text + 5 * titleBar), 2 * titleBar + 2 * frame);
}

void TfrmMDIChild::ReplaceImage(std::unique_ptr<TDIBImage> image, const std::string& name) {
  // The measuring thread may still be reading the old picture, which SetImage frees.
  WaitForMeasurement();
  // Regions, areas and the cut rectangle refer to positions in the old picture.
  Regions.Clear();
  Areas.Clear();
  CutRect = {};
  SetImage(std::move(image));
  Saved = false;
  FileName = name;
  SetZoom(1);
  AdjustWindowSize();
}

bool TfrmMDIChild::FormCloseQuery() {
  // With the prompt switched off, an unsaved picture is closed without a question.
  if (!host_.Config().PromptToSave || Saved) return true;
  const TAnswer answer =
      host_.Boxes().AskYesNoCancel("Tintwell 3.86", "Save [" + FileName + "] before closing?");
  if (answer == TAnswer::Cancel) return false;
  if (answer == TAnswer::No) return true;
  // The picture is only given up when it was really saved: a cancelled or
  // failed save keeps the window open.
  TMainWindowMessage save(msgSaveImageWindow, reinterpret_cast<intptr_t>(this));
  // sendEvent returns only after the main window has handled the message, so Result is filled in
  // by the next line.
  QCoreApplication::sendEvent(host_.MessageTarget(), &save);
  return save.Result != 0 && Saved;
}

void TfrmMDIChild::closeEvent(QCloseEvent* e) {
  // A window already accepted for closing must not ask its question a second time.
  if (Closing) {
    e->accept();
    return;
  }
  if (!FormCloseQuery()) {
    e->ignore();
    return;
  }
  // Set before the base class acts, so that whatever runs during its close already finds the
  // window missing from List and Active.
  Closing = true;
  QMdiSubWindow::closeEvent(e);
}

void TfrmMDIChild::ReportPointer(int x, int y) {
  // Positions beside the picture are ignored, which lets callers pass converted pointer positions
  // unchecked.
  if (!Image || !Image->Header || x < 0 || y < 0 || x >= ImageWidth || y >= ImageHeight) return;
  const BITMAPINFOHEADER& h = *Image->Header;
  const uint8_t* row = Image->Row(y);
  int blue = 0, green = 0, red = 0;
  // The table has as many entries as fit after the 40-byte header: a header size of 1064 gives
  // 256. An index beyond them leaves the colour at 0, 0, 0.
  auto fromTable = [&](unsigned index) {
    // The colour table follows the header: blue, green, red, reserved.
    if (index >= (Image->HeaderSize() - 40) / 4) return;
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(Image->Header) + 40 + 4 * index;
    blue = entry[0];
    green = entry[1];
    red = entry[2];
  };
  switch (h.biBitCount) {
    case 24:
      blue = row[3 * x];
      green = row[3 * x + 1];
      red = row[3 * x + 2];
      break;
    case 8: fromTable(row[x]); break;
    // Two pixels share a byte, the left one in the high half. If byte 3 is 0x3A, column 6 has
    // index 3 and column 7 index 10.
    case 4: fromTable(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0f); break;
    // Other depths still report the position, with the colour 0, 0, 0.
    default: break;
  }
  host_.ShowPointerStatus(x, y, blue, green, red);
}

void TfrmMDIChild::DeleteAllRegions() {
  // With nothing to delete, the repaint is spared.
  if (Regions.Count() == 0) return;
  Regions.Clear();
  canvas_->viewport()->update();
}

void TfrmMDIChild::DeleteAllAreas() {
  if (Areas.Count() == 0) return;
  Areas.Clear();
  canvas_->viewport()->update();
}

void TfrmMDIChild::CreatePopupMenu() {
  pum_ChildMenu = new QMenu(this);
  QMenu* m = pum_ChildMenu;
  // Each command tells the example recorder first.
  QAction* deleteActive = m->addAction(QStringLiteral("&Delete active region"), this, [this] {
    TellRecorder();
    DeleteActiveRegion();
  });
  QAction* deleteAll = m->addAction(QStringLiteral("Delete &all regions"), this, [this] {
    TellRecorder();
    DeleteAllRegions();
  });
  m->addSeparator();
  QAction* deleteActiveArea = m->addAction(QStringLiteral("Delete active a&rea"), this, [this] {
    TellRecorder();
    DeleteActiveArea();
  });
  QAction* deleteAllAreas = m->addAction(QStringLiteral("D&elete all areas"), this, [this] {
    TellRecorder();
    DeleteAllAreas();
  });
  m->addSeparator();
  QMenu* in = m->addMenu(QStringLiteral("Zoom &In"));
  zoomIn_ = in->menuAction();
  for (int n : {1, 2, 4, 6, 8, 10, 12, 14, 16})
    in->addAction(QStringLiteral("%1:1").arg(n), this, [this, n] { SetZoom(n); });
  QMenu* out = m->addMenu(QStringLiteral("Zoom &Out"));
  zoomOut_ = out->menuAction();
  // 1:1 is the zoom 1 in both menus; the others here are negative, so 1:4 becomes -4.
  for (int n : {1, 2, 4, 6, 8, 10, 12, 14, 16})
    out->addAction(QStringLiteral("1:%1").arg(n), this, [this, n] { SetZoom(n == 1 ? 1 : -n); });
  m->addSeparator();
  m->addAction(QStringLiteral("&Cancel"), this, &TfrmMDIChild::TellRecorder);
  // The menu is built once, so what can be chosen is decided anew each time it opens. Zooming is
  // blocked while an example is being recorded.
  connect(m, &QMenu::aboutToShow, this, [this, deleteActive, deleteAll, deleteActiveArea, deleteAllAreas] {
    deleteActive->setEnabled(Regions.FindActive() != nullptr);
    deleteAll->setEnabled(Regions.Count() > 0);
    deleteActiveArea->setEnabled(Areas.FindActive() != nullptr);
    deleteAllAreas->setEnabled(Areas.Count() > 0);
    zoomIn_->setEnabled(!host_.IsRecordingExample());
    zoomOut_->setEnabled(!host_.IsRecordingExample());
  });
}
