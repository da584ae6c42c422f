#pragma once
// Runs a piece of a test in a forked child whose address space is capped a
// few hundred MB above what it already uses. Linux over-commits, so without
// the cap a reader that allocates gigabytes for a lying header and fails
// later on the short file gives the same result as one that checked first;
// under the cap the allocation itself fails and the difference shows.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define TINTWELL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TINTWELL_TEST_ASAN 1
#endif
#endif

// The child died (a signal, an uncaught exception such as std::bad_alloc).
constexpr int kCappedChildDied = INT_MIN;

inline uint64_t CurrentAddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      uint64_t kb = 0;
      status >> kb;
      return kb * 1024;
    }
    std::getline(status, key);
  }
  return 0;
}

// fn's result must lie in -128..127. AddressSanitizer reserves terabytes of
// shadow memory, so under it the child runs without the cap.
inline int RunUnderAddressCap(const std::function<int()>& fn, uint64_t headroom = uint64_t{256} << 20) {
  const pid_t pid = fork();
  if (pid < 0) return kCappedChildDied;
  if (pid == 0) {
#ifndef TINTWELL_TEST_ASAN
    const rlimit cap{CurrentAddressSpaceBytes() + headroom, CurrentAddressSpaceBytes() + headroom};
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(126);
#endif
    int result;
    try {
      result = fn();
    } catch (...) {
      std::abort();
    }
    _exit(static_cast<uint8_t>(result));
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return kCappedChildDied;
  return static_cast<int8_t>(static_cast<uint8_t>(WEXITSTATUS(status)));
}

inline uint64_t StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      uint64_t kb = 0;
      status >> kb;
      return kb;
    }
    std::getline(status, key);
  }
  return 0;
}

// For code that catches its own std::bad_alloc, a cap changes nothing that
// can be seen: instead fn runs in a forked child whose peak resident size is
// reset first, and the growth of that peak (bytes) comes back in
// peakGrowth. A block that was allocated and filled shows there.
inline int RunMeasuringPeakResident(const std::function<int()>& fn, uint64_t& peakGrowth) {
  int fds[2];
  peakGrowth = UINT64_MAX;
  if (pipe(fds) != 0) return kCappedChildDied;
  const pid_t pid = fork();
  if (pid < 0) return kCappedChildDied;
  if (pid == 0) {
    close(fds[0]);
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // peak resident := current
    const uint64_t before = StatusKilobytes("VmRSS:");
    int result;
    try {
      result = fn();
    } catch (...) {
      std::abort();
    }
    const uint64_t growth = (StatusKilobytes("VmHWM:") - std::min(before, StatusKilobytes("VmHWM:"))) * 1024;
    if (write(fds[1], &growth, sizeof growth) != sizeof growth) _exit(125);
    _exit(static_cast<uint8_t>(result));
  }
  close(fds[1]);
  uint64_t growth = UINT64_MAX;
  const bool got = read(fds[0], &growth, sizeof growth) == sizeof growth;
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || !got) return kCappedChildDied;
  peakGrowth = growth;
  return static_cast<int8_t>(static_cast<uint8_t>(WEXITSTATUS(status)));
}

// Both of the above on one piece of a test, for readers that catch some
// allocation failures and not others: under the cap an allocation that is
// not caught kills the child; measured, one that is caught after the block
// was filled shows in peakGrowth. fn's result when the two runs agree, else
// kCappedChildDied.
inline int RunCappedAndMeasured(const std::function<int()>& fn, uint64_t& peakGrowth) {
  const int capped = RunUnderAddressCap(fn);
  const int measured = RunMeasuringPeakResident(fn, peakGrowth);
  return capped == measured ? capped : kCappedChildDied;
}
