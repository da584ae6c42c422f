/*
 * Shows the progress of an operation that runs on the same thread as the dialog. StartProgress
 * sets up a run, then the operation calls ReportProgress repeatedly; each call updates the display
 * and from time to time processes events, which is when a Cancel click gets through. Timing starts
 * at the first report, not at StartProgress. Cancelling hides the dialog and sets a flag that the
 * reports return until the next reset.
 */
#include "base/ui/ProgressForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <chrono>

#include "base/ProgressTimes.h"

namespace {
int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
// Events are let through at most this often: often enough for a smooth
// dialog and a prompt Cancel, rarely enough that a per-row report stays cheap.
constexpr int64_t PumpIntervalMs = 15;
}  // namespace

TProgressForm::TProgressForm(std::function<int64_t()> clock)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      clock_(clock ? std::move(clock) : SteadyMs) {
  setCursor(Qt::BusyCursor);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Estimated time:")), 0, 0);
  lbEstimated = new QLabel;
  grid->addWidget(lbEstimated, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Elapsed time:")), 1, 0);
  lbElapsed = new QLabel;
  grid->addWidget(lbElapsed, 1, 1);
  lbPercent = new QLabel;
  lbPercent->setAlignment(Qt::AlignCenter);
  grid->addWidget(lbPercent, 2, 0, 1, 2);
  pbProgress = new QProgressBar;
  pbProgress->setRange(0, 100);
  pbProgress->setTextVisible(false);
  pbProgress->setMinimumWidth(260);
  grid->addWidget(pbProgress, 3, 0, 1, 2);
  btCancel = new QPushButton(QStringLiteral("Cancel"));
  grid->addWidget(btCancel, 4, 0, 1, 2, Qt::AlignHCenter);
  btCancel->setDefault(true);
  btCancel->setFocus();
  connect(btCancel, &QPushButton::clicked, this, &TProgressForm::btCancelClick);
  // Must come after the labels and the bar exist, since it writes to them.
  ResetProgress();
}

void TProgressForm::StartProgress(const std::string& caption, bool cancellable, int delaySeconds) {
  setWindowTitle(QString::fromStdString(caption));
  btCancel->setEnabled(cancellable);
  // Widened before multiplying, so a large delay cannot overflow int.
  ShowDelay = int64_t{delaySeconds} * 1000;
  ResetProgress();
}

void TProgressForm::ResetProgress() {
  lbEstimated->setText(QStringLiteral("00:00:00"));
  lbElapsed->setText(QStringLiteral("00:00:00"));
  lbPercent->clear();
  pbProgress->setValue(0);
  LastFraction = 0;
  Cancelled = false;
  // No real percentage is -1, so the first report writes the label even at 0%.
  lastPercent_ = -1;
  pumped_ = false;
}

void TProgressForm::UpdateProgress(float fraction) {
  // Truncated, so 0.999 shows 99%. The label and bar are touched only when the whole percent
  // changes.
  const int p = static_cast<int>(fraction * 100);
  if (p != lastPercent_) {
    lbPercent->setText(QStringLiteral("%1%").arg(p));
    pbProgress->setValue(p);
    lastPercent_ = p;
  }
  const int64_t now = clock_();
  // A previous fraction of 0 marks the start of a run, so repeated reports of 0 keep restarting
  // the clock.
  if (LastFraction == 0) {
    StartTime = now;
    LastTick = now;
    if (ShowDelay == 0 && !isVisible() && !Cancelled) show();
  } else {
    // A cancelled operation may still report until it stops: the dialog
    // the user dismissed stays away.
    if (now - StartTime >= ShowDelay && !isVisible() && !Cancelled) show();
    SinceTick = now - LastTick;
    // The time labels change about once a second; the final report refreshes them even if less
    // time has passed.
    const bool tick = SinceTick >= 1000 || fraction == 1;
    if (tick) {
      const int64_t elapsed = now - StartTime;
      lbElapsed->setText(QString::fromStdString(FormatDuration(elapsed)));
      if (fraction > 0) lbEstimated->setText(QString::fromStdString(FormatDuration(EstimatedTotal(fraction, elapsed))));
    }
    if (SinceTick >= 1000) {
      LastTick = now;
      SinceTick = 0;
    }
  }
  LastFraction = fraction;
}

bool TProgressForm::ReportProgress(float fraction) {
  UpdateProgress(fraction);
  const int64_t now = clock_();
  // The first and final reports always process events; between them, reports at 5 and 16 ms after
  // a pump at 0 lead to one more pump, at 16.
  if (!pumped_ || now - lastPump_ >= PumpIntervalMs || fraction >= 1) {
    pumped_ = true;
    lastPump_ = now;
    QApplication::processEvents();
  }
  // Read after the events were processed, so a click handled just now already stops the operation.
  return !Cancelled;
}

void TProgressForm::btCancelClick() {
  hide();
  Cancelled = true;
}

// The dialog has no close button; Escape means Cancel when Cancel is offered.
void TProgressForm::closeEvent(QCloseEvent* e) { e->ignore(); }

void TProgressForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    if (btCancel->isEnabled()) btCancelClick();
    // Escape is swallowed even when Cancel is disabled; QDialog would otherwise reject and hide
    // the dialog without setting Cancelled.
    return;
  }
  QDialog::keyPressEvent(e);
}
