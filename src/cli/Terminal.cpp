/*
 * Writes messages and a one-line percentage bar to stderr, and turns SIGINT and SIGTERM into a
 * flag that other code polls. Messages go through Print, which writes the finished line at once or
 * queues it while held, until Release. ReportProgress returns false once the flag is set, and so
 * carries the cancel to the code doing the work.
 */
#include "cli/Terminal.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

// Read by other threads too (the decoding thread, a batch's workers): an
// atomic, lock-free so that the handler may set it.
std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Relaxed order is enough because the flag carries no other data with it. Nothing here resets it,
// so a cancel lasts.
extern "C" void OnInterrupt(int) { interrupted.store(1, std::memory_order_relaxed); }

}  // namespace

void InstallInterruptHandler() {
  // Zeroed flags leave SA_RESTART out, so a blocking system call may fail with EINTR when a signal
  // comes.
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interrupted.load(std::memory_order_relaxed) != 0; }

void TTerminalMessages::Print(const char* caption, const std::string& text) {
  std::string line = "tintwell-cli: ";
  if (!context_.empty()) line += context_ + ": ";
  line += std::string(caption) + ": " + text + "\n";
  if (held_) {
    waiting_.push_back(std::move(line));
    return;
  }
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
}

void TTerminalMessages::Release(bool show) {
  held_ = false;
  if (show && !waiting_.empty()) {
    std::fflush(stdout);
    for (const auto& line : waiting_) std::fputs(line.c_str(), stderr);
  }
  waiting_.clear();
}

void TTerminalMessages::ShowError(const std::string& text) {
  // Counted before the interrupt check and any hold, so the total includes errors that are never
  // shown.
  ++errors_;
  if (Interrupted()) return;  // the cancel the user asked for is no error
  Print("Error", text);
}

void TTerminalMessages::ShowInformation(const std::string& text) { Print("Information", text); }

void TTerminalMessages::ShowWarning(const std::string& text) { Print("Warning", text); }

bool TTerminalMessages::AskYesNo(const std::string& text) {
  if (answered_) return yes_;
  ++unanswered_;
  Print("Question", text + " (answer with --yes or --no)");
  return false;
}

TTerminalProgress::TTerminalProgress(bool quiet) : enabled_(!quiet && ::isatty(STDERR_FILENO)) {}

void TTerminalProgress::BeginProgress(const std::string& caption, bool) {
  caption_ = caption;
  shown_ = -1;
  if (enabled_) Draw(0);
}

bool TTerminalProgress::ReportProgress(float fraction) {
  if (enabled_) {
    int percent = static_cast<int>(fraction * 100);
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    if (percent != shown_) Draw(percent);  // redraw only when the figure changes
  }
  return !Interrupted();
}

void TTerminalProgress::EndProgress() {
  // Guarded by shown_, so a second call prints nothing.
  if (enabled_ && shown_ >= 0) std::fprintf(stderr, "\r\033[K");
  shown_ = -1;
}

void TTerminalProgress::Draw(int percent) {
  shown_ = percent;
  constexpr int width = 30;
  char bar[width + 1];
  // Multiplying before the integer division keeps the fraction: 50 percent gives 50 * 30 / 100 =
  // 15 marks.
  for (int i = 0; i < width; ++i) bar[i] = i < percent * width / 100 ? '#' : '.';
  bar[width] = 0;
  std::fprintf(stderr, "\r%.40s [%s] %3d%%", caption_.c_str(), bar, percent);
  std::fflush(stderr);
}
