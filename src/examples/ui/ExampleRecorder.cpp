#include "examples/ui/ExampleRecorder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QToolBar>
#include <QWheelEvent>
#include <filesystem>
#include <vector>

#include "base/ui/EditBoxes.h"
#include "correction/ui/MDIChild.h"

namespace {

TRect ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// Dialogs whose inside is never recorded: the platform's common dialogs
// were out of the recorder's sight, and the open command stands for the
// picture dialog.
bool IsCommonDialog(const QWidget* w) {
  for (const char* name : {"QFileDialog", "QPrintDialog", "QPageSetupDialog", "QColorDialog", "QFontDialog"})
    if (w->inherits(name)) return true;
  return false;
}

bool IsButtonEvent(QEvent::Type t) {
  return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick ||
         t == QEvent::NonClientAreaMouseButtonPress || t == QEvent::NonClientAreaMouseButtonRelease ||
         t == QEvent::NonClientAreaMouseButtonDblClick;
}

// The menus below menu, menu itself included, depth first.
// The item a letter chooses in a menu, as the menu does: the one item whose
// underlined letter it is.
const QAction* MnemonicItem(const QMenu* menu, const QString& text) {
  if (text.size() != 1 || !text[0].isLetterOrNumber()) return nullptr;
  const QKeySequence wanted = QKeySequence::mnemonic(QLatin1Char('&') + text);
  const QAction* found = nullptr;
  for (const QAction* a : menu->actions()) {
    if (!a->isVisible() || QKeySequence::mnemonic(a->text()) != wanted) continue;
    if (found) return nullptr;  // clashing letters only move the highlight
    found = a;
  }
  return found;
}

void CollectMenus(QMenu* menu, std::vector<QMenu*>& out) {
  if (!menu) return;
  out.push_back(menu);
  for (QAction* a : menu->actions()) CollectMenus(a->menu(), out);
}

// The path of actions from the menu bar's title to action: true when found.
bool MenuPath(const QList<QAction*>& actions, const QAction* action, std::vector<QAction*>& path) {
  for (QAction* a : actions) {
    path.push_back(a);
    if (a == action) return true;
    if (a->menu() && MenuPath(a->menu()->actions(), action, path)) return true;
    path.pop_back();
  }
  return false;
}

}  // namespace

// The running program's windows as recording measures them: playback's
// measures, and what anchoring asks beyond them.
class TExampleRecorder::TLiveGeometry : public TRecordingGeometry {
 public:
  TLiveGeometry(TExampleRecorder& recorder, TExampleHost& host, const TPlaybackGeometry& playback)
      : recorder_(recorder), host_(host), pg_(playback) {}
  int32_t ToolbarX() const override { return pg_.ToolbarX(); }
  int32_t PanelHeight() const override { return pg_.PanelHeight(); }
  TRect ScreenRect() const override { return pg_.ScreenRect(); }
  TRect MainWindowRect() const override { return pg_.MainWindowRect(); }
  std::optional<TRect> DialogRect() const override { return pg_.DialogRect(); }
  std::optional<TRect> ChildRect(int32_t n) const override { return pg_.ChildRect(n); }
  std::optional<TPoint> ImageToScreen(int32_t n, TPoint p) const override { return pg_.ImageToScreen(n, p); }
  std::optional<TPoint> PanoramaAnchorToPoint(TPoint p, const uint8_t d[20]) const override {
    return pg_.PanoramaAnchorToPoint(p, d);
  }
  std::optional<TPoint> ControlToScreen(int anchor, TPoint p) const override { return pg_.ControlToScreen(anchor, p); }

  TActiveForm ActiveForm() const override {
    QWidget* active = QApplication::activeModalWidget();
    if (!active) active = QApplication::activeWindow();
    if (!active || active == host_.Main().Widget()) return afMain;
    if (recorder_.Panorama && active == recorder_.Panorama->Window()) return afPanorama;
    // As playback finds "the active dialog": a dialog, never a tool window.
    if (qobject_cast<QDialog*>(active) && active->windowType() != Qt::Tool) return afDialog;
    return afOther;
  }
  std::optional<TRect> ControlRect(int anchor) const override {
    // A hidden widget keeps a stale geometry: only what is shown matches.
    const QWidget* w = host_.AnchorControl(QString::fromLatin1(AnchorControlName(anchor).c_str()));
    if (!w || !w->isVisible()) return std::nullopt;
    return ToRect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
  }
  bool ImageOperationListShown() const override {
    const auto* combo = qobject_cast<QComboBox*>(host_.AnchorControl(QStringLiteral("cmbImageOperation")));
    return combo && combo->view() && combo->view()->isVisible();
  }
  int32_t LowPanelTop() const override {
    const QWidget* panel = host_.LowPanel();
    return panel ? panel->mapToGlobal(QPoint(0, 0)).y() : ScreenRect().Bottom;
  }
  std::optional<TPoint> ScreenToImage(int32_t n, TPoint p) const override {
    const QList<TfrmMDIChild*> windows = host_.Main().ImageWindowsFrontToBack();
    for (TfrmMDIChild* w : windows)
      if (w->WindowId == n) return w->ScreenToImage(p);
    return std::nullopt;
  }
  bool PanoramaPointToAnchor(TPoint screen, TShowCmdMouse& m) const override {
    QPoint relative;
    bool scaleX = true, scaleY = true;
    if (!recorder_.Panorama ||
        !recorder_.Panorama->PanoramaPointToAnchor({screen.X, screen.Y}, relative, m.AnchorData, scaleX, scaleY))
      return false;
    m.X = relative.x();
    m.Y = relative.y();
    m.ScaleX = scaleX;
    m.ScaleY = scaleY;
    return true;
  }

 private:
  TExampleRecorder& recorder_;
  TExampleHost& host_;
  const TPlaybackGeometry& pg_;
};

TExampleRecorder::TExampleRecorder(TShowList& list, TExampleHost& host, const TPlaybackGeometry& playbackGeometry,
                                   QObject* parent)
    : QObject(parent), list_(list), host_(host), geometry_(std::make_unique<TLiveGeometry>(*this, host, playbackGeometry)) {}

TExampleRecorder::~TExampleRecorder() = default;

bool TExampleRecorder::StartRecording() {
  if (recording_ || suspended_) return true;
  TMainWindowInterface& main = host_.Main();
  if (!host_.CloseAllImageWindows() || !main.ImageWindowsFrontToBack().isEmpty()) {
    main.Boxes().ShowWarning("You must close all images before recording a show.");
    return false;
  }
  list_.Reset();
  ExampleHeader& h = list_.Header;
  h.Version = ExampleVersion;
  const TRect screen = geometry_->ScreenRect();
  h.RecordedScreenWidth = screen.Width();
  h.RecordedScreenHeight = screen.Height();
  // The references playback scales by, measured as playback measures them.
  h.RecordedToolbarX = geometry_->ToolbarX();
  h.RecordedPanelHeight = geometry_->PanelHeight();
  const QWidget* window = main.Widget();
  h.RecordedWindowState = window->isMinimized() ? 1 : window->isMaximized() ? 2 : 0;
  std::fill(std::begin(h.Padding1), std::end(h.Padding1), 0);
  h.Reserved = 0;
  host_.UpdateConfigurationFromWindows();
  list_.Settings = MakeSettingsSnapshot(main.Config(), host_.Collection());

  rules_ = TRecordingRules{};
  pressRecorded_ = Qt::NoButton;
  pressTarget_[0] = pressTarget_[1] = nullptr;
  titlePress_ = false;
  menuRelease_ = false;
  menuKeyItem_.reset();
  seen_ = TSeen{};
  recording_ = true;
  suspended_ = false;
  host_.SetRecordingExample(true, false);
  return true;
}

void TExampleRecorder::PauseRecording(bool paused) {
  if (!recording_ && !suspended_) return;
  recording_ = !paused;
  suspended_ = paused;
  host_.SetRecordingExample(recording_, suspended_);
}

void TExampleRecorder::StopRecording() {
  const bool was = recording_ || suspended_;
  recording_ = suspended_ = false;
  rules_.CaptionMoveStarted = false;
  if (was) host_.SetRecordingExample(false, false);
}

bool TExampleRecorder::CanRecord() const {
  if (!recording_ || suspended_ || host_.Main().IsBusy()) return false;
  // Nothing over the Example Master, wherever the event went.
  if (master_ && master_->isVisible() && master_->frameGeometry().contains(pointer_.toPoint())) return false;
  return true;
}

bool TExampleRecorder::Excluded(const QWidget* w) const {
  for (const QWidget* x = w; x; x = x->parentWidget()) {
    if (x == master_.data() || IsCommonDialog(x)) return true;
    // playback's note and drawn pointer
    if (x->objectName() == QLatin1String("NoteWindow") || x->objectName() == QLatin1String("ExamplePointer"))
      return true;
  }
  return false;
}

bool TExampleRecorder::IsMainMenu(const QMenu* menu) const {
  const auto* window = qobject_cast<QMainWindow*>(host_.Main().Widget());
  if (!menu || !window || !window->menuBar()) return false;
  std::vector<QMenu*> menus;
  for (QAction* a : window->menuBar()->actions()) CollectMenus(a->menu(), menus);
  return std::find(menus.begin(), menus.end(), menu) != menus.end();
}

bool TExampleRecorder::BelongsToMain(const QAction* a) const {
  const QWidget* main = host_.Main().Widget();
  for (QObject* o : a->associatedObjects()) {
    if (const auto* menu = qobject_cast<QMenu*>(o); menu && IsMainMenu(menu)) return true;
    if (const auto* bar = qobject_cast<QToolBar*>(o); bar && bar->window() == main) return true;
  }
  return false;
}

bool TExampleRecorder::SeenBefore(QEvent* e) {
  TSeen now;
  now.type = e->type();
  now.timestamp = static_cast<QInputEvent*>(e)->timestamp();
  now.button = static_cast<QSinglePointEvent*>(e)->button();
  now.pos = static_cast<QSinglePointEvent*>(e)->globalPosition();
  const bool same = now.type == seen_.type && now.timestamp == seen_.timestamp && now.button == seen_.button &&
                    now.pos == seen_.pos;
  if (!same) seen_ = now;
  return same;
}

int TExampleRecorder::TitleBarHit(QWidget* widget, const QPoint& local) const {
  auto* sub = qobject_cast<QMdiSubWindow*>(widget);
  if (!sub || (sub->windowFlags() & Qt::FramelessWindowHint)) return -1;
  // The title bar as the sub-window lays it out: inside a 4-pixel border.
  QStyleOptionTitleBar opt;
  opt.initFrom(sub);
  opt.subControls = QStyle::SC_All;
  opt.titleBarFlags = sub->windowFlags();
  opt.titleBarState = sub->windowState();
  opt.text = sub->windowTitle();
  opt.icon = sub->windowIcon();
  constexpr int border = 4;
  const int height = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub);
  opt.rect = QRect(border, border, sub->width() - 2 * border, height);
  if (!opt.rect.contains(local)) return -1;
  switch (sub->style()->hitTestComplexControl(QStyle::CC_TitleBar, &opt, local, sub)) {
    case QStyle::SC_TitleBarMinButton: return htMinButton;
    case QStyle::SC_TitleBarMaxButton:
    case QStyle::SC_TitleBarNormalButton: return htMaxButton;
    case QStyle::SC_TitleBarCloseButton: return htClose;
    case QStyle::SC_TitleBarLabel:
    case QStyle::SC_None: return htCaption;
    default: return htNowhere;  // the system menu's icon and the rest
  }
}

void TExampleRecorder::Record(TRecordedMessage message, const QWidget* target, int hitTest, bool leftHeld) {
  TRecordedEvent r;
  r.Message = message;
  const QPoint p = pointer_.toPoint();
  r.Pointer = {p.x(), p.y()};
  r.HitTest = hitTest;
  r.LeftButtonHeld = leftHeld;
  // The image window the message belongs to, within the target's own window.
  const TfrmMDIChild* child = nullptr;
  for (const QWidget* x = target; x && !child; x = x->isWindow() ? nullptr : x->parentWidget())
    child = qobject_cast<const TfrmMDIChild*>(x);
  if (child && child->Closing) child = nullptr;
  const TfrmMDIChild* active = host_.Main().ActiveImageWindow();
  r.OnImageWindow = child != nullptr;
  r.Window = child ? child->WindowId : active ? active->WindowId : -1;
  rules_.Record(list_, r, *geometry_);
}

TShowCmdMouse TExampleRecorder::LocateAnchor(const QPoint& p, TRecordedMessage message, uint8_t preset,
                                             int hitTest) const {
  TRecordedEvent r;
  r.Message = message;
  r.HitTest = hitTest;
  r.Pointer = {p.x(), p.y()};
  const QWidget* target = QApplication::widgetAt(p);
  const TfrmMDIChild* child = nullptr;
  for (const QWidget* x = target; x && !child; x = x->isWindow() ? nullptr : x->parentWidget())
    child = qobject_cast<const TfrmMDIChild*>(x);
  const TfrmMDIChild* active = host_.Main().ActiveImageWindow();
  r.OnImageWindow = child != nullptr;
  r.Window = child ? child->WindowId : active ? active->WindowId : -1;
  return ::LocateAnchor(list_, *geometry_, r.Pointer, r, preset);
}

bool TExampleRecorder::FilterEvent(QObject* watched, QEvent* e) {
  if (!recording_ || suspended_) return false;
  const QEvent::Type t = e->type();
  // The pointer is where the last pointer event put it: the system's own
  // position follows neither test input offscreen nor Wayland.
  if (e->isSinglePointEvent() && t != QEvent::Wheel) pointer_ = static_cast<QSinglePointEvent*>(e)->globalPosition();

  if (t == QEvent::Show) {
    if (auto* menu = qobject_cast<QMenu*>(watched); menu && IsMainMenu(menu))
      connect(menu, &QMenu::hovered, this, &TExampleRecorder::MenuHovered, Qt::UniqueConnection);
    return false;
  }
  // A command started by a key records as its menu command; one that has
  // no button or menu item to record is refused.
  if (t == QEvent::Shortcut) {
    auto* action = qobject_cast<QAction*>(watched);
    if (!action || !CanRecord()) return false;
    const auto* owner = qobject_cast<const QWidget*>(action->parent());
    if (owner && Excluded(owner)) return false;
    if (BelongsToMain(action) && RecordShortcut(action)) return false;
    Beep();
    return true;
  }
  // Enter on an item of a main menu opened from the keyboard; on a pop-up
  // menu, Enter or an item's underlined letter.
  if (t == QEvent::KeyPress) {
    auto* menu = qobject_cast<QMenu*>(watched);
    const auto* ke = static_cast<QKeyEvent*>(e);
    if (!menu || ke->isAutoRepeat() || !CanRecord()) return false;
    const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
    if (IsMainMenu(menu)) {
      if (enter && menu->activeAction() && menu->activeAction()->isEnabled() && !menu->activeAction()->menu())
        RecordShortcut(menu->activeAction());
      return false;
    }
    menuRelease_ = false;
    menuKeyItem_.reset();
    if (const QAction* a = enter ? menu->activeAction() : MnemonicItem(menu, ke->text());
        a && a->isEnabled() && !a->menu() && !a->isSeparator())
      menuKeyItem_ = QPointF(menu->mapToGlobal(menu->actionGeometry(const_cast<QAction*>(a)).center()));
    return false;
  }
  // Ctrl + wheel zooms a picture: no click to record, so it is refused.
  if (t == QEvent::Wheel && (static_cast<QWheelEvent*>(e)->modifiers() & Qt::ControlModifier)) {
    const QWidget* w = qobject_cast<QWidget*>(watched);
    const TfrmMDIChild* child = nullptr;
    for (const QWidget* x = w; x && !child; x = x->isWindow() ? nullptr : x->parentWidget())
      child = qobject_cast<const TfrmMDIChild*>(x);
    if (!child || !CanRecord()) return false;
    if (!SeenBefore(e)) Beep();
    return true;
  }
  if (!IsButtonEvent(t) && t != QEvent::MouseMove) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  // Only physical input; each once, at the widget it reaches first.
  if (!w || !e->spontaneous() || !CanRecord() || Excluded(w)) return false;
  if (SeenBefore(e)) return false;
  auto* me = static_cast<QMouseEvent*>(e);
  const Qt::MouseButton button = me->button();
  const bool left = button == Qt::LeftButton;
  const bool onMenu = qobject_cast<QMenu*>(w) != nullptr;
  if (t != QEvent::MouseMove) {
    menuRelease_ = false;
    menuKeyItem_.reset();
  }

  switch (t) {
    case QEvent::MouseMove: {
      const bool held = me->buttons() & Qt::LeftButton;
      if (!held) pressRecorded_ &= ~Qt::MouseButtons(Qt::LeftButton);  // a release we did not see
      Record(rmMouseMove, w, htNowhere, held);
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonDblClick: {
      if (!left && button != Qt::RightButton) return false;
      const bool dbl = t == QEvent::MouseButtonDblClick || t == QEvent::NonClientAreaMouseButtonDblClick;
      // Presses on pop-up menus are not recorded: the menu's command is.
      if (onMenu) {
        pressRecorded_ &= ~Qt::MouseButtons(button);
        return false;
      }
      if (qobject_cast<QMdiSubWindow*>(w)) {
        // The sub-window itself takes only presses on its frame.
        const int hit = TitleBarHit(w, me->position().toPoint());
        pressRecorded_ &= ~Qt::MouseButtons(button);
        if (left) titlePress_ = true;
        if (hit < 0) return false;  // the border: nothing
        if (left)
          Record(dbl ? rmNcLButtonDblClk : rmNcLButtonDown, w, hit);
        else
          Record(dbl ? rmNcRButtonDblClk : rmNcRButtonDown, w, hit);
        if (!left) {
          pressRecorded_ |= button;
          pressTarget_[1] = w;
        }
        return false;
      }
      if (left)
        Record(dbl ? rmLButtonDblClk : rmLButtonDown, w);
      else
        Record(dbl ? rmRButtonDblClk : rmRButtonDown, w);
      pressRecorded_ |= button;
      pressTarget_[left ? 0 : 1] = w;
      return false;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonRelease: {
      if (left && titlePress_) {
        // The end of a drag by the title bar: the window moves there.
        titlePress_ = false;
        if (rules_.CaptionMoveStarted) Record(rmNcMouseMove, w);
        return false;
      }
      if (pressRecorded_ & button) {
        // Also on a pop-up: it ends a press made elsewhere (the right
        // click that opened a context menu, the menu bar's title).
        pressRecorded_ &= ~Qt::MouseButtons(button);
        const QWidget* pressed = pressTarget_[left ? 0 : 1];
        Record(left ? rmLButtonUp : rmRButtonUp, pressed ? pressed : w);
        return false;
      }
      if (onMenu) {
        menuRelease_ = true;
        auto* menu = static_cast<QMenu*>(w);
        const QAction* a = menu->actionAt(me->position().toPoint());
        // A main menu's command is recorded before its handler runs.
        if (left && a && a->isEnabled() && !a->menu() && !a->isSeparator() && IsMainMenu(menu))
          Record(rmMenuCommand, w);
      }
      return false;
    }
    default:
      return false;
  }
}

void TExampleRecorder::MenuHovered(QAction* action) {
  if (!action || action->isSeparator() || !CanRecord()) return;
  Record(rmMenuSelect, nullptr);
}

void TExampleRecorder::PopupCommand() {
  // Only a command chosen in its menu by the pointer: the strip's double
  // click runs the same commands.
  if ((!menuRelease_ && !menuKeyItem_) || !CanRecord()) return;
  if (menuKeyItem_) {
    const QPointF pointer = pointer_;
    pointer_ = *menuKeyItem_;
    Record(rmPopupCommand, nullptr);
    pointer_ = pointer;
  } else {
    Record(rmPopupCommand, nullptr);
  }
  menuRelease_ = false;
  menuKeyItem_.reset();
}

void TExampleRecorder::BeforeOpenDialog() {
  if (recording_ && !suspended_) DeleteInvokingClick(list_);
}

void TExampleRecorder::PictureOpened(const std::string& path) {
  if (!recording_ || suspended_) return;
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  list_.AddOpenFile(ec ? path : full.lexically_normal().string());
}

bool TExampleRecorder::RecordShortcut(QAction* action) {
  auto* window = qobject_cast<QMainWindow*>(host_.Main().Widget());
  if (!window || !action->isEnabled()) return false;
  const QPointF pointer = pointer_;
  const auto at = [&](const QPoint& p, TRecordedMessage m) {
    pointer_ = QPointF(p);
    Record(m, nullptr);
  };
  // A tool bar button: its click.
  for (QToolBar* bar : window->findChildren<QToolBar*>())
    if (QWidget* b = bar->widgetForAction(action); b && b->isVisible()) {
      at(b->mapToGlobal(b->rect().center()), rmMenuCommand);
      pointer_ = pointer;
      return true;
    }
  // Else the menu's way: its title on the menu bar, then each item,
  // relative to the title where the menus open.
  QMenuBar* bar = window->menuBar();
  std::vector<QAction*> path;
  if (!bar || !MenuPath(bar->actions(), action, path) || path.size() < 2) return false;
  const QRect title = bar->actionGeometry(path[0]);
  at(bar->mapToGlobal(title.center()), rmMenuCommand);
  QPoint origin = bar->mapToGlobal(QPoint(title.left(), title.bottom() + 1));
  for (size_t i = 1; i < path.size(); ++i) {
    QMenu* menu = path[i - 1]->menu();
    const QRect item = menu->actionGeometry(path[i]);
    at(origin + item.center(), rmPopupCommand);
    // A submenu opens beside its item.
    origin += QPoint(menu->sizeHint().width(), item.top());
  }
  pointer_ = pointer;
  return true;
}
