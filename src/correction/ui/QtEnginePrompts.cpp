/*
 * Puts the engine's questions on screen. Every prompt goes through Asking, which lowers the shared
 * busy flag for as long as the question is open.
 */
#include "correction/ui/QtEnginePrompts.h"

#include <QMessageBox>

#include "base/ui/ModalRunner.h"
#include "correction/ui/Background.h"

template <class F>
auto TQtEnginePrompts::Asking(F f) {
  // The destructor puts the flag back after f's result is formed, and also if f throws. It
  // restores the earlier value instead of setting true, so a question asked while the flag was
  // already false leaves it false. A null busy_ skips both steps.
  struct TRestore {
    bool* busy;
    bool was;
    ~TRestore() {
      if (busy) *busy = was;
    }
  } restore{busy_, busy_ && *busy_};
  if (busy_) *busy_ = false;
  return f();
}

void TQtEnginePrompts::ShowError(const std::string& text) { Asking([&] { boxes_.ShowError(text); }); }
void TQtEnginePrompts::ShowInformation(const std::string& text) { Asking([&] { boxes_.ShowInformation(text); }); }
void TQtEnginePrompts::ShowWarning(const std::string& text) { Asking([&] { boxes_.ShowWarning(text); }); }
bool TQtEnginePrompts::AskYesNo(const std::string& text) { return Asking([&] { return boxes_.AskYesNo(text); }); }

bool TQtEnginePrompts::AskWarning(const std::string& text) {
  return Asking([&] {
    if (WarningBox) return WarningBox(text);
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(EngineTexts::WarningCaption),
                    QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No, owner_);
    return RunModal(box) == QMessageBox::Yes;
  });
}

TBackgroundAnswer TQtEnginePrompts::AskBackground(long double& coefficient) {
  return Asking([&] {
    TBackgroundForm form(coefficient, owner_);
    switch (form.Ask()) {
      case TBackgroundForm::Special: return TBackgroundAnswer::Special;
      case TBackgroundForm::Usual: return TBackgroundAnswer::Usual;
      // Any other way of ending the dialog counts as Cancel.
      default: return TBackgroundAnswer::Cancel;
    }
  });
}
