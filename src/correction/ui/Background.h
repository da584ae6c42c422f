#pragma once
// TBackgroundForm: offered when one channel of the picture has little range
// (a great background). It edits BackgroundCoefficient directly.
#include <QDialog>

#include "app/Configuration.h"

class QLineEdit;
class QPushButton;
class TUpDown;
class TTenthsEditRule;

class TBackgroundForm : public QDialog {
  Q_OBJECT

 public:
  // Values above QDialog::Rejected, so that closing the window reads as Cancel.
  enum TAnswer { Special = 1, Usual = 2, Cancelled = 3 };

  TBackgroundForm(TProgramConfiguration& config, QWidget* parent = nullptr);

  // Runs the dialog modally.
  TAnswer Ask();

  QLineEdit* edtBackground;
  TUpDown* udBackground;
  QPushButton* btSpecial;
  QPushButton* btUsual;
  QPushButton* btCancel;

 private:
  TProgramConfiguration& config_;
  TTenthsEditRule* rule_;
};
