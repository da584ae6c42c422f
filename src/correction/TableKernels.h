#pragma once
// The per-pixel inner loops of the colour engine, with a vector path chosen
// at run time from what the processor offers and a plain path for the rest.
// Both give identical bytes; tests run both and compare.
#include <cstdint>

#include "correction/ColorArithmetic.h"

#include <optional>

// The instruction sets the kernels are written for, in order. SSSE3 brings
// 16-entry byte shuffles on 16 pixels at a time, for the table triple alone
// and grey; AVX2 the same on 32 for every step, and the vector helpers of
// layers and measurements; VBMI full byte permutes over 128 entries, with which a
// 256-entry table costs the same for every value.
enum class TSimdLevel : uint8_t { Scalar, Ssse3, Avx2, Vbmi };

// The best level this processor has.
TSimdLevel BestSimdLevel();
// The level kernels prepared now use: the best, or the one TINTWELL_SIMD
// names (scalar, ssse3, avx2, vbmi; never above the best), read once; scalar
// while the vector path is turned off.
TSimdLevel SimdLevel();
// The level TINTWELL_SIMD=`name` selects on a processor whose best is
// `best`: that level, never above the best; the best for null, empty or an
// unknown name.
TSimdLevel SimdLevelNamed(const char* name, TSimdLevel best);
// Tests and benchmarks: use `level` (no higher than the best) until called
// with nullopt.
void ForceSimdLevel(std::optional<TSimdLevel> level);
const char* SimdLevelName(TSimdLevel level);

// True when the AVX2 vector path (and so every vector helper below) is
// available on this processor and enabled: the level is AVX2 or higher.
bool VectorKernelsActive();
// Turns the vector path off (tests, benchmarks) or back on where available.
void EnableVectorKernels(bool enabled);

#include <array>
#include <memory>
#include <vector>

struct TAvx2Tables;

// The per-pixel steps of a correction run, prepared once (for the vector
// path on a processor that has it) and then applied to spans of pixels:
// background suppression of one channel, the table triple, and gamma. A
// suppression or gamma step scales a value by a multiplier picked by a
// channel maximum: round(multiplier x value), halves to even, 0..255.
class TTableKernel {
 public:
  // weak: the channel background suppression scales (0 blue .. 2 red), by
  // the multiplier of the larger other channel; gamma scales every channel
  // by the multiplier of the largest after the tables. Null: no such step.
  explicit TTableKernel(const TTableTriple& t, int weak = 0, const TMultiplierTable* background = nullptr,
                        const TMultiplierTable* gamma = nullptr);
  ~TTableKernel();
  // dst = the steps applied to `pixels` pixels of src (src may be dst).
  void Apply(const uint8_t* src, uint8_t* dst, int pixels) const;
  // False when the plain path does all the work.
  bool Vectorised() const { return avx2_ != nullptr; }

 private:
  void ApplyPlain(const uint8_t* src, uint8_t* dst, int pixels) const;
  // Whole vector groups on level_; returns the pixels done.
  template <bool Stream>
  int ApplyVector(const uint8_t* src, uint8_t* dst, int pixels) const;

  TTableTriple tables_;
  int weak_;
  bool background_, gamma_;
  TSimdLevel level_ = TSimdLevel::Scalar;
  std::vector<uint8_t> backgroundProducts_, gammaProducts_;  // m * 256 + v
  std::unique_ptr<TAvx2Tables> avx2_;
};

// The triple alone applied to one span, prepared on each call.
void ApplyTablesSpan(const uint8_t* src, uint8_t* dst, int pixels, const TTableTriple& t);

struct TAvx2Bounds;

// Bounds on red and on blue that depend on green, and on the largest
// channel, tested 32 pixels at a time: a quick way past the pixels that
// cannot have one of a set of colours.
class TChannelBounds {
 public:
  using TByGreen = std::array<uint8_t, 256>;
  // lo > hi for a green: no pixel with that green is within.
  TChannelBounds(const TByGreen& redLo, const TByGreen& redHi, const TByGreen& blueLo, const TByGreen& blueHi,
                 uint8_t largestLo, uint8_t largestHi);
  ~TChannelBounds();
  // Bit i set when pixel i of the 32 at src is within the bounds. Without
  // the vector path every bit is set.
  uint32_t Within32(const uint8_t* src) const;

 private:
  std::unique_ptr<TAvx2Bounds> avx2_;
};

// Bit i set when pixel i of the 32 at src has a channel sum below `below` or
// above `above` (-1..766). Without the vector path every bit is set, which
// sends the caller to its exact per-pixel test.
uint32_t SumOutliers32(const uint8_t* src, int below, int above);

// Bit i of masks[k - 1] set when pixel i of the 32 at src has channel order
// class k (see ChannelOrderClass). False, and no masks, without the vector
// path.
bool OrderClasses32(const uint8_t* src, uint32_t masks[6]);

// For the `blocks` groups of 32 pixels at row: adds the number of pixels of
// each order class k to counts[k], and sets noted[b] to the class of group b
// when all its pixels have that one class (0 otherwise). False, and nothing
// done, without the vector path.
bool CountOrderClasses(const uint8_t* row, int blocks, uint64_t counts[7], uint8_t* noted);

// dst (grey pixels, all three channels equal) for the whole groups of 32
// pixels at src (16 on the SSSE3 level): round((30 red + 59 green + 11 blue)
// / 100), the exact halves answered by `exact`. Returns the pixels done (0
// on the plain path); src may be dst.
int GreyGroups(const uint8_t* src, uint8_t* dst, int pixels, uint8_t (*exact)(uint8_t b, uint8_t g, uint8_t r));

// Per pair of greens (green / 2), two rectangles in red x blue around and
// within a set of colours: t[kOuter..kOuter+3] the lowest red, highest red,
// lowest blue and highest blue of the set's colours with those greens
// (none: 255, 0, 255, 0), and t[kInner..kInner+3] those of a rectangle
// whose colours are all in the set with either green (none: 255, 0, 255, 0).
struct TGreenBounds {
  static constexpr int kOuter = 0, kInner = 4;
  alignas(64) uint8_t t[8][128];
};

// Clears the mask bits (bytes highest bit first, pixel 0 at the top of
// maskBytes[0]) of the pixels at row whose colour has its bit clear in
// `set` (2^24 bits, bit green << 16 | red << 8 | blue). `runs` (65536
// entries, entry green << 8 | red) holds each green and red's blues in the
// set as up to two runs, lowest | highest << 8 | lowest << 16 | highest <<
// 24, a run with lowest > highest empty: kNoBlueRuns for none, and
// kBlueRunsAskTheSet where there are more and the set is asked. With
// `bounds`, the pixels they settle need no look-up. Does whole groups of 16
// pixels and returns how many pixels it did: 0 without the processor's byte
// permutes and gathers.
constexpr uint32_t kNoBlueRuns = 255 | 255 << 16, kBlueRunsAskTheSet = 1 | 255 << 16;
int KeepColoursInSet(const uint8_t* row, int pixels, uint8_t* maskBytes, const uint32_t* runs, const uint64_t* set,
                     const TGreenBounds* bounds = nullptr);

// The thread limit a row kernel hands the worker pool for a picture of this
// many pixels, whose work per pixel is `weight` times a table pass: 1 (this
// thread) below the band minimum of work, where waking the workers costs
// more than the bands save (a 1-megapixel table pass ran 4 times slower
// banded on the machine measured); 0 (the pool's choice) from it.
int KernelThreads(int64_t pixels, int weight = 1);
// Tests: the band minimum (pixels x weight; default 2^22).
void SetKernelBandMinimum(int64_t work);

// The first x >= from (up to width) whose mask bit differs from `set`.
int MaskRunEnd(const uint8_t* maskRow, int from, int width, bool set);
