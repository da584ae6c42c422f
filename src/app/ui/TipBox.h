#pragma once
// TTipBox: the techniques dialog shown at start-up.
#include <QDialog>

#include "base/Configuration.h"

class QCheckBox;
class QLabel;
class QPushButton;

// Text of technique n (1..15).
QString TechniqueText(int n);

class TTipBox : public QDialog {
  Q_OBJECT

 public:
  explicit TTipBox(TProgramConfiguration& config, QWidget* parent = nullptr);

  void ShowTechnique(int n);
  // NextTechnique after n: 15 wraps to 1.
  static int Following(int n) { return n > 14 ? 1 : n + 1; }

  QLabel* lbHeading;
  QLabel* lbText;
  QPushButton* btYes;
  QPushButton* btNo;
  QPushButton* btNext;
  QCheckBox* chbShowAgain;

 protected:
  void done(int r) override;

 private:
  TProgramConfiguration& config_;
};
