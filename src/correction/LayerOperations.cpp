#include "correction/LayerOperations.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numeric>
#include <span>
#include <thread>
#include <tuple>
#include <vector>

#include "base/WorkerPool.h"
#include "correction/TableKernels.h"

// GCC 12's 512-bit intrinsics pass an undefined vector to their builtins
// and warn about it where inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {
uint16_t RoundToWord(long double v) {
  if (!(v > 0)) return 0;
  if (v >= 65535) return 65535;
  return static_cast<uint16_t>(std::llrint(v));
}
}  // namespace

TLayerRange LayerRangeFromStats(const TRatioStats& s, int percent) {
  const long double lo = 1 - percent * 0.01L, hi = 1 + percent * 0.01L;
  TLayerRange r;
  r.LoRG = RoundToWord(lo * s.MinRG * 100);
  r.HiRG = RoundToWord(hi * s.MaxRG * 100);
  r.LoBG = RoundToWord(lo * s.MinBG * 100);
  r.HiBG = RoundToWord(hi * s.MaxBG * 100);
  r.LoV = RoundToWord(lo * s.MinV);
  r.HiV = RoundToWord(hi * s.MaxV);
  return r;
}

bool BuildLayerRanges(const TImageWindowData& window, int percent, TLayerRangeList& list, TEnginePrompts& prompts) {
  if (!window.Regions || window.Regions->Count() == 0) {
    prompts.ShowWarning(EngineTexts::NoReferenceRegion);
    return false;
  }
  for (int i = 0; i < window.Regions->Count(); ++i) {
    const TRefRegion* region = window.Regions->Items(i);
    if (region->Kind != rkColor) continue;
    list.Add(std::make_unique<TLayerRange>(LayerRangeFromStats(RegionRatioStats(*window.Image, region), percent)));
  }
  return true;
}

namespace {
// Whether a colour lies in at least one box. The answer depends on the
// colour alone, so it is remembered per colour; a colour seen for the first
// time is tested only against the boxes of its brightness and ratio cell.
class TLayerMembership {
 public:
  explicit TLayerMembership(const TLayerRangeList& list) : ratio_(RatioTable()) {
    std::vector<TLayerRange> boxes;
    for (int i = 0; i < list.Count(); ++i) {
      const TLayerRange& b = *list.Items(i);
      // A pixel's ratios are at most 25500 and its brightness at most 255.
      if (b.LoRG > b.HiRG || b.LoBG > b.HiBG || b.LoV > b.HiV || b.LoRG > kMaxRatio || b.LoBG > kMaxRatio ||
          b.LoV > 255)
        continue;
      boxes.push_back(b);
    }
    auto key = [](const TLayerRange& b) { return std::tuple(b.LoRG, b.HiRG, b.LoBG, b.HiBG, b.LoV, b.HiV); };
    for (const auto& b : boxes) {
      vLo_ = std::min<int>(vLo_, b.LoV);
      vHi_ = std::max(vHi_, VHi(b));
      rgLo_ = std::min<int>(rgLo_, b.LoRG);
      rgHi_ = std::max<int>(rgHi_, b.HiRG);
      bgLo_ = std::min<int>(bgLo_, b.LoBG);
      bgHi_ = std::max<int>(bgHi_, b.HiBG);
    }
    std::sort(boxes.begin(), boxes.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    boxes.erase(std::unique(boxes.begin(), boxes.end()), boxes.end());
    memo_.assign(size_t{1} << 19, 0);
    // The finest ratio cells that keep the index within a fixed budget; when
    // even one cell per brightness would not, every box is tested in turn.
    uint64_t cells = 0;
    for (shift_ = 6; shift_ <= 15; ++shift_) {
      cells = 0;
      for (const auto& b : boxes) cells += uint64_t(VHi(b) - b.LoV + 1) * (RHi(b) - (b.LoRG >> shift_) + 1);
      if (cells <= kCellBudget) break;
    }
    if (cells > kCellBudget) {
      linear_ = std::move(boxes);
      return;
    }
    buckets_ = (kMaxRatio >> shift_) + 1;
    start_.assign(static_cast<size_t>(256 * buckets_ + 1), 0);
    for (const auto& b : boxes)
      for (int v = b.LoV; v <= VHi(b); ++v)
        for (int k = b.LoRG >> shift_; k <= RHi(b); ++k) ++start_[static_cast<size_t>(v * buckets_ + k + 1)];
    for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
    entries_.resize(start_.back());
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (const auto& b : boxes)
      for (int v = b.LoV; v <= VHi(b); ++v)
        for (int k = b.LoRG >> shift_; k <= RHi(b); ++k)
          entries_[fill[static_cast<size_t>(v * buckets_ + k)]++] = {b.LoRG, b.HiRG, b.LoBG, b.HiBG};
  }

  // The channel bounds of the colours in some box: the ratios to green of
  // red and of blue grow with red and blue, so their ranges over all boxes
  // give one range of red and one of blue per green.
  std::unique_ptr<TChannelBounds> Bounds() const {
    TChannelBounds::TByGreen redLo, redHi, blueLo, blueHi;
    auto range = [this](int g, int lo, int hi, uint8_t& first, uint8_t& last) {
      int a = 0, b = 255;
      while (a < 256 && ratio_[a * 256 + g] < lo) ++a;
      while (b >= 0 && ratio_[b * 256 + g] > hi) --b;
      if (a > b) a = 255, b = 0;  // none
      first = static_cast<uint8_t>(a);
      last = static_cast<uint8_t>(b);
    };
    for (int g = 0; g < 256; ++g) {
      range(g, rgLo_, rgHi_, redLo[g], redHi[g]);
      range(g, bgLo_, bgHi_, blueLo[g], blueHi[g]);
    }
    const bool none = vLo_ > vHi_;
    return std::make_unique<TChannelBounds>(redLo, redHi, blueLo, blueHi, none ? 255 : vLo_, none ? 0 : vHi_);
  }

  // Two bits per colour, side by side: known, then inside. One load per pixel.
  bool Inside(uint8_t b, uint8_t g, uint8_t r) {
    const uint32_t colour = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
    uint64_t& word = memo_[colour >> 5];
    const unsigned shift = (colour & 31) * 2;
    const uint64_t state = word >> shift;
    if (state & 1) return state & 2;
    const bool inside = Test(b, g, r);
    word |= uint64_t{inside ? 3u : 1u} << shift;
    return inside;
  }

 private:
  static constexpr int kMaxRatio = 25500;
  static constexpr uint64_t kCellBudget = uint64_t{1} << 22;
  struct TCellBox {
    uint16_t LoRG, HiRG, LoBG, HiBG;
  };
  static int VHi(const TLayerRange& b) { return std::min<int>(b.HiV, 255); }
  int RHi(const TLayerRange& b) const { return std::min<int>(b.HiRG, kMaxRatio) >> shift_; }

  bool Test(uint8_t b, uint8_t g, uint8_t r) const {
    const uint16_t rg = ratio_[r * 256 + g], bg = ratio_[b * 256 + g];
    const int v = Max3(r, g, b);
    if (buckets_ == 0) {
      for (const TLayerRange& e : linear_)
        if (e.LoRG <= rg && rg <= e.HiRG && e.LoBG <= bg && bg <= e.HiBG && e.LoV <= v && v <= e.HiV) return true;
      return false;
    }
    const size_t cell = static_cast<size_t>(v * buckets_ + (rg >> shift_));
    for (uint32_t i = start_[cell]; i < start_[cell + 1]; ++i) {
      const TCellBox& e = entries_[i];
      if (e.LoRG <= rg && rg <= e.HiRG && e.LoBG <= bg && bg <= e.HiBG) return true;
    }
    return false;
  }

  const uint16_t* ratio_;
  // The ranges over all boxes (lo > hi when there are none).
  int vLo_ = 256, vHi_ = -1, rgLo_ = 65536, rgHi_ = -1, bgLo_ = 65536, bgHi_ = -1;
  int shift_ = 6;
  int buckets_ = 0;
  std::vector<uint32_t> start_;
  std::vector<TCellBox> entries_;
  std::vector<TLayerRange> linear_;  // without the index (buckets_ 0)
  std::vector<uint64_t> memo_;       // 2^24 colours x 2 bits
};

// Whether a colour lies in at least one box, decided for all 2^24 colours
// before the pixels are looked at: one bit per colour (2 MB), at index
// green << 16 | red << 8 | blue, so that one green's plane is 8 KB together.
// The block is kept per thread for the next selection: a fresh one costs
// more in first touches of its pages than filling it. For a fixed
// green the ratios to green of red and of blue grow with red and blue, so a
// box holds an interval of red times an interval of blue, cut by its
// brightness bounds into at most two rectangles. Each green's plane of
// red x blue is filled from those rectangles: row by row where they are
// few, else by a two-dimensional difference array summed once over the
// rows and columns they touch. A box meets only the greens its ratio and
// brightness bounds allow, and is listed for those alone. The greens are
// shared out over the worker pool.
class TLayerColourSet {
 public:
  explicit TLayerColourSet(const TLayerRangeList& list) {
    thread_local std::unique_ptr<uint64_t[]> kept;
    thread_local std::unique_ptr<uint32_t[]> keptRuns;
    thread_local std::unique_ptr<TGreenBounds> keptBounds;
    if (!kept) kept.reset(new uint64_t[kWords]);
    if (!keptRuns) keptRuns.reset(new uint32_t[kRunEntries]());
    if (!keptBounds) keptBounds = std::make_unique<TGreenBounds>();
    bits_ = kept.get();
    runs_ = keptRuns.get();
    bounds_ = keptBounds.get();
    // The boxes are made ready by the first thread into the bands, while the
    // pool's other threads wake up (which takes about as long), and those
    // wait for it. The working memory for it is the calling thread's.
    TScratch& scratch = Scratch();
    std::array<uint8_t, 256> order;
    std::atomic<bool> claimed{false}, ready{false}, failed{false};
    std::atomic<int> next{0};
    std::array<std::array<int, 8>, 256> greenBounds;  // as TGreenBounds, per green
    const bool quick = SimdLevel() >= TSimdLevel::Vbmi;  // only the look-ups that test in registers read the bounds
    TWorkerPool& pool = TWorkerPool::Shared();
    pool.RunBands(pool.ThreadsHere(), [&](int, int) {
      if (!claimed.exchange(true)) {
        try {
          Prepare(list, scratch, order);
        } catch (...) {
          failed = true;
          ready.store(true, std::memory_order_release);
          throw;
        }
        ready.store(true, std::memory_order_release);
      } else {
        for (int spins = 0; !ready.load(std::memory_order_acquire); ++spins)
          spins < 4096 ? _mm_pause() : std::this_thread::yield();
        if (failed) return;
      }
      TScratch& own = Scratch();  // this thread's; the columns stay the caller's
      const TBoxColumns& columns = scratch.columns;
      own.listed.Resize(static_cast<size_t>(columns.upTo[255]));
      for (int k; (k = next.fetch_add(1, std::memory_order_relaxed)) < 256;) {
        const int g = order[static_cast<size_t>(k)];
        const TListed listed = ListGreen(columns, g, own.listed);
        TPlane& plane = *reinterpret_cast<TPlane*>(bits_ + static_cast<size_t>(g) * 1024);
        FillPlane(own.listed, listed, g, own.rects, own.diff, own.narrowDiff, own.inverse, plane);
        Summarise(plane, runs_ + 256 * g);
        if (quick) Bound(plane, runs_ + 256 * g, greenBounds[static_cast<size_t>(g)]);
      }
    });
    // A pair of greens: the outer rectangles joined, the inner ones met.
    for (size_t k = 0; quick && k < 128; ++k) {
      const std::array<int, 8>& a = greenBounds[2 * k];
      const std::array<int, 8>& b = greenBounds[2 * k + 1];
      std::array<int, 8> pair{std::min(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::max(a[3], b[3]),
                              std::max(a[4], b[4]), std::min(a[5], b[5]), std::max(a[6], b[6]), std::min(a[7], b[7])};
      if (pair[4] > pair[5] || pair[6] > pair[7]) pair[4] = pair[6] = 255, pair[5] = pair[7] = 0;
      for (size_t i = 0; i < 8; ++i) bounds_->t[i][k] = static_cast<uint8_t>(pair[i]);
    }
  }

  bool Inside(uint8_t b, uint8_t g, uint8_t r) const {
    const uint32_t colour = uint32_t{g} << 16 | uint32_t{r} << 8 | b;
    return bits_[colour >> 6] >> (colour & 63) & 1;
  }
  const uint64_t* Bits() const { return bits_; }
  const uint32_t* Runs() const { return runs_; }
  const TGreenBounds& Bounds() const { return *bounds_; }

 private:
  static constexpr int kMaxRatio = 25500;
  static constexpr size_t kWords = (size_t{1} << 24) / 64;
  // Two runs per green and red.
  static constexpr size_t kRunEntries = 65536;
  static constexpr int kSide = 257;
  // Up to this many rows of rectangles a plane is filled row by row.
  static constexpr int kDirectRows = 4096;
  struct TBox {
    int rgLo, rgHi, bgLo, bgHi, vLo, vHi;
    auto operator<=>(const TBox&) const = default;
  };
  struct TRectangle {
    int r0, r1, b0, b1;  // inclusive
  };
  struct TPlane {
    uint64_t rows[256][4];  // [red]: bit b of blue
  };

  static constexpr int kLanes = 16;
  struct alignas(64) TGroup {
    int32_t f[6][kLanes];  // rgLo, rgHi, bgLo, bgHi, vLo, vHi of sixteen boxes
  };

  // Working memory kept per thread from one selection to the next: blocks
  // of this size, fresh, cost more in first touches of their pages than
  // the work done in them.
  // Boxes as columns, each pair of bounds in one word, low | high << 16:
  // the ratios to green of red (rg) and of blue (bg) and the brightness
  // (v); end is the last green at which the box can hold a colour. Room for
  // kLanes more in each.
  struct TBoxColumns {
    std::vector<int32_t> rg, bg, v, end;
    std::array<int, 256> upTo{};  // the whole list's: the first upTo[g] boxes are those whose first green is g or less
    void Resize(size_t n) {
      for (std::vector<int32_t>* c : {&rg, &bg, &v, &end}) c->resize(n + kLanes);
    }
  };
  struct TScratch {
    std::vector<TBox> boxes, sorted;
    std::vector<uint8_t> classes;
    std::vector<TGroup> kept;
    std::vector<int32_t> greenFirst, greenLast;
    TBoxColumns columns;  // the whole list's
    TBoxColumns listed;   // one green's
    std::vector<TRectangle> rects;
    std::vector<int32_t> diff = std::vector<int32_t>(static_cast<size_t>(kSide * kSide), 0);  // zero between planes
    std::vector<int16_t> narrowDiff = std::vector<int16_t>(static_cast<size_t>(kSide * kSide), 0);  // the same
    std::vector<uint16_t> inverse;
  };
  static TScratch& Scratch() {
    thread_local TScratch scratch;
    return scratch;
  }

  // The list's boxes, pruned, as columns in scratch in order of their first
  // green, each with its greens: a green's boxes are then among a prefix of
  // them, and each green lists its own with no serial pass over every box
  // and green. order: the greens, those that meet the most boxes first, for
  // the threads to take one at a time, so that they finish together however
  // unevenly the boxes fall over the greens.
  static void Prepare(const TLayerRangeList& list, TScratch& scratch, std::array<uint8_t, 256>& order) {
    std::vector<TBox>& boxes = scratch.boxes;
    boxes.clear();
    for (int i = 0; i < list.Count(); ++i) {
      const TLayerRange& b = *list.Items(i);
      // A pixel's ratios are at most 25500 and its brightness at most 255.
      const TBox box{b.LoRG, std::min<int>(b.HiRG, kMaxRatio), b.LoBG, std::min<int>(b.HiBG, kMaxRatio),
                     b.LoV,  std::min<int>(b.HiV, 255)};
      if (box.rgLo > box.rgHi || box.bgLo > box.bgHi || box.vLo > box.vHi) continue;
      boxes.push_back(box);
    }
    Prune(scratch);  // repeats too
    const size_t count = boxes.size();
    std::vector<int32_t>&greenFirst = scratch.greenFirst, &greenLast = scratch.greenLast;
    greenFirst.resize(count);
    greenLast.resize(count);
    std::array<int, 257> boxesAt{}, starting{};  // boxes per green, by differences first; boxes by first green
    for (size_t i = 0; i < count; ++i) {
      std::tie(greenFirst[i], greenLast[i]) = Greens(boxes[i]);
      ++starting[static_cast<size_t>(greenFirst[i]) + 1];
      ++boxesAt[static_cast<size_t>(greenFirst[i])];
      --boxesAt[static_cast<size_t>(greenLast[i]) + 1];
    }
    for (size_t g = 1; g < 256; ++g) boxesAt[g] += boxesAt[g - 1];
    for (size_t g = 1; g <= 256; ++g) starting[g] += starting[g - 1];
    TBoxColumns& columns = scratch.columns;
    columns.Resize(count);
    for (size_t g = 0; g < 256; ++g) columns.upTo[g] = starting[g + 1];
    for (size_t i = 0; i < count; ++i) {
      const size_t at = static_cast<size_t>(starting[static_cast<size_t>(greenFirst[i])]++);
      const TBox& b = boxes[i];
      columns.rg[at] = b.rgLo | b.rgHi << 16, columns.bg[at] = b.bgLo | b.bgHi << 16, columns.v[at] = b.vLo | b.vHi << 16;
      columns.end[at] = std::min(b.vHi, greenLast[i]);
    }
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) { return boxesAt[a] > boxesAt[b]; });
  }
  // The index of the first group with a box that holds b; n if none.
  static size_t HeldBy(const TGroup* k, size_t n, const TBox& b) {
    for (size_t i = 0; i < n; ++i) {
      int any = 0;
      for (int j = 0; j < kLanes; ++j)
        any |= (k[i].f[0][j] <= b.rgLo) & (b.rgHi <= k[i].f[1][j]) & (k[i].f[2][j] <= b.bgLo) &
               (b.bgHi <= k[i].f[3][j]) & (k[i].f[4][j] <= b.vLo) & (b.vHi <= k[i].f[5][j]);
      if (any) return i;
    }
    return n;
  }
  __attribute__((target("avx512f"))) static size_t HeldByAvx512(const TGroup* k, size_t n, const TBox& b) {
    const __m512i rgLo = _mm512_set1_epi32(b.rgLo), rgHi = _mm512_set1_epi32(b.rgHi),
                  bgLo = _mm512_set1_epi32(b.bgLo), bgHi = _mm512_set1_epi32(b.bgHi),
                  vLo = _mm512_set1_epi32(b.vLo), vHi = _mm512_set1_epi32(b.vHi);
    for (size_t i = 0; i < n; ++i) {
      const int32_t(*f)[kLanes] = k[i].f;
      __mmask16 m = _mm512_cmple_epi32_mask(_mm512_load_si512(f[0]), rgLo);
      m = _mm512_mask_cmple_epi32_mask(m, rgHi, _mm512_load_si512(f[1]));
      m = _mm512_mask_cmple_epi32_mask(m, _mm512_load_si512(f[2]), bgLo);
      m = _mm512_mask_cmple_epi32_mask(m, bgHi, _mm512_load_si512(f[3]));
      m = _mm512_mask_cmple_epi32_mask(m, _mm512_load_si512(f[4]), vLo);
      m = _mm512_mask_cmple_epi32_mask(m, vHi, _mm512_load_si512(f[5]));
      if (m) return i;
    }
    return n;
  }

  // floor(4 log2 v) for v of 1 or more, from the double's bits: its
  // exponent, and how many of 2^(1/4), 2^(1/2), 2^(3/4) its mantissa reaches
  // (cheaper than a library log2 per box).
  static int QuarterOctaves(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int exponent = static_cast<int>(bits >> 52 & 0x7FF) - 1023;
    const uint64_t unit = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1023} << 52;
    double m;
    std::memcpy(&m, &unit, sizeof m);
    return 4 * exponent + (m >= 1.189207115002721) + (m >= 1.4142135623730951) + (m >= 1.681792830507429);
  }

  // Drops the boxes that lie inside another, which add no colour: boxes
  // from busy patches span nearly everything and hold most of the rest.
  // Larger boxes first, each tested against those kept so far, sixteen at
  // a time; past a fixed number of tests, or once 256 boxes tested show
  // that few are held (boxes from a photograph's smooth patches), the rest
  // are kept untested, so the cost stays bounded. The first 256 as listed
  // are tried that way before anything is sorted, and where few of them are
  // held, all are kept as they are.
  static void Prune(TScratch& scratch) {
    std::vector<TBox>& boxes = scratch.boxes;
    auto volume = [](const TBox& b) {
      return double(b.rgHi - b.rgLo + 1) * double(b.bgHi - b.bgLo + 1) * double(b.vHi - b.vLo + 1);
    };
    const bool wide = SimdLevel() >= TSimdLevel::Vbmi;
    std::vector<TGroup>& kept = scratch.kept;
    constexpr size_t kSample = 256;
    if (boxes.size() > 2 * kSample) {
      std::vector<TBox>& sample = scratch.sorted;
      sample.assign(boxes.begin(), boxes.begin() + kSample);
      std::sort(sample.begin(), sample.end(), [&](const TBox& a, const TBox& b) { return volume(a) > volume(b); });
      kept.clear();
      size_t held = 0, dropped = 0;
      for (const TBox& b : sample) {
        if (Held(kept, b, wide)) {
          ++dropped;
          continue;
        }
        Keep(kept, held++, b);
      }
      if (8 * dropped < kSample) return;
    }
    // Larger first, by a counting sort on a quarter-octave of the volume:
    // the order only makes the pruning more thorough, never the result
    // different.
    {
      constexpr int kClasses = 4 * 40;
      std::vector<uint8_t>& cls = scratch.classes;
      cls.resize(boxes.size());
      std::array<uint32_t, kClasses + 1> start{};
      for (size_t i = 0; i < boxes.size(); ++i) {
        const int c = std::clamp(QuarterOctaves(volume(boxes[i])), 0, kClasses - 1);
        cls[i] = static_cast<uint8_t>(kClasses - 1 - c);
        ++start[static_cast<size_t>(cls[i]) + 1];
      }
      for (int c = 1; c <= kClasses; ++c) start[static_cast<size_t>(c)] += start[static_cast<size_t>(c) - 1];
      std::vector<TBox>& sorted = scratch.sorted;
      sorted.resize(boxes.size());
      for (size_t i = 0; i < boxes.size(); ++i) sorted[start[cls[i]]++] = boxes[i];
      boxes.swap(sorted);
    }
    kept.clear();
    size_t held = 0, out = 0;
    int64_t budget = int64_t{1} << 15;  // groups tested
    int tried = 0, dropped = 0;
    for (const TBox& b : boxes) {
      bool inside = false;
      if (budget > 0) {
        const size_t tested = wide ? HeldByAvx512(kept.data(), kept.size(), b) : HeldBy(kept.data(), kept.size(), b);
        inside = tested < kept.size();
        budget -= static_cast<int64_t>(inside ? tested + 1 : tested);
        dropped += inside;
        if (++tried == 256 && 8 * dropped < tried) budget = 0;
      }
      if (inside) continue;
      Keep(kept, held++, b);
      boxes[out++] = b;
    }
    boxes.resize(out);
  }
  static bool Held(const std::vector<TGroup>& kept, const TBox& b, bool wide) {
    return (wide ? HeldByAvx512(kept.data(), kept.size(), b) : HeldBy(kept.data(), kept.size(), b)) < kept.size();
  }
  // b added to the groups as the held-th box kept.
  static void Keep(std::vector<TGroup>& kept, size_t held, const TBox& b) {
    if (held % kLanes == 0) {
      TGroup empty;  // slots that hold nothing: lower bounds above upper
      for (int j = 0; j < kLanes; ++j)
        empty.f[0][j] = empty.f[2][j] = empty.f[4][j] = 1 << 30, empty.f[1][j] = empty.f[3][j] = empty.f[5][j] = -1;
      kept.push_back(empty);
    }
    TGroup& g = kept.back();
    const int j = static_cast<int>(held % kLanes);
    g.f[0][j] = b.rgLo, g.f[1][j] = b.rgHi, g.f[2][j] = b.bgLo, g.f[3][j] = b.bgHi, g.f[4][j] = b.vLo, g.f[5][j] = b.vHi;
  }

  // How many boxes a green has, and the span of the ratios they ask about.
  struct TListed {
    size_t n = 0;
    int xMin = kMaxRatio + 1, xMax = 0;  // the lowest bound and one past the highest
  };
  // The boxes that can hold a colour of green g, copied into out.
  static TListed ListGreen(const TBoxColumns& all, int g, TBoxColumns& out) {
    const int end = all.upTo[static_cast<size_t>(g)];
    if (SimdLevel() >= TSimdLevel::Vbmi) return ListGreenAvx512(all, end, g, out);
    TListed listed;
    for (size_t i = 0; i < static_cast<size_t>(end); ++i) {
      const size_t n = listed.n;
      out.rg[n] = all.rg[i], out.bg[n] = all.bg[i], out.v[n] = all.v[i];
      if (g > all.end[i]) continue;
      listed.xMin = std::min({listed.xMin, all.rg[i] & 0xFFFF, all.bg[i] & 0xFFFF});
      listed.xMax = std::max({listed.xMax, (all.rg[i] >> 16) + 1, (all.bg[i] >> 16) + 1});
      ++listed.n;
    }
    return listed;
  }
  __attribute__((target("avx512f"))) static TListed ListGreenAvx512(const TBoxColumns& all, int end, int g,
                                                                   TBoxColumns& out) {
    const __m512i green = _mm512_set1_epi32(g), low16 = _mm512_set1_epi32(0xFFFF);
    __m512i lowest = _mm512_set1_epi32(kMaxRatio + 1), highest = _mm512_setzero_si512();
    size_t n = 0;
    for (int i = 0; i < end; i += kLanes) {
      const __mmask16 live = static_cast<__mmask16>(end - i >= kLanes ? 0xFFFF : (1u << (end - i)) - 1);
      const __mmask16 in = _mm512_mask_cmple_epi32_mask(live, green, _mm512_loadu_si512(all.end.data() + i));
      const __m512i rg = _mm512_loadu_si512(all.rg.data() + i), bg = _mm512_loadu_si512(all.bg.data() + i);
      lowest = _mm512_mask_min_epi32(lowest, in, lowest, _mm512_min_epi32(_mm512_and_si512(rg, low16), _mm512_and_si512(bg, low16)));
      highest = _mm512_mask_max_epi32(highest, in, highest, _mm512_max_epi32(_mm512_srli_epi32(rg, 16), _mm512_srli_epi32(bg, 16)));
      // Compressed in the register and stored whole: the store form is slow
      // on some processors.
      _mm512_storeu_si512(out.rg.data() + n, _mm512_maskz_compress_epi32(in, rg));
      _mm512_storeu_si512(out.bg.data() + n, _mm512_maskz_compress_epi32(in, bg));
      _mm512_storeu_si512(out.v.data() + n, _mm512_maskz_compress_epi32(in, _mm512_loadu_si512(all.v.data() + i)));
      n += static_cast<size_t>(__builtin_popcount(in));
    }
    alignas(64) int32_t lo[kLanes], hi[kLanes];
    _mm512_store_si512(lo, lowest), _mm512_store_si512(hi, highest);
    TListed listed;
    listed.n = n;
    for (int k = 0; k < kLanes; ++k) listed.xMin = std::min(listed.xMin, lo[k]), listed.xMax = std::max(listed.xMax, hi[k] + 1);
    if (n == 0) listed.xMax = 0;
    return listed;
  }

  // The greens at which a box can hold a colour, a little wide: with
  // ratio = round(100 n / g), a red or blue n of the box lies within
  // (lo - 1/2) g / 100 .. (hi + 1/2) g / 100, and the largest channel,
  // green among them, within the brightness bounds. Green 0 always.
  static std::pair<int, int> Greens(const TBox& b) {
    const double vHi = b.vHi, vLo = b.vLo;
    double gMax = vHi;
    for (int lo : {b.rgLo, b.bgLo})
      if (lo >= 1) gMax = std::min(gMax, 100.0 * vHi / (lo - 0.5));
    const double widest = std::max({100.0, b.rgHi + 0.5, b.bgHi + 0.5});
    const double gMin = 100.0 * vLo / widest;
    const int last = std::clamp(static_cast<int>(std::floor(gMax)) + 1, 0, 255);
    const int first = std::clamp(static_cast<int>(std::ceil(gMin)) - 1, 0, 255);
    return {first > 1 ? first : 0, last};
  }

  // The channel values n of the colours with this green whose ratio to it,
  // ratio[n][g], is at least x: those from the returned one up. 256: none.
  static int FirstAtLeast(const uint16_t* column, int g, int x) {
    int n = std::clamp(g == 0 ? x / 100 : x * g / 100, 0, 255);  // about where it is; the ratio is monotonic
    while (n < 256 && column[n] < x) ++n;
    while (n > 0 && column[n - 1] >= x) --n;
    return n;
  }

  // ratio[n][g] as column[g][n], so that one green's ratios lie together.
  static const uint16_t* Columns() {
    static const std::vector<uint16_t> columns = [] {
      const uint16_t* ratio = RatioTable();
      std::vector<uint16_t> c(65536);
      for (int n = 0; n < 256; ++n)
        for (int g = 0; g < 256; ++g) c[static_cast<size_t>(g * 256 + n)] = ratio[n * 256 + g];
      return c;
    }();
    return columns.data();
  }

  // The bits of blues b0..b1 in the words of a plane's row that they reach
  // (words b0 / 64 to b1 / 64).
  static void BlueWords(int b0, int b1, uint64_t (&words)[4]) {
    for (int k = b0 >> 6; k <= b1 >> 6; ++k) {
      const int lo = std::max(b0 - 64 * k, 0), hi = std::min(b1 - 64 * k, 63);
      words[k] = (~uint64_t{0} >> (63 - hi)) & (~uint64_t{0} << lo);
    }
  }

  // The difference array's rows rMin..rMax summed down the columns and
  // along each row, sixteen cells at a time: the sum along is a prefix sum
  // in the register, carried from block to block. Blocks start on multiples
  // of 16; the cells outside bMin..bMax hold zero before bMin and are
  // masked off past bMax.
  __attribute__((target("avx512f,avx512bw"))) static void SweepAvx512(int32_t* diff, int rMin, int rMax, int bMin,
                                                                     int bMax, TPlane& plane) {
    alignas(64) int32_t down[256] = {};
    const int first = bMin & ~15, last = bMax | 15;
    const __m512i zero = _mm512_setzero_si512(), top = _mm512_set1_epi32(15);
    const int k0 = bMin >> 6, k1 = bMax >> 6;
    uint64_t keep[4];
    BlueWords(bMin, bMax, keep);
    for (int r = rMin; r <= rMax; ++r) {
      int32_t* d = diff + static_cast<size_t>(r) * kSide;
      uint64_t words[4] = {};
      __m512i carry = zero;
      for (int b = first; b <= last; b += 16) {
        __m512i x = _mm512_add_epi32(_mm512_load_si512(down + b), _mm512_loadu_si512(d + b));
        _mm512_storeu_si512(d + b, zero);  // left all zero for the next plane
        _mm512_store_si512(down + b, x);
        x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFF, x, zero, 15));
        x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFF, x, zero, 14));
        x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFF, x, zero, 12));
        x = _mm512_add_epi32(x, _mm512_maskz_alignr_epi32(0xFFFF, x, zero, 8));
        x = _mm512_add_epi32(x, carry);
        carry = _mm512_maskz_permutexvar_epi32(0xFFFF, top, x);
        words[b >> 6] |= uint64_t{_mm512_cmpgt_epi32_mask(x, zero)} << (b & 63);
      }
      for (int k = k0; k <= k1; ++k) plane.rows[r][k] = words[k] & keep[k];
    }
  }

  // The same in 16-bit cells, 32 at a time (the caller makes sure no sum
  // leaves them).
  __attribute__((target("avx512f,avx512bw"))) static void SweepAvx512(int16_t* diff, int rMin, int rMax, int bMin,
                                                                     int bMax, TPlane& plane) {
    alignas(64) int16_t down[256] = {};
    const int first = bMin & ~31, last = bMax | 31;
    // Lane i from lane i - k, and zero below k: a shift by k lanes.
    alignas(64) static constexpr auto kShifts = [] {
      std::array<std::array<uint16_t, 32>, 5> t{};
      for (int s = 0; s < 5; ++s)
        for (int i = 0; i < 32; ++i) t[static_cast<size_t>(s)][static_cast<size_t>(i)] = static_cast<uint16_t>(std::max(i - (1 << s), 0));
      return t;
    }();
    __m512i shift[5];
    for (int k = 0; k < 5; ++k) shift[k] = _mm512_load_si512(kShifts[static_cast<size_t>(k)].data());
    const __m512i zero = _mm512_setzero_si512(), top = _mm512_set1_epi16(31);
    const int k0 = bMin >> 6, k1 = bMax >> 6;
    uint64_t keep[4];
    BlueWords(bMin, bMax, keep);
    for (int r = rMin; r <= rMax; ++r) {
      int16_t* d = diff + static_cast<size_t>(r) * kSide;
      uint64_t words[4] = {};
      __m512i carry = zero;
      for (int b = first; b <= last; b += 32) {
        __m512i x = _mm512_add_epi16(_mm512_load_si512(down + b), _mm512_loadu_si512(d + b));
        _mm512_storeu_si512(d + b, zero);  // left all zero for the next plane
        _mm512_store_si512(down + b, x);
        for (int k = 0; k < 5; ++k)
          x = _mm512_add_epi16(x, _mm512_maskz_permutexvar_epi16(~uint32_t{0} << (1 << k), shift[k], x));
        x = _mm512_add_epi16(x, carry);
        carry = _mm512_permutexvar_epi16(top, x);
        words[b >> 6] |= uint64_t{_mm512_cmpgt_epi16_mask(x, zero)} << (b & 63);
      }
      for (int k = k0; k <= k1; ++k) plane.rows[r][k] = words[k] & keep[k];
    }
  }

  // Corners of each rectangle in a difference array; summed down the
  // columns and along the rows it counts the rectangles over each cell.
  template <typename T>
  static void AddCorners(std::span<const TRectangle> rects, T* diff) {
    for (const TRectangle& q : rects) {
      diff[static_cast<size_t>(q.r0 * kSide + q.b0)] += 1;
      diff[static_cast<size_t>(q.r0 * kSide + q.b1 + 1)] -= 1;
      diff[static_cast<size_t>((q.r1 + 1) * kSide + q.b0)] -= 1;
      diff[static_cast<size_t>((q.r1 + 1) * kSide + q.b1 + 1)] += 1;
    }
  }
  // After a sweep, which zeroed the cells it read: the corners past the
  // last row and column.
  template <typename T>
  static void ClearEdges(T* diff, int rMin, int rMax, int bMin, int bMax) {
    for (int r = rMin; r <= rMax; ++r) diff[static_cast<size_t>(r * kSide + bMax + 1)] = 0;
    std::memset(&diff[static_cast<size_t>((rMax + 1) * kSide + bMin)], 0, sizeof(T) * static_cast<size_t>(bMax + 2 - bMin));
  }

  // Each red's blues of the plane as up to two runs, as KeepColoursInSet
  // reads them, for the look-ups to read from a table that stays in a
  // core's cache: a red whose blues make more runs is asked of the set.
  static void Summarise(const TPlane& plane, uint32_t* runs) {
    for (int r = 0; r < 256; ++r) {
      const uint64_t* w = plane.rows[r];
      if (!(w[0] | w[1] | w[2] | w[3])) {
        runs[r] = kNoBlueRuns;
        continue;
      }
      // The blues where runs start and where they end.
      uint64_t starts[4], ends[4];
      int count = 0;
      for (int k = 0; k < 4; ++k) {
        const uint64_t below = k > 0 ? w[k - 1] >> 63 : 0, above = k < 3 ? w[k + 1] << 63 : 0;
        starts[k] = w[k] & ~(w[k] << 1 | below);
        ends[k] = w[k] & ~(w[k] >> 1 | above);
        for (uint64_t b = starts[k]; b && count <= 2; b &= b - 1) ++count;  // no further than "more than two"
      }
      if (count > 2) {
        runs[r] = kBlueRunsAskTheSet;
        continue;
      }
      // The lowest blue left in bits, taken out of them.
      auto take = [](uint64_t(&bits)[4]) {
        int k = 0;
        while (!bits[k]) ++k;
        const int blue = 64 * k + __builtin_ctzll(bits[k]);
        bits[k] &= bits[k] - 1;
        return static_cast<uint32_t>(blue);
      };
      const uint32_t first = take(starts) | take(ends) << 8;
      runs[r] = first | (count == 2 ? take(starts) | take(ends) << 8 : kNoBlueRuns & 0xFFFF) << 16;
    }
  }

  // A green's two rectangles for the look-ups (as TGreenBounds, for one
  // green): the bounds of its colours in the plane, and a rectangle all in
  // it. That one is grown a red at a time from a red's wider run of blues,
  // towards the neighbour that keeps more blues in common, as long as any
  // stay; the largest of the way is kept (runs: the plane's, as Summarise
  // makes them).
  static void Bound(const TPlane& plane, const uint32_t* runs, std::array<int, 8>& bounds) {
    constexpr std::array<int, 4> kNone{255, 0, 255, 0};
    auto put = [&](int first, const std::array<int, 4>& r) { std::copy(r.begin(), r.end(), bounds.begin() + first); };
    int rMin = 256, rMax = -1;
    uint64_t any[4] = {};
    for (int r = 0; r < 256; ++r) {
      const uint64_t* w = plane.rows[r];
      if (!(w[0] | w[1] | w[2] | w[3])) continue;
      rMin = std::min(rMin, r), rMax = r;
      for (int k = 0; k < 4; ++k) any[k] |= w[k];
    }
    if (rMax < 0) {
      put(TGreenBounds::kOuter, kNone);
      put(TGreenBounds::kInner, kNone);
      return;
    }
    int bMin = 0, bMax = 255;
    while (!(any[bMin >> 6] >> (bMin & 63) & 1)) ++bMin;
    while (!(any[bMax >> 6] >> (bMax & 63) & 1)) --bMax;
    put(TGreenBounds::kOuter, {rMin, rMax, bMin, bMax});
    // The wider of a red's two runs (lowest > highest: none, or asked of
    // the set).
    std::array<uint16_t, 256> wider;
    for (int r = 0; r < 256; ++r) {
      const int e = static_cast<int>(runs[r] >> 16), f = static_cast<int>(runs[r] & 0xFFFF);
      wider[static_cast<size_t>(r)] = static_cast<uint16_t>((e >> 8) - (e & 255) > (f >> 8) - (f & 255) ? e : f);
    }
    auto lo = [&](int r) { return wider[static_cast<size_t>(r)] & 255; };
    auto hi = [&](int r) { return wider[static_cast<size_t>(r)] >> 8; };
    int widest = -1, width = 0;
    for (int r = rMin; r <= rMax; ++r)
      if (hi(r) - lo(r) + 1 > width) width = hi(r) - lo(r) + 1, widest = r;
    if (widest < 0) {
      put(TGreenBounds::kInner, kNone);
      return;
    }
    std::array<int, 4> best{};
    int64_t bestArea = 0;
    // Grown from the widest red and from the quarters of the reds, as the
    // widest alone is often at an edge of a staircase (noise-24, 10,000
    // boxes: blocks of 64 pixels left to the look-ups 42 % -> 6 %). A start
    // among the reds of the largest so far mostly finds it again.
    for (const int start : {widest, rMin + (rMax - rMin) / 4, rMin + (rMax - rMin) / 2, rMin + 3 * (rMax - rMin) / 4}) {
      if (hi(start) < lo(start) || (bestArea > 0 && best[0] <= start && start <= best[1])) continue;
      int r0 = start, r1 = start, b0 = lo(start), b1 = hi(start);
      for (;;) {
        const int64_t area = int64_t{r1 - r0 + 1} * (b1 - b0 + 1);
        if (area > bestArea) bestArea = area, best = {r0, r1, b0, b1};
        const int up = r0 > 0 ? std::min(b1, hi(r0 - 1)) - std::max(b0, lo(r0 - 1)) + 1 : 0;
        const int down = r1 < 255 ? std::min(b1, hi(r1 + 1)) - std::max(b0, lo(r1 + 1)) + 1 : 0;
        if (up <= 0 && down <= 0) break;
        const int r = up >= down ? --r0 : ++r1;
        b0 = std::max(b0, lo(r)), b1 = std::min(b1, hi(r));
      }
    }
    put(TGreenBounds::kInner, best);
  }

  // The rectangles of a plane, and what FillPlane needs to know of them.
  struct TRectangles {
    size_t count = 0;
    int64_t covered = 0, rows = 0;  // areas and rows, overlaps counted again
    int rMin = 256, rMax = -1, bMin = 256, bMax = -1;
  };

#define TINTWELL_RECTANGLES_TARGET __attribute__((target("avx512f,avx512bw"), always_inline)) static inline
  struct TRectangleSums {
    __m512i rMin, rMax, bMin, bMax, rows, covered;  // covered in 64-bit lanes
    size_t count;
  };
  // The first at least x of each lane from inverse, whose entries are for
  // base to top (higher x read the entry for top).
  TINTWELL_RECTANGLES_TARGET __m512i AtLeastAvx512(__mmask16 live, __m512i x, __m512i base, __m512i top,
                                                   const uint16_t* inverse) {
    return _mm512_and_si512(_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), live,
                                                        _mm512_sub_epi32(_mm512_min_epi32(x, top), base), inverse, 2),
                            _mm512_set1_epi32(0xFFFF));
  }
  // The kept lanes' rectangles written as records after the ones so far,
  // and counted.
  TINTWELL_RECTANGLES_TARGET void EmitAvx512(__mmask16 keep, __m512i r0, __m512i r1, __m512i b0, __m512i b1,
                                             TRectangle* rects, TRectangleSums& sums) {
    if (!keep) return;
    const __m512i one = _mm512_set1_epi32(1);
    sums.rMin = _mm512_mask_min_epi32(sums.rMin, keep, sums.rMin, r0);
    sums.rMax = _mm512_mask_max_epi32(sums.rMax, keep, sums.rMax, r1);
    sums.bMin = _mm512_mask_min_epi32(sums.bMin, keep, sums.bMin, b0);
    sums.bMax = _mm512_mask_max_epi32(sums.bMax, keep, sums.bMax, b1);
    const __m512i height = _mm512_add_epi32(_mm512_sub_epi32(r1, r0), one);
    sums.rows = _mm512_mask_add_epi32(sums.rows, keep, sums.rows, height);
    const __m512i area = _mm512_maskz_mullo_epi32(keep, height, _mm512_add_epi32(_mm512_sub_epi32(b1, b0), one));
    sums.covered = _mm512_add_epi64(sums.covered, _mm512_add_epi64(_mm512_cvtepu32_epi64(_mm512_castsi512_si256(area)),
                                                                   _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(area, 1))));
    // The kept lanes to the front, then four fields of sixteen turned into
    // sixteen records of four.
    const __m512i f0 = _mm512_maskz_compress_epi32(keep, r0), f1 = _mm512_maskz_compress_epi32(keep, r1),
                  f2 = _mm512_maskz_compress_epi32(keep, b0), f3 = _mm512_maskz_compress_epi32(keep, b1);
    const __m512i t0 = _mm512_unpacklo_epi32(f0, f1), t1 = _mm512_unpackhi_epi32(f0, f1),
                  t2 = _mm512_unpacklo_epi32(f2, f3), t3 = _mm512_unpackhi_epi32(f2, f3);
    // u0 holds records 0, 4, 8, 12; u1 1, 5, 9, 13; and so on.
    const __m512i u0 = _mm512_unpacklo_epi64(t0, t2), u1 = _mm512_unpackhi_epi64(t0, t2),
                  u2 = _mm512_unpacklo_epi64(t1, t3), u3 = _mm512_unpackhi_epi64(t1, t3);
    const __m512i v0 = _mm512_shuffle_i32x4(u0, u1, 0x44), v1 = _mm512_shuffle_i32x4(u2, u3, 0x44),
                  v2 = _mm512_shuffle_i32x4(u0, u1, 0xEE), v3 = _mm512_shuffle_i32x4(u2, u3, 0xEE);
    int32_t* at = &rects[sums.count].r0;
    _mm512_storeu_si512(at, _mm512_shuffle_i32x4(v0, v1, 0x88));
    _mm512_storeu_si512(at + 16, _mm512_shuffle_i32x4(v0, v1, 0xDD));
    _mm512_storeu_si512(at + 32, _mm512_shuffle_i32x4(v2, v3, 0x88));
    _mm512_storeu_si512(at + 48, _mm512_shuffle_i32x4(v2, v3, 0xDD));
    sums.count += static_cast<size_t>(__builtin_popcount(keep));
  }
#undef TINTWELL_RECTANGLES_TARGET

  // The rectangles of the first n boxes of list at green g, sixteen boxes at
  // a time, as the plain loop in FillPlane makes them (in another order):
  // thresholds gathered from inverse, whose entries are for xMin to xTop.
  // rects has room for 2 n + 16.
  __attribute__((target("avx512f,avx512bw"))) static void RectanglesAvx512(const TBoxColumns& list, size_t n, int g,
                                                                          const uint16_t* inverse, int xMin, int xTop,
                                                                          TRectangle* rects, TRectangles& out) {
    const __m512i green = _mm512_set1_epi32(g), base = _mm512_set1_epi32(xMin), top = _mm512_set1_epi32(xTop),
                  one = _mm512_set1_epi32(1), low16 = _mm512_set1_epi32(0xFFFF);
    TRectangleSums sums{_mm512_set1_epi32(256), _mm512_set1_epi32(-1), _mm512_set1_epi32(256), _mm512_set1_epi32(-1),
                        _mm512_setzero_si512(), _mm512_setzero_si512(), 0};
    for (size_t i = 0; i < n; i += kLanes) {
      const __mmask16 live = static_cast<__mmask16>(n - i >= kLanes ? 0xFFFF : (1u << (n - i)) - 1);
      const __m512i rg = _mm512_loadu_si512(list.rg.data() + i), bg = _mm512_loadu_si512(list.bg.data() + i),
                    v = _mm512_loadu_si512(list.v.data() + i);
      const __m512i rgLo = _mm512_and_si512(rg, low16), rgHi = _mm512_srli_epi32(rg, 16),
                    bgLo = _mm512_and_si512(bg, low16), bgHi = _mm512_srli_epi32(bg, 16),
                    vLo = _mm512_and_si512(v, low16), vHi = _mm512_srli_epi32(v, 16);
      const __m512i rLo = AtLeastAvx512(live, rgLo, base, top, inverse),
                    rHi = _mm512_min_epi32(
                        _mm512_sub_epi32(AtLeastAvx512(live, _mm512_add_epi32(rgHi, one), base, top, inverse), one), vHi);
      const __m512i bLo = AtLeastAvx512(live, bgLo, base, top, inverse),
                    bHi = _mm512_min_epi32(
                        _mm512_sub_epi32(AtLeastAvx512(live, _mm512_add_epi32(bgHi, one), base, top, inverse), one), vHi);
      // Below the lower brightness bound green is not the largest channel:
      // red or blue must reach it, one rectangle each.
      const __mmask16 low = _mm512_mask_cmplt_epi32_mask(live, green, vLo);
      const __m512i r0 = _mm512_mask_max_epi32(rLo, low, rLo, vLo);
      EmitAvx512(_mm512_mask_cmple_epi32_mask(_mm512_mask_cmple_epi32_mask(live, r0, rHi), bLo, bHi), r0, rHi, bLo, bHi,
                 rects, sums);
      const __m512i b0 = _mm512_max_epi32(bLo, vLo);
      EmitAvx512(_mm512_mask_cmple_epi32_mask(_mm512_mask_cmple_epi32_mask(low, rLo, rHi), b0, bHi), rLo, rHi, b0, bHi,
                 rects, sums);
    }
    alignas(64) int32_t lanes[6][kLanes];
    alignas(64) int64_t areas[8];
    _mm512_store_si512(lanes[0], sums.rMin), _mm512_store_si512(lanes[1], sums.rMax);
    _mm512_store_si512(lanes[2], sums.bMin), _mm512_store_si512(lanes[3], sums.bMax);
    _mm512_store_si512(lanes[4], sums.rows), _mm512_store_si512(areas, sums.covered);
    out = TRectangles{};
    out.count = sums.count;
    for (int k = 0; k < kLanes; ++k) {
      out.rMin = std::min(out.rMin, lanes[0][k]), out.rMax = std::max(out.rMax, lanes[1][k]);
      out.bMin = std::min(out.bMin, lanes[2][k]), out.bMax = std::max(out.bMax, lanes[3][k]);
      out.rows += lanes[4][k];
    }
    for (int64_t a : areas) out.covered += a;
  }

  // The plane of green g from the boxes of list, each of which can hold a
  // colour of it (ListGreen). diff is all zero before and after.
  static void FillPlane(const TBoxColumns& list, const TListed& listed, int g, std::vector<TRectangle>& store,
                        std::vector<int32_t>& diff, std::vector<int16_t>& narrowDiff, std::vector<uint16_t>& inverse,
                        TPlane& plane) {
    const uint16_t* column = Columns() + 256 * g;
    const size_t n = listed.n;
    // FirstAtLeast for every threshold the boxes ask about, from one walk up
    // the column: a table lookup per box then, with no branch to mispredict.
    // Few boxes over a wide span of ratios ask it directly instead. Every
    // threshold past the green's largest ratio answers 256, so the table
    // stops one past it and higher thresholds read its last entry: wide
    // boxes ask up to 25,500, where a bright green's ratios end near 100.
    const int xTop = std::min<int>(listed.xMax, column[255] + 1), xMin = std::min(listed.xMin, xTop);
    const bool direct = 64 * n < static_cast<size_t>(std::max(xTop - xMin + 1, 0));
    if (n > 0 && !direct) {
      inverse.resize(static_cast<size_t>(xTop - xMin + 2));  // one more: the gathers read four bytes
      // The thresholds in (column[n - 1], column[n]] answer n: one run per
      // channel value.
      int x = xMin;
      for (int k = FirstAtLeast(column, g, xMin); k < 256 && x <= xTop; ++k) {
        const int upTo = std::min<int>(column[k], xTop);
        if (upTo >= x) std::fill(inverse.begin() + (x - xMin), inverse.begin() + (upTo - xMin + 1), static_cast<uint16_t>(k));
        x = std::max(x, upTo + 1);
      }
      std::fill(inverse.begin() + (x - xMin), inverse.end(), uint16_t{256});
    }
    // Written through a pointer into a block only ever grown: at most two
    // rectangles a box, and room for a vector's whole write past them.
    if (store.size() < 2 * n + kLanes) store.resize(2 * n + kLanes);
    TRectangle* const rects = store.data();
    TRectangles made;
    if (!direct && n > 0 && SimdLevel() >= TSimdLevel::Vbmi) {
      RectanglesAvx512(list, n, g, inverse.data(), xMin, xTop, rects, made);
    } else {
      auto atLeast = [&](int x) {
        return direct ? FirstAtLeast(column, g, x) : static_cast<int>(inverse[static_cast<size_t>(std::min(x, xTop) - xMin)]);
      };
      auto add = [&](int r0, int r1, int b0, int b1) {
        if (r0 > r1 || b0 > b1) return;
        rects[made.count++] = {r0, r1, b0, b1};
        made.covered += int64_t{r1 - r0 + 1} * (b1 - b0 + 1);
        made.rows += r1 - r0 + 1;
        made.rMin = std::min(made.rMin, r0), made.rMax = std::max(made.rMax, r1);
        made.bMin = std::min(made.bMin, b0), made.bMax = std::max(made.bMax, b1);
      };
      for (size_t i = 0; i < n; ++i) {
        const int vLo = list.v[i] & 0xFFFF, vHi = list.v[i] >> 16;
        const int rLo = atLeast(list.rg[i] & 0xFFFF), rHi = std::min(atLeast((list.rg[i] >> 16) + 1) - 1, vHi);
        if (rLo > rHi) continue;
        const int bLo = atLeast(list.bg[i] & 0xFFFF), bHi = std::min(atLeast((list.bg[i] >> 16) + 1) - 1, vHi);
        if (g >= vLo) {
          add(rLo, rHi, bLo, bHi);  // the largest channel is at least green
        } else {
          // Red or blue must reach the lower brightness bound.
          add(std::max(rLo, vLo), rHi, bLo, bHi);
          add(rLo, rHi, std::max(bLo, vLo), bHi);
        }
      }
    }
    size_t count = made.count;
    int64_t rows = made.rows;
    const int64_t covered = made.covered;
    const int rMin = made.rMin, rMax = made.rMax, bMin = made.bMin, bMax = made.bMax;
    // Many large rectangles (a sixteenth of the plane on average) come from
    // wide boxes, and the largest few then hold most of the others: those
    // add nothing. Given up early where they hold few.
    constexpr size_t kLargest = 8, kTrial = 64;
    if (count > 4 * kLargest && covered > 4096 * static_cast<int64_t>(count)) {
      auto area = [](const TRectangle& q) { return (q.r1 - q.r0 + 1) * (q.b1 - q.b0 + 1); };
      // Moved to the front: the largest, by one pass of insertion.
      for (size_t i = 0; i < count; ++i) {
        size_t at = std::min(i, kLargest);
        if (at == kLargest && area(rects[i]) <= area(rects[kLargest - 1])) continue;
        const TRectangle q = rects[i];
        if (at == kLargest) rects[i] = rects[--at];
        else if (at < i) rects[i] = rects[at];
        while (at > 0 && area(rects[at - 1]) < area(q)) rects[at] = rects[at - 1], --at;
        rects[at] = q;
      }
      size_t out = kLargest, dropped = 0;
      for (size_t i = kLargest; i < count; ++i) {
        const TRectangle& q = rects[i];
        bool held = false;
        if (i < kLargest + kTrial || 2 * dropped >= kTrial)
          for (size_t k = 0; k < kLargest && !held; ++k) {
            const TRectangle& c = rects[k];
            held = c.r0 <= q.r0 && q.r1 <= c.r1 && c.b0 <= q.b0 && q.b1 <= c.b1;
          }
        if (held)
          ++dropped;
        else
          rects[out++] = q;
      }
      count = out;
      rows = 0;
      for (size_t i = 0; i < count; ++i) rows += rects[i].r1 - rects[i].r0 + 1;
    }
    std::memset(plane.rows, 0, sizeof plane.rows);
    if (rows <= kDirectRows) {
      // Only the words a rectangle's blues reach: most lie within one.
      for (const TRectangle& q : std::span(rects, count)) {
        const int k0 = q.b0 >> 6, k1 = q.b1 >> 6;
        uint64_t words[4];
        BlueWords(q.b0, q.b1, words);
        if (k0 == k1)
          for (int r = q.r0; r <= q.r1; ++r) plane.rows[r][k0] |= words[k0];
        else
          for (int r = q.r0; r <= q.r1; ++r)
            for (int k = k0; k <= k1; ++k) plane.rows[r][k] |= words[k];
      }
      return;
    }
    // Every sum the sweep makes is a count of rectangles over a cell, or
    // the difference of two: below 2^15 rectangles, 16-bit cells hold them,
    // and twice as many go to a register.
    if (SimdLevel() >= TSimdLevel::Vbmi && count < size_t{1} << 15) {
      AddCorners(std::span<const TRectangle>(rects, count), narrowDiff.data());
      SweepAvx512(narrowDiff.data(), rMin, rMax, bMin, bMax, plane);
      ClearEdges(narrowDiff.data(), rMin, rMax, bMin, bMax);
      return;
    }
    AddCorners(std::span<const TRectangle>(rects, count), diff.data());
    if (SimdLevel() >= TSimdLevel::Vbmi) {
      SweepAvx512(diff.data(), rMin, rMax, bMin, bMax, plane);
    } else {
      int32_t down[kSide] = {};
      for (int r = rMin; r <= rMax; ++r) {
        int32_t* d = &diff[static_cast<size_t>(r * kSide)];
        for (int b = bMin; b <= bMax; ++b) down[b] += d[b], d[b] = 0;
        // A word's bits gathered in a register: no store per cell.
        int32_t along = 0;
        for (int k = bMin >> 6; k <= bMax >> 6; ++k) {
          uint64_t word = 0;
          for (int b = std::max(bMin, 64 * k), e = std::min(bMax, 64 * k + 63); b <= e; ++b) {
            along += down[b];
            word |= uint64_t{along > 0} << (b & 63);
          }
          plane.rows[r][k] = word;
        }
      }
    }
    ClearEdges(diff.data(), rMin, rMax, bMin, bMax);
  }

  uint64_t* bits_;
  uint32_t* runs_;
  TGreenBounds* bounds_;
};

std::atomic<TLayerSelectWay> forcedWay{TLayerSelectWay::Auto};

bool SameShape(const TDIBImage& a, const TDIBImage& b) {
  return IsPixelImage(a) && IsPixelImage(b) && a.Width() == b.Width() && a.Height() == b.Height();
}
bool MaskFits(const TBitMask& mask, const TDIBImage& image) {
  return !mask.Rows.empty() && mask.Width == image.Width() && mask.Height == image.Height();
}
}  // namespace

void ForceLayerSelectWay(TLayerSelectWay way) { forcedWay.store(way, std::memory_order_relaxed); }

bool SelectLayer(const TDIBImage& image, const TLayerRangeList& list, TBitMask& mask, const TRefRegion* region,
                 const TProgress& progress) {
  if (!IsPixelImage(image) || !MaskFits(mask, image)) return false;
  const TRect rect = RegionBounds(region, image);
  // Below about a quarter of a megapixel the pixels cost less than deciding
  // every colour.
  constexpr int64_t kColourSetPixels = int64_t{1} << 18;
  TLayerSelectWay way = forcedWay.load(std::memory_order_relaxed);
  if (way == TLayerSelectWay::Auto)
    way = int64_t{rect.Width()} * rect.Height() >= kColourSetPixels ? TLayerSelectWay::ColourSet
                                                                    : TLayerSelectWay::Memo;
  if (way == TLayerSelectWay::ColourSet) {
    if (rect.IsEmpty()) return true;
    const TLayerColourSet set(list);
    // Every mask byte belongs to one row, and every row to one band. Rows
    // from the last up: forwards in memory, as they are stored bottom-up.
    return TWorkerPool::Shared().RunRows(rect.Height(), progress, [&](int k) {
      const int y = rect.Bottom - 1 - k;
      const uint8_t* row = image.Row(y);
      uint8_t* m = mask.Rows[static_cast<size_t>(y)];
      // Whole mask bytes from the first, 64 or 16 pixels at a time where
      // the processor can gather; the ends one by one.
      const int aligned = std::min((rect.Left + 7) & ~7, rect.Right);
      const int vectorDone = aligned + KeepColoursInSet(row + 3 * aligned, rect.Right - aligned, m + aligned / 8,
                                                        set.Runs(), set.Bits(), &set.Bounds());
      for (int x = rect.Left; x < rect.Right;) {
        if (x == aligned) x = vectorDone;
        if (x >= rect.Right) break;
        const int byteEnd = std::min((x | 7) + 1, rect.Right);
        const uint8_t bits = m[x >> 3];
        if (bits) {
          uint8_t keep = bits;
          for (int i = x; i < byteEnd; ++i) {
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (i & 7));
            const uint8_t* p = row + 3 * i;
            if ((bits & bit) && !set.Inside(p[0], p[1], p[2])) keep &= static_cast<uint8_t>(~bit);
          }
          m[x >> 3] = keep;
        }
        x = byteEnd;
      }
    }, KernelThreads(int64_t{rect.Width()} * rect.Height(), 4));
  }
  TLayerMembership layer(list);
  const int rows = rect.Height();
  const bool vector = VectorKernelsActive();
  const std::unique_ptr<TChannelBounds> bounds = layer.Bounds();
  // Bit i of a byte, highest first as in the mask, from bit i lowest first.
  static const auto reversed = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) t[static_cast<size_t>(i)] |= static_cast<uint8_t>(0x80 >> b);
    return t;
  }();
  for (int y = rect.Top; y < rect.Bottom; ++y) {
    const uint8_t* row = image.Row(y);
    uint8_t* m = mask.Rows[static_cast<size_t>(y)];
    // The pixels of mask byte x >> 3 in `bits` (and x.. below end) that are
    // still selected keep their bit when inside the layer; the byte is
    // written once.
    auto test = [&](int x, int end, uint8_t bits) {
      uint8_t keep = m[x >> 3];
      for (; bits; bits &= static_cast<uint8_t>(bits - 1)) {
        const int i = (x & ~7) + 7 - __builtin_ctz(bits);
        if (i < x || i >= end) continue;
        const uint8_t* p = row + 3 * i;
        if (!layer.Inside(p[0], p[1], p[2])) keep &= static_cast<uint8_t>(~(0x80 >> (i & 7)));
      }
      m[x >> 3] = keep;
    };
    auto bytewise = [&](int x, int end) {
      while (x < end) {
        const int byteEnd = std::min((x | 7) + 1, end);
        if (m[x >> 3]) test(x, byteEnd, m[x >> 3]);
        x = byteEnd;
      }
    };
    int x = std::min((rect.Left + 7) & ~7, rect.Right);
    bytewise(rect.Left, x);
    // Pixels outside the bounds of every box lose their bits 32 at a time;
    // the others are tested one by one.
    if (vector)
      for (; x + 32 <= rect.Right; x += 32) {
        const uint32_t within = bounds->Within32(row + 3 * x);
        for (int k = 0; k < 4; ++k) {
          const int at = x + 8 * k;
          const uint8_t candidates = m[at >> 3] & reversed[(within >> (8 * k)) & 0xFF];
          m[at >> 3] &= candidates;
          if (candidates) test(at, at + 8, candidates);
        }
      }
    bytewise(x, rect.Right);
    if (progress && !progress(static_cast<float>(y - rect.Top + 1) / static_cast<float>(rows))) return false;
  }
  return true;
}

bool LayerKernel(const TDIBImage& source, TDIBImage& destination, const TBitMask& mask, const TProgress& progress,
                 TRGBTriple color, int op) {
  if (!SameShape(source, destination) || !MaskFits(mask, source)) return false;
  if (op != loReplaceColor && op != loFillLayer && op != loTransferLayer) return false;
  const int width = source.Width(), height = source.Height();
  const bool inPlace = source.Bits == destination.Bits;
  // Replace: channel c of a pixel whose largest channel is m becomes
  // trunc(color[c] x single(m / d)); one table per channel indexed by m.
  uint8_t replace[3][256];
  if (op == loReplaceColor) {
    const int d = std::max<int>(Max3(color.Blue, color.Green, color.Red), 1);
    for (int m = 0; m < 256; ++m) {
      const float f = static_cast<float>(static_cast<long double>(m) / d);
      for (int c = 0; c < 3; ++c) {
        const long double v = static_cast<long double>(color[c]) * f;
        replace[c][m] = static_cast<uint8_t>(std::clamp<long double>(v, 0, 255));
      }
    }
  }
  const bool changeSelected = op != loTransferLayer;
  const uint8_t fill[3] = {color.Blue, color.Green, color.Red};
  // Rows are independent: bands on the pool, each row written by one band,
  // from the last up (forwards in memory, as rows are stored bottom-up).
  return TWorkerPool::Shared().RunRows(height, progress, [&](int k) {
    const int y = height - 1 - k;
    const uint8_t* src = source.Row(y);
    uint8_t* dst = destination.Row(y);
    const uint8_t* m = mask.Rows[static_cast<size_t>(y)];
    for (int x = 0; x < width;) {
      const bool set = m[x >> 3] & (0x80 >> (x & 7));
      const int end = MaskRunEnd(m, x, width, set);
      const uint8_t* s = src + 3 * x;
      uint8_t* d = dst + 3 * x;
      const int n = end - x;
      if (set != changeSelected) {
        if (!inPlace) std::memcpy(d, s, static_cast<size_t>(3 * n));
      } else if (op == loReplaceColor) {
        for (int i = 0; i < n; ++i, s += 3, d += 3) {
          const uint8_t mx = Max3(s[0], s[1], s[2]);
          d[0] = replace[0][mx];
          d[1] = replace[1][mx];
          d[2] = replace[2][mx];
        }
      } else if (op == loFillLayer) {
        for (int i = 0; i < n; ++i, d += 3) std::memcpy(d, fill, 3);
      } else {
        std::memset(d, 255, static_cast<size_t>(3 * n));
      }
      x = end;
    }
  }, KernelThreads(int64_t{width} * height));
}
