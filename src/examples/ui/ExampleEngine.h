#pragma once
// TExampleEngine: plays the current example on the live program. One command
// per tick of TimerClick; pointer glides step on TimerMove; notes and delays
// block the program for their time. The program under demonstration gets
// only pointer input, as from a hand (TInputInjector); the one direct call
// is opening a picture file. While it plays, the input filter lets through
// only the engine's own pointer events and the keys Esc, Page Up and Page
// Down.
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <memory>

#include "examples/Playback.h"
#include "examples/ShowCom.h"
#include "examples/ui/ExampleHost.h"
#include "examples/ui/InputInjector.h"

class QEvent;
class QLabel;
class QTimer;
class TfrmMDIChild;

class TExampleEngine : public QObject {
  Q_OBJECT

 public:
  TExampleEngine(TShowList& list, TExampleHost& host, QObject* parent = nullptr);
  ~TExampleEngine() override;

  // Prepares the program and starts the first command. fromMainWindow: the
  // Examples menu or the start-up prompt started it (only then does a normal
  // end say "Example is over"). False when the user declined (the size
  // question, or an image window that stays open): nothing has changed.
  bool StartExample(bool fromMainWindow);
  void StopExample(bool aborted);
  bool PlayingExample() const { return playing_; }
  int CommandIndex = 0;

  // The playback branch of the application's input filter: true when the
  // event is to be discarded.
  bool FilterEvent(QObject* watched, QEvent* e);

  // Blocks for ms milliseconds without processing events and without
  // spinning. Values outside 0 ... 99999 (the editor's range) are limited.
  static void Delay(int ms);

  TInputInjector& Injector() { return *injector_; }
  // How playback measures the running program's windows.
  const TPlaybackGeometry& Geometry() const;
  QTimer* TimerClick;
  QTimer* TimerMove;
  QLabel* NoteWindow() const { return note_; }
  // The panorama window while it is open; null: snPanorama commands skip.
  TPanoramaAnchors* Panorama = nullptr;
  // Where the playing caption goes after the normal caption.
  static QString PlayingCaption(const QString& normal, const std::string& fileName);

 signals:
  // Every end of playback, aborted or not.
  void Stopped(bool aborted);

 private:
  class TLiveGeometry;
  void TimerClickTimer();
  void TimerMoveTimer();
  void BeginPointerMove(const QPoint& target);
  bool MoveWindowTo(const QPoint& target);
  bool ExecuteMouse(int index);
  void ShowNote(const TShowCmdNote& note);
  bool CanRun() const;
  TfrmMDIChild* ChildWindow(int32_t windowNumber) const;
  bool JudgeOnce(QEvent* e);

  TShowList& list_;
  TExampleHost& host_;
  std::unique_ptr<TLiveGeometry> geometry_;
  TInputInjector* injector_;
  QLabel* note_;
  bool playing_ = false;
  bool startedFromMenu_ = false;
  QPoint moveTarget_;
  bool movingWindow_ = false;
  QPoint grabOffset_;
  QPoint stepFrom_;
  bool stepped_ = false;
  QElapsedTimer glideClock_;
  qint64 stepsDone_ = 0;
  // The last physical input event judged, so that one seen several times
  // (window, widget, parents) is judged and beeped once.
  struct TJudged {
    int type = 0;
    quint64 timestamp = 0;
    int key = 0;
    QPointF pos;
    bool verdict = false;
  } judged_;
};
