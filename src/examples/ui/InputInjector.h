#pragma once
// Pointer input of example playback. Presses, releases and moves enter
// through Qt's window-system interface, as the platform's own would, into
// our window under the point (a popup when one is open), so that popup
// routing, grabs, double clicks and enter/leave act as for a hand. They come
// from a pointing device of our own, by which the input filter tells them
// from the user's. Where the platform moves the system pointer (X11) the
// pointer is the system's; elsewhere (Wayland, offscreen) the injector keeps
// its own position and draws its own pointer. On Wayland the positions of
// our windows are only what we asked for, not where the compositor put them:
// a point goes to the window its anchor names, and the drawn pointer is drawn
// inside that window (the compositor does not move a shown window for us).
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QPointingDevice;
class QWidget;
class QWindow;

class TInputInjector : public QObject {
  Q_OBJECT

 public:
  explicit TInputInjector(QObject* parent = nullptr);
  ~TInputInjector() override;

  // The device our events carry.
  const QPointingDevice* Device() const { return device_; }
  bool IsOurs(const QEvent* e) const;

  // True where the system pointer is the one that moves.
  bool MovesSystemPointer() const { return systemPointer_; }
  // Shows or hides the drawn pointer (always drawn where the system pointer
  // does not move; on X11 only when asked, for screenshots).
  void SetDrawnPointer(bool visible);
  bool DrawnPointerVisible() const;

  // The top-level window the coming points are anchored in (null: none,
  // the screen). Decides where they go on Wayland.
  void SetAnchorWindow(QWidget* window);

  QPoint Pos() const;
  // Moves the pointer; with deliver, a move event goes to the window under
  // the new point with the buttons held.
  void SetPos(const QPoint& global, bool deliver);
  void Press(Qt::MouseButton button);
  void Release(Qt::MouseButton button);
  Qt::MouseButtons Buttons() const { return buttons_; }
  // Releases whatever is held (a stop in mid-drag).
  void ReleaseAll();

  // Our top-level window under a global point, null when none of ours is
  // there (our note and pointer windows excluded).
  static QWidget* WindowAt(const QPoint& global);

 private:
  void Send(QEvent::Type type, Qt::MouseButton button);
  QWindow* TargetWindow() const;
  void PlaceDrawnPointer();

  QPointingDevice* device_ = nullptr;
  bool systemPointer_ = false;
  QPoint pos_;
  Qt::MouseButtons buttons_ = Qt::NoButton;
  QPointer<QWindow> under_;  // where the last event went, for enter/leave
  bool anchorsDecide_ = false;  // Wayland
  QPointer<QWidget> anchor_;
  bool drawnWanted_ = false;
  // Its own window, or (Wayland) a child of the window the pointer is in,
  // which deletes it when it goes.
  QPointer<QWidget> drawn_;
};
