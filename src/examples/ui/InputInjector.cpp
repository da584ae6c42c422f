#include "examples/ui/InputInjector.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace {

// The pointer drawn where the system pointer cannot be moved: an arrow whose
// tip is the widget's top-left pixel. It never takes input or activation.
class TDrawnPointer : public QWidget {
 public:
  TDrawnPointer()
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                             Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("ExamplePointer"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(13, 21);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(0.5, 0.5);
    arrow.lineTo(0.5, 17);
    arrow.lineTo(4.5, 13);
    arrow.lineTo(7.5, 20);
    arrow.lineTo(10, 19);
    arrow.lineTo(7, 12.5);
    arrow.lineTo(12, 12.5);
    arrow.closeSubpath();
    p.fillPath(arrow, Qt::black);
    p.setPen(QPen(Qt::white, 1));
    p.drawPath(arrow);
  }
};

bool TakesInput(const QWidget* w) {
  return w->isVisible() && !w->isMinimized() && w->windowType() != Qt::ToolTip &&
         w->windowType() != Qt::Desktop && !(w->windowFlags() & Qt::WindowTransparentForInput) &&
         !w->testAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace

TInputInjector::TInputInjector(QObject* parent) : QObject(parent) {
  // The platform's pointer stays the primary one (where a platform registers
  // none, Qt makes its default now); ours is only the example's.
  QPointingDevice::primaryPointingDevice();
  device_ = new QPointingDevice(QStringLiteral("Tintwell example pointer"), 0x7, QInputDevice::DeviceType::Mouse,
                                QPointingDevice::PointerType::Generic,
                                QInputDevice::Capability::Position | QInputDevice::Capability::Hover, 1, 3,
                                QString(), QPointingDeviceUniqueId(), this);
  QWindowSystemInterface::registerInputDevice(device_);
  systemPointer_ = QGuiApplication::platformName() == QLatin1String("xcb");
  anchorsDecide_ = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  pos_ = QCursor::pos();
}

TInputInjector::~TInputInjector() { delete drawn_.data(); }

bool TInputInjector::IsOurs(const QEvent* e) const {
  return e->isPointerEvent() && static_cast<const QPointerEvent*>(e)->pointingDevice() == device_;
}

void TInputInjector::SetDrawnPointer(bool visible) {
  drawnWanted_ = visible;
  if (!visible) {
    if (drawn_) drawn_->hide();
    return;
  }
  PlaceDrawnPointer();
}

bool TInputInjector::DrawnPointerVisible() const { return drawn_ && drawn_->isVisible(); }

void TInputInjector::SetAnchorWindow(QWidget* window) { anchor_ = window ? window->window() : nullptr; }

void TInputInjector::PlaceDrawnPointer() {
  if (!drawnWanted_) return;
  if (!drawn_) drawn_ = new TDrawnPointer;
  if (!anchorsDecide_) {
    drawn_->move(Pos());
    drawn_->show();
    return;
  }
  // Inside the window the pointer is in, over everything in it.
  QWindow* target = TargetWindow();
  QWidget* host = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowHandle() == target && w != drawn_) host = w;
  if (!host) {
    drawn_->hide();
    return;
  }
  if (drawn_->parentWidget() != host) drawn_->setParent(host);
  drawn_->move(host->mapFromGlobal(pos_));
  drawn_->raise();
  drawn_->show();
}

QPoint TInputInjector::Pos() const { return systemPointer_ ? QCursor::pos() : pos_; }

void TInputInjector::SetPos(const QPoint& global, bool deliver) {
  pos_ = global;
  if (systemPointer_) QCursor::setPos(global);
  PlaceDrawnPointer();
  if (deliver) Send(QEvent::MouseMove, Qt::NoButton);
}

void TInputInjector::Press(Qt::MouseButton button) {
  buttons_ |= button;
  Send(QEvent::MouseButtonPress, button);
}

void TInputInjector::Release(Qt::MouseButton button) {
  if (!(buttons_ & button)) return;
  buttons_ &= ~Qt::MouseButtons(button);
  Send(QEvent::MouseButtonRelease, button);
}

void TInputInjector::ReleaseAll() {
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
    if (buttons_ & b) Release(b);
}

QWidget* TInputInjector::WindowAt(const QPoint& global) {
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  // The client area as mapToGlobal places it, where points come from: on
  // Wayland with decorations drawn by Qt, geometry() is shifted by them.
  const auto contains = [&](const QWidget* w) {
    return w && TakesInput(w) && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(global);
  };
  if (QWidget* modal = QApplication::activeModalWidget(); contains(modal)) return modal;
  // Windows above the main window first: the active one, then tool windows
  // and dialogs, then the rest.
  if (QWidget* active = QApplication::activeWindow(); contains(active) && active->parentWidget()) return active;
  QWidget* fallback = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!contains(w)) continue;
    if (w->windowType() == Qt::Tool || w->windowType() == Qt::Dialog || w->windowType() == Qt::Popup) return w;
    if (!fallback) fallback = w;
  }
  return fallback;
}

QWindow* TInputInjector::TargetWindow() const {
  // A held button keeps the window it was pressed in (the implicit grab);
  // an open popup takes everything, as its grab would.
  if (buttons_ && under_) return under_;
  if (QWidget* popup = QApplication::activePopupWidget()) return popup->windowHandle();
  if (anchorsDecide_ && anchor_ && TakesInput(anchor_) &&
      QRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size()).contains(pos_))
    return anchor_->windowHandle();
  QWidget* w = WindowAt(pos_);
  return w ? w->windowHandle() : nullptr;
}

void TInputInjector::Send(QEvent::Type type, Qt::MouseButton button) {
  const QPoint global = pos_;
  QWindow* window = TargetWindow();
  if (window != under_) {
    if (!window) {
      if (under_) QWindowSystemInterface::handleLeaveEvent(under_);
    } else
      QWindowSystemInterface::handleEnterLeaveEvent(window, under_, window->mapFromGlobal(global), global);
    under_ = window;
  }
  if (!window) return;  // no window of ours there: nothing to click
  QWindowSystemInterface::handleMouseEvent(window, device_, window->mapFromGlobal(global), global, buttons_, button,
                                           type);
}
