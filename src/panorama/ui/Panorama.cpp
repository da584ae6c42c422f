/*
 * The panorama dialog: it builds its controls in code, paints the canvas and turns mouse, keys,
 * track bars and list into changes of model_. The scroll area passes its events to the form, which
 * converts client points to canvas points, changes the model and then repaints and calls SyncBars,
 * so the bars show what the model accepted. zoom_, tool_ and the scroll bars' values decide how
 * coordinates are read; after a zoom the scroll range must be renewed before the view is centred.
 * Fill comes before the first show, which picks the tool and the fitting zoom. syncing_ keeps list
 * changes made by the form from being taken for the user's.
 */
#include "panorama/ui/Panorama.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/ui/HelpKey.h"
#include "base/ui/ToolCursors.h"
#include "base/ui/ToolIcons.h"
#include "base/ui/UpDown.h"
#include "image/Geometry.h"
#include "panorama/ui/TrackSizeBar.h"

namespace {
constexpr const char* MoveHint = "Use ARROW keys to move the active image; Use Ctrl + ARROW keys to resize the active image";
constexpr const char* FrameAllHint = "Use Ctrl + ARROW keys to frame all images";
constexpr int HelpContext = 14;
constexpr int ThumbSize = 32;

// QRect::right() is left + width - 1, whereas TRect's far edges are exclusive, so they are
// computed from the size.
TRect ToTRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
TRect ScreenRectOf(const QWidget* w) {
  const QPoint o = w->mapToGlobal(QPoint(0, 0));
  return {o.x(), o.y(), o.x() + w->width(), o.y() + w->height()};
}
}  // namespace

// Returns an image of exactly w x h with the picture placed on a transparent ground, or a null
// image when the input is missing, a size is not positive or the resize fails. A header with
// negative height is refused too. For vertical and horizontal, 0 means the near edge, 1 the far
// edge and other values the middle.
QImage MakeThumbnail(const BITMAPINFOHEADER* header, const uint8_t* bits, int w, int h, int vertical, int horizontal,
                     bool keepProportions) {
  if (!header || !bits || header->biWidth <= 0 || header->biHeight <= 0 || w <= 0 || h <= 0) return {};
  int tw = w, th = h;
  if (keepProportions) {
    // The smaller ratio makes both sides fit: 400 x 200 into 32 x 32 has the scale 0.08 and gives
    // 32 x 16. The lower limit of 1 keeps a long strip visible: 1000 x 10 would round to a height
    // of 0.
    const float scale = std::min(static_cast<float>(w) / static_cast<float>(header->biWidth),
                                 static_cast<float>(h) / static_cast<float>(header->biHeight));
    tw = std::max(1, static_cast<int>(std::nearbyint(static_cast<float>(header->biWidth) * scale)));
    th = std::max(1, static_cast<int>(std::nearbyint(static_cast<float>(header->biHeight) * scale)));
  }
  // The resize lends the source's header to its result for a moment; the
  // window may still be measuring its picture, so it gets a copy.
  const uint32_t headerSize = TDIBImage::HeaderSizeOf(*header);
  std::vector<uint8_t> headerCopy(headerSize);
  std::memcpy(headerCopy.data(), header, headerSize);
  TDIBImage source;
  source.Clear(true);
  source.Header = reinterpret_cast<BITMAPINFOHEADER*>(headerCopy.data());
  source.Bits = const_cast<uint8_t*>(bits);  // read only
  std::unique_ptr<TDIBImage> small;
  const int code = ResizeImage(source, tw, th, small);
  // source only borrows its Header from headerCopy and its Bits from the caller, so it must not
  // end up owning them. The call stands before the check of code so that failure passes through it
  // as well.
  source.Clear(false);
  if (code != geoOk || !small) return {};
  QImage thumb(w, h, QImage::Format_ARGB32);
  thumb.fill(Qt::transparent);
  auto place = [](int free, int how) { return how == 0 ? 0 : how == 1 ? free : free / 2; };
  // The 32 x 16 picture from above has 16 free rows and, when centred, starts at row 8.
  const int x0 = place(w - tw, horizontal), y0 = place(h - th, vertical);
  for (int y = 0; y < th; ++y) {
    const uint8_t* row = small->Row(y);
    auto* out = reinterpret_cast<uint32_t*>(thumb.scanLine(y0 + y)) + x0;
    // A row holds blue, green and red bytes in that order, while the target wants alpha in the top
    // byte: bytes 10 20 30 (hex) become ff302010.
    for (int x = 0; x < tw; ++x)
      out[x] = 0xff000000u | uint32_t{row[3 * x + 2]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x];
  }
  return thumb;
}

// --- the canvas window --------------------------------------------------------

TPanoramaCanvas::TPanoramaCanvas(TPanoramaForm* owner) : QAbstractScrollArea(owner), owner_(owner) {
  setObjectName(QStringLiteral("CanvasWindow"));
  // No frame: client column p of the canvas is bar position p.
  setFrameShape(QFrame::NoFrame);
  // With bars that are always shown, a new scroll range cannot change the viewport's size, so
  // UpdateScrollRange does not set off another resize.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setAutoFillBackground(false);
  // Qt no longer erases the background, so PaintCanvas has to fill every pixel of the rectangle it
  // is given.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves without a held button must arrive too: CanvasMouseMove learns from them that a release
  // was missed.
  viewport()->setMouseTracking(true);
  horizontalScrollBar()->setTracking(true);
  verticalScrollBar()->setTracking(true);
}

void TPanoramaCanvas::paintEvent(QPaintEvent* e) {
  QPainter painter(viewport());
  owner_->PaintCanvas(painter, e->rect());
}

// The whole viewport is drawn again instead of being shifted, and the bars follow because their
// start position contains the scroll value.
void TPanoramaCanvas::scrollContentsBy(int, int) {
  viewport()->update();
  owner_->CanvasScrolled();
}

void TPanoramaCanvas::resizeEvent(QResizeEvent* e) {
  // The base class goes first; the range is then computed from the viewport's new size.
  QAbstractScrollArea::resizeEvent(e);
  owner_->UpdateScrollRange();
}

bool TPanoramaCanvas::viewportEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a double click arrives as an event of its own; without this case every
    // other quick click with the zoom tool would be lost.
    case QEvent::MouseButtonDblClick: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() == Qt::LeftButton) owner_->CanvasMouseDown(m->position().toPoint());
      return true;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(e);
      owner_->CanvasMouseMove(m->position().toPoint(), m->buttons() & Qt::LeftButton);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(e);
      if (m->button() == Qt::LeftButton) owner_->CanvasMouseUp(m->position().toPoint());
      return true;
    }
    default:
      // Paint, resize and wheel events must reach the base class, which hands them to paintEvent,
      // resizeEvent and the scroll bars.
      return QAbstractScrollArea::viewportEvent(e);
  }
}

// --- the form -------------------------------------------------------------------

TPanoramaForm::TPanoramaForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PanoramaForm"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromStdString(PanoramaCaption(1)));
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);

  ToolPanel = new QWidget(this);
  ToolPanel->setObjectName(QStringLiteral("ToolPanel"));
  auto* tools = new QHBoxLayout(ToolPanel);
  tools->setContentsMargins(2, 2, 1, 2);
  tools->setSpacing(2);
  auto tool = [&](const char* name, const QString& text, const QIcon& icon, const char* hint) {
    auto* b = new QToolButton(ToolPanel);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setText(text);
    // A button with no icon shows its text instead, as 1:1 does.
    if (!icon.isNull()) b->setIcon(icon);
    b->setIconSize(QSize(24, 24));
    b->setToolTip(QString::fromLatin1(hint));
    b->setFocusPolicy(Qt::NoFocus);
    tools->addWidget(b);
    return b;
  };
  auto cursorIcon = [](const char* name) { return QIcon(ToolCursor(QString::fromLatin1(name)).pixmap()); };
  tbZoomIn = tool("tbZoomIn", {}, ToolIcon(QStringLiteral("zoomin")), "Zoom In");
  tbZoom1to1 = tool("tbZoom1to1", QStringLiteral("1:1"), {}, "Set image scale to 1:1");
  tbZoomOut = tool("tbZoomOut", {}, ToolIcon(QStringLiteral("zoomout")), "Zoom Out");
  tools->addSpacing(8);
  btHand = tool("btHand", {}, cursorIcon("HAND"), "Hand tool: move and frame one image");
  btHandPoint = tool("btHandPoint", {}, cursorIcon("FRAMEONE"), "Frame one image");
  btFrameAll = tool("btFrameAll", {}, cursorIcon("FRAMEALL"), "Frame all images");
  tools->addSpacing(8);
  btDifference = tool("btDifference", QStringLiteral("\u0394"), {},
                      "Show where the active image differs from the images below (black where they match)");
  btDifference->setCheckable(true);
  // PaintCanvas reads the button's state itself, so a repaint is all that is needed.
  connect(btDifference, &QToolButton::toggled, this, [this] { Repaint(); });
  tools->addStretch(1);
  btHelp = tool("btHelp", QStringLiteral("?"), {}, "Help");
  toolGroup_ = new QButtonGroup(this);
  toolGroup_->setExclusive(true);
  // The button ids are the tool numbers, so the group's signal can be passed straight to
  // SetPanoramaTool. The 1:1 button stays outside the group because it acts once and is not a
  // mode.
  const std::pair<QToolButton*, int> grouped[] = {
      {tbZoomIn, pmZoomIn}, {tbZoomOut, pmZoomOut}, {btHand, pmHand}, {btHandPoint, pmFrameOne}, {btFrameAll, pmFrameAll}};
  for (auto [b, t] : grouped) {
    b->setCheckable(true);
    toolGroup_->addButton(b, t);
  }
  connect(toolGroup_, &QButtonGroup::idClicked, this, [this](int t) { SetPanoramaTool(t); });
  connect(tbZoom1to1, &QToolButton::clicked, this, [this] { SetZoom(1); });
  connect(btHelp, &QToolButton::clicked, this, [this] { emit HelpRequested(HelpContext); });
  BindHelpKey(*this, *btHelp);
  main->addWidget(ToolPanel);

  HorzTrackSizeBar = new TTrackSizeBar(this, tsbHorizontal);
  HorzTrackSizeBar->setObjectName(QStringLiteral("HorzTrackSizeBar"));
  main->addWidget(HorzTrackSizeBar);

  auto* middle = new QHBoxLayout;
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  VertTrackSizeBar = new TTrackSizeBar(this, tsbVertical);
  VertTrackSizeBar->setObjectName(QStringLiteral("VertTrackSizeBar"));
  middle->addWidget(VertTrackSizeBar);
  CanvasPanel = new QWidget(this);
  CanvasPanel->setObjectName(QStringLiteral("CanvasPanel"));
  auto* canvasLayout = new QVBoxLayout(CanvasPanel);
  canvasLayout->setContentsMargins(0, 0, 0, 0);
  CanvasWindow = new TPanoramaCanvas(this);
  // Only the parent changes here; owner_ in the canvas still points to the form, which gets its
  // events.
  CanvasWindow->setParent(CanvasPanel);
  canvasLayout->addWidget(CanvasWindow);
  middle->addWidget(CanvasPanel, 1);
  main->addLayout(middle, 1);
  for (TTrackSizeBar* bar : {HorzTrackSizeBar, VertTrackSizeBar}) {
    bar->SetIncrement(1);
    bar->SetThumbSide(thsBorder2);
  }
  // BarChanged takes the direction first and then whether it was the second border that moved.
  connect(HorzTrackSizeBar, &TTrackSizeBar::OnChangingBorder1, this, [this] { BarChanged(true, false); });
  connect(HorzTrackSizeBar, &TTrackSizeBar::OnChangingBorder2, this, [this] { BarChanged(true, true); });
  connect(VertTrackSizeBar, &TTrackSizeBar::OnChangingBorder1, this, [this] { BarChanged(false, false); });
  connect(VertTrackSizeBar, &TTrackSizeBar::OnChangingBorder2, this, [this] { BarChanged(false, true); });

  BottomPanel = new QWidget(this);
  BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
  auto* bottom = new QHBoxLayout(BottomPanel);
  bottom->setContentsMargins(4, 4, 4, 4);
  bottom->setSpacing(8);
  ListView = new QListWidget(BottomPanel);
  ListView->setObjectName(QStringLiteral("ListView"));
  ListView->setViewMode(QListView::ListMode);
  ListView->setFlow(QListView::LeftToRight);
  ListView->setWrapping(true);
  ListView->setIconSize(QSize(ThumbSize, ThumbSize));
  ListView->setFixedHeight(ThumbSize * 2 + 16);
  bottom->addWidget(ListView, 1);
  ButtonPanel = new QWidget(BottomPanel);
  ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
  auto* buttons = new QVBoxLayout(ButtonPanel);
  buttons->setContentsMargins(0, 0, 0, 0);
  btOK = new QPushButton(QStringLiteral("Start"), ButtonPanel);
  btOK->setObjectName(QStringLiteral("btOK"));
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), ButtonPanel);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  buttons->addStretch(1);
  bottom->addWidget(ButtonPanel, 0, Qt::AlignTop);
  main->addWidget(BottomPanel);
  connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListView, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ListViewChange(item); });
  // Ticking an item and selecting one end in the same handler, which has to tell the two apart.
  // The new current item may be null.
  connect(ListView, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* item, QListWidgetItem*) { ListViewChange(item); });

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  main->addWidget(StatusBar);

  // Keys come here before any control: the arrows belong to the canvas
  // whatever has the focus.
  installEventFilter(this);
  // findChildren sees only the widgets that exist now, so this must stay behind the creation of
  // all controls; one added later would keep its arrow keys to itself.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

  // The screen's width at its top-left corner, the main window's height
  // less 8 pixels.
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  // The fixed size serves only when no screen is known.
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const int height = parent ? parent->window()->frameGeometry().height() - 8 : area.height();
  move(area.topLeft());
  resize(area.width(), std::max(height, 300));
  zoom_ = 1;
  tool_ = pmNone;
}

TPanoramaForm::~TPanoramaForm() = default;

void TPanoramaForm::Fill(const std::vector<TPanoramaItem>& items) {
  // Each item enters the list before its picture enters the model, so list signals raised in
  // between must not reach ListViewChange's lookup.
  syncing_ = true;
  for (const TPanoramaItem& it : items) {
    auto* item = new QListWidgetItem(QString::fromStdString(it.Name));
    const QImage thumb = MakeThumbnail(it.Header, it.Bits, ThumbSize, ThumbSize, 2, 2, true);
    if (!thumb.isNull()) item->setIcon(QIcon(QPixmap::fromImage(thumb)));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    ListView->addItem(item);
    // Items and pictures are added in step because the rest of the form uses the list row as the
    // key to a picture: FocusActiveItem goes from ListIndex to row, ListViewChange from row to
    // picture.
    model_.Add(it.Name, it.Header, it.Bits);
  }
  syncing_ = false;
  UpdateScrollRange();
}

void TPanoramaForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Showing the dialog again keeps the zoom and tool the user had.
  if (shownOnce_) return;
  shownOnce_ = true;
  // The zoom that fits needs the canvas at its real size.
  if (layout()) layout()->activate();
  btHand->setChecked(true);
  // setChecked does not raise the group's idClicked, so the tool is set explicitly.
  SetPanoramaTool(pmHand);
  const TRect e0 = model_.CanvasExtent();
  const QSize client = CanvasWindow->viewport()->size();
  SetZoom(InitialPanoramaZoom(e0.Width(), e0.Height(), client.width(), client.height()));
}

// --- coordinates and zoom ------------------------------------------------------

TPoint TPanoramaForm::Scroll() const {
  // Scroll values are display pixels, not canvas pixels, and so depend on the zoom in force when
  // they are read.
  return {CanvasWindow->horizontalScrollBar()->value(), CanvasWindow->verticalScrollBar()->value()};
}

TPoint TPanoramaForm::CanvasToClient(TPoint p) const {
  const TPoint s = Scroll();
  return {CanvasToClientAxis(p.X, s.X, zoom_), CanvasToClientAxis(p.Y, s.Y, zoom_)};
}

TPoint TPanoramaForm::ClientToCanvas(TPoint p) const {
  const TPoint s = Scroll();
  return {ClientToCanvasAxis(p.X, s.X, zoom_), ClientToCanvasAxis(p.Y, s.Y, zoom_)};
}

// The scroll values are not adapted to the new scale, so a caller that wants to keep a place in
// view takes its canvas point before this call and centres on it afterwards. Repaint only
// schedules the painting, which therefore sees the range and scroll set below.
void TPanoramaForm::SetZoom(int z) {
  zoom_ = NormalizeZoom(z);
  setWindowTitle(QString::fromStdString(PanoramaCaption(zoom_)));
  Repaint();
  UpdateScrollRange();
}

void TPanoramaForm::UpdateScrollRange() {
  const TRect e = model_.CanvasExtent();
  const QSize client = CanvasWindow->viewport()->size();
  // The 40 pixels of margin match the distance EnsureVisibleScroll keeps at the right and bottom;
  // without them that scroll position would be cut off. A right edge of 1000 at 1:4 gives 250 + 40
  // = 290, and a client of 200 then scrolls from 0 to 90. The sum is formed in 64 bits so that a
  // large enlargement cannot overflow.
  const int width = static_cast<int>(std::min<int64_t>(int64_t{ScaledLength(std::max(e.Right, 0), zoom_)} + 40, INT_MAX));
  const int height = static_cast<int>(std::min<int64_t>(int64_t{ScaledLength(std::max(e.Bottom, 0), zoom_)} + 40, INT_MAX));
  const int step = ScrollIncrement(zoom_);
  QScrollBar* h = CanvasWindow->horizontalScrollBar();
  QScrollBar* v = CanvasWindow->verticalScrollBar();
  h->setRange(0, std::max(0, width - client.width()));
  h->setPageStep(std::max(1, client.width()));
  h->setSingleStep(step);
  v->setRange(0, std::max(0, height - client.height()));
  v->setPageStep(std::max(1, client.height()));
  v->setSingleStep(step);
  // A new range moves the scroll value only when the old one no longer fits, so CanvasScrolled may
  // not have run; the bars need the new zoom in either case.
  SyncBars();
}

void TPanoramaForm::CenterOn(TPoint p) {
  const QSize client = CanvasWindow->viewport()->size();
  // QScrollBar limits the value to its range, so a point near the canvas edge ends up off centre.
  // The range must already belong to the current zoom.
  CanvasWindow->horizontalScrollBar()->setValue(CenteredScroll(ScaledLength(p.X, zoom_), client.width(), zoom_));
  CanvasWindow->verticalScrollBar()->setValue(CenteredScroll(ScaledLength(p.Y, zoom_), client.height(), zoom_));
  SyncBars();
}

void TPanoramaForm::ZoomToRect(const TRect& rIn) {
  // A marquee drawn to the left or upward arrives with its edges swapped.
  const TRect r = NormalizedRect(rIn);
  const QSize client = CanvasWindow->viewport()->size();
  // ZoomForRect keeps the scale for a marquee larger than the view and
  // takes a flat one as one pixel, so no marquee divides by zero.
  SetZoom(ZoomForRect(zoom_, client.width(), client.height(), r));
  // Comes after SetZoom because CenterOn scales with the new zoom_ and needs the new scroll range.
  CenterOn({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
}

void TPanoramaForm::EnsureCanvasPointVisible(TPoint p) {
  const QSize client = CanvasWindow->viewport()->size();
  const TPoint s = EnsureVisibleScroll(p, Scroll(), client.width(), client.height(), zoom_);
  CanvasWindow->horizontalScrollBar()->setValue(s.X);
  CanvasWindow->verticalScrollBar()->setValue(s.Y);
  SyncBars();
}

void TPanoramaForm::CanvasScrolled() { SyncBars(); }

void TPanoramaForm::Repaint() { CanvasWindow->viewport()->update(); }

// --- tools and bars -------------------------------------------------------------

void TPanoramaForm::SetPanoramaTool(int t) {
  // tool_ still holds the tool being left, so this must precede the assignment. Until now the
  // common rectangle was only shown as a clip.
  if (tool_ == pmFrameAll) model_.ApplyPanoramaRect();
  tool_ = t;
  static const char* const cursors[] = {"", "ZOOMIN", "ZOOMOUT", "HAND", "FRAMEONE", "FRAMEALL"};
  // The table is indexed by the tool number and must follow the order of the pm constants; a
  // number outside it gets the empty name.
  CanvasWindow->viewport()->setCursor(ToolCursor(QString::fromLatin1(t >= 0 && t <= 5 ? cursors[t] : "")));
  if (t >= pmZoomIn && t <= pmFrameOne) StatusBar->showMessage(QString::fromLatin1(MoveHint));
  if (t == pmFrameAll) StatusBar->showMessage(QString::fromLatin1(FrameAllHint));
  // A tool without a button, such as pmNone, yields null. Checking a button from code raises no
  // idClicked, so this does not come back here.
  if (QAbstractButton* b = toolGroup_->button(t)) b->setChecked(true);
  SyncBars();
  Repaint();
}

void TPanoramaForm::SyncBars() {
  if (tool_ == pmFrameAll)
    SyncBarsToPanoramaRect();
  else
    SyncBarsToActiveImage();
}

namespace {
// The two borders in the order that lets neither be clamped by the other's
// old value.
void ApplyAxis(TTrackSizeBar* bar, const TBarAxis& a, int increment) {
  // Position and range come first because SetBorder2 clamps to the new Range - 1.
  bar->SetStartPosition(a.StartPosition);
  bar->SetRange(a.Range);
  // From 0..10 to 50..80, setting Border1 first would stop it at 10. In the other direction, from
  // 50..80 to 0..10, setting Border2 first would stop it at 50.
  if (a.Border1 > bar->Border2()) {
    bar->SetBorder2(a.Border2);
    bar->SetBorder1(a.Border1);
  } else {
    bar->SetBorder1(a.Border1);
    bar->SetBorder2(a.Border2);
  }
  bar->SetIncrement(increment);
}

TBarAxis AxisOf(const TTrackSizeBar* bar) {
  return {bar->StartPosition(), bar->Range(), bar->Border1(), bar->Border2()};
}
}  // namespace

void TPanoramaForm::SyncBarsToActiveImage() {
  const TImagePanoramaData* a = model_.ActiveImage();
  if (!a) return;
  const TPoint s = Scroll();
  // At n:1 one canvas pixel covers n ruler pixels, so smaller steps would not reach the next frame
  // edge. At 1:m a single ruler pixel already stands for m canvas pixels.
  const int inc = zoom_ >= 2 ? zoom_ : 1;
  ApplyAxis(HorzTrackSizeBar, ImageBarAxis(a->Position.X, a->Width(), a->Frame.Left, a->Frame.Right, s.X, zoom_), inc);
  ApplyAxis(VertTrackSizeBar, ImageBarAxis(a->Position.Y, a->Height(), a->Frame.Top, a->Frame.Bottom, s.Y, zoom_), inc);
  // A picture that is left out cannot be framed; HandleKey relies on this state for Ctrl + arrow.
  HorzTrackSizeBar->setEnabled(a->Included);
  VertTrackSizeBar->setEnabled(a->Included);
  FocusActiveItem();
}

void TPanoramaForm::SyncBarsToPanoramaRect() {
  const TRect e = model_.CanvasExtent();
  const TRect p = model_.GetPanoramaRect();
  const TPoint s = Scroll();
  const int inc = zoom_ >= 2 ? zoom_ : 1;
  ApplyAxis(HorzTrackSizeBar, RectBarAxis(e.Left, e.Right, p.Left, p.Right, s.X, zoom_), inc);
  ApplyAxis(VertTrackSizeBar, RectBarAxis(e.Top, e.Bottom, p.Top, p.Bottom, s.Y, zoom_), inc);
  // In this mode the bars belong to the common rectangle, so whether the active picture is
  // included does not matter; only an empty extent disables them.
  HorzTrackSizeBar->setEnabled(!e.IsEmpty());
  VertTrackSizeBar->setEnabled(!e.IsEmpty());
}

void TPanoramaForm::FocusActiveItem() {
  const TImagePanoramaData* a = model_.ActiveImage();
  if (!a || a->ListIndex >= ListView->count()) return;
  // The former value is restored, not false, so that a call made while syncing_ is already set
  // does not lift the outer guard.
  const bool was = syncing_;
  syncing_ = true;
  ListView->setCurrentRow(a->ListIndex, QItemSelectionModel::ClearAndSelect);
  syncing_ = was;
}

// Follows a user's move of one border: the bar's pixel value is turned into an edge, the model
// takes it, and SyncBars writes the model's edge back to the bar. Setting borders from code raises
// no signal, so this does not repeat.
void TPanoramaForm::BarChanged(bool horizontal, bool border2) {
  TTrackSizeBar* bar = horizontal ? HorzTrackSizeBar : VertTrackSizeBar;
  if (tool_ == pmFrameAll) {
    TRect p = model_.GetPanoramaRect();
    const TRect e = model_.CanvasExtent();
    const TBarAxis a = AxisOf(bar);
    // Refers to one side of the local copy p; the model learns of the change only through
    // SetPanoramaRect.
    int32_t& edge = horizontal ? (border2 ? p.Right : p.Left) : (border2 ? p.Bottom : p.Top);
    const int32_t lo = horizontal ? e.Left : e.Top, hi = horizontal ? e.Right : e.Bottom;
    edge = border2 ? RectHiFromBorder(a, lo, hi, zoom_) : RectLoFromBorder(a, lo, zoom_);
    model_.SetPanoramaRect(p);
  } else {
    const TImagePanoramaData* a = model_.ActiveImage();
    if (!a) return;
    // Frame edges count from the picture's own corner, so its position is needed to undo the
    // rounding that was done on canvas coordinates.
    const int length = horizontal ? a->Width() : a->Height();
    const int position = horizontal ? a->Position.X : a->Position.Y;
    const TFrameEdge edge = horizontal ? (border2 ? feRight : feLeft) : (border2 ? feBottom : feTop);
    model_.SetFrameEdge(edge, border2 ? FrameHiFromBorder(bar->Border2(), bar->Range(), position, length, zoom_)
                                      : FrameLoFromBorder(bar->Border1(), position, length, zoom_));
  }
  Repaint();
  SyncBars();
}

// --- painting -------------------------------------------------------------------

void TPanoramaForm::PaintCanvas(QPainter& painter, const QRect& rect) {
  // An empty rectangle would give an image without pixel memory.
  if (rect.isEmpty()) return;
  QImage frame(rect.size(), QImage::Format_RGB32);
  frame.fill(Qt::white);
  const TPoint s = Scroll();
  // The renderer works in display pixels, so the scroll is added: client column 10 at scroll 200
  // is display column 210. Only the exposed part is rendered.
  const TRect area{rect.left() + s.X, rect.top() + s.Y, rect.left() + s.X + rect.width(), rect.top() + s.Y + rect.height()};
  // Frame-all shows only what the composite will hold.
  TRect clip;
  if (tool_ == pmFrameAll) clip = model_.GetPanoramaRect();
  auto* pixels = reinterpret_cast<uint32_t*>(frame.bits());
  // The renderer counts its stride in 32-bit pixels, Qt in bytes.
  const int stride = static_cast<int>(frame.bytesPerLine() / 4);
  if (btDifference->isChecked())
    RenderPanoramaDifference(model_, zoom_, tool_ == pmFrameAll ? &clip : nullptr, area, pixels, stride);
  else
    RenderPanoramaView(model_, zoom_, tool_ == pmFrameAll ? &clip : nullptr, area, pixels, stride);
  painter.drawImage(rect.topLeft(), frame);
  // Marquee and move outline are painted after the image, which would otherwise cover them.
  zoomMarquee_.Paint(painter);
  moveRect_.Paint(painter);
}

// --- mouse ----------------------------------------------------------------------

void TPanoramaForm::PlaceThumbs(TPoint c, const TRect& f) {
  // Each bar's thumb goes to the half that was clicked, so arrows and drags then move the nearer
  // edge. For a frame from 100 with width 50, a click at 125 already picks Border2.
  HorzTrackSizeBar->SetThumbSide(c.X - f.Left >= f.Width() / 2 ? thsBorder2 : thsBorder1);
  VertTrackSizeBar->SetThumbSide(c.Y - f.Top >= f.Height() / 2 ? thsBorder2 : thsBorder1);
}

void TPanoramaForm::CanvasMouseDown(QPoint p) {
  buttonDown_ = true;
  hit_ = wasBelow_ = false;
  pressPoint_ = p;
  // Taken at the zoom of the press; the zoom-out case changes zoom_ before it uses this point.
  const TPoint c = ClientToCanvas({p.x(), p.y()});
  if (tool_ == pmHand || tool_ == pmFrameOne) {
    for (const auto& r : model_.Images()) {
      // The first included picture in list order whose frame contains the point is taken; parts
      // cut off by the frame do not count.
      if (!r->Included || !r->CanvasFrame().Contains(c.X, c.Y)) continue;
      hit_ = true;
      // Has to be compared before BringToFront, since the picture that was hit is the active one
      // afterwards.
      wasBelow_ = r.get() != model_.ActiveImage();
      model_.BringToFront(r.get());
      break;
    }
    // Without a hit the active picture stays as it was, and the thumbs are placed by its frame.
    if (const TImagePanoramaData* a = model_.ActiveImage()) {
      const TRect f{a->Position.X + a->Frame.Left, a->Position.Y + a->Frame.Top, a->Position.X + a->Frame.Right,
                    a->Position.Y + a->Frame.Bottom};
      PlaceThumbs(c, f);
    }
    if (wasBelow_) SyncBars();
  }
  switch (tool_) {
    case pmZoomIn: {
      // Going to canvas coordinates and back snaps the start to a pixel boundary: at 4:1 and
      // scroll 0, client 10 is canvas pixel 2 and becomes 8.
      const TPoint snapped = CanvasToClient(ClientToCanvas({p.x(), p.y()}));
      zoomMarquee_.BeginDraw(CanvasWindow->viewport(), snapped.X, snapped.Y);
      break;
    }
    case pmZoomOut:
      // The zoom happens on the press, so the move and release that follow must find no button
      // down.
      buttonDown_ = false;
      SetZoom(ZoomOutFrom(zoom_));
      CenterOn(c);
      break;
    case pmHand:
      if (hit_) {
        const TImagePanoramaData* a = model_.ActiveImage();
        const TPoint tl = CanvasToClient({a->Position.X + a->Frame.Left, a->Position.Y + a->Frame.Top});
        const TSpan h = ScreenSpan(a->Position.X + a->Frame.Left, a->Position.X + a->Frame.Right, zoom_);
        const TSpan v = ScreenSpan(a->Position.Y + a->Frame.Top, a->Position.Y + a->Frame.Bottom, zoom_);
        // Only the corner depends on the scroll; the size comes from the display pixels the frame
        // covers at this zoom.
        moveRect_.Frame = QRect(tl.X, tl.Y, static_cast<int>(h.Last - h.First), static_cast<int>(v.Last - v.First));
        moveRect_.BeginDraw(CanvasWindow->viewport(), p.x(), p.y());
      }
      if (wasBelow_) Repaint();
      break;
    case pmFrameOne:
      if (hit_ && wasBelow_) Repaint();
      break;
    case pmFrameAll: {
      const TRect pr = model_.GetPanoramaRect();
      // A click outside the common rectangle leaves the thumbs alone.
      if (pr.Contains(c.X, c.Y)) PlaceThumbs(c, pr);
      break;
    }
    default: break;
  }
}

void TPanoramaForm::CanvasMouseMove(QPoint p, bool leftHeld) {
  if (!buttonDown_) return;
  if (!leftHeld) {
    // The release went elsewhere: the drag is dropped, nothing moves.
    buttonDown_ = false;
    if (zoomMarquee_.Drawing()) zoomMarquee_.EndDraw();
    if (moveRect_.Drawing()) moveRect_.EndDraw();
    Repaint();
    return;
  }
  if (tool_ == pmZoomIn && zoomMarquee_.Drawing()) {
    TPoint s = CanvasToClient(ClientToCanvas({p.x(), p.y()}));
    // Moves the end to the far side of the pixel under the pointer, so that the pixel is enclosed:
    // at 4:1, client 10 snaps to 8 and the marquee ends at 12.
    if (zoom_ >= 2) s = {s.X + zoom_, s.Y + zoom_};
    zoomMarquee_.MoveTo(s.X, s.Y);
  } else if (tool_ == pmHand && moveRect_.Drawing()) {
    // The pointer is held where the picture's corner would pass the canvas
    // origin.
    const TImagePanoramaData* a = model_.ActiveImage();
    const TPoint origin = CanvasToClient({0, 0});
    const TPoint corner = CanvasToClient(a->Position);
    // The difference is how far the picture lies from the canvas origin on screen. Pressed at 100
    // with that distance at 30, the pointer counts as no further left than 70, so no position
    // becomes negative.
    const int minX = pressPoint_.x() - (corner.X - origin.X), minY = pressPoint_.y() - (corner.Y - origin.Y);
    moveRect_.MoveTo(std::max(p.x(), minX), std::max(p.y(), minY));
  }
}

void TPanoramaForm::CanvasMouseUp(QPoint p) {
  if (!buttonDown_) return;
  buttonDown_ = false;
  if (tool_ == pmZoomIn && zoomMarquee_.Drawing()) {
    const TRect m = zoomMarquee_.EndDraw();
    // A marquee up to two canvas pixels wide when enlarged, or two screen pixels otherwise, counts
    // as a click. At 4:1 the limit is 8, and a pointer that stays within its pixel already spans
    // 4.
    const int d = (zoom_ <= -2 || zoom_ == 1) ? 2 : 2 * zoom_;
    if (m.Width() > d || m.Height() > d) {
      // Both corners are converted before ZoomToRect changes the scale they were drawn at.
      const TPoint a = ClientToCanvas({m.Left, m.Top}), b = ClientToCanvas({m.Right, m.Bottom});
      ZoomToRect({a.X, a.Y, b.X, b.Y});
    } else {
      const TPoint c = ClientToCanvas({p.x(), p.y()});
      SetZoom(ZoomInFrom(zoom_));
      CenterOn(c);
    }
  } else if (tool_ == pmHand && moveRect_.Drawing()) {
    moveRect_.EndDraw();
    const QPoint off = moveRect_.LastOffset;
    // At 1:4 an offset of 7 screen pixels moves the picture by 28 canvas pixels. At 4:1 the
    // division truncates toward zero, so 7 gives 1, -7 gives -1 and 3 gives no move.
    const int dx = zoom_ <= -2 ? off.x() * -zoom_ : off.x() / zoom_;
    const int dy = zoom_ <= -2 ? off.y() * -zoom_ : off.y() / zoom_;
    if (dx != 0 || dy != 0) {
      model_.Move(model_.ActiveImage(), dx, dy);
      UpdateScrollRange();
    }
    Repaint();
    SyncBars();
  }
}

// --- keys -----------------------------------------------------------------------

bool TPanoramaForm::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // A handled key must be consumed. Otherwise it would go on to the control and, if that ignored
    // it, to its parent, where this same filter would act on it again.
    if (HandleKey(k->key(), k->modifiers())) return true;
  }
  return QDialog::eventFilter(watched, e);
}

bool TPanoramaForm::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) return false;
  if (modifiers & Qt::ControlModifier) {
    // A bar is disabled while the active picture is left out.
    TTrackSizeBar* bar = (key == Qt::Key_Left || key == Qt::Key_Right) ? HorzTrackSizeBar : VertTrackSizeBar;
    // The arrow is swallowed even when nothing can move, so the focused control does not react to
    // it instead.
    if (!bar->isEnabled()) return true;
    switch (key) {
      // Moves whichever border the thumb marks; the bar's report then reaches the model through
      // BarChanged, just as a drag does.
      case Qt::Key_Left: HorzTrackSizeBar->DecreaseBorder(); break;
      case Qt::Key_Right: HorzTrackSizeBar->IncreaseBorder(); break;
      case Qt::Key_Up: VertTrackSizeBar->DecreaseBorder(); break;
      case Qt::Key_Down: VertTrackSizeBar->IncreaseBorder(); break;
    }
    return true;
  }
  if (tool_ == pmFrameAll || !model_.ActiveImage()) return true;
  // One key press moves the picture by one screen pixel at 1:m, which is m canvas pixels, and by
  // one canvas pixel at larger scales.
  const int k = zoom_ <= -2 ? -zoom_ : 1;
  const int dx = key == Qt::Key_Left ? -k : key == Qt::Key_Right ? k : 0;
  const int dy = key == Qt::Key_Up ? -k : key == Qt::Key_Down ? k : 0;
  model_.Move(model_.ActiveImage(), dx, dy);
  Repaint();
  UpdateScrollRange();
  return true;
}

// --- list -----------------------------------------------------------------------

void TPanoramaForm::ListViewChange(QListWidgetItem* item) {
  if (syncing_ || !item) return;
  TImagePanoramaData* r = model_.FindByListIndex(ListView->row(item));
  if (!r) return;
  // Ticking a box of an item that is not current must not activate its picture, hence the test for
  // the current item.
  if (r != model_.ActiveImage() && ListView->currentItem() == item) {
    if (r->Included) {
      model_.BringToFront(r);
      Repaint();
      SyncBars();
    } else {
      SyncBarsToActiveImage();  // the focus goes back to the active picture
    }
  }
  const bool checked = item->checkState() == Qt::Checked;
  // Comparing with the model keeps a mere selection from counting as a tick and ignores other
  // changes to the item.
  if (checked != r->Included) {
    model_.SetIncluded(r, checked);
    Repaint();
    // Leaving a picture out or taking it in can alter the canvas extent, on which the scroll range
    // and the bars depend.
    UpdateScrollRange();
  }
}

void TPanoramaForm::btOKClick() {
  // Leaving the frame-all tool normally applies the rectangle; with Start pressed while that tool
  // is still active, it has to happen here.
  if (tool_ == pmFrameAll) model_.ApplyPanoramaRect();
  accept();
}

// --- example anchors ------------------------------------------------------------

TPanoramaLayout TPanoramaForm::Layout() const {
  TPanoramaLayout l;
  // The window rectangle includes the title bar and border, whereas the parts below are widget
  // areas without them; all are in global screen coordinates.
  l.Window = ToTRect(frameGeometry());
  l.ButtonPanel = ScreenRectOf(ButtonPanel);
  l.ListView = ScreenRectOf(ListView->viewport());
  l.Canvas = ScreenRectOf(CanvasWindow->viewport());
  l.VertBar = ScreenRectOf(VertTrackSizeBar);
  l.VertUpDown = ScreenRectOf(VertTrackSizeBar->UpDown());
  l.HorzBar = ScreenRectOf(HorzTrackSizeBar);
  l.HorzUpDown = ScreenRectOf(HorzTrackSizeBar->UpDown());
  l.BottomPanelTop = BottomPanel->mapToGlobal(QPoint(0, 0)).y();
  return l;
}

QPoint TPanoramaForm::AnchorToPoint(TPoint relative, const TAnchorData& data) {
  // The form is its own anchor site, so looking up a canvas anchor may change the zoom and scroll
  // the view.
  const TPoint p = PanoramaAnchorToPoint(*this, relative, data);
  return {p.X, p.Y};
}
