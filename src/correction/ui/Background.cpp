/*
 * Shows a small modal dialog that edits a number owned by the caller and reports which of three
 * buttons ended it. The rule object built in the constructor ties the edit box and the up-down to
 * that number through a getter and a setter, so there is no separate copy to commit when a button
 * is pressed. Nothing here puts an earlier number back on Cancel.
 */
#include "correction/ui/Background.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/ui/ModalRunner.h"
#include "correction/EnginePrompts.h"
#include "base/ui/EditBoxes.h"
#include "base/ui/UpDown.h"

TBackgroundForm::TBackgroundForm(long double& coefficient, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), coefficient_(coefficient) {
  setWindowTitle(QString::fromLatin1(EngineTexts::BackgroundCaption));
  setModal(true);

  edtBackground = new QLineEdit(this);
  edtBackground->setFixedWidth(48);
  edtBackground->setMaxLength(4);
  udBackground = new TUpDown(Qt::Vertical, this);
  btSpecial = new QPushButton(QString::fromLatin1(EngineTexts::BackgroundSpecialButton), this);
  btUsual = new QPushButton(QString::fromLatin1(EngineTexts::BackgroundUsualButton), this);
  btCancel = new QPushButton(QString::fromLatin1(EngineTexts::BackgroundCancelButton), this);
  btSpecial->setDefault(true);

  auto* coefficientRow = new QHBoxLayout;
  coefficientRow->addWidget(new QLabel(QString::fromLatin1(EngineTexts::BackgroundCoefficientLabel), this));
  coefficientRow->addWidget(edtBackground);
  coefficientRow->addWidget(udBackground);
  coefficientRow->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btSpecial);
  buttons->addWidget(btUsual);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromLatin1(EngineTexts::BackgroundLabel1), this));
  layout->addWidget(new QLabel(QString::fromLatin1(EngineTexts::BackgroundLabel2), this));
  layout->addLayout(coefficientRow);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The rule outlives this object's own part while the dialog's children
  // are destroyed (a last focus change), so it holds the coefficient itself.
  rule_ = new TTenthsEditRule(
      edtBackground, udBackground, false, [&coefficient] { return coefficient; }, [&coefficient](long double v) { coefficient = v; });
  // The box was created empty, so the stored coefficient is put into it here.
  rule_->ShowStored();

  // The button's answer itself serves as the dialog's result code, which lets Ask turn the code
  // back into a TAnswer with a plain cast.
  connect(btSpecial, &QPushButton::clicked, this, [this] { done(Special); });
  connect(btUsual, &QPushButton::clicked, this, [this] { done(Usual); });
  connect(btCancel, &QPushButton::clicked, this, [this] { done(Cancelled); });
}

// The coefficient may have changed since the last run, so it is shown again first. Closing the
// window by Escape or its title bar gives QDialog::Rejected, which is 0 and no TAnswer; whatever
// is neither Special nor Usual becomes Cancelled.
TBackgroundForm::TAnswer TBackgroundForm::Ask() {
  rule_->ShowStored();
  const int result = RunModal(*this);
  return result == Special || result == Usual ? static_cast<TAnswer>(result) : Cancelled;
}
