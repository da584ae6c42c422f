/*
 * Ties an edit box, its up-down control and a stored value together through get and set functions.
 * Each text change, typed or written by an up-down click, goes through Changed, which parses,
 * limits and stores the value and then moves the up-down. Losing focus runs ShowStored, which
 * writes the stored value back into the box. The constructors do not fill the box.
 */
#include "base/ui/EditBoxes.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <algorithm>

#include "base/EditRules.h"
#include "base/ui/UpDown.h"

namespace {
std::function<void()>& BeepHandler() {
  static std::function<void()> handler;
  return handler;
}
}  // namespace

void Beep() {
  if (BeepHandler())
    BeepHandler()();
  else
    QApplication::beep();
}

void SetBeepHandler(std::function<void()> handler) { BeepHandler() = std::move(handler); }

// The rule is a QObject child of the edit and is deleted with it. The up-down and whatever get and
// set refer to must stay valid as long as the rule can be called.
TIntEditRule::TIntEditRule(QLineEdit* edit, TUpDown* upDown, int min, int max, std::function<int()> get,
                           std::function<void(int)> set)
    : QObject(edit), edit_(edit), upDown_(upDown), min_(min), max_(max), get_(std::move(get)), set_(std::move(set)) {
  upDown_->SetRange(min, max);
  connect(edit_, &QLineEdit::textChanged, this, &TIntEditRule::Changed);
  connect(upDown_, &TUpDown::Clicked, this, [this](int position) { edit_->setText(QString::number(position)); });
  edit_->installEventFilter(this);
}

void TIntEditRule::Changed() {
  int value = get_();
  if (!ParseInteger(edit_->text().toStdString(), value)) {
    Beep();
    value = get_();
  }
  // Only the stored value is limited, not the text: with a range of 0 to 255, typing 300 stores
  // 255 while the box shows 300 until it loses focus.
  value = std::clamp(value, min_, max_);
  set_(value);
  upDown_->SetPosition(value);
}

void TIntEditRule::ShowStored() {
  const QString text = QString::number(get_());
  if (edit_->text() != text) edit_->setText(text);
  upDown_->SetPosition(get_());
}

bool TIntEditRule::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::FocusOut) ShowStored();
  // False lets the edit box handle the event as usual.
  return false;
}

TTenthsEditRule::TTenthsEditRule(QLineEdit* edit, TUpDown* upDown, bool restoreOnError,
                                 std::function<long double()> get, std::function<void(long double)> set)
    : QObject(edit), edit_(edit), upDown_(upDown), restoreOnError_(restoreOnError), get_(std::move(get)),
      set_(std::move(set)) {
  upDown_->SetRange(0, 99);
  connect(edit_, &QLineEdit::textChanged, this, &TTenthsEditRule::Changed);
  connect(upDown_, &TUpDown::Clicked, this,
          [this](int position) { edit_->setText(QString::fromStdString(TenthsStepText(position, get_()))); });
  edit_->installEventFilter(this);
}

void TTenthsEditRule::Changed() {
  double value = 0;
  if (!ParseDecimal(edit_->text().toStdString(), value)) {
    Beep();
    // Setting the text emits textChanged and so enters Changed again; that inner call stores the
    // value and moves the up-down, and this one just returns.
    if (restoreOnError_) edit_->setText(QString::fromStdString(FormatTwoDecimals(static_cast<double>(get_()))));
    return;
  }
  value = std::clamp(value, 0.01, 9.99);
  set_(value);
  // Read back through get_, so the up-down follows what was actually stored.
  upDown_->SetPosition(TenthsPosition(get_()));
}

void TTenthsEditRule::ShowStored() {
  edit_->setText(QString::fromStdString(FormatTwoDecimals(static_cast<double>(get_()))));
  upDown_->SetPosition(TenthsPosition(get_()));
}

bool TTenthsEditRule::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::FocusOut) ShowStored();
  return false;
}
