#include "correction/TableKernels.h"

#include <immintrin.h>

#include <algorithm>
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

// A 256-entry byte table looked up for 32 indexes with sixteen 16-entry
// shuffles. For an index i = 16h + l with h < 8, the saturating add of
// 0x70 - 16k leaves the shuffle's zeroing bit clear exactly when k >= h, so
// the shuffles k = h..7 all answer with entry l of their 16 bytes; storing
// differences (D_k = T_k xor T_k+1, D_7 = T_7) makes the xor of those answers
// T_h[l]. Indexes with h >= 8 give 0 there and are handled the same way on
// i xor 0x80 with the upper half of the table.
__attribute__((target("avx2"), always_inline)) inline __m256i Lookup(__m256i idx, const uint8_t* chunks) {
  const __m256i upper = _mm256_xor_si256(idx, _mm256_set1_epi8(static_cast<char>(0x80)));
  __m256i r[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    const __m256i add = _mm256_set1_epi8(static_cast<char>(0x70 - 16 * k));
    r[k & 1] = _mm256_xor_si256(
        r[k & 1], _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(chunks + 32 * k)),
                                      _mm256_adds_epu8(idx, add)));
    r[2 + (k & 1)] = _mm256_xor_si256(
        r[2 + (k & 1)],
        _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(chunks + 32 * (8 + k))),
                            _mm256_adds_epu8(upper, add)));
  }
  return _mm256_xor_si256(_mm256_xor_si256(r[0], r[1]), _mm256_xor_si256(r[2], r[3]));
}

__attribute__((target("avx2"), always_inline)) inline __m256i load(const uint8_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// The three tables, each sixteenth repeated in both 128-bit lanes, and the
// split and merge controls, laid out for aligned loads.
}  // namespace

struct alignas(32) TAvx2Tables {
  uint8_t chunks[3][16][32];
  // For blocks whose values lie in one window of 32 (see LookupChannel):
  // each sixteenth as it is, and neighbouring sixteenths xor-ed.
  uint8_t plain[3][16][32];
  uint8_t pair[3][15][32];
  uint8_t base[15][32];  // 16 a in every byte
  uint8_t split[3][3][32];
  uint8_t merge[3][3][32];
};

namespace {
void PrepareAvx2Tables(const TTableTriple& t, TAvx2Tables& tab) {
  const TShuffleMasks& m = Masks();
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 16; ++k)
      for (int l = 0; l < 16; ++l) {
        // Differences of neighbouring sixteenths within each half (see Lookup).
        const uint8_t next = (k & 7) == 7 ? 0 : t[c][16 * (k + 1) + l];
        tab.chunks[c][k][l] = tab.chunks[c][k][16 + l] = static_cast<uint8_t>(t[c][16 * k + l] ^ next);
        tab.plain[c][k][l] = tab.plain[c][k][16 + l] = t[c][16 * k + l];
        if (k < 15)
          tab.pair[c][k][l] = tab.pair[c][k][16 + l] = static_cast<uint8_t>(t[c][16 * k + l] ^ t[c][16 * k + 16 + l]);
      }
  for (int a = 0; a < 15; ++a) std::memset(tab.base[a], 16 * a, 32);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      std::memcpy(tab.split[a][b], m.split[a][b], 16);
      std::memcpy(tab.split[a][b] + 16, m.split[a][b], 16);
      std::memcpy(tab.merge[a][b], m.merge[a][b], 16);
      std::memcpy(tab.merge[a][b] + 16, m.merge[a][b], 16);
    }
}

// The table of channel c for 32 values. Neighbouring pixels of scans and
// photographs differ little, so the values of a block usually lie in one
// window 16 a .. 16 a + 31 around the first: then two shuffles answer
// (sixteenth a + 1, xor-ed with the difference to sixteenth a where the
// value is below 16 a + 16). Other blocks take the full sixteen.
__attribute__((target("avx2"), always_inline)) inline __m256i LookupChannel(__m256i v, const TAvx2Tables& tab,
                                                                           int c) {
  const int first = _mm256_cvtsi256_si32(v) & 0xFF;
  const int a = std::clamp((first - 8) >> 4, 0, 14);
  const __m256i d = _mm256_sub_epi8(v, load(tab.base[a]));
  if (_mm256_testz_si256(d, _mm256_set1_epi8(static_cast<char>(0xE0))))
    return _mm256_xor_si256(_mm256_shuffle_epi8(load(tab.plain[c][a + 1]), d),
                            _mm256_shuffle_epi8(load(tab.pair[c][a]), _mm256_adds_epu8(d, _mm256_set1_epi8(0x70))));
  return Lookup(v, tab.chunks[c][0]);
}

// Whole groups of 32 pixels; returns how many pixels it did.
template <bool Stream>
__attribute__((target("avx2"))) int ApplyTablesAvx2(const uint8_t* src, uint8_t* dst, int pixels,
                                                    const TAvx2Tables& tab) {
  int i = 0;
  for (; i + 32 <= pixels; i += 32, src += 96, dst += 96) {
    // Lane 0 holds pixels 0..15, lane 1 pixels 16..31.
    const __m256i p0 = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48)), 1);
    const __m256i p1 = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 64)), 1);
    const __m256i p2 = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 80)), 1);
    __m256i ch[3];
    // One channel at a time: interleaving the three would spill registers.
#pragma GCC unroll 1
    for (int c = 0; c < 3; ++c) {
      const __m256i v = _mm256_or_si256(_mm256_shuffle_epi8(p0, load(tab.split[c][0])),
                                        _mm256_or_si256(_mm256_shuffle_epi8(p1, load(tab.split[c][1])),
                                                        _mm256_shuffle_epi8(p2, load(tab.split[c][2]))));
      ch[c] = LookupChannel(v, tab, c);
    }
#pragma GCC unroll 3
    for (int p = 0; p < 3; ++p) {
      const __m256i v = _mm256_or_si256(_mm256_shuffle_epi8(ch[0], load(tab.merge[p][0])),
                                        _mm256_or_si256(_mm256_shuffle_epi8(ch[1], load(tab.merge[p][1])),
                                                        _mm256_shuffle_epi8(ch[2], load(tab.merge[p][2]))));
      if constexpr (Stream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16 * p), _mm256_castsi256_si128(v));
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 48 + 16 * p), _mm256_extracti128_si256(v, 1));
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * p), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48 + 16 * p), _mm256_extracti128_si256(v, 1));
      }
    }
  }
  return i;
}
}  // namespace

namespace {
__attribute__((target("avx2"))) uint32_t SumOutliersAvx2(const uint8_t* src, int below, int above) {
  const TShuffleMasks& m = Masks();
  auto piece = [src](int p) __attribute__((target("avx2"))) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48 + 16 * p)), 1);
  };
  const __m256i p0 = piece(0), p1 = piece(1), p2 = piece(2);
  __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
  const __m256i zero = _mm256_setzero_si256();
  for (int c = 0; c < 3; ++c) {
    auto mask = [&](int p) __attribute__((target("avx2"))) {
      return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m.split[c][p])));
    };
    const __m256i v = _mm256_or_si256(_mm256_shuffle_epi8(p0, mask(0)),
                                      _mm256_or_si256(_mm256_shuffle_epi8(p1, mask(1)), _mm256_shuffle_epi8(p2, mask(2))));
    lo = _mm256_add_epi16(lo, _mm256_unpacklo_epi8(v, zero));
    hi = _mm256_add_epi16(hi, _mm256_unpackhi_epi8(v, zero));
  }
  const __m256i a = _mm256_set1_epi16(static_cast<int16_t>(above)), b = _mm256_set1_epi16(static_cast<int16_t>(below));
  const __m256i outLo = _mm256_or_si256(_mm256_cmpgt_epi16(lo, a), _mm256_cmpgt_epi16(b, lo));
  const __m256i outHi = _mm256_or_si256(_mm256_cmpgt_epi16(hi, a), _mm256_cmpgt_epi16(b, hi));
  // Per lane: pixels 0..7 then 8..15 (lane 1: 16..23, 24..31): pixel order.
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(outLo, outHi)));
}
}  // namespace

namespace {
__attribute__((target("avx2"))) uint32_t ChannelTailsAvx2(const uint8_t* src, const uint8_t above[3],
                                                          const uint8_t below[3]) {
  const TShuffleMasks& m = Masks();
  __m256i piece[3];
  for (int p = 0; p < 3; ++p)
    piece[p] = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48 + 16 * p)), 1);
  __m256i beyond = _mm256_setzero_si256();
  for (int c = 0; c < 3; ++c) {
    __m256i v = _mm256_setzero_si256();
    for (int p = 0; p < 3; ++p)
      v = _mm256_or_si256(v, _mm256_shuffle_epi8(piece[p], _mm256_broadcastsi128_si256(_mm_loadu_si128(
                                                               reinterpret_cast<const __m128i*>(m.split[c][p])))));
    // v > above exactly when v - above (saturating) is not 0; v < below likewise.
    beyond = _mm256_or_si256(beyond, _mm256_subs_epu8(v, _mm256_set1_epi8(static_cast<char>(above[c]))));
    beyond = _mm256_or_si256(beyond, _mm256_subs_epu8(_mm256_set1_epi8(static_cast<char>(below[c])), v));
  }
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(beyond, _mm256_setzero_si256())));
}
}  // namespace

uint32_t ChannelTails32(const uint8_t* src, const uint8_t above[3], const uint8_t below[3]) {
  if (!VectorKernelsActive()) return ~uint32_t{0};
  return ChannelTailsAvx2(src, above, below);
}

uint32_t SumOutliers32(const uint8_t* src, int below, int above) {
  if (!VectorKernelsActive()) return ~uint32_t{0};
  return SumOutliersAvx2(src, below, above);
}

bool VectorKernelsActive() { return vectorEnabled.load(std::memory_order_relaxed) && CpuHasAvx2(); }
void EnableVectorKernels(bool enabled) { vectorEnabled.store(enabled, std::memory_order_relaxed); }

namespace {
constexpr int kStreamPixels = 2048;
}

TTableKernel::TTableKernel(const TTableTriple& t) : tables_(t) {
  if (VectorKernelsActive()) {
    avx2_ = std::make_unique<TAvx2Tables>();
    PrepareAvx2Tables(t, *avx2_);
  }
}

TTableKernel::~TTableKernel() = default;

void TTableKernel::Apply(const uint8_t* src, uint8_t* dst, int pixels) const {
  if (pixels <= 0) return;
  int done = 0;
  if (avx2_ && pixels >= kStreamPixels) {
    // Long spans bypass the cache on the way out, as memcpy does: the stores
    // then need no read of the destination. They must be 16-byte aligned.
    const int head = static_cast<int>((16 - reinterpret_cast<uintptr_t>(dst) % 16) * 11 % 16);  // 3 x 11 = 1 mod 16
    ApplyTablesPlain(src, dst, head, tables_);
    done = head + ApplyTablesAvx2<true>(src + 3 * head, dst + 3 * head, pixels - head, *avx2_);
    _mm_sfence();
  } else if (avx2_ && pixels >= 32) {
    done = ApplyTablesAvx2<false>(src, dst, pixels, *avx2_);
  }
  ApplyTablesPlain(src + 3 * done, dst + 3 * done, pixels - done, tables_);
}

void ApplyTablesSpan(const uint8_t* src, uint8_t* dst, int pixels, const TTableTriple& t) {
  TTableKernel(t).Apply(src, dst, pixels);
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
