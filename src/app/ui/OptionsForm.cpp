/*
 * Builds a dialog that edits the configuration it was given by reference, so that object must
 * outlive the dialog. The check boxes are filled in the constructor and written back in accept;
 * the delay is written at once, whether typed or stepped. config_.ProgressDelay is therefore the
 * valid value, and the text field is refreshed from it.
 */
#include "app/ui/OptionsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "base/ui/HelpKey.h"

TOptionsForm::TOptionsForm(TProgramConfiguration& config, std::function<void(int)> showHelp, QWidget* parent)
    : QDialog(parent), config_(config) {
  setWindowTitle(QStringLiteral("Program Options"));
  Beep = [] { QApplication::beep(); };
  auto* layout = new QVBoxLayout(this);
  chbPromtToSave = new QCheckBox(QStringLiteral("Promt to save processed images before closing"));
  chbSaveCollection = new QCheckBox(QStringLiteral("Save collection under current name when closing the application"));
  chbAdjustSize = new QCheckBox(QStringLiteral("Adjust window size after zooming"));
  chbDisplayTips = new QCheckBox(QStringLiteral("Display the Techniques dialog box at startup"));
  for (QCheckBox* c : {chbPromtToSave, chbSaveCollection, chbAdjustSize, chbDisplayTips}) layout->addWidget(c);
  chbPromtToSave->setChecked(config.PromptToSave);
  chbSaveCollection->setChecked(config.SaveCollectionOnExit);
  chbAdjustSize->setChecked(config.AdjustSizeAfterZoom);
  chbDisplayTips->setChecked(config.ShowTipsAtStartup);

  auto* delayRow = new QHBoxLayout;
  edtProgressDelay = new QLineEdit(QString::number(config.ProgressDelay));
  edtProgressDelay->setToolTip(QStringLiteral("0..59"));
  edtProgressDelay->setFixedWidth(40);
  // The filter sees the field lose focus; without it an entry such as 75 would stay visible
  // although 59 was stored.
  edtProgressDelay->installEventFilter(this);
  udUp = new QToolButton;
  udUp->setArrowType(Qt::UpArrow);
  udDown = new QToolButton;
  udDown->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {udUp, udDown}) {
    b->setToolTip(QStringLiteral("0..59"));
    b->setAutoRepeat(true);
    b->setFixedSize(18, 12);
  }
  auto* upDown = new QVBoxLayout;
  upDown->setSpacing(0);
  upDown->addWidget(udUp);
  upDown->addWidget(udDown);
  delayRow->addWidget(edtProgressDelay);
  delayRow->addLayout(upDown);
  delayRow->addWidget(new QLabel(QStringLiteral("Delay time of the progress dialog box appearance, sec")));
  delayRow->addStretch();
  layout->addLayout(delayRow);
  // textEdited is emitted for typing only, not for setText, so StepDelay and eventFilter can
  // rewrite the field without coming back through this handler.
  connect(edtProgressDelay, &QLineEdit::textEdited, this, &TOptionsForm::edtProgressDelayChange);
  connect(udUp, &QToolButton::clicked, this, [this] { StepDelay(1); });
  connect(udDown, &QToolButton::clicked, this, [this] { StepDelay(-1); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  buttons->button(QDialogButtonBox::Help)->setText(QStringLiteral("Help"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The callback is captured by value because the constructor's parameter is gone by the time Help
  // is pressed. Calling an empty std::function would throw, hence the test.
  connect(buttons, &QDialogButtonBox::helpRequested, this, [showHelp] {
    if (showHelp) showHelp(HelpContext);
  });
  BindHelpKey(*this, *buttons->button(QDialogButtonBox::Help));
}

// Runs at each keystroke and leaves the text alone, so the user can finish typing. 75 is stored as
// 59 and -3 as 0; "7x" or an emptied field beeps and keeps the last stored delay.
void TOptionsForm::edtProgressDelayChange(const QString& text) {
  bool ok = false;
  int value = text.trimmed().toInt(&ok);
  if (!ok) {
    Beep();
    value = config_.ProgressDelay;
  }
  config_.ProgressDelay = std::clamp(value, 0, 59);
}

// Steps from the stored delay, not from the text: after typing 75 the stored value is 59, so one
// step down shows 58. At 0 and 59 a further step outwards changes nothing.
void TOptionsForm::StepDelay(int step) {
  config_.ProgressDelay = std::clamp(config_.ProgressDelay + step, 0, 59);
  edtProgressDelay->setText(QString::number(config_.ProgressDelay));
}

bool TOptionsForm::eventFilter(QObject* o, QEvent* e) {
  if (o == edtProgressDelay && e->type() == QEvent::FocusOut)
    edtProgressDelay->setText(QString::number(config_.ProgressDelay));
  // The event is passed on, so the line edit still does its own focus handling.
  return QDialog::eventFilter(o, e);
}

// Reached from OK through the virtual call; Cancel goes to reject and skips these copies.
void TOptionsForm::accept() {
  config_.PromptToSave = chbPromtToSave->isChecked();
  config_.SaveCollectionOnExit = chbSaveCollection->isChecked();
  config_.AdjustSizeAfterZoom = chbAdjustSize->isChecked();
  config_.ShowTipsAtStartup = chbDisplayTips->isChecked();
  QDialog::accept();
}
