#pragma once
// Progress reporting shared by readers, writers and kernels.
#include <functional>
#include <string>

// Called once per row with the fraction done (0..1); false means the user
// cancelled and the caller must stop with its own cancel result.
using TProgress = std::function<bool(float)>;

// An empty callback never cancels.
inline bool ReportTo(const TProgress& progress, float fraction) {
  return !progress || progress(fraction);
}

// What a front end offers a long operation: the progress dialog of the GUI,
// a bar on the terminal for the command line, nothing in tests.
class TProgressSink {
 public:
  virtual ~TProgressSink() = default;
  virtual void BeginProgress(const std::string& caption, bool cancellable) = 0;
  virtual bool ReportProgress(float fraction) = 0;  // false: cancelled
  virtual void EndProgress() = 0;
};
