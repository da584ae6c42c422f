/*
 * Runs a colour engine operation on the active image window and delivers the outcome. RunOperation
 * lends the window's data to the control, which asks its questions through the prompts object. The
 * busy flag is shared with those prompts, which clear it while a question is open and then put it
 * back.
 */
#include "correction/ui/ProcessingRunner.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>

#include "correction/ui/ImageWindows.h"
#include "correction/ui/QtEnginePrompts.h"

namespace {
TRGBTriple Triple(const uint8_t bgr[3]) { return TRGBTriple{bgr[0], bgr[1], bgr[2]}; }
void Store(const TRGBTriple& t, uint8_t bgr[3]) {
  bgr[0] = t.Blue;
  bgr[1] = t.Green;
  bgr[2] = t.Red;
}
}  // namespace

// The control keeps using the prompts object, so prompts_ is declared first: it is built before
// control_ and destroyed after it.
TProcessingRunner::TProcessingRunner(TProgramConfiguration& config, TMessageBoxes& boxes, TProgressSink& progress,
                                     TImageWindows& windows, bool& busy, QWidget* owner)
    : windows_(windows), busy_(busy), prompts_(std::make_unique<TQtEnginePrompts>(boxes, owner, &busy)),
      control_(std::make_unique<TProcessingControl>(config, *prompts_, progress)) {}

TProcessingRunner::~TProcessingRunner() = default;

bool TProcessingRunner::HasLastRun(int op) const {
  const TLastRun& last = control_->LastRun();
  switch (op) {
    case opCorrectImage: return last.CorrectImage != nullptr;
    case opCorrectLayer: return last.CorrectLayer != nullptr;
    case opReplaceLayerColor:
    case opFillLayer:
    // The layer operations share one array, indexed by distance from opReplaceLayerColor (slot 0),
    // so their enum values must stay in step with its slots.
    case opTransferLayer: return last.Layer[op - opReplaceLayerColor].Ranges != nullptr;
    case opFilter: return last.Filter != nullptr;
    default: return false;
  }
}

void TProcessingRunner::RunOperation(int op, bool repeat) {
  TfrmMDIChild* window = windows_.Active();
  if (!window || !window->Image) return;
  busy_ = true;
  // Image, regions and areas are lent by pointer, whereas the natural points are copies. That is
  // why an in-place result needs SetNaturalPoints below but no image assignment.
  TImageWindowData data{window->Image.get(), &window->Regions, &window->Areas, Triple(window->NaturalWhite()),
                        Triple(window->NaturalBlack())};
  // The arrow with the hourglass while the run lasts.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  TRunOutcome out = control_->RunOperation(op, data, repeat);
  QApplication::restoreOverrideCursor();
  if (out.Success) {
    if (out.GammaReset && OnGammaReset) OnGammaReset();
    if (out.NewImage) {
      uint8_t white[3], black[3];
      Store(out.NaturalWhite, white);
      Store(out.NaturalBlack, black);
      windows_.CreateNewImageWindow(std::move(out.NewImage), white, black);
    } else {
      uint8_t white[3], black[3];
      Store(data.NaturalWhite, white);
      Store(data.NaturalBlack, black);
      window->SetNaturalPoints(white, black);
      window->Saved = false;
      window->Canvas()->viewport()->update();
    }
  }
  busy_ = false;
}
