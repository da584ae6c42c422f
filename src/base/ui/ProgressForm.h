#pragma once
// TProgressForm: the progress dialog of every long operation. It appears
// after the configured delay, shows elapsed and estimated time and lets the
// user cancel.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressForm : public QDialog {
  Q_OBJECT

 public:
  // clock: milliseconds of a monotonic clock (tests pass their own).
  explicit TProgressForm(std::function<int64_t()> clock = {});

  void StartProgress(const std::string& caption, bool cancellable, int delaySeconds);
  void ResetProgress();
  void UpdateProgress(float fraction);
  // UpdateProgress, then lets pending events through (repaint, Cancel);
  // false once the user cancelled.
  bool ReportProgress(float fraction);

  int64_t StartTime = 0, LastTick = 0, SinceTick = 0;
  float LastFraction = 0;
  bool Cancelled = false;
  int64_t ShowDelay = 0;

  QLabel* lbEstimated = nullptr;
  QLabel* lbElapsed = nullptr;
  QLabel* lbPercent = nullptr;
  QProgressBar* pbProgress = nullptr;
  QPushButton* btCancel = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void btCancelClick();

  std::function<int64_t()> clock_;
  int64_t lastPump_ = 0;
  bool pumped_ = false;
  int lastPercent_ = -1;
};
