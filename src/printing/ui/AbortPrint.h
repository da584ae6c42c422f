#pragma once
// TAbortPrintForm: the small window shown while a document is rendered,
// with the picture and the printer it goes to and a Cancel button.
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

class TAbortPrintForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAbortPrintForm(QWidget* parent = nullptr);

  QLabel* lbImageName;
  QLabel* lbPrinterName;
  QPushButton* btCancel;
  // Called once by the first Cancel; cleared then.
  std::function<void()> OnCancel;

  void btCancelClick();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};
