/*
 * Scans a row for the next 32-pixel block with a byte outside its channel's limits, so that a
 * caller can pass over the blocks between. NextBlockBeyond picks the AVX2 or the plain scan, which
 * must agree on index and masks. The masks in beyond mean something only when the result is less
 * than blocks.
 */
#include "correction/MeasureKernels.h"

#include <immintrin.h>

#include "correction/TableKernels.h"

void TChannelLimits::Set(const uint8_t above[3], const uint8_t below[3]) {
  // The pattern shifts between the 32-byte parts: byte 32 is channel 32 % 3 = 2 and byte 64
  // channel 1, so each part needs its own limits.
  for (int i = 0; i < 96; ++i) {
    Above[i] = above[i % 3];
    Below[i] = below[i % 3];
  }
}

namespace {
uint32_t BeyondPlain(const uint8_t* src, const uint8_t* above, const uint8_t* below) {
  uint32_t bits = 0;
  for (int j = 0; j < 32; ++j)
    if (src[j] > above[j] || src[j] < below[j]) bits |= uint32_t{1} << j;
  return bits;
}

int NextBlockBeyondPlain(const uint8_t* row, int from, int blocks, const TChannelLimits& limits,
                         uint32_t beyond[3]) {
  for (int b = from; b < blocks; ++b) {
    const uint8_t* p = row + 96 * b;
    for (int k = 0; k < 3; ++k) beyond[k] = BeyondPlain(p + 32 * k, limits.Above + 32 * k, limits.Below + 32 * k);
    if (beyond[0] | beyond[1] | beyond[2]) return b;
  }
  return blocks;
}

__attribute__((target("avx2"), always_inline)) inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// v > above exactly when v - above (saturating) is not 0; v < below likewise.
__attribute__((target("avx2"), always_inline)) inline __m256i Beyond(__m256i v, __m256i above, __m256i below) {
  // With above = 180, v = 200 leaves 20 and v = 150 leaves 0; AVX2's signed byte compare would
  // misorder values from 128 up.
  return _mm256_or_si256(_mm256_subs_epu8(v, above), _mm256_subs_epu8(below, v));
}

__attribute__((target("avx2"))) int NextBlockBeyondAvx2(const uint8_t* row, int from, int blocks,
                                                        const TChannelLimits& limits, uint32_t beyond[3]) {
  const __m256i a0 = Load(limits.Above), a1 = Load(limits.Above + 32), a2 = Load(limits.Above + 64);
  const __m256i b0 = Load(limits.Below), b1 = Load(limits.Below + 32), b2 = Load(limits.Below + 64);
  for (int b = from; b < blocks; ++b) {
    const uint8_t* p = row + 96 * b;
    const __m256i x0 = Beyond(Load(p), a0, b0), x1 = Beyond(Load(p + 32), a1, b1), x2 = Beyond(Load(p + 64), a2, b2);
    const __m256i any = _mm256_or_si256(x0, _mm256_or_si256(x1, x2));
    if (_mm256_testz_si256(any, any)) continue;
    const __m256i zero = _mm256_setzero_si256();
    // movemask takes just the top bit of each byte and would miss an excess of 20, so bytes equal
    // to zero become 0xFF first and the inverted mask marks those beyond.
    beyond[0] = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x0, zero)));
    beyond[1] = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x1, zero)));
    beyond[2] = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x2, zero)));
    return b;
  }
  return blocks;
}
}  // namespace

int NextBlockBeyond(const uint8_t* row, int from, int blocks, const TChannelLimits& limits, uint32_t beyond[3]) {
  if (VectorKernelsActive()) return NextBlockBeyondAvx2(row, from, blocks, limits, beyond);
  return NextBlockBeyondPlain(row, from, blocks, limits, beyond);
}
