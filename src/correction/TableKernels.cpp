#include "correction/TableKernels.h"

#include <immintrin.h>

#include <atomic>
#include <cstring>

namespace {
bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
std::atomic<bool> vectorEnabled{true};

void ApplyTablesPlain(const uint8_t* src, uint8_t* dst, int pixels, const TTableTriple& t) {
  const uint8_t* tb = t[0].data();
  const uint8_t* tg = t[1].data();
  const uint8_t* tr = t[2].data();
  for (int i = 0; i < pixels; ++i, src += 3, dst += 3) {
    const uint8_t b = tb[src[0]], g = tg[src[1]], r = tr[src[2]];
    dst[0] = b;
    dst[1] = g;
    dst[2] = r;
  }
}

// Shuffle controls that split 16 pixels (48 bytes in three 16-byte pieces)
// into 16 blues, greens and reds, and put them back together.
struct TShuffleMasks {
  alignas(16) uint8_t split[3][3][16];  // [channel][piece]
  alignas(16) uint8_t merge[3][3][16];  // [piece][channel]
  TShuffleMasks() {
    for (int ch = 0; ch < 3; ++ch)
      for (int piece = 0; piece < 3; ++piece)
        for (int px = 0; px < 16; ++px) {
          const int pos = 3 * px + ch - 16 * piece;
          split[ch][piece][px] = pos >= 0 && pos < 16 ? static_cast<uint8_t>(pos) : 0x80;
        }
    for (int piece = 0; piece < 3; ++piece)
      for (int j = 0; j < 16; ++j) {
        const int pos = 16 * piece + j;
        for (int ch = 0; ch < 3; ++ch)
          merge[piece][ch][j] = pos % 3 == ch ? static_cast<uint8_t>(pos / 3) : 0x80;
      }
  }
};
const TShuffleMasks& Masks() {
  static const TShuffleMasks masks;
  return masks;
}

__attribute__((target("avx2"))) inline __m256i Broadcast16(const uint8_t* p) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) inline __m256i Broadcast16Unaligned(const uint8_t* p) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// A 256-entry byte table looked up for 32 indexes: sixteen 16-entry shuffles,
// each answering only the indexes of its own sixteenth (the others come out 0).
__attribute__((target("avx2"))) inline __m256i Lookup(__m256i idx, const __m256i* chunks) {
  const __m256i c70 = _mm256_set1_epi8(0x70), c16 = _mm256_set1_epi8(16);
  __m256i r = _mm256_setzero_si256();
  __m256i cur = idx;
  for (int k = 0; k < 16; ++k) {
    r = _mm256_or_si256(r, _mm256_shuffle_epi8(chunks[k], _mm256_adds_epu8(cur, c70)));
    cur = _mm256_sub_epi8(cur, c16);
  }
  return r;
}

__attribute__((target("avx2"))) void ApplyTablesAvx2(const uint8_t* src, uint8_t* dst, int pixels,
                                                     const TTableTriple& t) {
  const TShuffleMasks& m = Masks();
  __m256i chunks[3][16];
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 16; ++k) chunks[c][k] = Broadcast16Unaligned(t[c].data() + 16 * k);
  __m256i split[3][3], merge[3][3];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      split[a][b] = Broadcast16(m.split[a][b]);
      merge[a][b] = Broadcast16(m.merge[a][b]);
    }
  int i = 0;
  for (; i + 32 <= pixels; i += 32, src += 96, dst += 96) {
    // Lane 0 holds pixels 0..15, lane 1 pixels 16..31.
    __m256i piece[3];
    for (int p = 0; p < 3; ++p)
      piece[p] = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * p))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48 + 16 * p)), 1);
    __m256i channel[3];
    for (int c = 0; c < 3; ++c) {
      __m256i v = _mm256_or_si256(_mm256_shuffle_epi8(piece[0], split[c][0]),
                                  _mm256_or_si256(_mm256_shuffle_epi8(piece[1], split[c][1]),
                                                  _mm256_shuffle_epi8(piece[2], split[c][2])));
      channel[c] = Lookup(v, chunks[c]);
    }
    for (int p = 0; p < 3; ++p) {
      __m256i v = _mm256_or_si256(_mm256_shuffle_epi8(channel[0], merge[p][0]),
                                  _mm256_or_si256(_mm256_shuffle_epi8(channel[1], merge[p][1]),
                                                  _mm256_shuffle_epi8(channel[2], merge[p][2])));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * p), _mm256_castsi256_si128(v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48 + 16 * p), _mm256_extracti128_si256(v, 1));
    }
  }
  ApplyTablesPlain(src, dst, pixels - i, t);
}
}  // namespace

bool VectorKernelsActive() { return vectorEnabled.load(std::memory_order_relaxed) && CpuHasAvx2(); }
void EnableVectorKernels(bool enabled) { vectorEnabled.store(enabled, std::memory_order_relaxed); }

void ApplyTablesSpan(const uint8_t* src, uint8_t* dst, int pixels, const TTableTriple& t) {
  if (pixels <= 0) return;
  if (pixels >= 32 && VectorKernelsActive())
    ApplyTablesAvx2(src, dst, pixels, t);
  else
    ApplyTablesPlain(src, dst, pixels, t);
}

int MaskRunEnd(const uint8_t* maskRow, int from, int width, bool set) {
  const uint8_t whole = set ? 0xFF : 0x00;
  int x = from;
  while (x < width) {
    if ((x & 7) == 0 && x + 8 <= width) {
      // Whole bytes, eight at a time where aligned.
      if ((x & 63) == 0 && x + 64 <= width) {
        uint64_t word;
        std::memcpy(&word, maskRow + (x >> 3), 8);
        if (word == (set ? ~uint64_t{0} : 0)) {
          x += 64;
          continue;
        }
      }
      if (maskRow[x >> 3] == whole) {
        x += 8;
        continue;
      }
    }
    if (static_cast<bool>(maskRow[x >> 3] & (0x80 >> (x & 7))) != set) return x;
    ++x;
  }
  return width;
}
