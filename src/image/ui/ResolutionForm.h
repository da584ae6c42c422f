#pragma once
// TResolutionForm: the Image Resolution dialog.
#include <QDialog>
#include <functional>

#include "base/Configuration.h"

class QLabel;
class QLineEdit;
class QRadioButton;

class TResolutionForm : public QDialog {
  Q_OBJECT
 public:
  // displayDpi / printerDpi: the resolutions offered by the first two
  // choices; printerName is shown below them.
  TResolutionForm(TProgramConfiguration& config, QSize displayDpi, QSize printerDpi, const QString& printerName,
                  QWidget* parent = nullptr);
  void Init(int xDpi, int yDpi);
  int ChosenX() const { return chosenX_; }
  int ChosenY() const { return chosenY_; }

  QLabel* lbCurrent;
  QRadioButton *rbDispaly, *rbPrinter, *rbUser;
  QLineEdit *edtHorizontal, *edtVertical;
  std::function<void()> Beep;

  void accept() override;

 private:
  void SourceClick(int source);
  void BoxChange(QLineEdit* box, int& chosen, const QString& text);

  TProgramConfiguration& config_;
  QSize display_, printer_;
  int chosenX_ = 1, chosenY_ = 1;
};
