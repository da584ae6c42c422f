#pragma once
// The per-pixel inner loops of the colour engine, with a vector path chosen
// at run time from what the processor offers and a plain path for the rest.
// Both give identical bytes; tests run both and compare.
#include <cstdint>

#include "correction/ColorArithmetic.h"

// True when the vector path is available on this processor and enabled.
bool VectorKernelsActive();
// Turns the vector path off (tests, benchmarks) or back on where available.
void EnableVectorKernels(bool enabled);

#include <memory>

struct TAvx2Tables;

// A table triple prepared once for the vector path (on a processor that has
// it, when the kernel is made) and then applied to spans of pixels.
class TTableKernel {
 public:
  explicit TTableKernel(const TTableTriple& t);
  ~TTableKernel();
  // dst = the triple applied to `pixels` pixels of src (src may be dst).
  void Apply(const uint8_t* src, uint8_t* dst, int pixels) const;

 private:
  TTableTriple tables_;
  std::unique_ptr<TAvx2Tables> avx2_;
};

// The same for one span, preparing the triple on each call.
void ApplyTablesSpan(const uint8_t* src, uint8_t* dst, int pixels, const TTableTriple& t);

// Bit i set when pixel i of the 32 at src has a channel sum below `below` or
// above `above` (-1..766). Without the vector path every bit is set, which
// sends the caller to its exact per-pixel test.
uint32_t SumOutliers32(const uint8_t* src, int below, int above);

// Bit i set when a channel c (0 blue .. 2 red) of pixel i of the 32 at src is
// > above[c] or < below[c]. Without the vector path every bit is set.
uint32_t ChannelTails32(const uint8_t* src, const uint8_t above[3], const uint8_t below[3]);

// The first x >= from (up to width) whose mask bit differs from `set`.
int MaskRunEnd(const uint8_t* maskRow, int from, int width, bool set);
