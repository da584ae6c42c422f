/*
 * Builds the progress window and leads the button and Escape into one cancel path, which calls the
 * owner's callback and hides the window. Other close requests are refused, so the owner has to
 * hide the window when the job ends.
 */
#include "printing/ui/AbortPrint.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAbortPrintForm::TAbortPrintForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("AbortPrintForm"));
  setWindowTitle(QStringLiteral("Print"));
  auto* layout = new QVBoxLayout(this);
  auto* printing = new QLabel(QStringLiteral("Printing"));
  lbImageName = new QLabel;
  lbImageName->setObjectName(QStringLiteral("lbImageName"));
  lbPrinterName = new QLabel;
  lbPrinterName->setObjectName(QStringLiteral("lbPrinterName"));
  for (QLabel* l : {printing, lbImageName, lbPrinterName}) {
    l->setAlignment(Qt::AlignCenter);
    layout->addWidget(l);
  }
  btCancel = new QPushButton(QStringLiteral("Cancel"));
  btCancel->setObjectName(QStringLiteral("btCancel"));
  layout->addWidget(btCancel, 0, Qt::AlignHCenter);
  connect(btCancel, &QPushButton::clicked, this, &TAbortPrintForm::btCancelClick);
  setMinimumWidth(260);
}

void TAbortPrintForm::btCancelClick() {
  // The callback is taken out and cleared before it runs, so a second click or Escape, even one
  // that arrives during the call, finds nothing to call and just hides the window.
  auto cancel = std::move(OnCancel);
  OnCancel = nullptr;
  if (cancel) cancel();
  hide();
}

// No system buttons: the window goes only through Cancel or the job's end.
void TAbortPrintForm::closeEvent(QCloseEvent* e) { e->ignore(); }

void TAbortPrintForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape)
    btCancelClick();
  else
    QDialog::keyPressEvent(e);
}
