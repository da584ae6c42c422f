#pragma once
// Block tests of the measurements, with a vector path chosen at run time
// (see VectorKernelsActive) and a plain path giving the same answers.
#include <cstdint>

// Per-channel limits repeated in the byte order of 32 interleaved B,G,R
// pixels, so that the pixel bytes are compared without splitting channels.
struct TChannelLimits {
  alignas(32) uint8_t Above[96];
  alignas(32) uint8_t Below[96];
  // above[c], below[c] for channel c (0 blue .. 2 red).
  void Set(const uint8_t above[3], const uint8_t below[3]);
};

// The first block b in [from, blocks) of the 32-pixel blocks at row + 96 b
// that has a byte beyond its channel's limits (> Above or < Below), or blocks
// when none has. For that block, bit j of beyond[k] is set when byte 32 k + j
// is beyond.
int NextBlockBeyond(const uint8_t* row, int from, int blocks, const TChannelLimits& limits, uint32_t beyond[3]);
