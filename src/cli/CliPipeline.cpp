#include "cli/CliPipeline.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/WorkerPool.h"
#include "correction/ProcessingControl.h"
#include "correction/TableKernels.h"
#include "image/Jpeg.h"

namespace {

// How far the decoding thread is, and how it ended.
class TDecodeState {
 public:
  // The decoder's side: rows 0..done-1 are in (0: the picture is allocated).
  bool Rows(int done) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = done;
    started_ = true;
    if (done == 0 || done >= wanted_) changed_.notify_all();
    return !stop_ && !Interrupted();
  }
  void Finish(int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    code_ = code;
    changed_.notify_all();
  }
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }

  // Waits until the picture is allocated (rows < 0), until rows 0..rows-1 are
  // in, or (whole) until the decode has ended well. False when the decode
  // failed or the user interrupted. Progress goes on meanwhile: half for the
  // rows decoded, half for those written.
  bool WaitFor(int rows, bool whole, TProgressSink& progress, int height, int written) {
    std::unique_lock<std::mutex> lock(mutex_);
    wanted_ = std::max(rows, 1);
    for (;;) {
      if (finished_) return code_ == jpgOk;
      if (!whole && started_ && done_ >= rows) return true;
      const int done = done_;
      lock.unlock();
      if (height > 0 && !progress.ReportProgress(static_cast<float>(done + written) / (2.0f * height)))
        return false;
      lock.lock();
      if (finished_ || (!whole && started_ && done_ >= rows)) continue;
      // The interrupt handler cannot notify: look at its flag now and then.
      changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
  }
  int Done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
  }
  int Code() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_ ? code_ : jpgReadCancelled;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int done_ = 0, wanted_ = 1, code_ = jpgOk;
  bool started_ = false, finished_ = false, stop_ = false;
};

// The corrected (or grey) picture for the writer, each band once the
// decoder has passed it (the last once the decode has ended well, so that a
// file whose end is damaged is never committed). The rows are corrected in
// place, so the picture ends as the whole kernel leaves it.
class TCorrectedBands : public TBandSource {
 public:
  TCorrectedBands(TDIBImage& picture, const TRowKernel& kernel, TDecodeState& state, TProgressSink& progress)
      : picture_(picture), kernel_(kernel), state_(state), progress_(progress) {}
  const BITMAPINFOHEADER* Header() const override { return picture_.Header; }
  bool Fill(int first, int count, uint8_t* bits) override {
    const int height = picture_.Height(), width = picture_.Width();
    const int end = first + count;
    if (first < 0 || count < 1 || end > height) return false;
    if (!state_.WaitFor(end, end == height, progress_, height, written_)) return false;
    // Every row decoded so far, not only the band's: when the decoder is far
    // ahead (the marks lay low), the rows go on all cores as the whole
    // kernel's do, and the encoder's thread does not correct them alone.
    const int ready = std::max(end, state_.Done());
    if (ready > corrected_) {
      const int from = corrected_;
      TWorkerPool::Shared().RunBands(ready - from, [&](int a, int b) {
        // From the band's last row up: forwards in memory.
        for (int y = from + b - 1; y >= from + a; --y) kernel_(picture_.Row(y), width);
      }, KernelThreads(int64_t{width} * (ready - from)));
      corrected_ = ready;
    }
    // Rows first .. end - 1 lie bottom-up in one piece, as the band wants them.
    std::memcpy(bits, picture_.Row(end - 1), static_cast<size_t>(count * picture_.RowBytes()));
    written_ = end;
    return progress_.ReportProgress(static_cast<float>(state_.Done() + written_) / (2.0f * height));
  }

 private:
  TDIBImage& picture_;
  const TRowKernel& kernel_;
  TDecodeState& state_;
  TProgressSink& progress_;
  int corrected_ = 0, written_ = 0;
};

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

bool PipelineApplies(const TCliContext& ctx, const std::string& command, const std::string& input,
                     const std::string& output) {
  if (!ctx.Overlap || (command != "correct" && command != "gray")) return false;
  if (ImageFormatOf(input) != TImageFormat::Jpeg) return false;
  const TImageFormat out = ImageFormatOf(output);
  // BMP stores its rows from the bottom: nothing to write before the end.
  if (out != TImageFormat::Jpeg && out != TImageFormat::Tiff) return false;
  // A missing file is reported by the ordinary way.
  return Exists(input) && EngineRowsNeeded(ctx) >= 0;
}

TPipelineOutcome ProcessPipelined(TCliContext& ctx, const std::string& command, const std::string& input,
                                  const std::string& output, std::unique_ptr<TDIBImage>& spare) {
  std::unique_ptr<TDIBImage> picture = spare ? std::move(spare) : std::make_unique<TDIBImage>();
  TDecodeState state;
  // Read whole before anything else, a damaged file showed its read error
  // and nothing of the engine or the writer: their messages wait until the
  // decode is done, and the read error wins over their statuses.
  ctx.Messages.Hold();
  ctx.Progress.BeginProgress(command == "gray" ? EngineTexts::ConvertingToGray : EngineTexts::CorrectingImage, true);
  TDIBImage* const target = picture.get();
  std::thread decoder([&state, target, &input] {
    int code = jpgReadCancelled;
    try {
      code = ReadJpegRows(input, *target, [&state](int done) { return state.Rows(done); });
    } catch (...) {
      code = jpgOutOfMemory;
    }
    state.Finish(code);
  });
  // Should anything throw, no thread outlives the call and no message stays held.
  struct TJoin {
    TDecodeState& state;
    std::thread& thread;
    TTerminalMessages& messages;
    ~TJoin() {
      if (thread.joinable()) {
        state.Stop();
        thread.join();
        messages.Release(true);
      }
    }
  } join{state, decoder, ctx.Messages};

  int status = cliOk;
  bool saving = false;
  if (!state.WaitFor(-1, false, ctx.Progress, 0, 0)) {
    status = cliFailed;  // the decode's outcome below says why
  } else {
    const int height = picture->Height();
    TRowKernel kernel;
    if (!state.WaitFor(std::min(EngineRowsNeeded(ctx), height), false, ctx.Progress, height, 0))
      status = cliFailed;  // likewise
    else
      status = PrepareEngineRows(ctx, *picture, kernel);
    if (status == cliOk) {
      TCorrectedBands bands(*picture, kernel, state, ctx.Progress);
      ctx.Messages.SetContext(output);
      TImageFileHost host{ctx.Messages, nullptr};
      if (!SaveImageBands(bands, output, ctx.Save, host)) status = cliFailed, saving = true;
    }
  }
  // The decode's outcome comes first, as it did when the picture was read
  // before anything else.
  if (!Interrupted()) state.WaitFor(0, true, ctx.Progress, 0, 0);
  state.Stop();
  decoder.join();
  ctx.Progress.EndProgress();
  const int code = state.Code();
  if (code != jpgOk) {
    ctx.Messages.Release(false);
    if (Interrupted()) return {cliInterrupted, false};
    ctx.Messages.SetContext(input);
    ctx.Messages.ShowError(JpegResultMessage(code, input));
    return {cliFailed, false};
  }
  ctx.Messages.Release(true);
  if (status == cliOk) {
    EngineRowsDone(*picture);
    spare = std::move(picture);
    return {cliOk, false};
  }
  if (Interrupted() || status == cliInterrupted) return {cliInterrupted, false};
  return {status, saving};
}
