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

// dst = the table triple applied to `pixels` pixels of src (may be dst).
void ApplyTablesSpan(const uint8_t* src, uint8_t* dst, int pixels, const TTableTriple& t);

// The first x >= from (up to width) whose mask bit differs from `set`.
int MaskRunEnd(const uint8_t* maskRow, int from, int width, bool set);
