#pragma once
// TOptionsForm: the Program Options dialog.
#include <QDialog>
#include <functional>

#include "base/Configuration.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

class TOptionsForm : public QDialog {
  Q_OBJECT

 public:
  // showHelp opens the help at a context number.
  TOptionsForm(TProgramConfiguration& config, std::function<void(int)> showHelp, QWidget* parent = nullptr);

  static constexpr int HelpContext = 3;

  QCheckBox* chbPromtToSave;
  QCheckBox* chbSaveCollection;
  QCheckBox* chbAdjustSize;
  QCheckBox* chbDisplayTips;
  QLineEdit* edtProgressDelay;
  QToolButton* udUp;
  QToolButton* udDown;
  // The beep of a refused entry (tests count them).
  std::function<void()> Beep;

  void accept() override;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void edtProgressDelayChange(const QString& text);
  void StepDelay(int step);

  TProgramConfiguration& config_;
};
