#pragma once
// TProcessingRunner: "Start", "Repeat" and "Convert to Grayscale" on the
// active image window. It hands the window to the colour engine's
// processing control and puts the result into a new window or back into the
// same one.
#include <functional>
#include <memory>

#include "base/Configuration.h"
#include "base/MessageBoxes.h"
#include "base/Progress.h"
#include "correction/ProcessingControl.h"

class QWidget;
class TImageWindows;
class TQtEnginePrompts;

class TProcessingRunner {
 public:
  // busy: the main window's Busy flag.
  TProcessingRunner(TProgramConfiguration& config, TMessageBoxes& boxes, TProgressSink& progress,
                    TImageWindows& windows, bool& busy, QWidget* owner);
  ~TProcessingRunner();

  // One run of op (0..6) on the active window; nothing without one.
  void RunOperation(int op, bool repeat);
  // "Repeat" has something to repeat for op.
  bool HasLastRun(int op) const;

  TProcessingControl& Control() { return *control_; }
  TQtEnginePrompts& Prompts() { return *prompts_; }

  // After a successful Correct image or Correct layer: the gamma box shows "1.00".
  std::function<void()> OnGammaReset;

 private:
  TImageWindows& windows_;
  bool& busy_;
  std::unique_ptr<TQtEnginePrompts> prompts_;
  std::unique_ptr<TProcessingControl> control_;
};
