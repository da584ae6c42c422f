#pragma once
// The four message boxes every part of the program uses. The GUI shows them
// as modal boxes; tests and the command line answer them their own way.
#include <string>

class TMessageBoxes {
 public:
  virtual ~TMessageBoxes() = default;
  virtual void ShowError(const std::string& text) = 0;        // caption "Error"
  virtual void ShowInformation(const std::string& text) = 0;  // caption "Information"
  virtual void ShowWarning(const std::string& text) = 0;      // caption "Warning"
  virtual bool AskYesNo(const std::string& text) = 0;         // caption "Tintwell"; true = Yes
};
