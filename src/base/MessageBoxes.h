#pragma once
// The four message boxes every part of the program uses. The GUI shows them
// as modal boxes; tests and the command line answer them their own way.
#include <string>

enum class TAnswer { Yes, No, Cancel };

class TMessageBoxes {
 public:
  virtual ~TMessageBoxes() = default;
  virtual void ShowError(const std::string& text) = 0;        // caption "Error"
  virtual void ShowInformation(const std::string& text) = 0;  // caption "Information"
  virtual void ShowWarning(const std::string& text) = 0;      // caption "Warning"
  virtual bool AskYesNo(const std::string& text) = 0;         // caption "Tintwell"; true = Yes
  // A question with Yes, No and Cancel under the given caption. Front ends
  // without a Cancel button answer it as AskYesNo.
  virtual TAnswer AskYesNoCancel(const std::string& caption, const std::string& text) {
    return AskYesNo(text) ? TAnswer::Yes : TAnswer::No;
  }
  // A message with the information icon under the given caption. Front ends
  // without captions show it as ShowInformation.
  virtual void ShowMessage(const std::string& caption, const std::string& text) { ShowInformation(text); }
};
