/*
 * Runs an image operation from parameters to finished picture and reports the outcome to the front
 * end. RunOperation picks one Run method. Those that need parameters take them from the saved
 * entry of an earlier run or compute them, and the layer and filter runs also build a mask. Then
 * ResultImage decides where to write and RunKernel does the work between the progress calls. The
 * copy-or-in-place choice is fixed in newWindow_ at the start, and ResultImage, DiscardResult and
 * the cancel rules all depend on it. Questions go through busyPrompts_, so that busy_ drops while
 * the user is answering.
 */
#include "correction/ProcessingControl.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "correction/FilterGray.h"
#include "correction/LayerOperations.h"

// Forwards every question and clears Busy while the user is being asked.
class TProcessingControl::TBusyPrompts : public TEnginePrompts {
 public:
  TBusyPrompts(TEnginePrompts& inner, bool& busy) : inner_(inner), busy_(busy) {}

  // Works for questions with and without an answer, since the return type is deduced from f.
  template <class F>
  auto Ask(F f) {
    // Puts the earlier value back in its destructor, so busy_ is right again even when the
    // question throws. The value is restored rather than set to true, because a prompt may also be
    // shown while nothing is busy.
    struct TRestore {
      bool& busy;
      bool was;
      ~TRestore() { busy = was; }
    } restore{busy_, busy_};
    busy_ = false;
    return f();
  }

 public:
  void ShowError(const std::string& text) override { Ask([&] { inner_.ShowError(text); }); }
  void ShowInformation(const std::string& text) override { Ask([&] { inner_.ShowInformation(text); }); }
  void ShowWarning(const std::string& text) override { Ask([&] { inner_.ShowWarning(text); }); }
  bool AskYesNo(const std::string& text) override { return Ask([&] { return inner_.AskYesNo(text); }); }
  bool AskWarning(const std::string& text) override { return Ask([&] { return inner_.AskWarning(text); }); }
  TBackgroundAnswer AskBackground(long double& coefficient) override {
    return Ask([&] { return inner_.AskBackground(coefficient); });
  }

 private:
  TEnginePrompts& inner_;
  bool& busy_;
};

// busy_ is declared after busyPrompts_ and has no value yet at this point. TBusyPrompts may bind a
// reference to it here but must not read it in its constructor.
TProcessingControl::TProcessingControl(TProgramConfiguration& config, TEnginePrompts& prompts,
                                       TProgressSink& progress)
    : config_(config), prompts_(prompts), progress_(progress),
      busyPrompts_(std::make_unique<TBusyPrompts>(prompts, busy_)) {}

TRunOutcome TProcessingControl::RunOperation(int op, TImageWindowData& window, bool repeat) {
  TRunOutcome out;
  if (!window.Image || !window.Regions || !window.Areas) return out;
  busy_ = true;
  // Read once per run: a change of the setting during a question must not make DiscardResult treat
  // the window's own image as a copy, or the reverse.
  newWindow_ = config_.CreateNewWindow;
  // Local copies, so a run that fails leaves the natural points of the window as they were.
  TRGBTriple white = window.NaturalWhite, black = window.NaturalBlack;
  TResult result;
  bool ok = false;
  try {
    switch (op) {
      case opCorrectImage: ok = RunCorrectImage(window, repeat, result, white, black); break;
      case opCorrectLayer: ok = RunCorrectLayer(window, repeat, result); break;
      case opReplaceLayerColor:
      case opFillLayer:
      case opTransferLayer: ok = RunLayerOperation(op, window, repeat, result); break;
      case opFilter: ok = RunFilter(window, repeat, result); break;
      case opConvertToGray: ok = RunGrayConversion(window, result); break;
      default: break;
    }
  } catch (const std::bad_alloc&) {
    // Drops the copy before the message appears, which also gives its memory back first. An image
    // changed in place is not restored.
    DiscardResult(result);
    busyPrompts_->ShowError(EngineTexts::OutOfMemory);
    ok = false;
  }
  if (ok && (op == opCorrectImage || op == opCorrectLayer)) {
    config_.Gamma = 1.0f;
    out.GammaReset = true;
  }
  if (!ok) {
    busy_ = false;
    return out;
  }
  // The other operations carry the flag over unchanged. It matters later, because the automatic
  // correction of the next run depends on it.
  result.Image->Processed = op == opCorrectImage || op == opCorrectLayer ? true : window.Image->Processed;
  // With a new window the source window keeps its own natural points, and the new ones travel only
  // in the outcome.
  if (newWindow_) {
    out.NewImage = std::move(result.Owned);
    out.NaturalWhite = white;
    out.NaturalBlack = black;
  } else {
    window.NaturalWhite = white;
    window.NaturalBlack = black;
    out.NaturalWhite = white;
    out.NaturalBlack = black;
  }
  out.Success = true;
  busy_ = false;
  return out;
}

// In place, source and destination of the kernel are the same image. For a new window all pixels
// are copied first, so whatever a kernel leaves unwritten shows the original.
bool TProcessingControl::ResultImage(const TImageWindowData& window, TResult& result) {
  if (!newWindow_) {
    result.Image = window.Image;
    return true;
  }
  auto copy = std::make_unique<TDIBImage>();
  if (!copy->CreateLike(*window.Image)) {
    busyPrompts_->ShowError(EngineTexts::OutOfMemory);
    return false;
  }
  std::memcpy(copy->Bits, window.Image->Bits, static_cast<size_t>(window.Image->ImageBytes()));
  copy->Processed = window.Image->Processed;
  // The pointer is taken before the move, which empties copy. The image itself stays at the same
  // address, so Image remains valid for as long as Owned holds it.
  result.Image = copy.get();
  result.Owned = std::move(copy);
  return true;
}

void TProcessingControl::DiscardResult(TResult& result) {
  if (newWindow_) {
    result.Owned.reset();
    result.Image = nullptr;
  }
}

bool TProcessingControl::RunKernel(const char* caption, bool cancellable,
                                   const std::function<bool(const TProgress&)>& kernel) {
  // Ends the progress on every way out, including an exception from the kernel, so it is closed
  // before RunOperation shows the out-of-memory message. It is created after BeginProgress, so no
  // end is sent for a beginning that threw.
  struct TEnd {
    TProgressSink& sink;
    ~TEnd() { sink.EndProgress(); }
  };
  progress_.BeginProgress(caption, cancellable);
  TEnd end{progress_};
  TProgressSink& sink = progress_;
  return kernel([&sink](float fraction) { return sink.ReportProgress(fraction); });
}

// Hands out a clone and keeps its own, so the caller may use up the result without spoiling the
// next Repeat. The parameters are saved before any pixel is written: a run cancelled later in its
// kernel can still be repeated. Null means that ComputeCorrection gave up, and the older saved
// parameters then stay.
std::unique_ptr<TCorrectionParams> TProcessingControl::CorrectImageParams(TImageWindowData& window, bool repeat) {
  if (repeat && lastRun_.CorrectImage) return lastRun_.CorrectImage->Clone();
  auto params = std::make_unique<TCorrectionParams>();
  params->UseMask = false;
  // Automatic correction applies here only to a picture not yet processed. RunCorrectLayer uses
  // the opposite condition.
  params->Auto = !window.Image->Processed && config_.AutoCorrection;
  if (!ComputeCorrection(window, config_, *busyPrompts_, *params)) return nullptr;
  lastRun_.CorrectImage = params->Clone();
  return params;
}

int TProcessingControl::CorrectImageRows(const TRefRegionList& regions, bool repeat) const {
  // Must stay the same condition as in CorrectImageParams, or the front end would wait for the
  // wrong number of rows.
  if (repeat && lastRun_.CorrectImage) return 0;  // nothing is measured
  return CorrectionRowsNeeded(regions, config_);
}

// Busy() is true only while the parameters are computed. It is false again when the front end
// starts on the rows.
std::unique_ptr<TCorrectionParams> TProcessingControl::PrepareCorrectImage(TImageWindowData& window, bool repeat) {
  if (!window.Image || !window.Regions || !window.Areas) return nullptr;
  busy_ = true;
  std::unique_ptr<TCorrectionParams> params;
  try {
    params = CorrectImageParams(window, repeat);
  } catch (const std::bad_alloc&) {
    busyPrompts_->ShowError(EngineTexts::OutOfMemory);
    params.reset();
  }
  busy_ = false;
  return params;
}

void TProcessingControl::CorrectImageDone(TDIBImage& image) {
  config_.Gamma = 1.0f;
  image.Processed = true;
}

bool TProcessingControl::RunCorrectImage(TImageWindowData& window, bool repeat, TResult& result,
                                         TRGBTriple& white, TRGBTriple& black) {
  // Parameters come before the copy, so a user who stops at a question causes no image to be
  // allocated.
  const std::unique_ptr<TCorrectionParams> params = CorrectImageParams(window, repeat);
  if (!params) return false;
  if (!ResultImage(window, result)) return false;
  const bool done = RunKernel(EngineTexts::CorrectingImage, newWindow_, [&](const TProgress& progress) {
    return ApplyCorrection(*window.Image, *result.Image, *params, progress);
  });
  // The natural points follow the transfer that the tables applied.
  white = ApplyTriple(params->ResultTables, white);
  black = ApplyTriple(params->ResultTables, black);
  // The points were already converted above, but RunOperation ignores them when this returns
  // false.
  if (!done) {
    DiscardResult(result);
    return false;
  }
  return true;
}

namespace {
// The size must be set first, because AllocateMask gets nothing but the mask itself.
bool NewMask(const TDIBImage& image, TBitMask& mask) {
  mask.Width = image.Width();
  mask.Height = image.Height();
  return AllocateMask(mask);
}
}  // namespace

// A repeat reuses the tables and layer ranges, but the mask is always rebuilt from the present
// image and areas. The same ranges can therefore select other pixels than last time.
bool TProcessingControl::RunCorrectLayer(TImageWindowData& window, bool repeat, TResult& result) {
  std::unique_ptr<TCorrectionParams> params;
  const bool fresh = !(repeat && lastRun_.CorrectLayer);
  if (!fresh) {
    params = lastRun_.CorrectLayer->Clone();
  } else {
    params = std::make_unique<TCorrectionParams>();
    params->UseMask = true;
    params->Auto = window.Image->Processed && config_.AutoCorrection;
    if (!ComputeCorrection(window, config_, *busyPrompts_, *params)) return false;
    if (!BuildLayerRanges(window, config_.LayerRange, params->LayerRanges, *busyPrompts_)) return false;
  }
  if (!NewMask(*window.Image, params->Mask)) {
    busyPrompts_->ShowError(EngineTexts::OutOfMemory);
    return false;
  }
  BuildAreaMask(*window.Areas, params->Mask);
  // Takes the mask after BuildAreaMask has worked on it, so the order of the two calls matters.
  // The last argument is the progress callback: null means that this selection reports nothing and
  // cannot be cancelled.
  SelectLayer(*window.Image, params->LayerRanges, params->Mask, nullptr, nullptr);
  if (fresh) lastRun_.CorrectLayer = params->Clone();
  if (!ResultImage(window, result)) return false;
  const bool done = RunKernel(EngineTexts::CorrectingLayer, newWindow_, [&](const TProgress& progress) {
    return ApplyCorrection(*window.Image, *result.Image, *params, progress);
  });
  FreeMask(params->Mask);
  if (!done) {
    DiscardResult(result);
    return false;
  }
  return true;
}

bool TProcessingControl::RunLayerOperation(int op, TImageWindowData& window, bool repeat, TResult& result) {
  // Operations 2, 3 and 4 map to entries 0, 1 and 2; opTransferLayer gives 4 - 2 = 2. The captions
  // below use the same index, so the three numbers must stay consecutive.
  TLastRun::TLayerEntry& entry = lastRun_.Layer[op - opReplaceLayerColor];
  const TLayerRangeList* list;
  TRGBTriple color;
  if (repeat && entry.Ranges) {
    list = entry.Ranges.get();
    // A repeat uses the colour of the saved run, even if the current colour has been changed
    // since.
    color = entry.Color;
  } else {
    auto fresh = std::make_unique<TLayerRangeList>();
    if (!BuildLayerRanges(window, config_.LayerRange, *fresh, *busyPrompts_)) return false;
    color = MakeTriple(config_.CurrentColor[0], config_.CurrentColor[1], config_.CurrentColor[2]);
    // Stored only after the ranges were built, so a stopped question leaves the older entry
    // intact. From here on list points into lastRun_, which must not change until the kernel is
    // done.
    entry.Ranges = std::move(fresh);
    entry.Color = color;
    list = entry.Ranges.get();
  }
  TBitMask mask;
  if (!NewMask(*window.Image, mask)) {
    busyPrompts_->ShowError(EngineTexts::OutOfMemory);
    return false;
  }
  BuildAreaMask(*window.Areas, mask);
  SelectLayer(*window.Image, *list, mask, nullptr, nullptr);
  if (!ResultImage(window, result)) return false;
  static const char* const captions[3] = {EngineTexts::ReplacingColor, EngineTexts::FillingLayer,
                                          EngineTexts::TransferringLayer};
  const bool done = RunKernel(captions[op - opReplaceLayerColor], newWindow_, [&](const TProgress& progress) {
    return LayerKernel(*window.Image, *result.Image, mask, progress, color, op);
  });
  if (!done) {
    DiscardResult(result);
    return false;
  }
  return true;
}

// Each pass selects its pixels afresh, since the pass before may have moved some into or out of
// the ranges. The ranges themselves stay fixed for all passes.
bool TProcessingControl::RunFilter(TImageWindowData& window, bool repeat, TResult& result) {
  if (!(repeat && lastRun_.Filter)) {
    auto fresh = std::make_unique<TLayerRangeList>();
    if (!BuildPixelRanges(window, config_.FilterRange, *fresh, *busyPrompts_)) return false;
    lastRun_.Filter = std::move(fresh);
  }
  const TLayerRangeList& list = *lastRun_.Filter;
  TBitMask mask;
  if (!NewMask(*window.Image, mask)) {
    busyPrompts_->ShowError(EngineTexts::OutOfMemory);
    return false;
  }
  if (!ResultImage(window, result)) return false;
  // The passes box allows 1..10; a configuration file may hold anything.
  const int passes = std::clamp<int>(config_.FilterPasses, 1, 10);
  bool done = true;
  for (int pass = 1; pass <= passes && done; ++pass) {
    // With three passes into a new window, pass 1 reads the window's image and writes the copy,
    // while passes 2 and 3 read and write the copy. In place, all of them use the one image.
    const TDIBImage& image = pass == 1 ? *window.Image : *result.Image;
    // One mask serves all passes, so the selection of the previous pass has to be wiped first.
    FillMaskRect(mask, nullptr, false);
    BuildAreaMask(*window.Areas, mask);
    // Nothing has changed yet during the first analysis, so it may always be cancelled.
    done = RunKernel(EngineTexts::AnalysingImage, pass == 1 || newWindow_, [&](const TProgress& progress) {
      return SelectLayer(image, list, mask, nullptr, progress);
    });
    if (!done) break;
    // In place, Cancel is not offered here, because stopping would leave the picture partly
    // filtered.
    done = RunKernel(EngineTexts::CorrectingImage, newWindow_, [&](const TProgress& progress) {
      return FilterKernel(image, *result.Image, &mask, progress);
    });
  }
  if (!done) {
    DiscardResult(result);
    return false;
  }
  return true;
}

// Asks nothing and saves nothing, so Repeat and Start do the same here.
bool TProcessingControl::RunGrayConversion(TImageWindowData& window, TResult& result) {
  if (!ResultImage(window, result)) return false;
  const bool done = RunKernel(EngineTexts::ConvertingToGray, newWindow_, [&](const TProgress& progress) {
    return GrayKernel(*window.Image, *result.Image, nullptr, progress);
  });
  if (!done) {
    DiscardResult(result);
    return false;
  }
  return true;
}
