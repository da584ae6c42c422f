#pragma once
// The program's one pool of worker threads.
//
// A kernel whose rows do not depend on each other runs in bands: contiguous
// row ranges, one per thread, the calling thread working on them too (the
// pool keeps Threads() - 1 workers). Each row is written by exactly one band,
// so the result is the same byte for byte as on one thread. With one thread
// or a single row the band runs inline, with no hand-off. Idle workers sleep.
//
//   pool.RunBands(rows, [&](int first, int end) { for (int y = first; y < end; ++y) ... });
//   if (!pool.RunRows(rows, progress, [&](int y) { ... })) return false;  // cancelled
//
// RunRows hands its rows out in several pieces per thread, taken in turn,
// so that threads whose rows cost more (or which the machine slows) do not
// hold up the rest.
//
// RunRows (and RunBandsReporting, for bands that keep state across rows)
// reports once per row of the whole picture, k/rows for k = 1..rows, always
// on the calling thread, so a progress dialog needs no locking; a callback
// that returns false stops every band at its next row. After a cancel, rows
// beyond the ones reported may have been written: the caller discards the
// result as it would on one thread.
//
// A call made from inside a band runs inline, so nesting never waits for
// threads that are all busy. Several threads may call the pool at once.
//
// A batch of N files shares the cores: RunJobs runs the N jobs, up to
// Threads() at once, each with ShareOf(N) threads for its own bands; a batch
// that runs on threads of its own gives each a TCoreShare(ShareOf(N)).
//
// Exceptions thrown by a band or a job reach the caller once every band has
// stopped.
#include <functional>
#include <memory>

#include "base/Progress.h"

// Handed to a band of RunBandsReporting: call RowDone() after each row; false
// means the operation was cancelled and the band must return now.
class TRowTicker {
 public:
  virtual bool RowDone() = 0;

 protected:
  ~TRowTicker() = default;
};

class TWorkerPool {
 public:
  // Sized by DefaultThreads() when first used; joined at process exit.
  static TWorkerPool& Shared();
  // TINTWELL_THREADS (a whole number, clamped to 1..256) or else the cores.
  static int DefaultThreads();

  // A pool of its own (for tests); threads start on first parallel use.
  explicit TWorkerPool(int threads);
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // Threads that work on a call, the calling thread included.
  int Threads() const;
  // Threads each of `workers` concurrent workers may use: Threads()/workers, at least 1.
  int ShareOf(int workers) const;
  // Threads a call made on this thread now would use at most: 1 inside a
  // band, else Threads() cut to this thread's TCoreShare.
  int ThreadsHere() const;

  using TBand = std::function<void(int firstRow, int endRow)>;
  using TReportingBand = std::function<void(int firstRow, int endRow, TRowTicker& ticker)>;

  // maxThreads > 0 limits this call further; 0 uses what the pool and any
  // TCoreShare of this thread allow.
  void RunBands(int rows, const TBand& band, int maxThreads = 0);
  // false when the progress callback cancelled.
  bool RunRows(int rows, const TProgress& progress, const std::function<void(int row)>& perRow,
               int maxThreads = 0);
  bool RunBandsReporting(int rows, const TProgress& progress, const TReportingBand& band,
                         int maxThreads = 0);

  // Runs job(0) .. job(count - 1), up to this thread's limit at once; each job
  // runs under a TCoreShare of the threads left to it, so its own bands take
  // their part of the cores and no more.
  void RunJobs(int count, const std::function<void(int job)>& job);

 private:
  // As RunBands and RunBandsReporting, in contiguous pieces of about
  // rows / (threads * piecesPerThread) rows, taken in turn by whichever
  // thread is free.
  void RunPieces(int rows, const TBand& band, int maxThreads, int piecesPerThread);
  bool RunPiecesReporting(int rows, const TProgress& progress, const TReportingBand& band, int maxThreads,
                          int piecesPerThread);
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// While alive, pool calls made on this thread use at most `threads` threads
// (never more than an enclosing share allows).
class TCoreShare {
 public:
  explicit TCoreShare(int threads);
  ~TCoreShare();
  TCoreShare(const TCoreShare&) = delete;
  TCoreShare& operator=(const TCoreShare&) = delete;

  // This thread's limit; 0 when none is set.
  static int Current();

 private:
  int previous_;
};
