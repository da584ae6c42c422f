#pragma once
// TPanoramaForm: the modal window in which the open pictures are placed on
// one canvas, stacked, framed one by one or all at once, before Start
// composes them. The canvas shows exactly what Start makes.
#include <QAbstractScrollArea>
#include <QDialog>
#include <QImage>
#include <string>
#include <vector>

#include "base/ui/DrawTool.h"
#include "panorama/PanoramaModel.h"
#include "panorama/PanoramaView.h"

class QButtonGroup;
class QListWidget;
class QListWidgetItem;
class QStatusBar;
class QToolButton;
class QPushButton;
class TPanoramaForm;
class TTrackSizeBar;

enum TPanoramaTool { pmNone = 0, pmZoomIn = 1, pmZoomOut = 2, pmHand = 3, pmFrameOne = 4, pmFrameAll = 5 };

// The canvas window: paints the visible part of the canvas and hands its
// mouse events to the form.
class TPanoramaCanvas : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TPanoramaCanvas(TPanoramaForm* owner);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  TPanoramaForm* owner_;
};

// One picture handed to the window: the name shown and the window's pixels.
struct TPanoramaItem {
  std::string Name;
  const BITMAPINFOHEADER* Header = nullptr;
  const uint8_t* Bits = nullptr;
};

// A w x h thumbnail of the picture, proportions kept when asked, placed by
// vertical and horizontal placement (0 left/top, 1 right/bottom, 2 centre);
// null when the picture cannot be resized. The picture's header is not
// touched: the resize works over a copy of it.
QImage MakeThumbnail(const BITMAPINFOHEADER* header, const uint8_t* bits, int w, int h, int vertical,
                     int horizontal, bool keepProportions);

class TPanoramaForm : public QDialog, public TPanoramaAnchorSite {
  Q_OBJECT
  friend class TPanoramaCanvas;

 public:
  // parent: the main window; the form takes the screen's width and the main
  // window's height less 8 pixels.
  explicit TPanoramaForm(QWidget* parent = nullptr);
  ~TPanoramaForm() override;

  void Fill(const std::vector<TPanoramaItem>& items);

  TPanoramaModel& Model() { return model_; }
  int Zoom() const override { return zoom_; }
  int Tool() const { return tool_; }
  void SetZoom(int z) override;
  void ZoomToRect(const TRect& r);
  void CenterOn(TPoint p);
  void SetPanoramaTool(int t);
  void SyncBarsToActiveImage();
  void SyncBarsToPanoramaRect();
  void UpdateScrollRange();
  void EnsureCanvasPointVisible(TPoint p) override;

  // Canvas <-> client coordinates of the canvas window.
  TPoint CanvasToClient(TPoint p) const;
  TPoint ClientToCanvas(TPoint p) const;
  TPoint Scroll() const override;
  TPanoramaLayout Layout() const override;

  // The example interface.
  TPanoramaAnchor PointToAnchor(const QPoint& screen) const { return PanoramaPointToAnchor(*this, {screen.x(), screen.y()}); }
  QPoint AnchorToPoint(TPoint relative, const TAnchorData& data);

  // The controls, by name.
  QWidget* ToolPanel = nullptr;
  QToolButton *tbZoomIn = nullptr, *tbZoom1to1 = nullptr, *tbZoomOut = nullptr;
  QToolButton *btHand = nullptr, *btHandPoint = nullptr, *btFrameAll = nullptr, *btHelp = nullptr;
  // On: the active picture's overlap shows its difference to the pictures
  // below, to help align it (the view only).
  QToolButton* btDifference = nullptr;
  TTrackSizeBar* HorzTrackSizeBar = nullptr;
  TTrackSizeBar* VertTrackSizeBar = nullptr;
  QWidget* CanvasPanel = nullptr;
  TPanoramaCanvas* CanvasWindow = nullptr;
  QWidget* BottomPanel = nullptr;
  QListWidget* ListView = nullptr;
  QWidget* ButtonPanel = nullptr;
  QPushButton *btOK = nullptr, *btCancel = nullptr;
  QStatusBar* StatusBar = nullptr;

 signals:
  void HelpRequested(int context);

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void PaintCanvas(QPainter& painter, const QRect& rect);
  void CanvasMouseDown(QPoint p);
  void CanvasMouseMove(QPoint p, bool leftHeld);
  void CanvasMouseUp(QPoint p);
  void CanvasScrolled();
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  void BarChanged(bool horizontal, bool border2);
  void ListViewChange(QListWidgetItem* item);
  void SyncBars();
  void Repaint();
  void FocusActiveItem();
  void PlaceThumbs(TPoint canvas, const TRect& frame);
  void btOKClick();

  TPanoramaModel model_;
  int zoom_ = 1;
  int tool_ = pmNone;
  bool shownOnce_ = false;
  bool syncing_ = false;
  // The left button went down on the canvas; it hit a picture that was not
  // on top yet.
  bool buttonDown_ = false, hit_ = false, wasBelow_ = false;
  QPoint pressPoint_;
  TRectTool zoomMarquee_;
  TConstRectTool moveRect_;
  QButtonGroup* toolGroup_ = nullptr;
};
