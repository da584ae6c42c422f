#pragma once
// TfrmMDIChild: an image window. It owns its picture and the regions drawn
// on it, shows the picture at a zoom from 1:16 to 16:1 and asks whether to
// save an unsaved picture before it closes.
#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QMdiSubWindow>
#include <future>
#include <memory>
#include <utility>
#include <string>

#include "base/Configuration.h"
#include "base/ImageDisplay.h"
#include "base/MessageBoxes.h"
#include "base/ui/DrawTool.h"
#include "correction/ColorArithmetic.h"
#include "correction/RefLists.h"
#include "image/DIBImage.h"

class QMdiArea;
class QMenu;
class QMouseEvent;
class QPainter;
class TfrmMDIChild;

// What an image window needs from the main window.
class TImageWindowHost {
 public:
  virtual ~TImageWindowHost() = default;
  virtual TProgramConfiguration& Config() = 0;
  virtual TMessageBoxes& Boxes() = 0;
  virtual QMdiArea* MdiArea() const = 0;
  // Receives the save message ($049C) of the close question.
  virtual QObject* MessageTarget() = 0;
  // An example is being recorded: the zoom items of the popup menu are off.
  virtual bool IsRecordingExample() const { return false; }
  // A pop-up menu command was chosen while recording: the recorder takes it
  // now, where the pointer chose it.
  virtual void RecordPopupCommand() {}
  // The pointer is over picture pixel (x, y) of colour blue, green, red.
  virtual void ShowPointerStatus(int x, int y, int blue, int green, int red) {}
  // The first image window was opened: the current tool is applied again so
  // that the window shows its cursor and the status bar its hint.
  virtual void FirstImageWindowOpened() {}
  // The current mouse tool (0..11), shared by every image window.
  virtual int CurrentToolMode() const { return 0; }
};

// The client area: paints the visible part of the picture straight from its
// rows and scrolls it.
class TImageCanvas : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TImageCanvas(TfrmMDIChild* owner);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  // Wheel: scrolls by the platform's step of a few lines; Ctrl + wheel zooms
  // about the pointer.
  void wheelEvent(QWheelEvent* e) override;

 private:
  TfrmMDIChild* owner_;
  QPoint wheelRemainder_;  // eighths of a degree not yet turned into a step
};

class TfrmMDIChild : public QMdiSubWindow {
  Q_OBJECT
  friend class TImageCanvas;

 public:
  // Takes image as the last step of construction, so that a failure before
  // leaves it with the caller.
  TfrmMDIChild(TImageWindowHost& host, std::unique_ptr<TDIBImage>&& image, const std::string& name);
  ~TfrmMDIChild() override;

  static constexpr int DesignWidth = 112;
  static constexpr int DesignHeight = 127;

  std::unique_ptr<TDIBImage> Image;
  int ImageWidth = 0, ImageHeight = 0;
  int Zoom = 1;
  int DisplayWidth = 0, DisplayHeight = 0;
  int FrameWidth = 0, FrameHeight = 0;
  std::string FileName;
  bool Saved = false;
  int WindowId = 0;
  TRefRegionList Regions, Areas;
  TRect CutRect;
  // The picture's natural white and black points (B, G, R). They may still
  // be being measured on a worker thread (MeasureNaturalPoints): reading
  // them waits for the result.
  const uint8_t* NaturalWhite();
  const uint8_t* NaturalBlack();
  void SetNaturalPoints(const uint8_t white[3], const uint8_t black[3]);
  // Measures the points of the picture on a worker thread; the window is
  // shown and painted meanwhile. Anything that changes or frees the picture
  // waits for it first (WaitForMeasurement).
  void MeasureNaturalPoints();
  void WaitForMeasurement();
  // Set once the close is accepted; the window is then on its way out.
  bool Closing = false;

  // Measures the frame; called once the window is shown in its MDI area.
  void MeasureFrame();

  void SetZoom(int n);
  void ZoomInStep();
  void ZoomOutStep();
  void ZoomToFit();
  void AdjustWindowSize();
  void ZoomToRect(const TRect& rect);
  void CenterOn(TPoint p);
  void EnsureRectVisible(const TRect& rect);
  void ReplaceImage(std::unique_ptr<TDIBImage> image, const std::string& name);
  // The caption, and a minimum size that shows it with the title buttons.
  void UpdateCaption();

  TPoint ClientToImage(TPoint p) const;
  TPoint ImageToClient(TPoint p) const;
  TPoint ImageToDisplay(TPoint p) const;
  TPoint ScreenToImage(TPoint p) const;
  TPoint ImageToScreen(TPoint p) const;
  TRect ClientToImage(const TRect& r) const;
  TRect ImageToClient(const TRect& r) const;

  TImageCanvas* Canvas() const { return canvas_; }
  QSize ClientSize() const;
  int ScrollX() const;
  int ScrollY() const;
  QMenu* PopupMenu() const { return pum_ChildMenu; }

  // Tells the main window the position and colour under the pointer
  // (picture coordinates); nothing outside the picture.
  void ReportPointer(int x, int y);
  // Reports the pixel under the pointer again, when the pointer is over the
  // picture: after scrolling, zooming and switching windows the same
  // pointer position shows another pixel.
  void RefreshPointerReport();
  // Zooms one step in (steps > 0) or out, keeping the picture point under
  // the client point `at` where it is.
  void ZoomStepAbout(int steps, QPoint at);
  // Height of one wheel "line" in display pixels.
  static constexpr int WheelLinePixels = 20;

  // Deletes the regions (areas) the window holds and repaints.
  void DeleteAllRegions();
  void DeleteAllAreas();
  // Deletes the active region (area); the one before becomes active.
  void DeleteActiveRegion();
  void DeleteActiveArea();

  // Mouse tools (left button; the right button only opens the popup menu).
  void FormMouseDown(QMouseEvent* e);
  void FormMouseMove(QMouseEvent* e);
  void FormMouseUp(QMouseEvent* e);
  // The region (area) whose label is at the client point, or null.
  TRefRegion* RegionLabelAt(QPoint p) const;
  TRefRegion* AreaLabelAt(QPoint p) const;
  // Repaints the screen area of a region and its label.
  void InvalidateRegion(const TRefRegion& region);
  // Regions, areas and the cut rectangle over the picture (client coordinates).
  void PaintOverlay(QPainter& painter);

  TRectTool RubberBand;
  bool Dragging = false;
  bool OverRegionLabel = false;
  bool OverAreaLabel = false;

  // The cursor every image window shows for the current tool.
  static void SetClassCursor(const QCursor& cursor);
  static const QCursor& ClassCursor();
  void ShowClassCursor();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  bool FormCloseQuery();
  void ScrollSetup();
  void CreatePopupMenu();
  void SetImage(std::unique_ptr<TDIBImage> image);

  TImageWindowHost& host_;
  TImageCanvas* canvas_;
  QMenu* pum_ChildMenu = nullptr;
  QAction* zoomIn_ = nullptr;
  QAction* zoomOut_ = nullptr;
  bool inScrollSetup_ = false;
  QRect confine_;  // client rectangle the pointer stays in while dragging
  TRect LabelRect(const TRefRegion& region, const std::string& label) const;
  TRect ToPicture(const TRect& band) const;
  void TellRecorder();
  uint8_t naturalWhite_[3] = {255, 255, 255};
  uint8_t naturalBlack_[3] = {0, 0, 0};
  // Declared after Image: destroyed (and so joined) before the picture goes.
  std::future<std::pair<TRGBTriple, TRGBTriple>> measuring_;
};
