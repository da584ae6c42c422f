/*
 * Offers the display's, the printer's or a typed resolution and holds the result in chosenX_ and
 * chosenY_. SourceClick writes the boxes, and their textChanged signals lead to BoxChange, which
 * stores the numbers, so presets and typing share one path. Init supplies the current resolution
 * and the remembered source; accept writes the source back to config_.
 */
#include "image/ui/ResolutionForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/ui/DialogButtons.h"

TResolutionForm::TResolutionForm(TProgramConfiguration& config, QSize displayDpi, QSize printerDpi,
                                 const QString& printerName, QWidget* parent)
    : QDialog(parent), config_(config), display_(displayDpi), printer_(printerDpi) {
  setWindowTitle(QStringLiteral("Image Resolution"));
  Beep = [] { QApplication::beep(); };
  auto* layout = new QVBoxLayout(this);
  auto* currentRow = new QHBoxLayout;
  currentRow->addWidget(new QLabel(QStringLiteral("Current Resolution:")));
  lbCurrent = new QLabel;
  currentRow->addWidget(lbCurrent);
  currentRow->addStretch();
  layout->addLayout(currentRow);
  auto* group = new QGroupBox(QStringLiteral("New Resolution, dpi"));
  auto* grid = new QGridLayout(group);
  rbDispaly = new QRadioButton(QStringLiteral("Display"));
  rbPrinter = new QRadioButton(QStringLiteral("Printer"));
  rbUser = new QRadioButton(QStringLiteral("User-Defined"));
  auto dpiText = [](QSize s) { return QStringLiteral("%1 x %2 dpi").arg(s.width()).arg(s.height()); };
  grid->addWidget(rbDispaly, 0, 0);
  grid->addWidget(new QLabel(dpiText(displayDpi)), 0, 1);
  grid->addWidget(rbPrinter, 1, 0);
  grid->addWidget(new QLabel(dpiText(printerDpi)), 1, 1);
  auto* name = new QLabel(printerName);
  name->setEnabled(false);
  grid->addWidget(name, 2, 1);
  grid->addWidget(rbUser, 3, 0);
  edtHorizontal = new QLineEdit;
  edtVertical = new QLineEdit;
  for (QLineEdit* e : {edtHorizontal, edtVertical}) {
    // Five characters keep a number to 99999 at most, so toInt in BoxChange cannot overflow.
    e->setMaxLength(5);
    e->setFixedWidth(60);
  }
  auto* boxes = new QGridLayout;
  boxes->addWidget(new QLabel(QStringLiteral("Horizontal")), 0, 0);
  boxes->addWidget(edtHorizontal, 0, 1);
  boxes->addWidget(new QLabel(QStringLiteral("Vertical")), 1, 0);
  boxes->addWidget(edtVertical, 1, 1);
  grid->addLayout(boxes, 4, 0, 1, 2);
  layout->addWidget(group);
  AddOkCancel(*this, layout);
  connect(rbDispaly, &QRadioButton::clicked, this, [this] { SourceClick(0); });
  connect(rbPrinter, &QRadioButton::clicked, this, [this] { SourceClick(1); });
  connect(rbUser, &QRadioButton::clicked, this, [this] { SourceClick(2); });
  connect(edtHorizontal, &QLineEdit::textChanged, this,
          [this](const QString& t) { BoxChange(edtHorizontal, chosenX_, t); });
  connect(edtVertical, &QLineEdit::textChanged, this, [this](const QString& t) { BoxChange(edtVertical, chosenY_, t); });
}

void TResolutionForm::Init(int xDpi, int yDpi) {
  chosenX_ = xDpi;
  chosenY_ = yDpi;
  lbCurrent->setText(QStringLiteral("%1 x %2 dpi").arg(xDpi).arg(yDpi));
  // A stored source outside 0 to 2 falls back to 2, User-Defined.
  const int source = config_.ResolutionSource >= 0 && config_.ResolutionSource <= 2 ? config_.ResolutionSource : 2;
  (source == 0 ? rbDispaly : source == 1 ? rbPrinter : rbUser)->setChecked(true);
  // setChecked does not emit clicked, so the boxes are filled by this direct call. It reads
  // chosenX_ and chosenY_ when source is 2, hence their assignment first.
  SourceClick(source);
}

void TResolutionForm::SourceClick(int source) {
  const bool user = source == 2;
  edtHorizontal->setEnabled(user);
  edtVertical->setEnabled(user);
  // Both numbers are copied before the boxes change, as the first setText can already alter
  // chosenX_ through BoxChange.
  const QSize dpi = source == 0 ? display_ : source == 1 ? printer_ : QSize(chosenX_, chosenY_);
  edtHorizontal->setText(QString::number(dpi.width()));
  edtVertical->setText(QString::number(dpi.height()));
}

// chosen refers to chosenX_ or chosenY_ and holds the last accepted number, which is what a
// refused text is replaced with.
void TResolutionForm::BoxChange(QLineEdit* box, int& chosen, const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  // Empty text fails too: clearing a box that held 96 in one go beeps and brings 96 back.
  if (!ok) {
    Beep();
    const QSignalBlocker block(box);
    box->setText(QString::number(chosen));
    return;
  }
  if (v <= 0) {
    Beep();
    const QSignalBlocker block(box);
    box->setText(QStringLiteral("1"));
    // The blocked signal cannot bring the 1 back through BoxChange, so it is stored by hand.
    chosen = 1;
    return;
  }
  chosen = v;
}

void TResolutionForm::accept() {
  config_.ResolutionSource = rbDispaly->isChecked() ? 0 : rbPrinter->isChecked() ? 1 : 2;
  QDialog::accept();
}
