#pragma once
// What the command line lends the core: messages on stderr, a progress bar
// on a terminal, and Ctrl-C turned into a cancel so that no temporary file
// is left behind.
#include <string>
#include <vector>

#include "base/MessageBoxes.h"
#include "base/Progress.h"

// Installs the SIGINT/SIGTERM handler; afterwards Interrupted() tells
// whether the user asked to stop.
void InstallInterruptHandler();
bool Interrupted();

class TTerminalMessages : public TMessageBoxes {
 public:
  // context (usually the file being worked on) prefixes every message.
  void SetContext(const std::string& context) { context_ = context; }
  // Questions are answered by this value; unanswered questions are shown
  // and counted.
  void SetAnswer(bool answered, bool yes) { answered_ = answered, yes_ = yes; }
  int Errors() const { return errors_; }
  // While held, messages wait in order (with the context they were given
  // in); Release shows them, or drops them when what came later makes them
  // moot.
  void Hold() { held_ = true; }
  void Release(bool show);
  int Unanswered() const { return unanswered_; }

  void ShowError(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;

 private:
  void Print(const char* caption, const std::string& text);
  std::string context_;
  bool held_ = false;
  std::vector<std::string> waiting_;
  bool answered_ = false, yes_ = false;
  int errors_ = 0, unanswered_ = 0;
};

// A one-line bar on stderr when it is a terminal (and not quiet); silent
// otherwise. Cancels when the user pressed Ctrl-C.
class TTerminalProgress : public TProgressSink {
 public:
  explicit TTerminalProgress(bool quiet);
  void BeginProgress(const std::string& caption, bool cancellable) override;
  bool ReportProgress(float fraction) override;
  void EndProgress() override;

 private:
  void Draw(int percent);
  bool enabled_;
  std::string caption_;
  int shown_ = -1;
};
