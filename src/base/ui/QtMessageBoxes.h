/*
 * Implements the TMessageBoxes interface with Qt dialogs that share one stored parent widget.
 */
#pragma once
// The four message boxes as modal QMessageBoxes over the main window.
#include "base/MessageBoxes.h"

class QWidget;

class TQtMessageBoxes : public TMessageBoxes {
 public:
  explicit TQtMessageBoxes(QWidget* owner = nullptr) : owner_(owner) {}
  void ShowError(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  TAnswer AskYesNoCancel(const std::string& caption, const std::string& text) override;
  void ShowMessage(const std::string& caption, const std::string& text) override;

 private:
  // Borrowed, not deleted here: it has to outlive this object's calls. With nullptr the boxes open
  // without a parent.
  QWidget* owner_;
};
