#include "image/Bands.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "base/WorkerPool.h"
#include "image/DIBImage.h"

struct TBandReadAhead::TImpl {
  explicit TImpl(TBandSource& source) : source(source) {}

  // The next band the writer should ask for after [first, first + count),
  // by the order its first request showed; false when there is none.
  bool NextAfter(int first, int count, int& nextFirst, int& nextCount) const {
    if (direction > 0) {
      nextFirst = first + count;
      nextCount = std::min(bandRows, height - nextFirst);
    } else {
      nextFirst = std::max(0, first - bandRows);
      nextCount = first - nextFirst;
    }
    return nextCount > 0;
  }

  // Hands [first, first + count) to the helper; false when it cannot be
  // started (no memory, no thread), which ends the read-ahead.
  bool Ask(int first, int count) {
    if (!block) {
      block.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bandRows * rowBytes)]);
      if (!block) return false;
    }
    std::lock_guard lock(m);
    if (!helper.joinable()) {
      try {
        helper = std::thread([this] { Work(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    aheadFirst = first;
    aheadCount = count;
    state = kAsked;
    cv.notify_all();
    return true;
  }

  void Work() {
    TCoreShare share(helperThreads);
    std::unique_lock lock(m);
    for (;;) {
      cv.wait(lock, [&] { return stopping || state == kAsked; });
      if (stopping) return;
      state = kFilling;
      const int first = aheadFirst, count = aheadCount;
      lock.unlock();
      bool ok = false;
      std::exception_ptr error;
      try {
        ok = source.Fill(first, count, block.get());
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      aheadOk = ok;
      aheadError = error;
      state = kFilled;
      cv.notify_all();
    }
  }

  TBandSource& source;
  int height = 0;
  int64_t rowBytes = 0;
  int helperThreads = 1;
  bool on = false;     // read-ahead still possible
  int direction = 0;   // +1 from the top, -1 from the bottom; 0 before the first request
  int bandRows = 0;
  int expectFirst = 0, expectCount = 0;  // the writer's next request, when on
  std::unique_ptr<uint8_t[]> block;      // the band filled ahead

  std::mutex m;  // guards what follows
  std::condition_variable cv;
  std::thread helper;
  enum { kIdle, kAsked, kFilling, kFilled } state = kIdle;
  int aheadFirst = 0, aheadCount = 0;
  bool aheadOk = false;
  std::exception_ptr aheadError;
  bool stopping = false;
};

TBandReadAhead::TBandReadAhead(TBandSource& source) : impl_(std::make_unique<TImpl>(source)) {
  const BITMAPINFOHEADER* h = source.Header();
  const int threads = TWorkerPool::Shared().ThreadsHere();
  impl_->on = h && h->biHeight > 1 && h->biWidth > 0 && threads >= 2;
  if (!impl_->on) return;
  impl_->height = h->biHeight;
  impl_->rowBytes = TDIBImage::RowBytesOf(*h);
  impl_->helperThreads = threads - 1;
}

TBandReadAhead::~TBandReadAhead() {
  {
    std::lock_guard lock(impl_->m);
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  if (impl_->helper.joinable()) impl_->helper.join();
}

const BITMAPINFOHEADER* TBandReadAhead::Header() const { return impl_->source.Header(); }

bool TBandReadAhead::Fill(int first, int count, uint8_t* bits) {
  TImpl& d = *impl_;
  if (!d.on) return d.source.Fill(first, count, bits);
  bool fromAhead = false;
  {
    std::unique_lock lock(d.m);
    if (d.state != TImpl::kIdle) {
      d.cv.wait(lock, [&] { return d.state == TImpl::kFilled; });
      d.state = TImpl::kIdle;
      if (first != d.aheadFirst || count != d.aheadCount) {
        d.on = false;  // not the plan: the band made ahead is dropped
      } else {
        if (d.aheadError || !d.aheadOk) {
          d.on = false;
          if (d.aheadError) std::rethrow_exception(std::exchange(d.aheadError, nullptr));
          return false;
        }
        fromAhead = true;
      }
    }
  }
  if (fromAhead) {
    std::memcpy(bits, d.block.get(), static_cast<size_t>(count * d.rowBytes));
  } else {
    if (d.direction == 0) {
      // The first request: from the top or from the bottom, in bands of its height.
      if (first == 0 && count < d.height)
        d.direction = 1;
      else if (first > 0 && first + count == d.height)
        d.direction = -1;
      else
        d.on = false;
      d.bandRows = count;
    } else if (d.on && (first != d.expectFirst || count != d.expectCount)) {
      d.on = false;
    }
    if (!d.source.Fill(first, count, bits)) {
      d.on = false;
      return false;
    }
    if (!d.on) return true;
  }
  int nextFirst, nextCount;
  if (d.NextAfter(first, count, nextFirst, nextCount) && d.Ask(nextFirst, nextCount)) {
    d.expectFirst = nextFirst;
    d.expectCount = nextCount;
  } else {
    d.on = false;
  }
  return true;
}
