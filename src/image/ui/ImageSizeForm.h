#pragma once
// TImageSizeForm: the Image Size dialog of the resize command.
#include <QDialog>
#include <functional>

#include "base/Configuration.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class TImageSizeForm : public QDialog {
  Q_OBJECT
 public:
  // The resolution the inch and centimetre units count with for a picture
  // stored without one.
  static constexpr int AssumedDpi = 72;

  TImageSizeForm(TProgramConfiguration& config, QWidget* parent = nullptr);
  void Init(int width, int height, int32_t xPelsPerMeter, int32_t yPelsPerMeter);

  int NewWidth() const { return newWidth_; }
  int NewHeight() const { return newHeight_; }
  int Unit() const { return unit_; }

  QLabel *lbWidth, *lbHeight, *lbResolution;
  QLineEdit *edtWidth, *edtHeight;
  QComboBox* cmbUnits;
  QCheckBox* chbProportions;
  std::function<void()> Beep;

  void accept() override;

 private:
  void cmbUnitsChange(int index);
  void edtWidthChange(const QString& text);
  void edtHeightChange(const QString& text);
  void chbProportionsClick(bool checked);
  void SetText(QLineEdit* box, int pixels, int32_t ppm);

  TProgramConfiguration& config_;
  int unit_ = 0;
  int newWidth_ = 1, newHeight_ = 1;
  int32_t xppm_ = 0, yppm_ = 0;
  long double aspect_ = 1;
  bool updating_ = false;  // a box is being rewritten by the dialog itself
};
