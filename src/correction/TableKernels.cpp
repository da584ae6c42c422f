#include "correction/TableKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {
bool CpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
std::atomic<bool> vectorEnabled{true};

// Background, tables and gamma per pixel, each a look-up; the pixel lives
// in locals so that the compiler keeps it in registers. src and dst may be
// the same picture (a correction in place), so neither is restrict: each
// pixel is read whole before it is written.
template <bool Background, bool Gamma>
void StepsPlain(const uint8_t* src, uint8_t* dst, int pixels, const TTableTriple& t, int weak,
                const uint8_t* backgroundProducts, const uint8_t* gammaProducts) {
  const uint8_t* tb = t[0].data();
  const uint8_t* tg = t[1].data();
  const uint8_t* tr = t[2].data();
  for (int i = 0; i < pixels; ++i, src += 3, dst += 3) {
    unsigned b = src[0], g = src[1], r = src[2];
    if constexpr (Background) {
      if (weak == 0)
        b = backgroundProducts[(g > r ? g : r) << 8 | b];
      else if (weak == 1)
        g = backgroundProducts[(b > r ? b : r) << 8 | g];
      else
        r = backgroundProducts[(b > g ? b : g) << 8 | r];
    }
    b = tb[b];
    g = tg[g];
    r = tr[r];
    if constexpr (Gamma) {
      unsigned m = b > g ? b : g;
      m = m > r ? m : r;
      const uint8_t* row = gammaProducts + (m << 8);
      b = row[b];
      g = row[g];
      r = row[r];
    }
    dst[0] = static_cast<uint8_t>(b);
    dst[1] = static_cast<uint8_t>(g);
    dst[2] = static_cast<uint8_t>(r);
  }
}

// Controls that split 16 pixels (48 bytes in three 16-byte pieces) into 16
// blues, greens and reds, and put them back together, repeated for both
// 128-bit lanes. Byte j of every piece belongs to channel (piece + j) mod 3,
// so for each channel one blend of the three pieces gathers its 16 bytes
// and one shuffle orders them; merging is the same backwards.
struct TChannelMasks {
  alignas(32) uint8_t splitBlend[3][2][32]{};  // [channel]: take piece 1, piece 2
  alignas(32) uint8_t splitOrder[3][32]{};
  alignas(32) uint8_t mergeOrder[3][32]{};     // [channel]
  alignas(32) uint8_t mergeBlend[3][2][32]{};  // [piece]: take channel 1, channel 2
  constexpr TChannelMasks() {
    for (int lane = 0; lane < 32; lane += 16)
      for (int j = 0; j < 16; ++j)
        for (int c = 0; c < 3; ++c) {
          const int piece = (c - j + 48) % 3;  // the piece whose byte j is of channel c
          splitBlend[c][0][lane + j] = piece == 1 ? 0x80 : 0;
          splitBlend[c][1][lane + j] = piece == 2 ? 0x80 : 0;
          splitOrder[c][lane + j] = static_cast<uint8_t>((3 * j + c) % 16);
          mergeOrder[c][lane + j] = static_cast<uint8_t>((16 * piece + j - c) / 3);
          mergeBlend[c][0][lane + j] = (c + j) % 3 == 1 ? 0x80 : 0;
          mergeBlend[c][1][lane + j] = (c + j) % 3 == 2 ? 0x80 : 0;
        }
  }
};
constexpr TChannelMasks kChannelMasks;

__attribute__((target("avx2"), always_inline)) inline __m256i load(const uint8_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// The blues, greens and reds of the 32 pixels at src (byte i: pixel i).
__attribute__((target("avx2"), always_inline)) inline void SplitChannels(const uint8_t* src, __m256i ch[3]) {
  const TChannelMasks& m = kChannelMasks;
  __m256i piece[3];
#pragma GCC unroll 3
  for (int p = 0; p < 3; ++p)  // lane 0 holds pixels 0..15, lane 1 pixels 16..31
    piece[p] = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 48 + 16 * p)), 1);
#pragma GCC unroll 3
  for (int c = 0; c < 3; ++c) {
    const __m256i mixed = _mm256_blendv_epi8(_mm256_blendv_epi8(piece[0], piece[1], load(m.splitBlend[c][0])),
                                             piece[2], load(m.splitBlend[c][1]));
    ch[c] = _mm256_shuffle_epi8(mixed, load(m.splitOrder[c]));
  }
}

// The 32 pixels whose channels ch holds, written to dst; streamed past the
// cache (dst 16-byte aligned) or stored.
template <bool Stream>
__attribute__((target("avx2"), always_inline)) inline void MergeChannels(const __m256i ch[3], uint8_t* dst) {
  const TChannelMasks& m = kChannelMasks;
  __m256i ordered[3];
#pragma GCC unroll 3
  for (int c = 0; c < 3; ++c) ordered[c] = _mm256_shuffle_epi8(ch[c], load(m.mergeOrder[c]));
#pragma GCC unroll 3
  for (int p = 0; p < 3; ++p) {
    const __m256i v = _mm256_blendv_epi8(_mm256_blendv_epi8(ordered[0], ordered[1], load(m.mergeBlend[p][0])),
                                         ordered[2], load(m.mergeBlend[p][1]));
    if constexpr (Stream) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16 * p), _mm256_castsi256_si128(v));
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 48 + 16 * p), _mm256_extracti128_si256(v, 1));
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * p), _mm256_castsi256_si128(v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48 + 16 * p), _mm256_extracti128_si256(v, 1));
    }
  }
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

}  // namespace

// One 256-entry byte table laid out for the vector look-ups, each sixteenth
// repeated in both 128-bit lanes.
struct alignas(64) TAvx2ByteTable {
  uint8_t chunks[16][32];  // differences of neighbouring sixteenths (see Lookup)
  uint8_t plain[16][32];   // each sixteenth as it is
  uint8_t pair[15][32];    // sixteenth a xor sixteenth a + 1
  alignas(64) uint8_t flat[256];  // the table itself, for the full byte permutes
};

// How a suppression or gamma step computes round(multiplier x v): in fixed
// point (the quicker form), which gives every product exactly except for a
// few multipliers whose pixels then take the exact table, or, where it would
// miss many, in single precision, which rounds halves to even as the exact
// products do.
enum class TStepForm : uint8_t { None, Fixed, Float };

struct alignas(64) TAvx2Tables {
  TAvx2ByteTable tables[3];
  // The four bytes of the multipliers of background suppression and gamma,
  // lowest first, each as a table of m, in the form their step takes.
  TAvx2ByteTable background[4];
  TAvx2ByteTable gamma[4];
  TStepForm backgroundForm = TStepForm::None, gammaForm = TStepForm::None;
  // For the fixed form: 2^(15 - t), where M = multiplier x 2^(16 + t), and
  // the exact products (m * 256 + v) for the multipliers it cannot do.
  int16_t backgroundRound = 0, gammaRound = 0;
  const uint8_t* backgroundProducts = nullptr;
  const uint8_t* gammaProducts = nullptr;
};

namespace {
void PrepareByteTable(const uint8_t* t, TAvx2ByteTable& tab) {
  std::memcpy(tab.flat, t, 256);
  for (int k = 0; k < 16; ++k)
    for (int l = 0; l < 16; ++l) {
      const uint8_t next = (k & 7) == 7 ? 0 : t[16 * (k + 1) + l];
      tab.chunks[k][l] = tab.chunks[k][16 + l] = static_cast<uint8_t>(t[16 * k + l] ^ next);
      tab.plain[k][l] = tab.plain[k][16 + l] = t[16 * k + l];
      if (k < 15) tab.pair[k][l] = tab.pair[k][16 + l] = static_cast<uint8_t>(t[16 * k + l] ^ t[16 * k + 16 + l]);
    }
}

void PrepareMultiplierBytes(const std::array<uint32_t, 256>& multipliers, TAvx2ByteTable (&planes)[4]) {
  uint8_t bytes[4][256];
  for (int m = 0; m < 256; ++m) {
    const uint32_t bits = multipliers[static_cast<size_t>(m)];
    for (int b = 0; b < 4; ++b) bytes[b][m] = static_cast<uint8_t>(bits >> (8 * b));
  }
  for (int b = 0; b < 4; ++b) PrepareByteTable(bytes[b], planes[b]);
}

// N tables looked up for the same 32 values. Neighbouring pixels of scans
// and photographs differ little, so the values of a block usually lie in one
// window 16 a .. 16 a + 31 around the first: then two shuffles answer each
// table (sixteenth a + 1, xor-ed with the difference to sixteenth a where the
// value is below 16 a + 16). Other blocks take the full sixteen.
struct alignas(32) TWindowBases {
  uint8_t base[15][32];  // 16 a in every byte
  uint8_t window[256];   // a for a first value: (first - 8) / 16 within 0..14
};
constexpr TWindowBases kWindowBases = [] {
  TWindowBases b{};
  for (int a = 0; a < 15; ++a)
    for (int i = 0; i < 32; ++i) b.base[a][i] = static_cast<uint8_t>(16 * a);
  for (int first = 0; first < 256; ++first) b.window[first] = static_cast<uint8_t>(std::clamp((first - 8) >> 4, 0, 14));
  return b;
}();

// The sixteen-shuffle look-up for the blocks that do not fit a window, out
// of line so that the window path stays compact.
template <int N>
__attribute__((target("avx2"), noinline, cold)) void LookupFull(__m256i v, const TAvx2ByteTable* tables,
                                                               __m256i* out) {
  for (int i = 0; i < N; ++i) out[i] = Lookup(v, tables[i].chunks[0]);
}

template <int N>
__attribute__((target("avx2"), always_inline)) inline void LookupBlock(__m256i v, const TAvx2ByteTable* tables,
                                                                      __m256i* out) {
  const int a = kWindowBases.window[_mm256_cvtsi256_si32(v) & 0xFF];
  const __m256i d = _mm256_sub_epi8(v, load(kWindowBases.base[a]));
  if (_mm256_testz_si256(d, _mm256_set1_epi8(static_cast<char>(0xE0)))) {
    const __m256i low = _mm256_adds_epu8(d, _mm256_set1_epi8(0x70));
#pragma GCC unroll 4
    for (int i = 0; i < N; ++i)
      out[i] = _mm256_xor_si256(_mm256_shuffle_epi8(load(tables[i].plain[a + 1]), d),
                                _mm256_shuffle_epi8(load(tables[i].pair[a]), low));
  } else {
    LookupFull<N>(v, tables, out);
  }
}

// The floats whose bytes the four planes hold, in the order ScaleFloat
// unpacks its values: pixels 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27, 12-15 | 28-31.
__attribute__((target("avx2"), always_inline)) inline void MultipliersFloat(const __m256i planes[4], __m256i out[4]) {
  const __m256i a0 = _mm256_unpacklo_epi8(planes[0], planes[1]), a1 = _mm256_unpackhi_epi8(planes[0], planes[1]);
  const __m256i b0 = _mm256_unpacklo_epi8(planes[2], planes[3]), b1 = _mm256_unpackhi_epi8(planes[2], planes[3]);
  out[0] = _mm256_unpacklo_epi16(a0, b0);
  out[1] = _mm256_unpackhi_epi16(a0, b0);
  out[2] = _mm256_unpacklo_epi16(a1, b1);
  out[3] = _mm256_unpackhi_epi16(a1, b1);
}

// round(multiplier x v), halves to even, limited to 0..255, for 32 values:
// a single-precision product converted as the processor rounds (nearest,
// ties to even) and narrowed with saturation.
__attribute__((target("avx2"), always_inline)) inline __m256i ScaleFloat(__m256i v, const __m256i multipliers[4]) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i v0 = _mm256_unpacklo_epi8(v, zero), v1 = _mm256_unpackhi_epi8(v, zero);
  const __m256i x[4] = {_mm256_unpacklo_epi16(v0, zero), _mm256_unpackhi_epi16(v0, zero),
                        _mm256_unpacklo_epi16(v1, zero), _mm256_unpackhi_epi16(v1, zero)};
  __m256i p[4];
  for (int i = 0; i < 4; ++i)
    p[i] = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_castsi256_ps(multipliers[i]), _mm256_cvtepi32_ps(x[i])));
  return _mm256_packus_epi16(_mm256_packs_epi32(p[0], p[1]), _mm256_packs_epi32(p[2], p[3]));
}

// The fixed-point multipliers M (see FixedMultipliers), whose three bytes
// the planes hold, as 16-bit halves in the order ScaleFixed unpacks its
// values: out[0], out[1] the high halves for pixels 0-7 | 16-23 and 8-15 |
// 24-31, out[2], out[3] the low halves.
__attribute__((target("avx2"), always_inline)) inline void MultipliersFixed(const __m256i planes[3], __m256i out[4]) {
  const __m256i zero = _mm256_setzero_si256();
  out[0] = _mm256_unpacklo_epi8(planes[2], zero);
  out[1] = _mm256_unpackhi_epi8(planes[2], zero);
  out[2] = _mm256_unpacklo_epi8(planes[0], planes[1]);
  out[3] = _mm256_unpackhi_epi8(planes[0], planes[1]);
}

// round(M x v / 2^(16 + t)), halves up, for 32 values: v times the high half
// plus the high word of v times the low half is floor(M x v / 2^16), below
// 2^15 for every v the multiplier meets; a rounding shift by t ends it
// (`round` = 2^(15 - t)).
__attribute__((target("avx2"), always_inline)) inline __m256i ScaleFixed(__m256i v, const __m256i m[4], __m256i round) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i v0 = _mm256_unpacklo_epi8(v, zero), v1 = _mm256_unpackhi_epi8(v, zero);
  const __m256i s0 = _mm256_add_epi16(_mm256_mullo_epi16(v0, m[0]), _mm256_mulhi_epu16(v0, m[2]));
  const __m256i s1 = _mm256_add_epi16(_mm256_mullo_epi16(v1, m[1]), _mm256_mulhi_epu16(v1, m[3]));
  return _mm256_packus_epi16(_mm256_mulhrs_epi16(s0, round), _mm256_mulhrs_epi16(s1, round));
}

// `scaled` with the lanes set in `lanes` replaced by the exact products
// of the values v and the multipliers of the indexes k: the few pixels
// whose multiplier the fixed form cannot do.
__attribute__((target("avx2"), noinline, cold)) __m256i PatchFromTable(__m256i scaled, __m256i v, __m256i k,
                                                                      uint32_t lanes, const uint8_t* products) {
  alignas(32) uint8_t out[32], values[32], indexes[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(out), scaled);
  _mm256_store_si256(reinterpret_cast<__m256i*>(values), v);
  _mm256_store_si256(reinterpret_cast<__m256i*>(indexes), k);
  for (; lanes; lanes &= lanes - 1) {
    const int i = __builtin_ctz(lanes);
    out[i] = products[indexes[i] << 8 | values[i]];
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(out));
}


template <TStepForm Form>
__attribute__((target("avx2"), always_inline)) inline __m256i Scale(__m256i v, const __m256i m[4], __m256i round) {
  if constexpr (Form == TStepForm::Fixed)
    return ScaleFixed(v, m, round);
  else
    return ScaleFloat(v, m);
}

// The larger of the two channels other than `weak`, and the largest channel.
__attribute__((target("avx2"), always_inline)) inline __m256i LargestOther(const __m256i ch[3], int weak) {
  static constexpr int kOthers[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  return _mm256_max_epu8(ch[kOthers[weak][0]], ch[kOthers[weak][1]]);
}
__attribute__((target("avx2"), always_inline)) inline __m256i Largest(const __m256i ch[3]) {
  return _mm256_max_epu8(ch[0], _mm256_max_epu8(ch[1], ch[2]));
}

// GCC 12's _mm512_castsi512_si256 passes an undefined vector to its builtin
// and warns about it where inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define VBMI_TARGET "avx2,avx512f,avx512bw,avx512vl,avx512vbmi"

// N 256-entry tables looked up for 32 values with full byte permutes: each
// permute answers from 128 entries by the low seven bits, and the top bit
// picks the half. The cost does not depend on the values.
template <int N>
__attribute__((target(VBMI_TARGET), always_inline)) inline void LookupVbmi(__m256i v, const TAvx2ByteTable* tables,
                                                                          __m256i* out) {
  const __m512i idx = _mm512_zextsi256_si512(v);
#pragma GCC unroll 4
  for (int i = 0; i < N; ++i) {
    const uint8_t* t = tables[i].flat;
    const __m512i lo = _mm512_permutex2var_epi8(_mm512_load_si512(t), idx, _mm512_load_si512(t + 64));
    const __m512i hi = _mm512_permutex2var_epi8(_mm512_load_si512(t + 128), idx, _mm512_load_si512(t + 192));
    out[i] = _mm256_blendv_epi8(_mm512_castsi512_si256(lo), _mm512_castsi512_si256(hi), v);
  }
}

#define STEPS_NS vbmi
#define STEPS_TARGET VBMI_TARGET
#define STEPS_LOOKUP LookupVbmi
#include "correction/TableSteps.inc"
#undef STEPS_NS
#undef STEPS_TARGET
#undef STEPS_LOOKUP

// Lanes of 64-byte vector j (of three: 64 pixels) that hold channel c:
// byte 64 j + i is of channel (j + i) mod 3, as 64 = 1 mod 3.
struct TPhaseMasks {
  uint64_t lanes[3][3]{};
  constexpr TPhaseMasks() {
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 64; ++i) lanes[j][(j + i) % 3] |= uint64_t{1} << i;
  }
};
constexpr TPhaseMasks kPhaseMasks;

// The triple alone over whole groups of 64 pixels, with no channel split:
// each 64-byte vector is looked up in all three tables and the answers are
// blended by the channel of each byte. Returns how many pixels it did.
template <bool Stream>
__attribute__((target(VBMI_TARGET))) int ApplyTablesVbmi(const uint8_t* src, uint8_t* dst, int pixels,
                                                         const TAvx2Tables& tab) {
  __m512i t[3][4];
  for (int c = 0; c < 3; ++c)
    for (int q = 0; q < 4; ++q) t[c][q] = _mm512_load_si512(tab.tables[c].flat + 64 * q);
  int i = 0;
  // The permutes leave the loads too little time to run ahead on their
  // own: asking for the bytes 4 KB ahead keeps the memory busy (measured
  // 1.4 against 2.0 x memcpy on one thread at 24 MP).
  constexpr int kAhead = 4096;
  for (; i + 64 <= pixels; i += 64, src += 192, dst += 192) {
    _mm_prefetch(reinterpret_cast<const char*>(src + kAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(src + kAhead + 64), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(src + kAhead + 128), _MM_HINT_T0);
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
      const __m512i v = _mm512_loadu_si512(src + 64 * j);
      const __mmask64 top = _mm512_movepi8_mask(v);
      __m512i r[3];
#pragma GCC unroll 3
      for (int c = 0; c < 3; ++c)
        r[c] = _mm512_mask_blend_epi8(top, _mm512_permutex2var_epi8(t[c][0], v, t[c][1]),
                                      _mm512_permutex2var_epi8(t[c][2], v, t[c][3]));
      const __m512i out = _mm512_mask_blend_epi8(
          kPhaseMasks.lanes[j][2], _mm512_mask_blend_epi8(kPhaseMasks.lanes[j][1], r[0], r[1]), r[2]);
      if constexpr (Stream)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(dst + 64 * j), out);
      else
        _mm512_storeu_si512(dst + 64 * j, out);
    }
  }
  return i;
}

#define STEPS_NS avx2
#define STEPS_TARGET "avx2"
#define STEPS_LOOKUP LookupBlock
#include "correction/TableSteps.inc"
#undef STEPS_NS
#undef STEPS_TARGET
#undef STEPS_LOOKUP

// The triple and grey 16 pixels at a time with SSSE3 alone, for processors
// without AVX2. They read the tables laid out for AVX2: every sixteenth is
// there twice, and its first 16 bytes serve. Background suppression and
// gamma stay on the plain path there: the 32-pixel steps done 16 at a time
// ran 1.3 (photograph) to 2 (noise) times slower than it on the machine
// measured.

// Controls that split 16 pixels (three 16-byte pieces) into their blues,
// greens and reds and put them back. Without a byte blend, each channel
// takes a shuffle of every piece, 0x80 clearing the bytes of other pieces,
// and ORs them.
struct TChannelShuffles {
  alignas(16) uint8_t split[3][3][16]{};  // [channel][piece]
  alignas(16) uint8_t merge[3][3][16]{};  // [piece][channel]
  constexpr TChannelShuffles() {
    for (int c = 0; c < 3; ++c)
      for (int p = 0; p < 3; ++p)
        for (int j = 0; j < 16; ++j) {
          const int at = 3 * j + c;  // channel c of pixel j
          split[c][p][j] = at / 16 == p ? static_cast<uint8_t>(at % 16) : 0x80;
          const int byte = 16 * p + j;  // channel byte mod 3 of pixel byte / 3
          merge[p][c][j] = byte % 3 == c ? static_cast<uint8_t>(byte / 3) : 0x80;
        }
  }
};
constexpr TChannelShuffles kChannelShuffles;

__attribute__((target("ssse3"), always_inline)) inline __m128i load16(const uint8_t* p) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("ssse3"), always_inline)) inline void SplitChannels(const uint8_t* src, __m128i ch[3]) {
  const TChannelShuffles& m = kChannelShuffles;
  __m128i piece[3];
#pragma GCC unroll 3
  for (int p = 0; p < 3; ++p) piece[p] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * p));
#pragma GCC unroll 3
  for (int c = 0; c < 3; ++c)
    ch[c] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(piece[0], load16(m.split[c][0])),
                                      _mm_shuffle_epi8(piece[1], load16(m.split[c][1]))),
                         _mm_shuffle_epi8(piece[2], load16(m.split[c][2])));
}

__attribute__((target("ssse3"), always_inline)) inline void MergeChannels(const __m128i ch[3], uint8_t* dst) {
  const TChannelShuffles& m = kChannelShuffles;
#pragma GCC unroll 3
  for (int p = 0; p < 3; ++p)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16 * p),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(ch[0], load16(m.merge[p][0])),
                                               _mm_shuffle_epi8(ch[1], load16(m.merge[p][1]))),
                                  _mm_shuffle_epi8(ch[2], load16(m.merge[p][2]))));
}

// The triple alone, 16 pixels at a time: the three channels are looked up
// in the window around each one's first value (two shuffles each, see
// LookupBlock); a group with a channel beyond its window (an edge, noise)
// takes the plain look-ups, which beat sixteen shuffles per channel. The
// stores are plain ones: streamed vectors next to those bytes took twice
// the time on noise (measured), and no less on photographs.
// Returns how many pixels it did.
__attribute__((target("ssse3"))) int ApplyTablesSsse3(const uint8_t* src, uint8_t* dst, int pixels,
                                                      const TAvx2Tables& tab) {
  const uint8_t* plain[3] = {tab.tables[0].plain[0], tab.tables[1].plain[0], tab.tables[2].plain[0]};
  const uint8_t* pair[3] = {tab.tables[0].pair[0], tab.tables[1].pair[0], tab.tables[2].pair[0]};
  const uint8_t* tb = tab.tables[0].flat;
  const uint8_t* tg = tab.tables[1].flat;
  const uint8_t* tr = tab.tables[2].flat;
  const __m128i beyond = _mm_set1_epi8(0x60), lowAdd = _mm_set1_epi8(0x70);
  int i = 0;
  for (; i + 16 <= pixels; i += 16, src += 48, dst += 48) {
    int a[3];
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) a[c] = kWindowBases.window[src[c]];
    __m128i ch[3], d[3];
    SplitChannels(src, ch);
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c) d[c] = _mm_sub_epi8(ch[c], load16(kWindowBases.base[a[c]]));
    const __m128i out = _mm_or_si128(_mm_or_si128(_mm_adds_epu8(d[0], beyond), _mm_adds_epu8(d[1], beyond)),
                                     _mm_adds_epu8(d[2], beyond));
    if (_mm_movemask_epi8(out) != 0) {
      for (int k = 0; k < 48; k += 3) {  // each pixel read whole before it is written (in place)
        const uint8_t b = tb[src[k]], g = tg[src[k + 1]], r = tr[src[k + 2]];
        dst[k] = b;
        dst[k + 1] = g;
        dst[k + 2] = r;
      }
      continue;
    }
#pragma GCC unroll 3
    for (int c = 0; c < 3; ++c)
      ch[c] = _mm_xor_si128(_mm_shuffle_epi8(load16(plain[c] + 32 * (a[c] + 1)), d[c]),
                            _mm_shuffle_epi8(load16(pair[c] + 32 * a[c]), _mm_adds_epu8(d[c], lowAdd)));
    MergeChannels(ch, dst);
  }
  return i;
}



// round(multiplier[m] x v) for every m and v (index m * 256 + v), halves to
// even, limited to 0..255: the exact answer both paths give. A single times
// a byte is exact in double precision, and adding and taking away 2^52
// rounds it as the processor does, to nearest, halves to even.
std::vector<uint8_t> ProductTable(const TMultiplierTable& multiplier) {
  std::vector<uint8_t> out(65536);
  for (int m = 0; m < 256; ++m)
    for (int v = 0; v < 256; ++v) {
      const double p = static_cast<double>(multiplier[static_cast<size_t>(m)]) * v;
      const double r = p > 255 ? 255 : p >= 0 ? (p + 0x1p52) - 0x1p52 : 0;  // NaN: 0
      out[static_cast<size_t>(m * 256 + v)] = static_cast<uint8_t>(r);
    }
  return out;
}

// What ScaleFloat computes for one product.
uint8_t VectorProduct(float multiplier, int v) {
  const float p = multiplier * static_cast<float>(v);
  // Out of range (and NaN) converts to INT32_MIN, which saturates to 0.
  if (!(p >= -2147483648.0f && p < 2147483648.0f)) return 0;
  const long r = std::lrint(p);
  return static_cast<uint8_t>(r > 255 ? 255 : r < 0 ? 0 : r);
}

// Multipliers with which ScaleFloat gives exactly `products`, as float
// bits: the table's own where they do, else the nearest float that does (a
// single-precision product close to a half can round the other way than the
// exact one). False when some m has none near.
bool FloatMultipliers(const TMultiplierTable& multiplier, const std::vector<uint8_t>& products,
                      std::array<uint32_t, 256>& out) {
  for (int m = 0; m < 256; ++m) {
    const uint8_t* row = products.data() + 256 * m;
    auto exact = [row](float candidate) {
      for (int v = 0; v < 256; ++v)
        if (VectorProduct(candidate, v) != row[v]) return false;
      return true;
    };
    float up = multiplier[static_cast<size_t>(m)], down = up;
    bool found = exact(up);
    for (int k = 0; k < 64 && !found; ++k) {
      up = std::nextafter(up, std::numeric_limits<float>::infinity());
      down = std::nextafter(down, -std::numeric_limits<float>::infinity());
      if (exact(up)) {
        found = true;
        down = up;
      } else if (exact(down)) {
        found = true;
        up = down;
      }
    }
    if (!found) return false;
    std::memcpy(&out[static_cast<size_t>(m)], &up, 4);
  }
  return true;
}

// Fixed-point multipliers M = multiplier x 2^(16 + t), as nearly as
// possible, even and below 2^24, for which ScaleFixed's
// round(M x v / 2^(16 + t)), halves up, is exactly `products` for every
// value v the step meets: v <= m where the multiplier is picked by the
// largest of the values it scales (gamma), every v otherwise. Each v bounds
// M to an interval. A multiplier with no even M in its interval is marked
// with M = 1 and taken from the table: an exact half that must round down
// for one v and up for another (such as 1/2 or 3/16, which a straight
// suppression line with an even end has), or too little precision. Returns
// how many are marked, for the t with fewest: the largest t that leaves
// room for the largest multiplier first, smaller ones while that marks
// fewer (exact halves stay marked at every t).
int FixedMultipliers(const TMultiplierTable& multiplier, const std::vector<uint8_t>& products, bool upToIndex,
                     std::array<uint32_t, 256>& out, int& t) {
  float largest = 0;
  for (float m : multiplier)
    if (std::isfinite(m)) largest = std::max(largest, m);
  int first = 7;
  while (first > 1 && std::ldexp(static_cast<double>(largest), 16 + first) >= 1 << 24) --first;
  int fewest = 257;
  std::array<uint32_t, 256> candidate;
  for (int shift = first; shift >= 1 && fewest > 0; --shift) {
    const int64_t half = int64_t{1} << (15 + shift);
    int marked = 0;
    for (int m = 0; m < 256; ++m) {
      const uint8_t* row = products.data() + 256 * m;
      const int last = upToIndex ? m : 255;
      const long double wanted = std::ldexp(static_cast<long double>(multiplier[static_cast<size_t>(m)]), 16 + shift);
      const long double halfWanted = std::isfinite(wanted) ? std::clamp(wanted / 2, 0.0L, 8388608.0L) : 0;
      int64_t even = 2 * static_cast<int64_t>(std::nearbyint(halfWanted));
      // Usually the nearest even M already gives every product.
      auto gives = [&](int64_t M) {
        for (int v = 0; v <= last; ++v)
          if (((v * M + half) >> (16 + shift)) != row[v]) return false;
        return true;
      };
      if (even < (int64_t{1} << 24) && gives(even)) {
        candidate[static_cast<size_t>(m)] = static_cast<uint32_t>(even);
        continue;
      }
      int64_t lo = 0, hi = row[0] == 0 ? (int64_t{1} << 24) - 1 : -1;  // 0 x M is 0
      for (int v = 1; v <= last; ++v) {
        const int64_t p = row[v];
        lo = std::max(lo, ((2 * p - 1) * half + v - 1) / v);      // M v >= (p - 1/2) 2^(16 + shift)
        hi = std::min(hi, ((2 * p + 1) * half + v - 1) / v - 1);  // M v < (p + 1/2) 2^(16 + shift)
      }
      if (even < lo) even = lo + (lo & 1);
      if (even > hi) even = hi - (hi & 1);
      if (even < lo || even > hi) {
        candidate[static_cast<size_t>(m)] = 1;
        ++marked;
      } else {
        candidate[static_cast<size_t>(m)] = static_cast<uint32_t>(even);
      }
    }
    if (marked >= fewest) break;
    fewest = marked;
    out = candidate;
    t = shift;
  }
  return fewest;
}

// The form a step's multipliers take on the vector path, with their bytes
// in `planes`: fixed point when it can do all but a few multipliers (their
// pixels take the exact table), else single precision, else fixed point
// with whatever it cannot do from the table.
TStepForm PrepareStep(const TMultiplierTable& multiplier, const std::vector<uint8_t>& products, bool upToIndex,
                      TAvx2ByteTable (&planes)[4], int16_t& round) {
  constexpr int kFewMarked = 16;
  std::array<uint32_t, 256> fixed, single;
  int t = 7;
  const int marked = FixedMultipliers(multiplier, products, upToIndex, fixed, t);
  round = static_cast<int16_t>(1 << (15 - t));
  if (marked > kFewMarked && FloatMultipliers(multiplier, products, single)) {
    PrepareMultiplierBytes(single, planes);
    return TStepForm::Float;
  }
  PrepareMultiplierBytes(fixed, planes);
  return TStepForm::Fixed;
}
}  // namespace

namespace {
__attribute__((target("avx2"))) uint32_t SumOutliersAvx2(const uint8_t* src, int below, int above) {
  __m256i ch[3];
  SplitChannels(src, ch);
  __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
  const __m256i zero = _mm256_setzero_si256();
  for (int c = 0; c < 3; ++c) {
    lo = _mm256_add_epi16(lo, _mm256_unpacklo_epi8(ch[c], zero));
    hi = _mm256_add_epi16(hi, _mm256_unpackhi_epi8(ch[c], zero));
  }
  const __m256i a = _mm256_set1_epi16(static_cast<int16_t>(above)), b = _mm256_set1_epi16(static_cast<int16_t>(below));
  const __m256i outLo = _mm256_or_si256(_mm256_cmpgt_epi16(lo, a), _mm256_cmpgt_epi16(b, lo));
  const __m256i outHi = _mm256_or_si256(_mm256_cmpgt_epi16(hi, a), _mm256_cmpgt_epi16(b, hi));
  // Per lane: pixels 0..7 then 8..15 (lane 1: 16..23, 24..31): pixel order.
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(outLo, outHi)));
}
}  // namespace


struct alignas(64) TAvx2Bounds {
  TAvx2ByteTable byGreen[4];  // red lo, red hi, blue lo, blue hi
  uint8_t largestLo, largestHi;
};

namespace {
// 0xFF where lo <= x <= hi.
__attribute__((target("avx2"), always_inline)) inline __m256i Within(__m256i x, __m256i lo, __m256i hi) {
  return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(x, lo), x), _mm256_cmpeq_epi8(_mm256_min_epu8(x, hi), x));
}

__attribute__((target("avx2"))) uint32_t WithinAvx2(const uint8_t* src, const TAvx2Bounds& bounds) {
  __m256i ch[3];
  SplitChannels(src, ch);
  __m256i limits[4];
  LookupBlock<4>(ch[1], bounds.byGreen, limits);
  const __m256i largest = _mm256_max_epu8(ch[0], _mm256_max_epu8(ch[1], ch[2]));
  const __m256i all = _mm256_and_si256(
      _mm256_and_si256(Within(ch[2], limits[0], limits[1]), Within(ch[0], limits[2], limits[3])),
      Within(largest, _mm256_set1_epi8(static_cast<char>(bounds.largestLo)),
             _mm256_set1_epi8(static_cast<char>(bounds.largestHi))));
  return static_cast<uint32_t>(_mm256_movemask_epi8(all));
}
}  // namespace

TChannelBounds::TChannelBounds(const TByGreen& redLo, const TByGreen& redHi, const TByGreen& blueLo,
                               const TByGreen& blueHi, uint8_t largestLo, uint8_t largestHi) {
  if (!VectorKernelsActive()) return;
  avx2_ = std::make_unique<TAvx2Bounds>();
  const TByGreen* tables[4] = {&redLo, &redHi, &blueLo, &blueHi};
  for (int i = 0; i < 4; ++i) PrepareByteTable(tables[i]->data(), avx2_->byGreen[i]);
  avx2_->largestLo = largestLo;
  avx2_->largestHi = largestHi;
}

TChannelBounds::~TChannelBounds() = default;

uint32_t TChannelBounds::Within32(const uint8_t* src) const {
  return avx2_ ? WithinAvx2(src, *avx2_) : ~uint32_t{0};
}


namespace {
// Grey values of whole groups of 32 pixels: s = 30 red + 59 green + 11 blue
// in 16 bits, q = s / 100 by a multiply (exact for s <= 25500), one more
// where the rest is above 50; pixels whose rest is exactly 50 take `exact`.
__attribute__((target("avx2"))) int GreyGroupsAvx2(const uint8_t* src, uint8_t* dst, int pixels,
                                                   uint8_t (*exact)(uint8_t, uint8_t, uint8_t)) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i wb = _mm256_set1_epi16(11), wg = _mm256_set1_epi16(59), wr = _mm256_set1_epi16(30);
  const __m256i magic = _mm256_set1_epi16(5243), hundred = _mm256_set1_epi16(100), fifty = _mm256_set1_epi16(50);
  int i = 0;
  for (; i + 32 <= pixels; i += 32, src += 96, dst += 96) {
    __m256i ch[3];
    SplitChannels(src, ch);
    __m256i half[2], grey[2];
    for (int k = 0; k < 2; ++k) {
      __m256i w[3];
      for (int c = 0; c < 3; ++c) w[c] = k ? _mm256_unpackhi_epi8(ch[c], zero) : _mm256_unpacklo_epi8(ch[c], zero);
      const __m256i sum = _mm256_add_epi16(
          _mm256_add_epi16(_mm256_mullo_epi16(w[0], wb), _mm256_mullo_epi16(w[1], wg)), _mm256_mullo_epi16(w[2], wr));
      const __m256i q = _mm256_srli_epi16(_mm256_mulhi_epu16(sum, magic), 3);
      const __m256i rest = _mm256_sub_epi16(sum, _mm256_mullo_epi16(q, hundred));
      grey[k] = _mm256_sub_epi16(q, _mm256_cmpgt_epi16(rest, fifty));  // + 1 where rest > 50
      half[k] = _mm256_cmpeq_epi16(rest, fifty);
    }
    __m256i g = _mm256_packus_epi16(grey[0], grey[1]);  // back in the order of the bytes
    const uint32_t halves = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(half[0], half[1])));
    if (halves) {
      alignas(32) uint8_t out[32];
      _mm256_store_si256(reinterpret_cast<__m256i*>(out), g);
      for (uint32_t bits = halves; bits; bits &= bits - 1) {
        const int k = __builtin_ctz(bits);
        out[k] = exact(src[3 * k], src[3 * k + 1], src[3 * k + 2]);
      }
      g = _mm256_load_si256(reinterpret_cast<const __m256i*>(out));
    }
    const __m256i same[3] = {g, g, g};
    MergeChannels<false>(same, dst);
  }
  return i;
}

// GreyGroupsAvx2 on groups of 16 pixels.
__attribute__((target("ssse3"))) int GreyGroupsSsse3(const uint8_t* src, uint8_t* dst, int pixels,
                                                     uint8_t (*exact)(uint8_t, uint8_t, uint8_t)) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wb = _mm_set1_epi16(11), wg = _mm_set1_epi16(59), wr = _mm_set1_epi16(30);
  const __m128i magic = _mm_set1_epi16(5243), hundred = _mm_set1_epi16(100), fifty = _mm_set1_epi16(50);
  int i = 0;
  for (; i + 16 <= pixels; i += 16, src += 48, dst += 48) {
    __m128i ch[3];
    SplitChannels(src, ch);
    __m128i half[2], grey[2];
    for (int k = 0; k < 2; ++k) {
      __m128i w[3];
      for (int c = 0; c < 3; ++c) w[c] = k ? _mm_unpackhi_epi8(ch[c], zero) : _mm_unpacklo_epi8(ch[c], zero);
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(w[0], wb), _mm_mullo_epi16(w[1], wg)),
                                        _mm_mullo_epi16(w[2], wr));
      const __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(sum, magic), 3);
      const __m128i rest = _mm_sub_epi16(sum, _mm_mullo_epi16(q, hundred));
      grey[k] = _mm_sub_epi16(q, _mm_cmpgt_epi16(rest, fifty));  // + 1 where rest > 50
      half[k] = _mm_cmpeq_epi16(rest, fifty);
    }
    __m128i g = _mm_packus_epi16(grey[0], grey[1]);
    const uint32_t halves = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(half[0], half[1])));
    if (halves) {
      alignas(16) uint8_t out[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(out), g);
      for (uint32_t bits = halves; bits; bits &= bits - 1) {
        const int k = __builtin_ctz(bits);
        out[k] = exact(src[3 * k], src[3 * k + 1], src[3 * k + 2]);
      }
      g = _mm_load_si128(reinterpret_cast<const __m128i*>(out));
    }
    const __m128i same[3] = {g, g, g};
    MergeChannels(same, dst);
  }
  return i;
}

// a >= b, unsigned.
__attribute__((target("avx2"), always_inline)) inline __m256i AtLeast(__m256i a, __m256i b) {
  return _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), a);
}

__attribute__((target("avx2"), always_inline)) inline void OrderClassMasks(const uint8_t* src, uint32_t masks[6]) {
  __m256i ch[3];
  SplitChannels(src, ch);
  const __m256i b = ch[0], g = ch[1], r = ch[2];
  const __m256i rg = AtLeast(r, g), rb = AtLeast(r, b), gb = AtLeast(g, b);
  const __m256i gr = AtLeast(g, r), br = AtLeast(b, r), bg = AtLeast(b, g);
  // The first order that holds, in the order the classes are tried.
  const __m256i holds[5] = {_mm256_and_si256(rg, gb), _mm256_and_si256(rb, bg), _mm256_and_si256(gr, rb),
                            _mm256_and_si256(gb, br), _mm256_and_si256(br, rg)};
  __m256i taken = _mm256_setzero_si256();
#pragma GCC unroll 5
  for (int k = 0; k < 5; ++k) {
    const __m256i cls = _mm256_andnot_si256(taken, holds[k]);
    masks[k] = static_cast<uint32_t>(_mm256_movemask_epi8(cls));
    taken = _mm256_or_si256(taken, cls);
  }
  masks[5] = ~static_cast<uint32_t>(_mm256_movemask_epi8(taken));
}

__attribute__((target("avx2"))) void OrderClassesAvx2(const uint8_t* src, uint32_t masks[6]) {
  OrderClassMasks(src, masks);
}

__attribute__((target("avx2,popcnt"))) void CountOrderClassesAvx2(const uint8_t* row, int blocks,
                                                                 uint64_t counts[7], uint8_t* noted) {
  for (int b = 0; b < blocks; ++b, row += 96) {
    uint32_t masks[6];
    OrderClassMasks(row, masks);
    uint8_t only = 0;
#pragma GCC unroll 6
    for (int c = 1; c <= 6; ++c) {
      counts[c] += static_cast<uint64_t>(__builtin_popcount(masks[c - 1]));
      if (masks[c - 1] == ~uint32_t{0}) only = static_cast<uint8_t>(c);
    }
    noted[b] = only;
  }
}
}  // namespace

bool CountOrderClasses(const uint8_t* row, int blocks, uint64_t counts[7], uint8_t* noted) {
  if (!VectorKernelsActive()) return false;
  CountOrderClassesAvx2(row, blocks, counts, noted);
  return true;
}

bool OrderClasses32(const uint8_t* src, uint32_t masks[6]) {
  if (!VectorKernelsActive()) return false;
  OrderClassesAvx2(src, masks);
  return true;
}

uint32_t SumOutliers32(const uint8_t* src, int below, int above) {
  if (!VectorKernelsActive()) return ~uint32_t{0};
  return SumOutliersAvx2(src, below, above);
}

namespace {
TSimdLevel DefaultSimdLevel() {
  static const TSimdLevel level = SimdLevelNamed(std::getenv("TINTWELL_SIMD"), BestSimdLevel());
  return level;
}
std::atomic<int> forcedLevel{-1};
}  // namespace

TSimdLevel SimdLevelNamed(const char* name, TSimdLevel best) {
  if (!name || !*name) return best;
  for (TSimdLevel l : {TSimdLevel::Scalar, TSimdLevel::Ssse3, TSimdLevel::Avx2, TSimdLevel::Vbmi})
    if (std::strcmp(name, SimdLevelName(l)) == 0) return std::min(l, best);
  return best;
}

TSimdLevel BestSimdLevel() {
  static const TSimdLevel best = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
      return TSimdLevel::Vbmi;
    if (CpuHasAvx2()) return TSimdLevel::Avx2;
    return __builtin_cpu_supports("ssse3") ? TSimdLevel::Ssse3 : TSimdLevel::Scalar;
  }();
  return best;
}

TSimdLevel SimdLevel() {
  if (!vectorEnabled.load(std::memory_order_relaxed)) return TSimdLevel::Scalar;
  const int forced = forcedLevel.load(std::memory_order_relaxed);
  return forced >= 0 ? static_cast<TSimdLevel>(forced) : DefaultSimdLevel();
}

void ForceSimdLevel(std::optional<TSimdLevel> level) {
  forcedLevel.store(level ? static_cast<int>(std::min(*level, BestSimdLevel())) : -1, std::memory_order_relaxed);
}

const char* SimdLevelName(TSimdLevel level) {
  switch (level) {
    case TSimdLevel::Scalar: return "scalar";
    case TSimdLevel::Ssse3: return "ssse3";
    case TSimdLevel::Avx2: return "avx2";
    case TSimdLevel::Vbmi: return "vbmi";
  }
  return "scalar";
}

namespace {
#define KEEP_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))
// Lane j of sixteen holds pixel (j & ~7) + 7 - (j & 7), so that the lanes'
// bits read as the mask's bytes (highest bit first) read as one
// little-endian word.
constexpr int MaskOrder(int j) { return (j & ~7) + 7 - (j & 7); }

// Sixteen pixels' 48 bytes spread to 16 words: blue, red, green in the low
// three bytes, the lanes in mask order.
KEEP_TARGET inline __m512i SpreadColours(const uint8_t* pixels) {
  alignas(64) static constexpr auto kSpread = [] {
    std::array<uint8_t, 64> t{};
    for (int j = 0; j < 16; ++j)
      for (int k = 0; k < 4; ++k)
        t[static_cast<size_t>(4 * j + k)] = static_cast<uint8_t>(3 * MaskOrder(j) + (k == 0 ? 0 : k == 1 ? 2 : 1));
    return t;
  }();
  return _mm512_and_si512(_mm512_permutexvar_epi8(_mm512_load_si512(kSpread.data()),
                                                  _mm512_maskz_loadu_epi8(0xFFFFFFFFFFFFull, pixels)),
                          _mm512_set1_epi32(0xFFFFFF));
}

// The lanes of `live` whose colour (as SpreadColours makes it) is in the
// set: a gather fetches each green and red's runs of blues from the 256 KB
// table, which a core's cache holds, and only colours with more runs ask
// the 2 MB set.
KEEP_TARGET inline __mmask16 InSet(__mmask16 live, __m512i colour, const uint32_t* runs, const uint64_t* set) {
  const __m512i low8 = _mm512_set1_epi32(0xFF), one = _mm512_set1_epi32(1);
  const __m512i entry = _mm512_srli_epi32(colour, 8);
  // Neighbouring pixels of a smooth picture share their green and nearly
  // their red: where the sixteen entries lie among 32 around the first
  // lane's, two loads and a permute fetch them instead of a gather.
  constexpr int kWindow = 32, kEntries = 65536;
  const int base = std::clamp(_mm_cvtsi128_si32(_mm512_castsi512_si128(entry)) - kWindow / 2, 0, kEntries - kWindow);
  const __m512i offset = _mm512_sub_epi32(entry, _mm512_set1_epi32(base));
  const __m512i run =
      _mm512_mask_cmplt_epu32_mask(live, offset, _mm512_set1_epi32(kWindow)) == live
          ? _mm512_permutex2var_epi32(_mm512_loadu_si512(runs + base), offset, _mm512_loadu_si512(runs + base + 16))
          : _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), live, entry, runs, 4);
  const __m512i blue = _mm512_and_si512(colour, low8);
  auto within = [&](int shift) __attribute__((target("avx512f"))) {
    const __m512i lowest = _mm512_and_si512(_mm512_srli_epi32(run, shift), low8);
    const __m512i highest = _mm512_and_si512(_mm512_srli_epi32(run, shift + 8), low8);
    return _mm512_mask_cmple_epu32_mask(_mm512_mask_cmple_epu32_mask(live, lowest, blue), blue, highest);
  };
  __mmask16 inside = within(0) | within(16);
  const __mmask16 ask = _mm512_mask_cmpeq_epi32_mask(live, run, _mm512_set1_epi32(static_cast<int>(kBlueRunsAskTheSet)));
  if (ask) {
    const __m512i word = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), ask, _mm512_srli_epi32(colour, 5),
                                                     reinterpret_cast<const int*>(set), 4);
    inside |= _mm512_mask_test_epi32_mask(ask, _mm512_srlv_epi32(word, _mm512_and_si512(colour, _mm512_set1_epi32(31))),
                                          one);
  }
  return inside;
}

// 16 pixels at a time, each still selected looked up.
KEEP_TARGET int KeepColoursVbmi(const uint8_t* row, int pixels, uint8_t* maskBytes, const uint32_t* runs,
                                const uint64_t* set) {
  int x = 0;
  for (; x + 16 <= pixels; x += 16) {
    uint8_t* m = maskBytes + x / 8;
    uint16_t selected;
    std::memcpy(&selected, m, 2);
    if (!selected) continue;
    _mm_prefetch(reinterpret_cast<const char*>(row + 3 * x + 1024), _MM_HINT_T0);
    const uint16_t kept = static_cast<uint16_t>(selected & InSet(selected, SpreadColours(row + 3 * x), runs, set));
    std::memcpy(m, &kept, 2);
  }
  return x;
}

// The lanes of `live` whose red and blue lie within the rectangle of
// their pair of greens in the four tables from `rectangle` (pair: the
// index's low seven bits; the permute reads no more).
KEEP_TARGET inline __mmask64 Within(__mmask64 live, const uint8_t (*rectangle)[128], __m512i pair, __m512i red,
                                    __m512i blue) {
  auto bound = [pair](const uint8_t* table) __attribute__((target("avx512f,avx512bw,avx512vbmi"))) {
    return _mm512_permutex2var_epi8(_mm512_load_si512(table), pair, _mm512_load_si512(table + 64));
  };
  live = _mm512_mask_cmple_epu8_mask(live, bound(rectangle[0]), red);
  live = _mm512_mask_cmple_epu8_mask(live, red, bound(rectangle[1]));
  live = _mm512_mask_cmple_epu8_mask(live, bound(rectangle[2]), blue);
  return _mm512_mask_cmple_epu8_mask(live, blue, bound(rectangle[3]));
}

// Of the lanes of `live`, those with the green of lane 0 and a red among 32
// around its red, whose runs of blues two loads and four byte permutes
// fetch: smooth pictures, whose colours lie in bands across their greens'
// rectangles. Returns those the runs settle (all but the ones to
// ask of the set), with the ones in the set in inSet; none where fewer
// than half the lanes lie in the window.
KEEP_TARGET inline __mmask64 WithinRuns(__mmask64 live, __m512i green, __m512i red, __m512i blue, const uint32_t* runs,
                                        __mmask64& inSet) {
  // Byte k of entry i of the 32 is byte 4 i + k of the two registers; the
  // first table puts the lowest and highest blues of the first runs side
  // by side, the second those of the second runs.
  alignas(64) static constexpr auto kRuns = [] {
    std::array<std::array<uint8_t, 64>, 2> t{};
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 64; ++j)
        t[static_cast<size_t>(k)][static_cast<size_t>(j)] = static_cast<uint8_t>(4 * (j & 31) + 2 * k + (j >> 5));
    return t;
  }();
  const __m512i g = _mm512_broadcastb_epi8(_mm512_castsi512_si128(green));
  const int base = std::clamp(_mm_cvtsi128_si32(_mm512_castsi512_si128(red)) & 255, 16, 240) - 16;
  const __m512i offset = _mm512_sub_epi8(red, _mm512_set1_epi8(static_cast<char>(base)));
  const __mmask64 window = _mm512_mask_cmplt_epu8_mask(_mm512_mask_cmpeq_epi8_mask(live, green, g), offset,
                                                       _mm512_set1_epi8(32));
  inSet = 0;
  // Lane 0 is always among them: a window for a few lanes costs more than
  // it saves.
  if (2 * __builtin_popcountll(window) < __builtin_popcountll(live)) return 0;
  const uint32_t* entries = runs + ((_mm_cvtsi128_si32(_mm512_castsi512_si128(g)) & 255) << 8 | base);
  const __m512i e0 = _mm512_loadu_si512(entries), e1 = _mm512_loadu_si512(entries + 16);
  const __m512i high = _mm512_or_si512(offset, _mm512_set1_epi8(32));
  for (size_t k = 0; k < 2; ++k) {
    const __m512i pairs = _mm512_permutex2var_epi8(e0, _mm512_load_si512(kRuns[k].data()), e1);
    const __m512i lowest = _mm512_permutexvar_epi8(offset, pairs), highest = _mm512_permutexvar_epi8(high, pairs);
    inSet |= _mm512_mask_cmple_epu8_mask(_mm512_mask_cmple_epu8_mask(window, lowest, blue), blue, highest);
    if (k == 0)  // the first run 1 .. 0 marks colours asked of the set
      live = window & ~_mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(lowest, _mm512_set1_epi8(1)), highest,
                                                    _mm512_setzero_si512());
  }
  return live;
}

// 64 pixels at a time: most are settled in registers, by the runs of blues
// of the reds near one lane's (smooth pictures) or else by their green's
// two rectangles in red x blue: inside the inner one, in the set; outside
// the outer one, not in it. The others still selected are queued
// and looked up sixteen at a time, so that the gathers go to them alone;
// their answers, one bit each in queue order, are then spread back over
// each block's unsettled lanes.
__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi2"))) int KeepColoursQuick(const uint8_t* row, int pixels,
                                                                                 uint8_t* maskBytes,
                                                                                 const uint32_t* runs,
                                                                                 const uint64_t* set,
                                                                                 const TGreenBounds& bounds,
                                                                                 int& queuedPixels) {
  // Channel c of lane j (of 64, in mask order) is byte 3 MaskOrder(j) + c of
  // the 192: from the first two registers below 128, else from the third.
  struct TChannel {
    alignas(64) std::array<uint8_t, 64> first, third;
    uint64_t fromThird;
  };
  alignas(64) static constexpr auto kChannels = [] {
    std::array<TChannel, 3> t{};
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < 64; ++j) {
        const int at = 3 * MaskOrder(j) + c;
        t[static_cast<size_t>(c)].first[static_cast<size_t>(j)] = static_cast<uint8_t>(at & 127);
        t[static_cast<size_t>(c)].third[static_cast<size_t>(j)] = static_cast<uint8_t>(at & 63);
        if (at >= 128) t[static_cast<size_t>(c)].fromThird |= uint64_t{1} << j;
      }
    return t;
  }();
  struct TBlock {
    int32_t x;
    uint64_t unsettled;
  };
  struct TQueue {
    std::vector<int32_t> colours;  // and room for a whole store of 16 past the last
    std::vector<TBlock> blocks;
    std::vector<uint16_t> inSet;   // answers, and room for reading 16 bytes from any of them
  };
  thread_local TQueue q;
  if (q.colours.size() < static_cast<size_t>(pixels) + 16) {
    q.colours.resize(static_cast<size_t>(pixels) + 16);
    q.blocks.resize(static_cast<size_t>(pixels) / 64 + 1);
    q.inSet.resize(static_cast<size_t>(pixels) / 16 + 8);
  }
  int32_t* const colours = q.colours.data();
  TBlock* const blocks = q.blocks.data();
  size_t queued = 0, held = 0;
  int x = 0;
  for (; x + 64 <= pixels; x += 64) {
    uint8_t* m = maskBytes + x / 8;
    uint64_t selected;
    std::memcpy(&selected, m, 8);
    if (!selected) continue;
    const uint8_t* p = row + 3 * x;
    for (int ahead = 1024; ahead < 1024 + 192; ahead += 64)
      _mm_prefetch(reinterpret_cast<const char*>(p + ahead), _MM_HINT_T0);
    const __m512i v0 = _mm512_loadu_si512(p), v1 = _mm512_loadu_si512(p + 64), v2 = _mm512_loadu_si512(p + 128);
    __m512i channel[3];
    for (int c = 0; c < 3; ++c) {
      const TChannel& k = kChannels[static_cast<size_t>(c)];
      channel[c] = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(v0, _mm512_load_si512(k.first.data()), v1),
                                                k.fromThird, _mm512_load_si512(k.third.data()), v2);
    }
    const __m512i blue = channel[0], green = channel[1], red = channel[2];
    // Smooth pictures first: where the runs of blues settle every lane,
    // the rectangles are not needed.
    __mmask64 inSet;
    const uint64_t byRuns = WithinRuns(selected, green, red, blue, runs, inSet);
    uint64_t out = byRuns & ~inSet, unsettled = 0;
    if (const uint64_t left = selected & ~byRuns) {
      const __m512i pair = _mm512_srli_epi16(green, 1);
      if (const uint64_t rest = left & ~Within(left, bounds.t + TGreenBounds::kInner, pair, red, blue)) {
        unsettled = Within(rest, bounds.t + TGreenBounds::kOuter, pair, red, blue);
        out |= rest & ~unsettled;
      }
    }
    if (out) {
      const uint64_t kept = selected & ~out;
      std::memcpy(m, &kept, 8);
    }
    if (!unsettled) continue;
    blocks[held++] = {x, unsettled};
    // Every sixteen, whether or not it has any: where they are scattered,
    // branches per sixteen mispredict.
    for (int k = 0; k < 4; ++k) {
      const __mmask16 lanes = static_cast<__mmask16>(unsettled >> (16 * k));
      _mm512_storeu_si512(colours + queued, _mm512_maskz_compress_epi32(lanes, SpreadColours(p + 48 * k)));
      queued += static_cast<size_t>(__builtin_popcount(lanes));
    }
  }
  queuedPixels = static_cast<int>(queued);
  uint16_t* const inSet = q.inSet.data();
  for (size_t i = 0; i < queued; i += 16) {
    const __mmask16 live = static_cast<__mmask16>(queued - i >= 16 ? 0xFFFF : (1u << (queued - i)) - 1);
    inSet[i / 16] = InSet(live, _mm512_maskz_loadu_epi32(live, colours + i), runs, set);
  }
  const uint8_t* answers = reinterpret_cast<const uint8_t*>(inSet);
  size_t bit = 0;
  for (size_t k = 0; k < held; ++k) {
    const TBlock& b = blocks[k];
    uint64_t low, high;
    std::memcpy(&low, answers + bit / 8, 8);
    std::memcpy(&high, answers + bit / 8 + 8, 8);
    const unsigned shift = bit % 8;
    const uint64_t next = shift ? low >> shift | high << (64 - shift) : low;
    bit += static_cast<size_t>(__builtin_popcountll(b.unsettled));
    if (const uint64_t out = b.unsettled & ~_pdep_u64(next, b.unsettled)) {
      uint8_t* m = maskBytes + b.x / 8;
      uint64_t word;
      std::memcpy(&word, m, 8);
      word &= ~out;
      std::memcpy(m, &word, 8);
    }
  }
  return x + KeepColoursVbmi(row + 3 * x, pixels - x, maskBytes + x / 8, runs, set);
}
#undef KEEP_TARGET
}  // namespace

int KeepColoursInSet(const uint8_t* row, int pixels, uint8_t* maskBytes, const uint32_t* runs, const uint64_t* set,
                     const TGreenBounds* bounds) {
  if (SimdLevel() < TSimdLevel::Vbmi || pixels < 16) return 0;
  // Where the rectangles leave most pixels to the look-ups (colours in thin
  // bands across the rectangles), testing them first costs more than it
  // saves: a row that queues more than half its pixels sends this thread's
  // next rows straight to the look-ups, and every 16th row tries again.
  thread_local int plainRows = 0;
  if (bounds && pixels >= 64) {
    if (plainRows > 0) {
      --plainRows;
    } else {
      int queued = 0;
      const int done = KeepColoursQuick(row, pixels, maskBytes, runs, set, *bounds, queued);
      if (2 * queued > pixels) plainRows = 15;
      return done;
    }
  }
  return KeepColoursVbmi(row, pixels, maskBytes, runs, set);
}

namespace {
std::atomic<int64_t> bandMinimum{int64_t{1} << 22};
}

int KernelThreads(int64_t pixels, int weight) {
  return pixels * weight >= bandMinimum.load(std::memory_order_relaxed) ? 0 : 1;
}
void SetKernelBandMinimum(int64_t work) { bandMinimum.store(work, std::memory_order_relaxed); }

int GreyGroups(const uint8_t* src, uint8_t* dst, int pixels, uint8_t (*exact)(uint8_t, uint8_t, uint8_t)) {
  const TSimdLevel level = SimdLevel();
  if (level >= TSimdLevel::Avx2) return GreyGroupsAvx2(src, dst, pixels, exact);
  if (level == TSimdLevel::Ssse3) return GreyGroupsSsse3(src, dst, pixels, exact);
  return 0;
}

// The AVX2 helpers' check: the SSSE3 level has none of them.
bool VectorKernelsActive() { return SimdLevel() >= TSimdLevel::Avx2; }
void EnableVectorKernels(bool enabled) { vectorEnabled.store(enabled, std::memory_order_relaxed); }

namespace {
constexpr int kStreamPixels = 2048;
}

TTableKernel::TTableKernel(const TTableTriple& t, int weak, const TMultiplierTable* background,
                           const TMultiplierTable* gamma)
    : tables_(t), weak_(std::clamp(weak, 0, 2)), background_(background != nullptr), gamma_(gamma != nullptr) {
  if (background_) backgroundProducts_ = ProductTable(*background);
  if (gamma_) gammaProducts_ = ProductTable(*gamma);
  level_ = SimdLevel();
  if (level_ == TSimdLevel::Scalar || (level_ == TSimdLevel::Ssse3 && (background_ || gamma_))) return;
  auto tab = std::make_unique<TAvx2Tables>();
  for (int c = 0; c < 3; ++c) PrepareByteTable(tables_[c].data(), tab->tables[c]);
  if (background_) {
    tab->backgroundForm =
        PrepareStep(*background, backgroundProducts_, false, tab->background, tab->backgroundRound);
    tab->backgroundProducts = backgroundProducts_.data();
  }
  if (gamma_) {
    tab->gammaForm = PrepareStep(*gamma, gammaProducts_, true, tab->gamma, tab->gammaRound);
    tab->gammaProducts = gammaProducts_.data();
  }
  avx2_ = std::move(tab);
}

TTableKernel::~TTableKernel() = default;

void TTableKernel::ApplyPlain(const uint8_t* src, uint8_t* dst, int pixels) const {
  const uint8_t* bg = backgroundProducts_.data();
  const uint8_t* gm = gammaProducts_.data();
  if (background_ && gamma_)
    StepsPlain<true, true>(src, dst, pixels, tables_, weak_, bg, gm);
  else if (background_)
    StepsPlain<true, false>(src, dst, pixels, tables_, weak_, bg, gm);
  else if (gamma_)
    StepsPlain<false, true>(src, dst, pixels, tables_, weak_, bg, gm);
  else
    StepsPlain<false, false>(src, dst, pixels, tables_, weak_, bg, gm);
}

template <bool Stream>
int TTableKernel::ApplyVector(const uint8_t* src, uint8_t* dst, int pixels) const {
  switch (level_) {
    case TSimdLevel::Vbmi: return vbmi::ApplySteps<Stream>(src, dst, pixels, *avx2_, weak_);
    case TSimdLevel::Avx2: return avx2::ApplySteps<Stream>(src, dst, pixels, *avx2_, weak_);
    case TSimdLevel::Ssse3:  // the triple alone (see Apply)
    case TSimdLevel::Scalar: break;
  }
  return 0;
}

void TTableKernel::Apply(const uint8_t* src, uint8_t* dst, int pixels) const {
  if (pixels <= 0) return;
  int done = 0;
  if (avx2_ && level_ == TSimdLevel::Ssse3 && !background_ && !gamma_) {
    done = ApplyTablesSsse3(src, dst, pixels, *avx2_);
  } else if (avx2_ && level_ == TSimdLevel::Vbmi && !background_ && !gamma_) {
    if (pixels >= kStreamPixels) {
      // 64-byte aligned streaming stores: 3 x 43 = 1 mod 64.
      const int head = static_cast<int>((64 - reinterpret_cast<uintptr_t>(dst) % 64) * 43 % 64);
      ApplyPlain(src, dst, head);
      done = head + ApplyTablesVbmi<true>(src + 3 * head, dst + 3 * head, pixels - head, *avx2_);
      _mm_sfence();
    } else if (pixels >= 64) {
      done = ApplyTablesVbmi<false>(src, dst, pixels, *avx2_);
    }
  } else if (avx2_ && pixels >= kStreamPixels) {
    // Long spans bypass the cache on the way out, as memcpy does: the stores
    // then need no read of the destination. They must be 16-byte aligned.
    const int head = static_cast<int>((16 - reinterpret_cast<uintptr_t>(dst) % 16) * 11 % 16);  // 3 x 11 = 1 mod 16
    ApplyPlain(src, dst, head);
    done = head + ApplyVector<true>(src + 3 * head, dst + 3 * head, pixels - head);
    _mm_sfence();
  } else if (avx2_ && pixels >= 16) {
    done = ApplyVector<false>(src, dst, pixels);
  }
  ApplyPlain(src + 3 * done, dst + 3 * done, pixels - done);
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
