#pragma once
// TBackgroundForm: offered when one channel of the picture has little range
// (a great background). It edits the coefficient it is given (the
// configuration's BackgroundCoefficient) directly.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TUpDown;
class TTenthsEditRule;

class TBackgroundForm : public QDialog {
  Q_OBJECT

 public:
  // Values above QDialog::Rejected, so that closing the window reads as Cancel.
  enum TAnswer { Special = 1, Usual = 2, Cancelled = 3 };

  TBackgroundForm(long double& coefficient, QWidget* parent = nullptr);

  // Runs the dialog modally.
  TAnswer Ask();

  QLineEdit* edtBackground;
  TUpDown* udBackground;
  QPushButton* btSpecial;
  QPushButton* btUsual;
  QPushButton* btCancel;

 private:
  long double& coefficient_;
  TTenthsEditRule* rule_;
};
