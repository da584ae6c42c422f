/*
 * Keeps a scroll bar, a number label and quality_ in step: a move of the bar reaches SetQuality
 * through valueChanged, and a SetQuality call from code moves the bar in turn.
 */
#include "image/ui/JPEGOptions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/ui/DialogButtons.h"

TJPEGOptions::TJPEGOptions(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("JPEG Options"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Quality:")));
  lbQuality = new QLabel;
  lbQuality->setMinimumWidth(30);
  row->addWidget(lbQuality);
  row->addStretch();
  layout->addLayout(row);
  sbQuality = new QScrollBar(Qt::Horizontal);
  sbQuality->setRange(1, 100);
  sbQuality->setPageStep(10);
  sbQuality->setMinimumWidth(240);
  layout->addWidget(sbQuality);
  AddOkCancel(*this, layout);
  connect(sbQuality, &QScrollBar::valueChanged, this, &TJPEGOptions::SetQuality);
  SetQuality(75);
}

void TJPEGOptions::SetQuality(int q) {
  quality_ = q;
  lbQuality->setText(QString::number(q));
  // setValue emits valueChanged and so enters SetQuality again; on that second pass the bar
  // already stands at q, and the test ends the loop.
  if (sbQuality->value() != q) sbQuality->setValue(q);
}
