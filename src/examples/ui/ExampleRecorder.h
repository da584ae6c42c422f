#pragma once
// TExampleRecorder: records the user's pointer actions on the program's own
// windows into the current example. It sees input through the application's
// input filter (after playback's branch), menu commands and highlighted
// items of the main window's menus, and the pop-up menus' commands by a
// direct call. Each command is anchored to the control or window under the
// pointer so that playback finds it on a main window of another size.
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <optional>
#include <functional>
#include <memory>
#include <string>

#include "examples/Playback.h"
#include "examples/Recording.h"
#include "examples/ShowCom.h"

class TPanoramaAnchors;
#include "examples/ui/ExampleHost.h"

class QAction;
class QEvent;
class QMenu;
class QMenuBar;
class QWidget;

class TExampleRecorder : public QObject {
  Q_OBJECT

 public:
  // playbackGeometry: how playback measures the windows (the recorded
  // references must be the ones it reads).
  TExampleRecorder(TShowList& list, TExampleHost& host, const TPlaybackGeometry& playbackGeometry,
                   QObject* parent = nullptr);
  ~TExampleRecorder() override;

  // Closes all pictures (asking about unsaved ones), then starts an empty
  // example with a fresh header and settings snapshot. False, after the
  // warning, when a picture stays open: nothing is recorded.
  bool StartRecording();
  // The edit dialog is open: nothing is recorded meanwhile.
  void PauseRecording(bool paused);
  void StopRecording();
  bool IsRecording() const { return recording_; }
  bool IsSuspended() const { return suspended_; }
  bool CaptionMoveStarted() const { return rules_.CaptionMoveStarted; }

  // The window whose input is never recorded (the Example Master).
  void SetMasterWindow(QWidget* window) { master_ = window; }
  // The panorama window's anchors (the main window sets them); null: none.
  TPanoramaAnchors* Panorama = nullptr;

  // The recording branch of the input filter: true discards the event. Only
  // a key command it cannot record is discarded (with a beep), so that no
  // step of a recording is silently missed.
  bool FilterEvent(QObject* watched, QEvent* e);

  // A pop-up menu's command (image window, collection strip): recorded at
  // once, relative to the click that opened the menu.
  void PopupCommand();
  // The open command, before its dialog: the click that invoked it goes.
  void BeforeOpenDialog();
  // A picture was opened, by whatever way: the example opens it too.
  void PictureOpened(const std::string& path);

  // The anchor of a screen point for a message.
  TShowCmdMouse LocateAnchor(const QPoint& p, TRecordedMessage message, uint8_t preset = snNone,
                             int hitTest = htNowhere) const;
  // The point where the last pointer event put the pointer.
  QPoint PointerPos() const { return pointer_.toPoint(); }

 private slots:
  void MenuHovered(QAction* action);

 private:
  class TLiveGeometry;
  bool CanRecord() const;
  bool Excluded(const QWidget* w) const;
  bool IsMainMenu(const QMenu* menu) const;
  bool BelongsToMain(const QAction* a) const;
  void Record(TRecordedMessage message, const QWidget* target, int hitTest = htNowhere, bool leftHeld = false);
  // False when the action has neither a visible button nor a menu item.
  bool RecordShortcut(QAction* action);
  int TitleBarHit(QWidget* sub, const QPoint& local) const;
  bool SeenBefore(QEvent* e);

  TShowList& list_;
  TExampleHost& host_;
  std::unique_ptr<TLiveGeometry> geometry_;
  TRecordingRules rules_;
  bool recording_ = false;
  bool suspended_ = false;
  QPointer<QWidget> master_;
  QPointF pointer_;
  // Buttons whose press was recorded: their release is too.
  Qt::MouseButtons pressRecorded_;
  // Where each recorded press went: its release belongs there too (a pop-up
  // opened by the press takes the release in Qt).
  QPointer<QWidget> pressTarget_[2];
  // A press on an image window's title bar: its release ends the drag.
  bool titlePress_ = false;
  // The last button event was a release on a pop-up menu: a command chosen
  // in it follows.
  bool menuRelease_ = false;
  // Or a key chose the item of a pop-up menu at this global point: the
  // command is recorded as a click there, where the menu showed it.
  std::optional<QPointF> menuKeyItem_;
  // The last physical input event handled, so that one shown several times
  // (window, widget, each parent) is recorded once.
  struct TSeen {
    int type = 0;
    quint64 timestamp = 0;
    int button = 0;
    QPointF pos;
  } seen_;
};
