#include "base/ui/HelpKey.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>
#include <QVariant>

namespace {
// Watches the window: the key events of its controls that nobody took come
// up to it. A shortcut would not do: a tool window shares the main window's
// shortcuts, and two owners of F1 would leave the key to neither.
class THelpKey : public QObject {
 public:
  THelpKey(QWidget& window, QAbstractButton& help) : QObject(&window), help_(&help) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    if (!key->matches(QKeySequence::HelpContents)) return false;
    // Taking the override keeps the main window's F1 (the contents) away;
    // the key press that follows opens this window's page.
    key->accept();
    if (e->type() == QEvent::KeyPress && help_ && help_->isEnabled() && help_->isVisible()) help_->click();
    return true;
  }

 private:
  QPointer<QAbstractButton> help_;
};
}  // namespace

void BindHelpKey(QWidget& window, QAbstractButton& help) {
  window.installEventFilter(new THelpKey(window, help));
  window.setProperty("tintwellHelpKey", true);
}

bool HasHelpKey(const QWidget& window) { return window.property("tintwellHelpKey").toBool(); }
