#pragma once
// The colour engine's questions as the program shows them: the four message
// boxes of the main window, the "Warning" question box and the background
// dialog.
#include <functional>

#include "correction/EnginePrompts.h"

class QWidget;

class TQtEnginePrompts : public TEnginePrompts {
 public:
  // boxes: the main window's message boxes (tests pass their fake). busy:
  // the main window's Busy flag, cleared while the user is being asked.
  TQtEnginePrompts(TMessageBoxes& boxes, QWidget* owner, bool* busy = nullptr)
      : boxes_(boxes), owner_(owner), busy_(busy) {}

  void ShowError(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  bool AskWarning(const std::string& text) override;
  TBackgroundAnswer AskBackground(long double& coefficient) override;

  // The warning question box; tests replace it. true = Yes.
  std::function<bool(const std::string& text)> WarningBox;

 private:
  template <class F>
  auto Asking(F f);

  TMessageBoxes& boxes_;
  QWidget* owner_;
  bool* busy_;
};
