#include "examples/ui/ExampleEngine.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QShortcutEvent>
#include <QStringDecoder>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <ctime>

#include "base/ui/EditBoxes.h"
#include "base/ui/PointerPosition.h"
#include "correction/CollectionFile.h"
#include "correction/ui/MDIChild.h"

namespace {

constexpr int MaxWaitMs = 99999;
constexpr int NoteMaxWidth = 150;
constexpr qint64 MaxStepsPerTick = 4;

// Texts from a file are bytes: UTF-8 where they are valid UTF-8, else Latin-1.
QString FileText(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString s = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (utf8.hasError()) s = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

TRect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
// A window's client area in the global coordinates its points map to (on
// Wayland with decorations drawn by Qt, geometry() is shifted by them).
TRect ClientRect(const QWidget* w) { return ToRect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())); }

bool IsButtonEvent(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:  // a wheel and a touch count as presses
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      return true;
    default:
      return false;
  }
}

bool IsPlaybackKey(int key) { return key == Qt::Key_Escape || key == Qt::Key_PageUp || key == Qt::Key_PageDown; }

// The active dialog, never a tool window: what snDialog points are in.
QWidget* ActiveDialog() {
  for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow()})
    if (qobject_cast<QDialog*>(w) && w->windowType() != Qt::Tool) return w;
  return nullptr;
}

}  // namespace

// The running program's windows as playback measures them: client geometry
// in logical pixels, screen coordinates.
class TExampleEngine::TLiveGeometry : public TPlaybackGeometry {
 public:
  explicit TLiveGeometry(TExampleEngine& e) : e_(e) {}
  int32_t ToolbarX() const override {
    const QWidget* w = e_.host_.AnchorControl(QStringLiteral("tbInformation"));
    return w ? w->x() : 0;
  }
  int32_t PanelHeight() const override {
    const QWidget* w = e_.host_.LowPanel();
    return w ? w->height() : 0;
  }
  TRect ScreenRect() const override {
    const QScreen* s = e_.host_.Main().Widget()->screen();
    return s ? ToRect(s->geometry()) : TRect{0, 0, 1, 1};
  }
  TRect MainWindowRect() const override { return ClientRect(e_.host_.Main().Widget()); }
  std::optional<TRect> DialogRect() const override {
    if (const QWidget* w = ActiveDialog()) return ClientRect(w);
    return std::nullopt;
  }
  std::optional<TRect> ChildRect(int32_t windowNumber) const override {
    TfrmMDIChild* w = e_.ChildWindow(windowNumber);
    if (!w) return std::nullopt;
    return ToRect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
  }
  std::optional<TPoint> ImageToScreen(int32_t windowNumber, TPoint p) const override {
    TfrmMDIChild* w = e_.ChildWindow(windowNumber);
    if (!w) return std::nullopt;
    return w->ImageToScreen(p);
  }
  std::optional<TPoint> PanoramaAnchorToPoint(TPoint p, const uint8_t data[20]) const override {
    QPoint s;
    if (!e_.Panorama || !e_.Panorama->PanoramaAnchorToPoint(p.X, p.Y, data, s)) return std::nullopt;
    return TPoint{s.x(), s.y()};
  }
  std::optional<TPoint> ControlToScreen(int anchor, TPoint p) const override {
    const QWidget* w = e_.host_.AnchorControl(QString::fromLatin1(AnchorControlName(anchor).c_str()));
    if (!w) return std::nullopt;
    const QPoint s = w->mapToGlobal(QPoint(p.X, p.Y));
    return TPoint{s.x(), s.y()};
  }

 private:
  TExampleEngine& e_;
};

TExampleEngine::TExampleEngine(TShowList& list, TExampleHost& host, QObject* parent)
    : QObject(parent), list_(list), host_(host), geometry_(std::make_unique<TLiveGeometry>(*this)) {
  injector_ = new TInputInjector(this);
  TimerClick = new QTimer(this);
  TimerClick->setTimerType(Qt::PreciseTimer);
  TimerClick->setInterval(1);
  TimerMove = new QTimer(this);
  TimerMove->setTimerType(Qt::PreciseTimer);
  TimerMove->setInterval(1);
  connect(TimerClick, &QTimer::timeout, this, &TExampleEngine::TimerClickTimer);
  connect(TimerMove, &QTimer::timeout, this, &TExampleEngine::TimerMoveTimer);

  // Notes are outside text: plain text only, never rich text a label would guess.
  note_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                  Qt::WindowTransparentForInput | Qt::WindowStaysOnTopHint);
  note_->setObjectName(QStringLiteral("NoteWindow"));
  note_->setAttribute(Qt::WA_ShowWithoutActivating);
  note_->setTextFormat(Qt::PlainText);
  note_->setWordWrap(true);
  note_->setMargin(3);
  note_->setFrameStyle(QFrame::Box | QFrame::Plain);
  note_->setAutoFillBackground(true);
  QPalette pal = note_->palette();
  pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));  // the tooltip colour
  pal.setColor(QPalette::WindowText, Qt::black);
  note_->setPalette(pal);
}

const TPlaybackGeometry& TExampleEngine::Geometry() const { return *geometry_; }

TExampleEngine::~TExampleEngine() {
  if (playing_) {
    TimerClick->stop();
    TimerMove->stop();
    SetPointerHandler({});
  }
  delete note_;
}

QString TExampleEngine::PlayingCaption(const QString& normal, const std::string& fileName) {
  const std::string name = fileName.empty() ? "Untitled" : ExampleFileNamePart(fileName);
  return normal + QStringLiteral(", example: ") + FileText(name) +
         QStringLiteral(", Esc - stop, Page Up - increase speed, Page Down - reduce speed");
}

bool TExampleEngine::StartExample(bool fromMainWindow) {
  if (playing_) return false;
  TMainWindowInterface& main = host_.Main();
  QWidget* window = main.Widget();
  const ExampleHeader& h = list_.Header;
  if (!window->isMaximized() && (window->width() < h.RecordedScreenWidth || window->height() < h.RecordedScreenHeight)) {
    if (!main.Boxes().AskYesNo("For playing this example Tintwell must open up full size on your screen.\n"
                               "Maximize the window and play the example?"))
      return false;
    switch (h.RecordedWindowState) {
      case 1: window->showMinimized(); break;
      case 2: window->showMaximized(); break;
      default: window->showNormal(); break;
    }
  }
  // Pictures open now are closed as "Close all" closes them, asking about
  // unsaved ones; one that stays open stops the example before anything of
  // the user's settings has changed.
  if (!host_.CloseAllImageWindows()) return false;

  // Settings and collection as they were when the example was recorded. The
  // user's collection goes back to its file first.
  TRefColorList& collection = host_.Collection();
  std::string& collectionFile = host_.CollectionFileName();
  if (!collectionFile.empty()) {
    if (WriteCollectionFile(collectionFile, collection) == TCollectionWriteResult::WriteError)
      main.Boxes().ShowError("Collection file write error.");
    collectionFile.clear();
  }
  const TSettingsReadResult read = ReadSettingsSnapshot(list_.Settings, main.Config(), collection, main.ProgramFolder());
  host_.CollectionModified() = false;
  if (!read.CollectionRead) main.Boxes().ShowError("Collection file read error.");
  host_.ApplyConfigurationToControls();
  host_.CollectionReplaced();

  window->setWindowTitle(PlayingCaption(host_.NormalCaption(), list_.FileName));
  startedFromMenu_ = fromMainWindow;
  CommandIndex = 0;
  playing_ = true;
  host_.SetPlayingExample(true);
  injector_->SetPos(injector_->Pos(), false);
  SetPointerHandler({[this] { return injector_->Pos(); }, [this](const QPoint& p) { injector_->SetPos(p, false); }});
  if (!injector_->MovesSystemPointer() || qEnvironmentVariableIsSet("TINTWELL_DRAW_POINTER"))
    injector_->SetDrawnPointer(true);
  TimerClick->start();
  return true;
}

void TExampleEngine::StopExample(bool aborted) {
  TimerClick->stop();
  TimerMove->stop();
  const bool was = playing_;
  playing_ = false;
  movingWindow_ = false;
  if (!was) return;
  injector_->ReleaseAll();  // a stop in mid-drag lets the button go
  note_->hide();
  injector_->SetDrawnPointer(false);
  SetPointerHandler({});
  host_.Main().Widget()->setWindowTitle(host_.NormalCaption());
  host_.SetPlayingExample(false);
  emit Stopped(aborted);
  if (!aborted && startedFromMenu_) host_.Main().Boxes().ShowMessage("Tintwell", "Example is over");
}

bool TExampleEngine::CanRun() const {
  return !host_.Main().IsBusy() && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

TfrmMDIChild* TExampleEngine::ChildWindow(int32_t windowNumber) const {
  const QList<TfrmMDIChild*> windows = host_.Main().ImageWindowsFrontToBack();
  if (windows.isEmpty()) return nullptr;
  for (TfrmMDIChild* w : windows)
    if (w->WindowId == windowNumber) return w;
  return windows.back();
}

void TExampleEngine::TimerClickTimer() {
  if (!CanRun()) return;  // retried on the next tick
  TimerClick->stop();
  if (CommandIndex >= list_.Count()) {
    StopExample(false);
    return;
  }
  const int index = CommandIndex;
  bool glide = false;
  switch (const TShowCommand& command = *list_.Items(index); CommandKind(command)) {
    case ckNote:
      ShowNote(std::get<TShowCmdNote>(command));
      break;
    case ckDelay:
      // The screen shows the state the wait is meant to show: paints still
      // pending are done and the display has every request (a window just
      // hidden, such as the progress box of an operation that ended, would
      // otherwise stay on screen, blank, for the whole wait).
      QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
      QGuiApplication::sync();
      Delay(std::get<TShowCmdDelay>(command).Duration);
      break;
    case ckOpenFile: {
      // The command stands for the open command's dialog, whose click
      // closed the menu that led to it.
      for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i) QApplication::activePopupWidget()->close();
      const std::string path = std::get<TShowCmdOpenFile>(command).Path;
      if (!host_.OpenImageFile(path)) {
        StopExample(true);
        return;
      }
      break;
    }
    case ckMouse:
      glide = ExecuteMouse(index);
      break;
  }
  if (!playing_) return;
  CommandIndex = index + 1;
  if (!glide) TimerClick->start();
}

bool TExampleEngine::ExecuteMouse(int index) {
  const auto& m = std::get<TShowCmdMouse>(*list_.Items(index));
  if (m.Anchor == snChildImage && m.Action == saMouseMove)
    if (const auto rect = PreScrollRect(list_, index))
      if (TfrmMDIChild* w = ChildWindow(m.WindowNumber)) w->EnsureRectVisible(*rect);
  const auto point = CommandScreenPoint(list_, index, *geometry_);
  if (!point) return false;  // its window is not there: skipped
  const QPoint p(point->X, point->Y);
  // The window the point is in (a relative point stays in the last one).
  switch (m.Anchor) {
    case snRelative: break;
    case snNone: injector_->SetAnchorWindow(nullptr); break;
    case snDialog: injector_->SetAnchorWindow(ActiveDialog()); break;
    case snPanorama: injector_->SetAnchorWindow(Panorama ? Panorama->Window() : nullptr); break;
    default: injector_->SetAnchorWindow(host_.Main().Widget()); break;
  }
  const Qt::MouseButton button = m.Action >= saRButtonDown && m.Action <= saRButtonDblClk ? Qt::RightButton : Qt::LeftButton;
  switch (m.Action) {
    case saMouseMove:
      BeginPointerMove(p);
      return true;
    case saMoveWindow:
      return MoveWindowTo(p);
    default:
      if (m.Action > saRButtonDblClk) return false;
  }
  injector_->SetPos(p, true);
  switch (m.Action % 4) {
    case 0: injector_->Press(button); break;
    case 1: injector_->Release(button); break;
    case 2: injector_->Press(button), injector_->Release(button); break;
    case 3:
      injector_->Press(button), injector_->Release(button);
      injector_->Press(button), injector_->Release(button);
      break;
  }
  return false;
}

void TExampleEngine::BeginPointerMove(const QPoint& target) {
  TimerClick->stop();
  moveTarget_ = target;
  movingWindow_ = false;
  stepped_ = false;
  TimerMove->setInterval(GlideInterval(host_.Main().Config().ExampleSpeed));
  glideClock_.start();
  stepsDone_ = 0;
  TimerMove->start();
}

bool TExampleEngine::MoveWindowTo(const QPoint& target) {
  QMdiArea* area = host_.MdiArea();
  if (!host_.Main().ActiveImageWindow() || !area) return false;
  TimerClick->stop();
  moveTarget_ = target;
  // The window under the pointer comes to the top.
  const QPoint pos = injector_->Pos();
  for (QWidget* w = QApplication::widgetAt(pos); w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w); sub && sub->mdiArea() == area) {
      area->setActiveSubWindow(sub);
      break;
    }
  TfrmMDIChild* active = host_.Main().ActiveImageWindow();
  if (!active) return false;
  grabOffset_ = pos - area->viewport()->mapToGlobal(QPoint(0, 0)) - active->pos();
  movingWindow_ = true;
  stepped_ = false;
  glideClock_.start();
  stepsDone_ = 0;
  TimerMove->start();
  return true;
}

void TExampleEngine::TimerMoveTimer() {
  if (!CanRun()) {
    // Paused: the glide's clock starts again when it goes on.
    glideClock_.start();
    stepsDone_ = 0;
    stepped_ = false;
    return;
  }
  // The timer keeps running between steps (its handler never re-enters: one
  // thread, no event loop inside). A tick that comes late takes the steps
  // that were due meanwhile, so a glide keeps the pace of its interval as
  // far as the system's timer wakes us (a few steps at most per tick).
  const qint64 due = glideClock_.elapsed() / TimerMove->interval() + 1 - stepsDone_;
  // Over when the target is reached, or when the steps of the last tick
  // gained nothing (a picture's confinement put the pointer back).
  const QPoint start = injector_->Pos();
  if (start == moveTarget_ || (stepped_ && start == stepFrom_)) {
    TimerMove->stop();
    movingWindow_ = false;
    TimerClick->start();
    return;
  }
  stepFrom_ = start;
  stepped_ = true;
  for (qint64 i = 0; i < std::clamp<qint64>(due, 1, MaxStepsPerTick); ++i) {
    const QPoint from = injector_->Pos();
    if (from == moveTarget_) break;
    const TPoint n =
        GlideStep({from.x(), from.y()}, {moveTarget_.x(), moveTarget_.y()}, host_.Main().Config().ExampleSpeed);
    ++stepsDone_;
    const QPoint to(n.X, n.Y);
    injector_->SetPos(to, true);
    if (movingWindow_) {
      if (TfrmMDIChild* active = host_.Main().ActiveImageWindow(); active && host_.MdiArea())
        active->move(to - host_.MdiArea()->viewport()->mapToGlobal(QPoint(0, 0)) - grabOffset_);
    }
  }
}

void TExampleEngine::ShowNote(const TShowCmdNote& note) {
  const QString text = FileText(note.Text);
  note_->setText(text);
  const QFontMetrics fm(note_->font());
  const QRect r = fm.boundingRect(QRect(0, 0, NoteMaxWidth, 100000), Qt::TextWordWrap, text);
  const int pad = 2 * (note_->margin() + note_->frameWidth()) + 2;
  note_->resize(r.width() + pad, r.height() + pad);
  note_->move(injector_->Pos() + QPoint(10, 0));
  note_->show();
  // Painted before the wait: a new window paints only once it is exposed,
  // and on X11 the server must have the pixels before the program blocks.
  // Only non-input events are processed meanwhile, for at most half a second.
  QGuiApplication::sync();  // the window is mapped on the display
  QElapsedTimer waited;
  waited.start();
  while (note_->windowHandle() && !note_->windowHandle()->isExposed() && waited.elapsed() < 500)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  const qint64 exposedAt = waited.elapsed();
  while (waited.elapsed() < std::min<qint64>(exposedAt + 30, 500))
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
  note_->repaint();
  QGuiApplication::sync();  // the flush reaches the display
  Delay(note.DisplayTime);
  note_->hide();
}

void TExampleEngine::Delay(int ms) {
  ms = std::clamp(ms, 0, MaxWaitMs);
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

bool TExampleEngine::JudgeOnce(QEvent* e) {
  // Returns true when this physical event was judged already.
  TJudged now;
  now.type = e->type() == QEvent::ShortcutOverride ? QEvent::KeyPress : e->type();
  if (e->isInputEvent()) now.timestamp = static_cast<QInputEvent*>(e)->timestamp();
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)
    now.key = static_cast<QKeyEvent*>(e)->key();
  if (e->isSinglePointEvent()) {
    now.pos = static_cast<QSinglePointEvent*>(e)->globalPosition();
    now.key = static_cast<QSinglePointEvent*>(e)->button();
  }
  const bool same = now.type == judged_.type && now.timestamp == judged_.timestamp && now.key == judged_.key &&
                    now.pos == judged_.pos;
  if (!same) judged_ = now;
  return same;
}

bool TExampleEngine::FilterEvent(QObject*, QEvent* e) {
  if (!playing_) return false;
  const QEvent::Type t = e->type();
  if (IsButtonEvent(t)) {
    if (injector_->IsOurs(e)) return false;
    if (!JudgeOnce(e)) Beep();
    return true;
  }
  switch (t) {
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseMove:
      // The user's moves (and on X11 the warped pointer's, which report no
      // button while ours is held) are held back.
      return !injector_->IsOurs(e);
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (JudgeOnce(e)) return !IsPlaybackKey(key);
      TProgramConfiguration& config = host_.Main().Config();
      switch (key) {
        case Qt::Key_Escape:
          StopExample(true);
          return false;
        case Qt::Key_PageUp:
          if (config.ExampleSpeed < 20)
            ++config.ExampleSpeed;
          else
            Beep();
          return false;
        case Qt::Key_PageDown:
          if (config.ExampleSpeed > 1)
            --config.ExampleSpeed;
          else
            Beep();
          return false;
        default:
          Beep();
          return true;
      }
    }
    case QEvent::Shortcut: {
      // Judged (and beeped) at its ShortcutOverride.
      const QKeySequence k = static_cast<QShortcutEvent*>(e)->key();
      return !(k.count() == 1 && IsPlaybackKey(k[0].key()) && k[0].keyboardModifiers() == Qt::NoModifier);
    }
    case QEvent::KeyRelease:
      return true;
    default:
      return false;
  }
}
