#pragma once
// TJPEGOptions: the quality of a JPEG file about to be written.
#include <QDialog>

class QLabel;
class QScrollBar;

class TJPEGOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TJPEGOptions(QWidget* parent = nullptr);
  void SetQuality(int q);
  int Quality() const { return quality_; }

  QLabel* lbQuality;
  QScrollBar* sbQuality;

 private:
  int quality_ = 75;
};
