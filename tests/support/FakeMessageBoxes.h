#pragma once
// Message boxes that record what was shown and answer questions from a script.
#include <deque>
#include <string>
#include <vector>

#include "base/MessageBoxes.h"

class FakeMessageBoxes : public TMessageBoxes {
 public:
  struct Shown {
    std::string caption, text;
  };
  std::vector<Shown> shown;
  std::deque<bool> answers;  // for AskYesNo, in order; No when empty
  std::deque<TAnswer> answers3;  // for AskYesNoCancel, in order; Cancel when empty

  void ShowError(const std::string& text) override { shown.push_back({"Error", text}); }
  void ShowInformation(const std::string& text) override { shown.push_back({"Information", text}); }
  void ShowWarning(const std::string& text) override { shown.push_back({"Warning", text}); }
  void ShowMessage(const std::string& caption, const std::string& text) override { shown.push_back({caption, text}); }
  bool AskYesNo(const std::string& text) override {
    shown.push_back({"Tintwell", text});
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  TAnswer AskYesNoCancel(const std::string& caption, const std::string& text) override {
    shown.push_back({caption, text});
    if (answers3.empty()) return TAnswer::Cancel;
    TAnswer a = answers3.front();
    answers3.pop_front();
    return a;
  }
};
