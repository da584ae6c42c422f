/*
 * A dialog that lets the user enter a new picture size in pixels, inches or centimetres. The size
 * is kept in whole pixels, and the boxes are only a view of it in the chosen unit. Init has to
 * fill in the picture's data before the dialog is of use. After that, each edit updates the pixel
 * size and, with proportions on, the other side. A shared flag keeps the form's own changes to its
 * controls from being taken for user input.
 */
#include "image/ui/ImageSizeForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/ui/DialogButtons.h"
#include "image/Geometry.h"

namespace {
// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int RoundInt(long double v) { return static_cast<int>(std::nearbyint(v)); }
}

TImageSizeForm::TImageSizeForm(TProgramConfiguration& config, QWidget* parent) : QDialog(parent), config_(config) {
  setWindowTitle(QStringLiteral("Image Size"));
  Beep = [] { QApplication::beep(); };
  auto* layout = new QVBoxLayout(this);
  auto* current = new QGroupBox(QStringLiteral("Current Image Information"));
  auto* currentForm = new QFormLayout(current);
  lbWidth = new QLabel;
  lbHeight = new QLabel;
  lbResolution = new QLabel;
  currentForm->addRow(QStringLiteral("Width:"), lbWidth);
  currentForm->addRow(QStringLiteral("Height:"), lbHeight);
  currentForm->addRow(QStringLiteral("Resolution:"), lbResolution);
  layout->addWidget(current);
  auto* next = new QGroupBox(QStringLiteral("New Image Information"));
  auto* nextForm = new QFormLayout(next);
  edtWidth = new QLineEdit;
  edtHeight = new QLineEdit;
  for (QLineEdit* e : {edtWidth, edtHeight}) {
    // Five characters allow up to 99999 pixels.
    e->setMaxLength(5);
    e->setFixedWidth(70);
  }
  cmbUnits = new QComboBox;
  cmbUnits->addItems({QStringLiteral("pixels"), QStringLiteral("inches"), QStringLiteral("cm")});
  chbProportions = new QCheckBox(QStringLiteral("Proportions"));
  nextForm->addRow(QStringLiteral("Width:"), edtWidth);
  nextForm->addRow(QStringLiteral("Height:"), edtHeight);
  nextForm->addRow(QStringLiteral("Units:"), cmbUnits);
  nextForm->addRow(QString(), chbProportions);
  layout->addWidget(next);
  AddOkCancel(*this, layout, QStringLiteral("Start"));
  connect(cmbUnits, &QComboBox::currentIndexChanged, this, &TImageSizeForm::cmbUnitsChange);
  connect(edtWidth, &QLineEdit::textChanged, this, &TImageSizeForm::edtWidthChange);
  connect(edtHeight, &QLineEdit::textChanged, this, &TImageSizeForm::edtHeightChange);
  connect(chbProportions, &QCheckBox::toggled, this, &TImageSizeForm::chbProportionsClick);
}

void TImageSizeForm::SetText(QLineEdit* box, int pixels, int32_t ppm) {
  // setText emits textChanged at once, and the edit handler would read the rounded text back as a
  // new size. The old flag is restored rather than cleared, so a call made while updates are
  // already blocked does not unblock them.
  const bool was = updating_;
  updating_ = true;
  box->setText(QString::fromStdString(FormatInUnit(pixels, ppm, unit_)));
  updating_ = was;
}

void TImageSizeForm::Init(int width, int height, int32_t xPelsPerMeter, int32_t yPelsPerMeter) {
  // The unit doubles as the index into the three combo box entries, so a stored value outside 0 to
  // 2 is brought into range.
  unit_ = std::clamp(config_.ResizeUnits, 0, 2);
  newWidth_ = width;
  newHeight_ = height;
  // A picture stored without a resolution has no inches or centimetres of
  // its own: those units then count 72 dpi, and the label says so.
  const bool assumed = xPelsPerMeter <= 0 || yPelsPerMeter <= 0;
  xppm_ = xPelsPerMeter > 0 ? xPelsPerMeter : PelsPerMeterFromDpi(AssumedDpi);
  yppm_ = yPelsPerMeter > 0 ? yPelsPerMeter : PelsPerMeterFromDpi(AssumedDpi);
  // Width over height: 3000 x 2000 gives 1.5. A height of 0 gives 1 instead of a division by zero.
  aspect_ = height > 0 ? static_cast<long double>(width) / height : 1;
  lbWidth->setText(QStringLiteral("%1 pixels").arg(width));
  lbHeight->setText(QStringLiteral("%1 pixels").arg(height));
  QString resolution =
      QStringLiteral("%1x%2 dpi").arg(DpiFromPelsPerMeter(xPelsPerMeter)).arg(DpiFromPelsPerMeter(yPelsPerMeter));
  if (assumed)
    resolution += QStringLiteral(" (none stored: inches and cm at %1x%2 dpi)")
                      .arg(DpiFromPelsPerMeter(xppm_))
                      .arg(DpiFromPelsPerMeter(yppm_));
  lbResolution->setText(resolution);
  // Blocks cmbUnitsChange while the stored unit is selected; the boxes are filled just below.
  updating_ = true;
  cmbUnits->setCurrentIndex(unit_);
  updating_ = false;
  SetText(edtWidth, newWidth_, xppm_);
  SetText(edtHeight, newHeight_, yppm_);
  chbProportions->setChecked(config_.ResizeKeepProportions);
  // setChecked emits toggled only when the state changes, so a box already ticked would not call
  // the handler. Where both calls happen, the second gives the same numbers, as it starts from the
  // same width.
  if (config_.ResizeKeepProportions) chbProportionsClick(true);
}

void TImageSizeForm::cmbUnitsChange(int index) {
  if (updating_) return;
  // The texts are rebuilt from the pixel size, not converted from the old texts, so switching back
  // and forth loses nothing to rounding.
  unit_ = index;
  SetText(edtWidth, newWidth_, xppm_);
  SetText(edtHeight, newHeight_, yppm_);
}

// A typed size follows at once; with "Proportions" the other box follows it.
// The box being typed into is never rewritten from the other one's rounded
// value, so that what the user types stays as typed.
void TImageSizeForm::edtWidthChange(const QString& text) {
  if (updating_) return;
  const int v = ParseInUnit(text.toStdString(), xppm_, unit_);
  // Input that comes to less than one pixel is refused, and the box goes back to the last accepted
  // size.
  if (v < 1) {
    Beep();
    SetText(edtWidth, newWidth_, xppm_);
    return;
  }
  newWidth_ = v;
  if (chbProportions->isChecked()) {
    // With an aspect of 1.5, a width of 1000 gives 666.67, so 667. With an aspect of 3, a width of
    // 1 would round to 0, and the lower limit makes it 1.
    newHeight_ = std::max(1, RoundInt(newWidth_ / aspect_));
    SetText(edtHeight, newHeight_, yppm_);
  }
}

void TImageSizeForm::edtHeightChange(const QString& text) {
  if (updating_) return;
  const int v = ParseInUnit(text.toStdString(), yppm_, unit_);
  if (v < 1) {
    Beep();
    SetText(edtHeight, newHeight_, yppm_);
    return;
  }
  newHeight_ = v;
  if (chbProportions->isChecked()) {
    // The way back need not be exact: 667 * 1.5 is 1000.5, which rounds to 1000.
    newWidth_ = std::max(1, RoundInt(newHeight_ * aspect_));
    SetText(edtWidth, newWidth_, xppm_);
  }
}

// Switching proportions on keeps the width and recomputes the height; switching them off leaves
// both as they are.
void TImageSizeForm::chbProportionsClick(bool checked) {
  if (!checked) return;
  newHeight_ = std::max(1, RoundInt(newWidth_ / aspect_));
  SetText(edtWidth, newWidth_, xppm_);
  SetText(edtHeight, newHeight_, yppm_);
}

void TImageSizeForm::accept() {
  // The unit is remembered only on acceptance; a cancelled dialog leaves the configuration's unit
  // alone.
  config_.ResizeUnits = unit_;
  QDialog::accept();
}
