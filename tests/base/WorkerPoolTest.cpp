/*
 * Exercises a worker pool through its public calls, from plain bands of rows up to nested calls,
 * cancelling, exceptions and the sharing of threads between jobs. Nearly every test builds its own
 * pool with a chosen thread count, passes in lambdas that record what ran, and checks the records
 * after the call returns. The records are atomics, mutex-guarded containers, or plain variables
 * where one thread is expected to write them. Those checks also depend on the pool finishing its
 * work before it returns, since the lambdas capture locals of the test by reference. Limits on
 * threads are checked as upper bounds where scheduling may vary, and as exact counts where it may
 * not.
 */
#include "base/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;

// A hang is a failure, not a stuck test run.
void WithinSeconds(int seconds, const std::function<void()>& body) {
  // The body gets a thread of its own, so this thread stays free to watch the clock.
  auto done = std::async(std::launch::async, body);
  if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    std::fprintf(stderr, "worker pool test did not finish within %d s\n", seconds);
    // Returning or throwing here would hang as well: the destructor of a future from std::async
    // waits for the body to end.
    std::abort();
  }
  // Rethrows whatever the body threw, so an exception fails the test instead of getting lost.
  done.get();
}

// A row value that differs from row to row and column to column.
uint8_t Pixel(int y, int x) { return static_cast<uint8_t>((y * 131 + x * 7) ^ (y >> 3)); }

// Highest number of threads inside a section at once.
struct TConcurrency {
  void Enter() {
    const int now = ++active;
    // A failed exchange reloads seen, so the loop ends once a higher value is stored. With now 3
    // and highest 2, another thread storing 4 first makes seen 4, and the 4 stays.
    int seen = highest.load();
    while (now > seen && !highest.compare_exchange_weak(seen, now)) {}
  }
  void Leave() { --active; }
  std::atomic<int> active{0}, highest{0};
};

// A maxThreads of 0 sets no limit beyond the pool's threads and the number of rows.
struct TBandCase {
  int rows, threads, maxThreads;
};
// GoogleTest prints a parameter through this operator when a case fails.
std::ostream& operator<<(std::ostream& out, const TBandCase& c) {
  return out << c.rows << " rows, " << c.threads << " threads, at most " << c.maxThreads;
}

class BandCoverage : public testing::TestWithParam<TBandCase> {};

TEST_P(BandCoverage, EveryRowOnceInContiguousBandsWithinTheLimit) {
  const auto [rows, threads, maxThreads] = GetParam();
  TWorkerPool pool(threads);
  // Atomics can be neither copied nor moved, so the vector gets its full size at once and never
  // grows.
  std::vector<std::atomic<int>> visits(static_cast<size_t>(rows));
  std::mutex mutex;
  std::vector<std::pair<int, int>> bands;
  std::set<std::thread::id> workers;
  pool.RunBands(
      rows,
      [&](int first, int end) {
        {
          // The lock covers the two containers only. The rows are counted outside it, so that
          // bands can overlap in time and a row handed out twice would show up as 2.
          std::lock_guard guard(mutex);
          bands.emplace_back(first, end);
          workers.insert(std::this_thread::get_id());
        }
        for (int y = first; y < end; ++y) ++visits[static_cast<size_t>(y)];
      },
      maxThreads);

  for (int y = 0; y < rows; ++y) EXPECT_EQ(visits[static_cast<size_t>(y)], 1) << "row " << y;
  // The smallest of threads, rows and a positive maxThreads: 99 rows on 8 threads with at most 3
  // gives 3, and 3 rows on 2 threads with at most 5 gives 2. With 0 rows the limit is 0, so the
  // body must not run at all.
  int limit = std::min(threads, rows);
  if (maxThreads > 0) limit = std::min(limit, maxThreads);
  EXPECT_LE(static_cast<int>(bands.size()), std::max(limit, 0));
  EXPECT_LE(static_cast<int>(workers.size()), std::max(limit, 0));
  for (const auto& [first, end] : bands) EXPECT_LT(first, end) << "an empty band";
}

INSTANTIATE_TEST_SUITE_P(RowsAndThreads, BandCoverage,
                         testing::Values(TBandCase{0, 1, 0}, TBandCase{0, 4, 0}, TBandCase{1, 1, 0},
                                         TBandCase{1, 8, 0}, TBandCase{2, 3, 0}, TBandCase{7, 3, 0},
                                         TBandCase{7, 7, 0}, TBandCase{5, 16, 0}, TBandCase{101, 8, 0},
                                         TBandCase{1000, 3, 0}, TBandCase{1001, 6, 0}, TBandCase{99, 8, 3},
                                         TBandCase{99, 8, 1}, TBandCase{3, 2, 5}));

// The first call starts the workers; later ones must wake them from their
// sleep, whether the call may use every worker or only some.
TEST(WorkerPool, BandsRunOnSeveralThreadsAtOnce) {
  TWorkerPool pool(4);
  // Rows, wanted bands and maxThreads are the same number here, so the bands can only meet if each
  // row becomes a band with a thread to itself.
  for (const int bands : {4, 4, 3}) {
    std::this_thread::sleep_for(20ms);  // the workers go back to waiting
    std::atomic<int> started{0};
    std::atomic<bool> allMet{true};
    pool.RunBands(bands, [&](int, int) {
      ++started;
      // Without a deadline, a worker that never wakes would leave the other bands waiting forever;
      // this way it becomes a failed expectation.
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (started.load() < bands)
        if (std::chrono::steady_clock::now() > deadline) {
          allMet = false;
          return;
        } else {
          std::this_thread::sleep_for(1ms);
        }
    }, bands);
    EXPECT_TRUE(allMet) << "the " << bands << " bands never ran together";
  }
}

TEST(WorkerPool, PictureIsTheSameOnAnyNumberOfThreads) {
  constexpr int kWidth = 97, kRows = 333;
  enum TWay { kBands, kEachRow, kRowsWithProgress };
  auto render = [&](int threads, TWay way) {
    TWorkerPool pool(threads);
    std::vector<uint8_t> picture(static_cast<size_t>(kWidth * kRows), 0);
    auto row = [&](int y) {
      // Adding to a zeroed picture, rather than assigning, lets a row that ran twice show up as a
      // wrong value. Each row writes its own bytes, so no lock is needed.
      for (int x = 0; x < kWidth; ++x) picture[static_cast<size_t>(y * kWidth + x)] += Pixel(y, x);
    };
    if (way == kRowsWithProgress)
      EXPECT_TRUE(pool.RunRows(kRows, [](float) { return true; }, row));
    else if (way == kEachRow)
      EXPECT_TRUE(pool.RunRows(kRows, nullptr, row));
    else
      pool.RunBands(kRows, [&](int first, int end) {
        for (int y = first; y < end; ++y) row(y);
      });
    return picture;
  };
  // The picture from one thread is the reference that every other thread count and way of calling
  // must match byte for byte.
  const std::vector<uint8_t> serial = render(1, kBands);
  for (int threads : {2, 3, 8, 64})
    for (TWay way : {kBands, kEachRow, kRowsWithProgress})
      EXPECT_EQ(render(threads, way), serial) << threads << " threads, way " << way;
}

// Row 0 waits until row 50 has run. Were the rows one band per thread,
// row 50 would wait behind row 0 on the same thread; taken in pieces,
// another thread runs it.
TEST(WorkerPool, RowsAreTakenInPiecesSoOneSlowRowHoldsUpNoOthers) {
  for (bool withProgress : {false, true}) {
    TWorkerPool pool(4);
    std::atomic<bool> fiftyRan{false};
    std::atomic<int> runs{0};
    // A plain bool is enough: row 0 alone writes it, and it is read after the call has finished.
    bool waitedInVain = false;
    // An empty TProgress runs the rows without any reporting, which must hand them out in pieces
    // just the same.
    const TProgress progress = withProgress ? TProgress([](float) { return true; }) : TProgress();
    WithinSeconds(60, [&] {
      EXPECT_TRUE(pool.RunRows(400, progress, [&](int y) {
        ++runs;
        if (y == 50) fiftyRan = true;
        if (y != 0) return;
        // Shorter than the 60 s allowed outside, so a pool that holds row 50 back fails the
        // expectation below instead of aborting the whole run.
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!fiftyRan && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
        waitedInVain = !fiftyRan;
      }));
    });
    EXPECT_FALSE(waitedInVain) << "progress " << withProgress;
    EXPECT_EQ(runs.load(), 400);
  }
}

struct TProgressCase {
  int rows, threads, maxThreads;
};
std::ostream& operator<<(std::ostream& out, const TProgressCase& c) {
  return out << c.rows << " rows, " << c.threads << " threads, at most " << c.maxThreads;
}

class RowProgress : public testing::TestWithParam<TProgressCase> {};

TEST_P(RowProgress, OnceARowOnTheCallingThreadInOrderUpToOne) {
  const auto [rows, threads, maxThreads] = GetParam();
  TWorkerPool pool(threads);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> rowsRun{0};
  std::vector<float> fractions;
  bool aheadOfRows = false, offCaller = false;
  std::set<std::thread::id> workers;
  std::mutex mutex;
  const bool finished = pool.RunRows(
      rows,
      [&](float f) {
        // These variables have no lock because the callback is expected on the calling thread
        // alone; offCaller records any breach of that.
        offCaller |= std::this_thread::get_id() != caller;
        fractions.push_back(f);
        // After the push, the size is the number of rows reported so far. A row raises rowsRun as
        // its last step, so a larger size means a report came before its row was done.
        aheadOfRows |= static_cast<int>(fractions.size()) > rowsRun.load();
        return true;
      },
      [&](int) {
        {
          std::lock_guard guard(mutex);
          workers.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(200us);
        ++rowsRun;
      },
      maxThreads);

  EXPECT_TRUE(finished);
  EXPECT_FALSE(offCaller);
  EXPECT_FALSE(aheadOfRows) << "a row was reported before it was done";
  // An assertion that ends the test, because the loop below indexes fractions up to rows - 1.
  ASSERT_EQ(static_cast<int>(fractions.size()), rows);
  // The fractions are compared exactly, as k divided by rows: 3 rows must give 1/3, 2/3 and 1, in
  // that order. With 0 rows there must be no call at all.
  for (int k = 1; k <= rows; ++k)
    EXPECT_EQ(fractions[static_cast<size_t>(k - 1)], static_cast<float>(k) / static_cast<float>(rows));
  if (maxThreads == 1) {
    EXPECT_EQ(workers.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(RowsAndThreads, RowProgress,
                         testing::Values(TProgressCase{0, 4, 0}, TProgressCase{1, 4, 0}, TProgressCase{3, 8, 0},
                                         TProgressCase{64, 1, 0}, TProgressCase{64, 4, 0}, TProgressCase{201, 7, 0},
                                         TProgressCase{50, 4, 1}));

// cancelAt counts progress calls from 1: with 17, sixteen calls answer yes and the seventeenth
// answers no.
struct TCancelCase {
  int threads, cancelAt;
};
std::ostream& operator<<(std::ostream& out, const TCancelCase& c) {
  return out << c.threads << " threads, cancel at row " << c.cancelAt;
}

class RowCancel : public testing::TestWithParam<TCancelCase> {};

// Counted from the callback's no rather than by the clock, so that a loaded
// machine does not change the outcome: a band may still start the row it had
// already committed to, but no other.
TEST_P(RowCancel, StopsEveryBandAtItsNextRow) {
  const auto [threads, cancelAt] = GetParam();
  constexpr int kRows = 400;
  TWorkerPool pool(threads);
  int calls = 0;
  std::atomic<bool> saidNo{false};
  std::atomic<int> rowsRun{0}, startedAfterNo{0};
  const bool finished = pool.RunRows(
      kRows,
      [&](float) {
        if (++calls < cancelAt) return true;
        // Set before the no is returned, so a row that starts in between is counted too. The limit
        // of threads - 1 below allows for it: 3 rows with 4 threads.
        saidNo = true;
        return false;
      },
      [&](int) {
        if (saidNo) ++startedAfterNo;
        std::this_thread::sleep_for(200us);
        ++rowsRun;
      });
  // This holds even if the no comes on the very last report: in the case of 4 threads and cancelAt
  // 400 all the rows have run, yet the call must return false.
  EXPECT_FALSE(finished);
  EXPECT_EQ(calls, cancelAt) << "progress was called after the cancel";
  EXPECT_LE(startedAfterNo.load(), threads - 1);
  // One thread alternates between a row and its report, so the count is exact: a no at report 17
  // leaves 17 rows run.
  if (threads == 1) {
    EXPECT_EQ(rowsRun.load(), cancelAt);
  }
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndRow, RowCancel,
                         testing::Values(TCancelCase{1, 1}, TCancelCase{1, 17}, TCancelCase{4, 1}, TCancelCase{4, 17},
                                         TCancelCase{8, 60}, TCancelCase{4, 400}));

TEST(WorkerPool, BandWithStateStopsOnTheTicker) {
  TWorkerPool pool(4);
  std::atomic<int> bandsRun{0}, startedAfterNo{0};
  std::atomic<bool> saidNo{false};
  int calls = 0;
  // Here the body gets a whole band and loops over it itself, so it can keep state from row to
  // row. In return it must call RowDone after each row and leave as soon as that returns false.
  const bool finished = pool.RunBandsReporting(
      1000,
      [&](float) {
        if (++calls < 5) return true;
        saidNo = true;
        return false;
      },
      [&](int first, int end, TRowTicker& ticker) {
        ++bandsRun;
        for (int y = first; y < end; ++y) {
          if (saidNo) ++startedAfterNo;
          std::this_thread::sleep_for(200us);
          if (!ticker.RowDone()) return;
        }
      });
  EXPECT_FALSE(finished);
  EXPECT_EQ(calls, 5);
  EXPECT_LE(bandsRun.load(), 4);
  // As with single rows, each of the other three threads may have begun one more row before it saw
  // the no.
  EXPECT_LE(startedAfterNo.load(), 3);
}

TEST(WorkerPool, NestedCallsFinishAndCoverEveryRow) {
  WithinSeconds(60, [] {
    TWorkerPool pool(4);
    constexpr int kOuter = 9, kInner = 50;
    // One counter for each pair of outer and inner row, at o * kInner + i: outer row 2 and inner
    // row 7 count at 107.
    std::vector<std::atomic<int>> visits(kOuter * kInner);
    // Atomic, unlike the counters of the other progress callbacks, because several outer bands
    // make their own RunRows calls at the same time, each reporting on its own thread.
    std::atomic<int> progressCalls{0};
    pool.RunBands(kOuter, [&](int first, int end) {
      for (int o = first; o < end; ++o) {
        // The inner calls come from inside the pool's own bands. If they waited for a worker to
        // come free while all were busy in outer bands, nothing would ever finish; WithinSeconds
        // turns that into a failure.
        EXPECT_TRUE(pool.RunRows(
            kInner, [&](float) { return ++progressCalls, true; },
            [&](int i) {
              pool.RunBands(1, [&](int, int) { ++visits[static_cast<size_t>(o * kInner + i)]; });
            }));
      }
    });
    for (size_t i = 0; i < visits.size(); ++i) EXPECT_EQ(visits[i], 1) << i;
    EXPECT_EQ(progressCalls, kOuter * kInner);
  });
}

TEST(WorkerPool, SeveralCallersAtOnce) {
  WithinSeconds(60, [] {
    TWorkerPool pool(4);
    constexpr int kCallers = 4, kRounds = 25, kRows = 61;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
      callers.emplace_back([&, c] {
        const std::thread::id self = std::this_thread::get_id();
        for (int round = 0; round < kRounds; ++round) {
          std::vector<int> out(kRows, -1);
          int calls = 0;
          const bool finished = pool.RunRows(
              kRows,
              [&](float) {
                // Each caller must get its own progress on its own thread, never that of another
                // caller's rows. That is also why calls can be a plain int.
                if (std::this_thread::get_id() != self) ++wrong;
                return ++calls, true;
              },
              [&](int y) { out[static_cast<size_t>(y)] = y * kCallers + c; });
          pool.RunBands(kRows, [&](int first, int end) {
            for (int y = first; y < end; ++y) out[static_cast<size_t>(y)] += 1;
          });
          if (!finished || calls != kRows) ++wrong;
          for (int y = 0; y < kRows; ++y)
            if (out[static_cast<size_t>(y)] != y * kCallers + c + 1) ++wrong;
        }
      });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(wrong, 0);
  });
}

TEST(WorkerPool, ExceptionInABandReachesTheCallerAfterEveryBandStopped) {
  TWorkerPool pool(4);
  std::atomic<int> slowStarted{0}, slowFinished{0};
  EXPECT_THROW(pool.RunBands(40,
                             [&](int first, int) {
                               // Bands that start at row 0 or 20 run slowly and the others throw
                               // at once. Four equal bands would start at 0, 10, 20 and 30, so two
                               // would fail while two still sleep.
                               if (first % 20 != 0) throw std::runtime_error("band failed");
                               ++slowStarted;
                               std::this_thread::sleep_for(30ms);
                               ++slowFinished;
                             }),
               std::runtime_error);
  // Equal counts show that the exception was held back until the slow bands had ended. They use
  // the locals of this test, which would be gone if the caller had unwound earlier.
  EXPECT_EQ(slowStarted.load(), slowFinished.load()) << "the caller left while a band still ran";

  // The same for a progress callback that throws while the bands run.
  std::atomic<bool> thrown{false};
  std::atomic<int> started{0}, finished{0}, startedAfterThrow{0};
  EXPECT_THROW(pool.RunRows(
                   400,
                   [&](float) -> bool {
                     thrown = true;
                     throw std::runtime_error("dialog failed");
                   },
                   [&](int) {
                     ++started;
                     if (thrown) ++startedAfterThrow;
                     std::this_thread::sleep_for(200us);
                     ++finished;
                   }),
               std::runtime_error);
  EXPECT_EQ(started.load(), finished.load()) << "the caller left while a band still ran";
  EXPECT_LE(startedAfterThrow.load(), 3) << "the bands went on after the callback failed";
  std::atomic<int> rows{0};
  // The same pool must still do a full round of work after both exceptions.
  pool.RunBands(40, [&](int first, int end) { rows += end - first; });
  EXPECT_EQ(rows, 40);
}

TEST(WorkerPool, JobsShareTheCoresWithoutOversubscribing) {
  // An outerShare of 0 means no TCoreShare is set around the jobs; share is what each job should
  // get. The cores are divided rounding down, but never below 1: 8 threads for 3 jobs give 2 each,
  // for 20 jobs 1, and an outer share of 4 for 2 jobs gives 2.
  struct TCase {
    int threads, outerShare, jobs, share;
  };
  for (const TCase& c : {TCase{8, 0, 1, 8}, TCase{8, 0, 2, 4}, TCase{8, 0, 3, 2}, TCase{8, 0, 20, 1},
                         TCase{3, 0, 4, 1}, TCase{8, 4, 2, 2}, TCase{8, 2, 5, 1}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, share " << c.outerShare << ", " << c.jobs << " jobs");
    TWorkerPool pool(c.threads);
    if (c.outerShare == 0) {
      EXPECT_EQ(pool.ShareOf(c.jobs), c.share);
    }
    // The optional allows a share to be set in some cases only and still last until the end of the
    // round.
    std::optional<TCoreShare> outer;
    if (c.outerShare > 0) outer.emplace(c.outerShare);
    std::vector<std::atomic<int>> runs(static_cast<size_t>(c.jobs));
    std::vector<std::atomic<int>> rows(static_cast<size_t>(c.jobs));
    std::atomic<int> wrongShare{0};
    TConcurrency jobsAtOnce;
    pool.RunJobs(c.jobs, [&](int job) {
      jobsAtOnce.Enter();
      ++runs[static_cast<size_t>(job)];
      if (TCoreShare::Current() != c.share) ++wrongShare;
      std::atomic<int> bands{0};
      // No maxThreads is passed, so the job's share alone has to keep the number of bands down.
      pool.RunBands(40, [&](int first, int end) {
        ++bands;
        std::this_thread::sleep_for(2ms);
        rows[static_cast<size_t>(job)] += end - first;
      });
      if (bands > c.share) ++wrongShare;
      jobsAtOnce.Leave();
    });
    for (int j = 0; j < c.jobs; ++j) {
      EXPECT_EQ(runs[static_cast<size_t>(j)], 1) << "job " << j;
      EXPECT_EQ(rows[static_cast<size_t>(j)], 40) << "job " << j;
    }
    EXPECT_EQ(wrongShare, 0);
    EXPECT_LE(jobsAtOnce.highest, c.outerShare > 0 ? c.outerShare : c.threads);
    // Checked on the calling thread, which must have its earlier value back, be that the outer
    // share or 0.
    EXPECT_EQ(TCoreShare::Current(), c.outerShare) << "a job's share outlived it";
  }
}

TEST(WorkerPool, CoreShareLimitsThisThreadOnlyAndOnlyNarrows) {
  TWorkerPool pool(8);
  auto bandsOf = [&](int rows) {
    std::atomic<int> bands{0};
    pool.RunBands(rows, [&](int, int) { ++bands; });
    return bands.load();
  };
  EXPECT_EQ(TCoreShare::Current(), 0);
  {
    TCoreShare share(3);
    EXPECT_EQ(bandsOf(100), 3);
    {
      // Asking for 6 inside a share of 3 leaves 3 in force, so nested code cannot take more than
      // it was given.
      TCoreShare wider(6);
      EXPECT_EQ(TCoreShare::Current(), 3);
      EXPECT_EQ(bandsOf(100), 3);
    }
    // A share belongs to the thread that set it: a new thread sees 0, meaning no share, even while
    // this one holds 3.
    std::thread other([&] { EXPECT_EQ(TCoreShare::Current(), 0); });
    other.join();
  }
  EXPECT_EQ(TCoreShare::Current(), 0);
  EXPECT_EQ(bandsOf(100), 8);
}

// Sets TINTWELL_THREADS for one scope and puts it back after.
class TThreadsVariable {
 public:
  explicit TThreadsVariable(const char* value) {
    // The text is copied, because the pointer from getenv may stop being valid once setenv changes
    // the variable.
    if (const char* old = std::getenv("TINTWELL_THREADS")) old_ = old;
    if (value)
      setenv("TINTWELL_THREADS", value, 1);
    else
      unsetenv("TINTWELL_THREADS");
  }
  ~TThreadsVariable() {
    if (old_)
      setenv("TINTWELL_THREADS", old_->c_str(), 1);
    else
      unsetenv("TINTWELL_THREADS");
  }

 private:
  // Empty if the variable was not set, which the destructor restores by unsetting it. A variable
  // set to an empty text is kept apart from that.
  std::optional<std::string> old_;
};

TEST(WorkerPool, ThreadsVariableOverridesTheCores) {
  int cores;
  {
    // Clears any value from the environment of the test run, so that cores really is the default.
    TThreadsVariable unset(nullptr);
    cores = TWorkerPool::DefaultThreads();
  }
  // The standard lets hardware_concurrency return 0 when the number is unknown; the lower bound
  // turns that into 1.
  EXPECT_EQ(cores, static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 256u)));
  struct TCase {
    const char* value;
    int threads;
  };
  // Numbers are brought into 1 to 256, even one too long for a 64-bit integer. Text that is not a
  // number as a whole counts as not set: 2x gives the cores, not 2.
  for (const TCase& c : {TCase{"3", 3}, TCase{"1", 1}, TCase{"256", 256}, TCase{"0", 1}, TCase{"-4", 1},
                         TCase{"1000", 256}, TCase{"99999999999999999999", 256}, TCase{"", cores},
                         TCase{"abc", cores}, TCase{"2x", cores}}) {
    TThreadsVariable set(c.value);
    EXPECT_EQ(TWorkerPool::DefaultThreads(), c.threads) << "TINTWELL_THREADS=" << c.value;
  }
}

// The shared pool takes its size from the variable when first used and
// joins its started workers when the process exits.
TEST(WorkerPoolDeathTest, SharedPoolReadsTheVariableAndExitsCleanly) {
  // In this style the child process starts the test program afresh instead of going on from a
  // fork, so threads and a shared pool from earlier tests play no part.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit status carries the result: the pool's 3 threads if both calls of Shared gave the same
  // pool and all 30 rows ran, otherwise 100.
  EXPECT_EXIT(
      {
        setenv("TINTWELL_THREADS", "3", 1);
        TWorkerPool& pool = TWorkerPool::Shared();
        std::atomic<int> rows{0};
        pool.RunBands(30, [&](int first, int end) { rows += end - first; });
        std::exit(&pool == &TWorkerPool::Shared() && rows == 30 ? pool.Threads() : 100);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
