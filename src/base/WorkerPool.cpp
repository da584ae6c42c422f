#include "base/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxThreads = 256;

thread_local int tShare = 0;      // TCoreShare limit of this thread, 0: none
thread_local int tBandDepth = 0;  // > 0 while this thread runs a band

struct TBandScope {
  TBandScope() { ++tBandDepth; }
  ~TBandScope() { --tBandDepth; }
};

struct TShareScope {
  explicit TShareScope(int share) : previous(tShare) { tShare = share; }
  ~TShareScope() { tShare = previous; }
  int previous;
};

int BandStart(int rows, int bands, int band) {
  return static_cast<int>(static_cast<int64_t>(rows) * band / bands);
}

// Units of a call on `threads` threads, each taking piecesPerThread of
// them on average; never more than the rows.
int Pieces(int rows, int threads, int piecesPerThread) {
  return static_cast<int>(std::min<int64_t>(rows, int64_t{threads} * piecesPerThread));
}

// One call on the pool: `units` bands or jobs, claimed one at a time by the
// calling thread and by at most `maxHelpers` workers at once.
struct TBatch {
  virtual ~TBatch() = default;
  virtual void Unit(int unit, bool onCaller) = 0;
  // The calling thread, after it has claimed every unit: returns once all
  // of them have finished.
  virtual void WaitAsCaller() {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return finished == units; });
  }

  void Run(int unit, bool onCaller) {
    if (cancel.load()) return;
    try {
      Unit(unit, onCaller);
    } catch (...) {
      std::lock_guard guard(m);
      if (!error) error = std::current_exception();
      cancel = true;
    }
  }
  // The batch may be gone once this returns for its last unit.
  void Finish() {
    std::lock_guard guard(m);
    ++finished;
    cv.notify_all();
  }

  int units = 0;
  int maxHelpers = 0;
  int next = 0, helpers = 0;  // under the pool's mutex
  std::mutex m;               // guards what follows
  std::condition_variable cv;
  int finished = 0;
  std::exception_ptr error;
  std::atomic<bool> cancel{false};
};

struct TBandBatch final : TBatch {
  TBandBatch(int rows, const TWorkerPool::TBand& band) : rows(rows), band(band) {}
  void Unit(int unit, bool) override {
    TBandScope scope;
    band(BandStart(rows, units, unit), BandStart(rows, units, unit + 1));
  }
  int rows;
  const TWorkerPool::TBand& band;
};

struct TJobBatch final : TBatch {
  TJobBatch(int share, const std::function<void(int)>& job) : share(share), job(job) {}
  void Unit(int unit, bool) override {
    TShareScope scope(share);
    job(unit);
  }
  int share;
  const std::function<void(int)>& job;
};

// Rows finish on every thread; the calling thread alone reports them, in
// order of completion counts, one call per row.
struct TReportingBatch final : TBatch {
  struct TCallerTicker final : TRowTicker {
    explicit TCallerTicker(TReportingBatch& b) : b(b) {}
    bool RowDone() override {
      b.rowsDone.fetch_add(1);
      b.Report();
      return !b.cancel.load();
    }
    TReportingBatch& b;
  };
  struct TWorkerTicker final : TRowTicker {
    explicit TWorkerTicker(TReportingBatch& b) : b(b) {}
    bool RowDone() override {
      const int done = b.rowsDone.fetch_add(1) + 1;
      // Either the caller sees the new count before it sleeps, or it has
      // announced its sleep and is woken here: at every wakeStep-th row,
      // as a wake per row costs more than short rows. It then reports every
      // row done so far; the end of each band wakes it too. With nothing to
      // report to, only those ends wake it.
      if (b.progress && done % b.wakeStep == 0 && b.callerWaiting.load()) {
        std::lock_guard guard(b.m);
        b.cv.notify_all();
      }
      return !b.cancel.load();
    }
    TReportingBatch& b;
  };

  TReportingBatch(int rows, const TProgress& progress, const TWorkerPool::TReportingBand& band)
      : rows(rows), progress(progress), band(band), wakeStep(std::max(1, rows / 512)) {}

  void Unit(int unit, bool onCaller) override {
    TBandScope scope;
    TCallerTicker callerTicker(*this);
    TWorkerTicker workerTicker(*this);
    TRowTicker& ticker = onCaller ? static_cast<TRowTicker&>(callerTicker) : workerTicker;
    band(BandStart(rows, units, unit), BandStart(rows, units, unit + 1), ticker);
  }

  // Calling thread only. A callback that throws stops the bands like a
  // cancel; its exception waits until they have stopped.
  void Report() {
    const int done = std::min(rowsDone.load(), rows);
    while (!cancelled && reported < done) {
      ++reported;
      bool goOn = false;
      try {
        goOn = ReportTo(progress, static_cast<float>(reported) / static_cast<float>(rows));
      } catch (...) {
        std::lock_guard guard(m);
        if (!error) error = std::current_exception();
      }
      if (!goOn) {
        cancelled = true;
        cancel = true;
      }
    }
  }

  void WaitAsCaller() override {
    for (;;) {
      bool all;
      {
        std::unique_lock lock(m);
        callerWaiting = true;
        cv.wait(lock, [&] { return finished == units || (!cancelled && rowsDone.load() > reported); });
        callerWaiting = false;
        all = finished == units;
      }
      Report();
      if (all) return;
    }
  }

  int rows;
  const TProgress& progress;
  const TWorkerPool::TReportingBand& band;
  const int wakeStep;
  std::atomic<int> rowsDone{0};
  std::atomic<bool> callerWaiting{false};
  int reported = 0;        // calling thread only
  bool cancelled = false;  // calling thread only
};

// One thread's rows in order, reporting as it goes: the one-thread path.
struct TInlineTicker final : TRowTicker {
  TInlineTicker(int rows, const TProgress& progress) : rows(rows), progress(progress) {}
  bool RowDone() override {
    if (cancelled) return false;
    ++done;
    cancelled = !ReportTo(progress, static_cast<float>(done) / static_cast<float>(rows));
    return !cancelled;
  }
  int rows;
  const TProgress& progress;
  int done = 0;
  bool cancelled = false;
};

}  // namespace

struct TWorkerPool::TImpl {
  explicit TImpl(int threads) : threads(std::clamp(threads, 1, kMaxThreads)) {}

  ~TImpl() {
    {
      std::lock_guard guard(m);
      stopping = true;
    }
    cv.notify_all();
    for (std::thread& worker : workers) worker.join();
  }

  // Threads a call may use, before counting its rows.
  int Limit(int maxThreads) const {
    if (tBandDepth > 0) return 1;
    int n = threads;
    if (tShare > 0) n = std::min(n, tShare);
    if (maxThreads > 0) n = std::min(n, maxThreads);
    return n;
  }

  TBatch* Eligible() {
    for (TBatch* b : queue)
      if (b->helpers < b->maxHelpers) return b;
    return nullptr;
  }

  // Under the mutex. A batch leaves the queue when its last unit is claimed.
  bool Claim(TBatch& b, int& unit) {
    if (b.next >= b.units) return false;
    unit = b.next++;
    if (b.next == b.units) queue.erase(std::find(queue.begin(), queue.end(), &b));
    return true;
  }

  void Work() {
    std::unique_lock lock(m);
    for (;;) {
      TBatch* b = nullptr;
      cv.wait(lock, [&] { return stopping || (b = Eligible()) != nullptr; });
      if (!b) return;
      ++b->helpers;
      int unit;
      bool have = Claim(*b, unit);
      while (have) {
        lock.unlock();
        b->Run(unit, false);
        lock.lock();
        have = Claim(*b, unit);
        if (!have) --b->helpers;
        // Claim the next unit before finishing this one: a batch whose units
        // have all finished may be gone.
        lock.unlock();
        b->Finish();
        lock.lock();
      }
    }
  }

  // The calling thread posts the batch, works on it and waits for it.
  void Run(TBatch& b) {
    {
      std::lock_guard guard(m);
      if (!started) {
        started = true;
        try {
          for (int i = 1; i < threads; ++i) workers.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
          // Fewer workers: the calling thread does what they do not.
        }
      }
      queue.push_back(&b);
    }
    // One wake-up call for all the workers where the batch may use them all:
    // each call costs the caller a system call before it starts its own part.
    if (b.maxHelpers >= threads - 1)
      cv.notify_all();
    else
      for (int i = 0; i < b.maxHelpers; ++i) cv.notify_one();
    for (;;) {
      int unit;
      {
        std::lock_guard guard(m);
        if (!Claim(b, unit)) break;
      }
      b.Run(unit, true);
      b.Finish();
    }
    b.WaitAsCaller();
    if (b.error) std::rethrow_exception(b.error);
  }

  const int threads;
  std::mutex m;
  std::condition_variable cv;
  std::deque<TBatch*> queue;
  std::vector<std::thread> workers;
  bool started = false, stopping = false;
};

TWorkerPool& TWorkerPool::Shared() {
  static TWorkerPool pool(DefaultThreads());
  return pool;
}

int TWorkerPool::DefaultThreads() {
  if (const char* text = std::getenv("TINTWELL_THREADS"); text && *text) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end == '\0') return static_cast<int>(std::clamp<long>(n, 1, kMaxThreads));
  }
  return static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxThreads));
}

TWorkerPool::TWorkerPool(int threads) : impl_(std::make_unique<TImpl>(threads)) {}
TWorkerPool::~TWorkerPool() = default;

int TWorkerPool::Threads() const { return impl_->threads; }

int TWorkerPool::ThreadsHere() const { return impl_->Limit(0); }

int TWorkerPool::ShareOf(int workers) const { return std::max(1, impl_->threads / std::max(1, workers)); }

void TWorkerPool::RunBands(int rows, const TBand& band, int maxThreads) { RunPieces(rows, band, maxThreads, 1); }

void TWorkerPool::RunPieces(int rows, const TBand& band, int maxThreads, int piecesPerThread) {
  if (rows <= 0) return;
  const int n = std::min(impl_->Limit(maxThreads), rows);
  if (n <= 1) {
    band(0, rows);
    return;
  }
  TBandBatch batch(rows, band);
  batch.units = Pieces(rows, n, piecesPerThread);
  batch.maxHelpers = n - 1;
  impl_->Run(batch);
}

bool TWorkerPool::RunBandsReporting(int rows, const TProgress& progress, const TReportingBand& band,
                                    int maxThreads) {
  return RunPiecesReporting(rows, progress, band, maxThreads, 1);
}

bool TWorkerPool::RunPiecesReporting(int rows, const TProgress& progress, const TReportingBand& band,
                                     int maxThreads, int piecesPerThread) {
  if (rows <= 0) return true;
  const int n = std::min(impl_->Limit(maxThreads), rows);
  if (n <= 1) {
    TInlineTicker ticker(rows, progress);
    band(0, rows, ticker);
    return !ticker.cancelled;
  }
  TReportingBatch batch(rows, progress, band);
  batch.units = Pieces(rows, n, piecesPerThread);
  batch.maxHelpers = n - 1;
  impl_->Run(batch);
  return !batch.cancelled;
}

bool TWorkerPool::RunRows(int rows, const TProgress& progress, const std::function<void(int row)>& perRow,
                          int maxThreads) {
  // Rows cost unevenly (a selection's rows by their colours, any band by
  // the threads the machine lends it), so each thread takes several pieces
  // in turn rather than one band: the threads then finish together.
  constexpr int kPiecesPerThread = 8;
  if (!progress) {  // nothing to report to and nothing to cancel: no count of rows shared by the bands
    RunPieces(
        rows,
        [&](int first, int end) {
          for (int y = first; y < end; ++y) perRow(y);
        },
        maxThreads, kPiecesPerThread);
    return true;
  }
  return RunPiecesReporting(
      rows, progress,
      [&](int first, int end, TRowTicker& ticker) {
        for (int y = first; y < end; ++y) {
          perRow(y);
          if (!ticker.RowDone()) return;
        }
      },
      maxThreads, kPiecesPerThread);
}

void TWorkerPool::RunJobs(int count, const std::function<void(int job)>& job) {
  if (count <= 0) return;
  const int limit = impl_->Limit(0);
  const int n = std::min(limit, count);
  const int share = std::max(1, limit / n);
  if (n <= 1) {
    TShareScope scope(share);
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  TJobBatch batch(share, job);
  batch.units = count;
  batch.maxHelpers = n - 1;
  impl_->Run(batch);
}

TCoreShare::TCoreShare(int threads) : previous_(tShare) {
  threads = std::max(1, threads);
  tShare = previous_ > 0 ? std::min(previous_, threads) : threads;
}

TCoreShare::~TCoreShare() { tShare = previous_; }

int TCoreShare::Current() { return tShare; }
