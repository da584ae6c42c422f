/*
 * Describes a picture in ready-made texts and shows them in a small dialog with an OK button.
 * DescribeImage does the arithmetic without any window; the form keeps its result in Values and
 * builds the rows from it.
 */
#include "app/ui/ImageInformationForm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
// nearbyint follows the current rounding mode, by default to nearest with halves going to the even
// number: 2.5 gives 2 and 3.5 gives 4.
long long RoundHalfEven(long double v) { return static_cast<long long>(std::nearbyint(v)); }
}  // namespace

TImageInformation DescribeImage(const TDIBImage& image) {
  TImageInformation info;
  // Without a header all the texts stay empty.
  if (!image.Header) return info;
  const BITMAPINFOHEADER& h = *image.Header;
  info.BitDepth = QStringLiteral("%1 bit").arg(h.biBitCount);
  info.Width = QStringLiteral("%1 pixels").arg(h.biWidth);
  info.Height = QStringLiteral("%1 pixels").arg(h.biHeight);
  // An inch is 0.0254 m, so 11811 pixels per metre give 299.9994, shown as 300 dpi.
  info.Resolution = QStringLiteral("%1 x %2 dpi")
                        .arg(RoundHalfEven(h.biXPelsPerMeter * 0.0254L))
                        .arg(RoundHalfEven(h.biYPelsPerMeter * 0.0254L));
  const long double bytes = static_cast<long double>(image.HeaderSize()) + static_cast<long double>(image.ImageBytes());
  // Header and pixels together in units of 1024 bytes: 1536 bytes are 1.5 and show as 2 K.
  info.FullSize = QStringLiteral("%1 K").arg(RoundHalfEven(bytes / 1024));
  info.Source = QString::fromStdString(image.SourceNote);
  return info;
}

TImageInformationForm::TImageInformationForm(const TDIBImage& image, QWidget* parent)
    : QDialog(parent), Values(DescribeImage(image)) {
  setWindowTitle(QStringLiteral("Image Information"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Bit depth:"), new QLabel(Values.BitDepth));
  form->addRow(QStringLiteral("Width:"), new QLabel(Values.Width));
  form->addRow(QStringLiteral("Height:"), new QLabel(Values.Height));
  form->addRow(QStringLiteral("Resolution:"), new QLabel(Values.Resolution));
  form->addRow(QStringLiteral("Full size:"), new QLabel(Values.FullSize));
  // A picture without a source note gets no such row.
  if (!Values.Source.isEmpty()) form->addRow(QStringLiteral("From the file:"), new QLabel(Values.Source));
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}
