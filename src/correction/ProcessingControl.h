#pragma once
// TProcessingControl: the runs behind "Start", "Repeat" and "Convert to
// Grayscale". A front end (the GUI's main window, tintwell-cli) owns one for
// the life of the program and drives it like this:
//
//   TProcessingControl control(config, prompts, progressSink);
//   TImageWindowData window{&image, &regions, &areas, naturalWhite, naturalBlack};
//   TRunOutcome out = control.RunOperation(config.ImageOperation, window, /*repeat=*/false);
//   if (out.Success) {
//     if (out.NewImage)   // "Create a new window" was set
//       CreateNewImageWindow(std::move(out.NewImage), out.NaturalWhite, out.NaturalBlack);
//     else                // the window's image changed in place; window.Natural* are updated
//       { clear the window's Saved flag; repaint; }
//     if (out.GammaReset) show "1.00" in the gamma box (config.Gamma is already 1.0);
//   }
//
// Everything the user must answer goes through the TEnginePrompts given at
// construction; long work reports to the TProgressSink (one Begin/End pair
// per kernel, with the caption and whether Cancel may be offered; a false
// answer from ReportProgress stops the run either way, and rows already done
// in place stay done). The
// configuration is read when a run starts; the background dialog may change
// its BackgroundCoefficient and a successful Correct image or Correct layer
// run sets its Gamma to 1.0. Not thread-safe: one run at a time.
#include <memory>

#include "base/Configuration.h"
#include "base/Progress.h"
#include "correction/Correction.h"
#include "correction/EnginePrompts.h"
#include "correction/ImageWindowData.h"
#include "correction/LayerRange.h"

// Operation numbers: the items of the "Image operation" combo box, and 6 for
// the menu command "Convert to Grayscale".
enum TImageOperation : int {
  opCorrectImage = 0,
  opCorrectLayer = 1,
  opReplaceLayerColor = 2,
  opFillLayer = 3,
  opTransferLayer = 4,
  opFilter = 5,
  opConvertToGray = 6,
};

// Progress captions of the operations.
namespace EngineTexts {
inline constexpr const char* CorrectingImage = "Correcting image";
inline constexpr const char* CorrectingLayer = "Correcting layer";
inline constexpr const char* ReplacingColor = "Replacing color";
inline constexpr const char* FillingLayer = "Filling layer";
inline constexpr const char* TransferringLayer = "Transferring layer";
inline constexpr const char* AnalysingImage = "Analysing image";
inline constexpr const char* ConvertingToGray = "Converting image to gray";
}  // namespace EngineTexts

// What "Repeat" reuses: the parameters of the last successful Start of each
// operation 0..5. Empty until that operation first ran.
struct TLastRun {
  struct TLayerEntry {
    std::unique_ptr<TLayerRangeList> Ranges;
    TRGBTriple Color;
  };
  std::unique_ptr<TCorrectionParams> CorrectImage;  // with its Tables
  std::unique_ptr<TCorrectionParams> CorrectLayer;  // with Tables and LayerRanges
  TLayerEntry Layer[3];                             // Replace, Fill, Transfer (ops 2, 3, 4)
  std::unique_ptr<TLayerRangeList> Filter;          // one box per pixel
};

struct TRunOutcome {
  // True when the operation produced its result. False when there was no
  // image, the user stopped at a question, memory ran out (the error was
  // shown) or the progress was cancelled: a new window's image is then
  // discarded, an image changed in place keeps the rows already done.
  bool Success = false;
  // With "Create a new window": the result for the new window, which
  // inherits these natural white and black points. Null otherwise.
  std::unique_ptr<TDIBImage> NewImage;
  TRGBTriple NaturalWhite{255, 255, 255};
  TRGBTriple NaturalBlack{0, 0, 0};
  // A Correct image or Correct layer run succeeded: Gamma is now 1.0.
  bool GammaReset = false;
};

class TProcessingControl {
 public:
  TProcessingControl(TProgramConfiguration& config, TEnginePrompts& prompts, TProgressSink& progress);

  // One run of operation op on the window. repeat: started by "Repeat" (the
  // saved parameters of op are reused where there are any; otherwise it is a
  // Start). Without "Create a new window" the window's image is changed in
  // place and, on success, window.NaturalWhite/NaturalBlack are updated.
  // The regions' Group numbers are renumbered by colour-region operations.
  TRunOutcome RunOperation(int op, TImageWindowData& window, bool repeat);

  // Correct image in steps, for a front end that corrects the picture a band
  // at a time while the rest is still arriving. CorrectImageRows: the rows
  // from the top the run would measure (-1: the whole picture). Once those
  // are in, PrepareCorrectImage computes the parameters as RunOperation
  // would (the same questions, saved for Repeat; null when the run stopped
  // or memory ran out, the error shown); the front end applies
  // CorrectionKernel to every row and then calls CorrectImageDone, which does
  // what a successful run does after its kernel (Gamma back to 1.0, the
  // picture marked processed). The window's natural points are not read.
  int CorrectImageRows(const TRefRegionList& regions, bool repeat) const;
  std::unique_ptr<TCorrectionParams> PrepareCorrectImage(TImageWindowData& window, bool repeat);
  void CorrectImageDone(TDIBImage& image);

  // True while a run is in progress, false while it waits for an answer.
  bool Busy() const { return busy_; }
  TLastRun& LastRun() { return lastRun_; }
  const TLastRun& LastRun() const { return lastRun_; }

 private:
  class TBusyPrompts;
  struct TResult {
    TDIBImage* Image = nullptr;           // where the kernel writes
    std::unique_ptr<TDIBImage> Owned;     // the copy for a new window
  };
  bool ResultImage(const TImageWindowData& window, TResult& result);
  void DiscardResult(TResult& result);
  bool RunKernel(const char* caption, bool cancellable, const std::function<bool(const TProgress&)>& kernel);

  std::unique_ptr<TCorrectionParams> CorrectImageParams(TImageWindowData& window, bool repeat);
  bool RunCorrectImage(TImageWindowData& window, bool repeat, TResult& result, TRGBTriple& white, TRGBTriple& black);
  bool RunCorrectLayer(TImageWindowData& window, bool repeat, TResult& result);
  bool RunLayerOperation(int op, TImageWindowData& window, bool repeat, TResult& result);
  bool RunFilter(TImageWindowData& window, bool repeat, TResult& result);
  bool RunGrayConversion(TImageWindowData& window, TResult& result);

  TProgramConfiguration& config_;
  TEnginePrompts& prompts_;
  TProgressSink& progress_;
  std::unique_ptr<TEnginePrompts> busyPrompts_;
  TLastRun lastRun_;
  bool busy_ = false;
  bool newWindow_ = false;  // CreateNewWindow as the run started
};
