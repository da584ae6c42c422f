/*
 * Each call builds a QMessageBox on the stack and blocks in exec() until the user answers, so a
 * caller gets the answer as a plain return value. The error, information and warning boxes go
 * through Show with a fixed caption, while the boxes with a caller's caption or a question build
 * their own. Incoming text is read as UTF-8 by fromStdString.
 */
#include "base/ui/QtMessageBoxes.h"

#include <QMessageBox>

namespace {
void Show(QWidget* owner, QMessageBox::Icon icon, const char* caption, const std::string& text) {
  QMessageBox box(icon, QString::fromLatin1(caption), QString::fromStdString(text), QMessageBox::Ok, owner);
  box.exec();
}
}  // namespace

void TQtMessageBoxes::ShowError(const std::string& text) { Show(owner_, QMessageBox::Critical, "Error", text); }
void TQtMessageBoxes::ShowInformation(const std::string& text) {
  Show(owner_, QMessageBox::Information, "Information", text);
}
void TQtMessageBoxes::ShowMessage(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Information, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok, owner_);
  box.exec();
}
void TQtMessageBoxes::ShowWarning(const std::string& text) { Show(owner_, QMessageBox::Warning, "Warning", text); }
bool TQtMessageBoxes::AskYesNo(const std::string& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Tintwell"), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No, owner_);
  // Any result other than Yes counts as a refusal.
  return box.exec() == QMessageBox::Yes;
}
TAnswer TQtMessageBoxes::AskYesNoCancel(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner_);
  switch (box.exec()) {
    case QMessageBox::Yes: return TAnswer::Yes;
    case QMessageBox::No: return TAnswer::No;
    // Closing the box with Escape lands here too, so a dismissed question is never taken for a Yes
    // or a No.
    default: return TAnswer::Cancel;
  }
}
