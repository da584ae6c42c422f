#include "correction/Measurements.h"

#include "base/WorkerPool.h"
#include "correction/MeasureKernels.h"
#include "correction/TableKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {
// Histograms are counted into interleaved copies so that runs of equal
// values do not serialise on one counter; the copies are summed at the end.
struct TQuadHistograms {
  static constexpr int kCopies = 8;
  uint32_t b[kCopies][256], g[kCopies][256], r[kCopies][256];
  TQuadHistograms() { std::memset(this, 0, sizeof *this); }
  void AddTo(THistogram& hb, THistogram& hg, THistogram& hr) const {
    for (int i = 0; i < 256; ++i)
      for (int k = 0; k < kCopies; ++k) {
        hb[i] += b[k][i];
        hg[i] += g[k][i];
        hr[i] += r[k][i];
      }
  }
  // n pixels at p.
  void CountRow(const uint8_t* p, int n) {
    int x = 0;
    for (; x + 8 <= n; x += 8, p += 24) {
#pragma GCC unroll 8
      for (int k = 0; k < 8; ++k) ++b[k][p[3 * k]], ++g[k][p[3 * k + 1]], ++r[k][p[3 * k + 2]];
    }
    for (; x < n; ++x, p += 3) ++b[0][p[0]], ++g[0][p[1]], ++r[0][p[2]];
  }
};

// Counting by pairs of bytes: the two bytes at p, read as one 16-bit index,
// count two values with one memory update where single bytes need two, and
// memory updates are what bounds histogram counting. Two pixels, B0 G0 R0
// B1 G1 R1, are three pairs, one in each table: (B0, G0), (R0, B1), (G1, R1),
// the first byte in the low half of the index. The tables (768 KB) stay in
// the fast caches only while neighbouring values are close, which they are
// in most rows of a photograph or scan; noisy rows are counted by bytes.
struct TPairTables {
  uint32_t t[3][65536];
  // Channel of the low and of the high byte of each table's index.
  static constexpr int kLow[3] = {0, 2, 1}, kHigh[3] = {1, 0, 2};

  // n pixels at p, n even.
  void CountRow(const uint8_t* p, int n) {
    int x = 0;
    for (; x + 8 <= n; x += 8, p += 24) {
      // Eight pixels of one colour (flat areas, gradients along the row)
      // would update the same three counters four times each, every update
      // waiting on the one before: one update each instead.
      if (Uniform(p)) {
        t[0][Pair(p)] += 4, t[1][Pair(p + 2)] += 4, t[2][Pair(p + 4)] += 4;
        continue;
      }
#pragma GCC unroll 12
      for (int i = 0; i < 12; ++i) ++t[i % 3][Pair(p + 2 * i)];
    }
    for (; x < n; x += 2, p += 6) ++t[0][Pair(p)], ++t[1][Pair(p + 2)], ++t[2][Pair(p + 4)];
  }
  // Each table gives one channel's counts as row sums and another's as column sums.
  void AddTo(THistogram* hist[3]) const {
    for (int i = 0; i < 3; ++i) {
      uint32_t columns[256] = {};
      for (int h = 0; h < 256; ++h) {
        const uint32_t* row = t[i] + 256 * h;
        uint32_t sum = 0;
        for (int l = 0; l < 256; ++l) {
          sum += row[l];
          columns[l] += row[l];
        }
        (*hist[kHigh[i]])[h] += sum;
      }
      for (int l = 0; l < 256; ++l) (*hist[kLow[i]])[l] += columns[l];
    }
  }

 private:
  static uint16_t Pair(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  // Whether the 8 pixels at p are one colour: each of the first 21 bytes
  // equals the one a pixel on.
  static bool Uniform(const uint8_t* p) {
    auto at = [p](int i) {
      uint64_t v;
      std::memcpy(&v, p + i, 8);
      return v;
    };
    return ((at(0) ^ at(3)) | (at(8) ^ at(11)) | (at(13) ^ at(16))) == 0;
  }
};

// Regions below this size are counted by bytes: preparing and summing the
// pair tables costs about as much as counting a megapixel.
constexpr int64_t kPairMinPixels = int64_t{1} << 20;
// Mean difference of neighbouring values of a channel up to which a row is
// counted by pairs: near it both ways run at about the same speed here.
constexpr int kPairMaxMeanStep = 12;

// True when the row's differences between neighbouring values of each
// channel, sampled at about 32 places, are small on average.
bool RowIsSmooth(const uint8_t* p, int n) {
  const int step = std::max(1, n / 32);
  int samples = 0, steps = 0;
  for (int x = 0; x + 1 < n; x += step, ++samples) {
    const uint8_t* q = p + 3 * x;
    steps += std::abs(q[0] - q[3]) + std::abs(q[1] - q[4]) + std::abs(q[2] - q[5]);
  }
  return samples > 0 && steps <= 3 * kPairMaxMeanStep * samples;
}

inline int OrderClass(const uint8_t* p) { return ChannelOrderClassFast(p[2], p[1], p[0]); }
}  // namespace

void ChannelHistograms(const TDIBImage& image, const TRefRegion* region, bool dominantOnly, bool clear,
                       THistogram& histB, THistogram& histG, THistogram& histR) {
  if (!IsPixelImage(image)) return;
  if (clear) {
    histB.fill(0);
    histG.fill(0);
    histR.fill(0);
  }
  const TRect r = RegionBounds(region, image);
  if (r.IsEmpty()) return;
  const int n = r.Width();
  const int64_t pixels = static_cast<int64_t>(n) * r.Height();
  // Rows are counted in bands on the pool, each band into counts of its own
  // that are summed at the end: the sums are exact in any order. Each band
  // from its last row up: forwards in memory, as rows are stored bottom-up. Small
  // regions stay on this thread. A counted pixel costs several table
  // passes' worth (a megapixel already gains from the pool).
  const int threads = KernelThreads(pixels, 8);
  std::mutex merging;
  auto merge = [&](const TQuadHistograms& quad, const TPairTables* pairs) {
    std::lock_guard<std::mutex> lock(merging);
    quad.AddTo(histB, histG, histR);
    if (pairs) {
      THistogram* hist[3] = {&histB, &histG, &histR};
      pairs->AddTo(hist);
    }
  };
  if (!dominantOnly) {
    const bool pairsWorth = pixels >= kPairMinPixels && n >= 2;
    TWorkerPool::Shared().RunBands(
        r.Height(),
        [&](int first, int end) {
          auto quad = std::make_unique<TQuadHistograms>();
          std::unique_ptr<TPairTables, decltype(&std::free)> pairs(nullptr, &std::free);
          bool triedPairs = false;  // without the memory, everything is counted by bytes
          // Rows are judged after they are counted, while they are in the cache,
          // and the next row is counted the way that suits this one.
          bool smooth = pairsWorth && RowIsSmooth(image.Row(r.Top + end - 1) + 3 * r.Left, n);
          for (int y = r.Top + end - 1; y >= r.Top + first; --y) {
            const uint8_t* p = image.Row(y) + 3 * r.Left;
            if (smooth && !triedPairs) {
              // calloc: the zero pages are mapped as the counts reach them.
              pairs.reset(static_cast<TPairTables*>(std::calloc(1, sizeof(TPairTables))));
              triedPairs = true;
            }
            if (smooth && pairs) {
              pairs->CountRow(p, n & ~1);
              if (n & 1) quad->CountRow(p + 3 * (n - 1), 1);
            } else {
              quad->CountRow(p, n);
            }
            smooth = pairsWorth && RowIsSmooth(p, n);
          }
          merge(*quad, pairs.get());
        },
        threads);
    return;
  }
  // Two passes: the class counts, then the histograms of the dominant class.
  // Classes come 32 pixels at a time where the vector path is on, and the
  // first pass notes the class of each block whose pixels all have one, so
  // that the second reads only the blocks that can count. The rest of a row
  // (and every pixel without the vector path) goes one by one.
  const int blocks = VectorKernelsActive() ? n / 32 : 0;
  std::vector<uint8_t> blockClass(static_cast<size_t>(blocks) * static_cast<size_t>(r.Height()));  // 0: mixed
  uint64_t classCount[7] = {};
  TWorkerPool::Shared().RunBands(
      r.Height(),
      [&](int first, int end) {
        uint64_t bandCount[7] = {};
        uint32_t counts[8][8] = {};  // copies, so that equal classes in a row do not wait on one counter
        for (int y = r.Top + end - 1; y >= r.Top + first; --y) {
          const uint8_t* p = image.Row(y) + 3 * r.Left;
          uint8_t* noted = blockClass.data() + static_cast<size_t>(y - r.Top) * static_cast<size_t>(blocks);
          CountOrderClasses(p, blocks, bandCount, noted);
          p += 96 * blocks;
          for (int x = 32 * blocks; x < n; ++x, p += 3) ++counts[x & 7][OrderClass(p)];
          for (int k = 0; k < 8; ++k)
            for (int c = 1; c <= 6; ++c) {
              bandCount[c] += counts[k][c];
              counts[k][c] = 0;
            }
        }
        std::lock_guard<std::mutex> lock(merging);
        for (int c = 1; c <= 6; ++c) classCount[c] += bandCount[c];
      },
      threads);
  int dominant = 1;
  for (int c = 2; c <= 6; ++c)
    if (classCount[c] > classCount[dominant]) dominant = c;
  TWorkerPool::Shared().RunBands(
      r.Height(),
      [&](int first, int end) {
        auto quad = std::make_unique<TQuadHistograms>();
        uint32_t masks[6];
        for (int y = r.Top + end - 1; y >= r.Top + first; --y) {
          const uint8_t* row = image.Row(y) + 3 * r.Left;
          const uint8_t* noted = blockClass.data() + static_cast<size_t>(y - r.Top) * static_cast<size_t>(blocks);
          for (int b = 0; b < blocks; ++b) {
            const uint8_t* p = row + 96 * b;
            if (noted[b] == dominant) {
              quad->CountRow(p, 32);
            } else if (noted[b] == 0) {
              OrderClasses32(p, masks);
              for (uint32_t bits = masks[dominant - 1]; bits; bits &= bits - 1) {
                const int i = __builtin_ctz(bits);
                const uint8_t* q = p + 3 * i;
                ++quad->b[i & 7][q[0]], ++quad->g[i & 7][q[1]], ++quad->r[i & 7][q[2]];
              }
            }
          }
          const uint8_t* p = row + 96 * blocks;
          for (int x = 32 * blocks; x < n; ++x, p += 3)
            if (OrderClass(p) == dominant) ++quad->b[x & 7][p[0]], ++quad->g[x & 7][p[1]], ++quad->r[x & 7][p[2]];
        }
        merge(*quad, nullptr);
      },
      threads);
}

TRGBTriple AverageColor(const TDIBImage& image, const TRefRegion* region) {
  THistogram hb{}, hg{}, hr{};
  ChannelHistograms(image, region, true, true, hb, hg, hr);
  return MakeTriple(static_cast<uint8_t>(HistogramMean(hr)), static_cast<uint8_t>(HistogramMean(hg)),
                    static_cast<uint8_t>(HistogramMean(hb)));
}

TRGBTriple ExtremePixel(const TDIBImage& image, const TRefRegion* region, bool brightest, bool excludeClipped) {
  TRGBTriple best = brightest ? TRGBTriple{0, 0, 0} : TRGBTriple{255, 255, 255};
  if (!IsPixelImage(image)) return best;
  int bestSum = brightest ? 0 : 765;
  const TRect r = RegionBounds(region, image);
  for (int y = r.Top; y < r.Bottom; ++y) {
    const uint8_t* p = image.Row(y) + 3 * r.Left;
    for (int x = r.Left; x < r.Right; ++x, p += 3) {
      const int s = p[0] + p[1] + p[2];
      if (brightest) {
        if (s <= bestSum) continue;
        if (excludeClipped && (p[0] == 255 || p[1] == 255 || p[2] == 255)) continue;
      } else {
        if (s >= bestSum) continue;
        if (excludeClipped && (p[0] == 0 || p[1] == 0 || p[2] == 0)) continue;
      }
      bestSum = s;
      best = TRGBTriple{p[0], p[1], p[2]};
    }
  }
  return best;
}

namespace {
struct TRanked {
  TRGBTriple Color;
  int Sum;
};
}  // namespace

void AutoWhiteBlack(const TDIBImage& image, const TRefRegion* region, const TBitMask* mask, int whiteCount,
                    int blackCount, bool excludeWhiteClipped, bool excludeBlackClipped, TRGBTriple& white,
                    TRGBTriple& black) {
  if (!IsPixelImage(image)) return;
  whiteCount = std::clamp(whiteCount, 1, 100);
  blackCount = std::clamp(blackCount, 1, 100);
  if (mask && (mask->Rows.empty() || mask->Width != image.Width() || mask->Height != image.Height())) return;
  TRanked bright[100], dark[100];
  for (int i = 0; i < whiteCount; ++i) bright[i] = {{0, 0, 0}, -1};
  for (int i = 0; i < blackCount; ++i) dark[i] = {{255, 255, 255}, 766};
  const TRect r = RegionBounds(region, image);
  // The thresholds of the two lists: most pixels cost these two comparisons.
  int brightLast = -1, darkLast = 766;
  const bool useVector = VectorKernelsActive();
  for (int y = r.Top; y < r.Bottom; ++y) {
    const uint8_t* p = image.Row(y) + 3 * r.Left;
    const uint8_t* m = mask ? mask->Rows[static_cast<size_t>(y)] : nullptr;
    int blockEnd = r.Left;  // pixels before it were found not to matter
    for (int x = r.Left; x < r.Right; ++x, p += 3) {
      // Most pixels enter neither list: skip 32 at a time while none does.
      while (x >= blockEnd && x + 32 <= r.Right && useVector) {
        if (SumOutliers32(p, darkLast, brightLast)) {
          blockEnd = x + 32;
          break;
        }
        x += 32;
        p += 96;
      }
      if (x >= r.Right) break;
      const int s = p[0] + p[1] + p[2];
      if (s <= brightLast && s >= darkLast) continue;
      if (m && !(m[x >> 3] & (0x80 >> (x & 7)))) continue;
      if (brightLast < s && !(excludeWhiteClipped && (p[0] == 255 || p[1] == 255 || p[2] == 255))) {
        int at = whiteCount - 1;  // after every entry whose sum is >= s
        while (at > 0 && bright[at - 1].Sum < s) {
          bright[at] = bright[at - 1];
          --at;
        }
        bright[at] = {{p[0], p[1], p[2]}, s};
        brightLast = bright[whiteCount - 1].Sum;
      }
      if (darkLast > s && !(excludeBlackClipped && (p[0] == 0 || p[1] == 0 || p[2] == 0))) {
        int at = blackCount - 1;  // after every entry whose sum is <= s
        while (at > 0 && dark[at - 1].Sum > s) {
          dark[at] = dark[at - 1];
          --at;
        }
        dark[at] = {{p[0], p[1], p[2]}, s};
        darkLast = dark[blackCount - 1].Sum;
      }
    }
  }
  for (int i = whiteCount - 1; i >= 0; --i)
    if (bright[i].Sum != -1) {
      white = bright[i].Color;
      break;
    }
  for (int i = blackCount - 1; i >= 0; --i)
    if (dark[i].Sum != 766) {
      black = dark[i].Color;
      break;
    }
}

namespace {
// NaturalWhiteBlack needs only the 50 brightest and darkest values of each
// channel. Once 50 pixels are counted (a full histogram so far), the level L
// found from the bright end can only rise: a later value above L is counted,
// one at or below L cannot change the answer (L keeps its 50) and is skipped;
// likewise from the dark end. The thresholds follow the counts after every
// row, and blocks of 32 pixels with no value beyond them are skipped whole;
// in the others only the bytes found beyond are looked at again.
void NaturalWhiteBlackTails(const TDIBImage& image, TRGBTriple& white, TRGBTriple& black) {
  THistogram high[3]{}, low[3]{};
  uint8_t above[3] = {}, below[3] = {};
  TChannelLimits limits;
  bool limitsSet = false;
  bool tails = false;  // false: every value is counted on both sides
  uint64_t counted = 0;
  const int width = image.Width();
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = image.Row(y);
    if (!tails) {
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          ++high[c][row[3 * x + c]];
          ++low[c][row[3 * x + c]];
        }
      counted += static_cast<uint64_t>(width);
      tails = counted >= 50;
    } else {
      const int blocks = width / 32;
      uint32_t beyond[3];
      for (int b = NextBlockBeyond(row, 0, blocks, limits, beyond); b < blocks;
           b = NextBlockBeyond(row, b + 1, blocks, limits, beyond)) {
        const uint8_t* block = row + 96 * b;
        for (int k = 0; k < 3; ++k)
          for (uint32_t bits = beyond[k]; bits; bits &= bits - 1) {
            const int i = 32 * k + __builtin_ctz(bits);
            const int c = i % 3;
            const uint8_t v = block[i];
            if (v > above[c]) ++high[c][v];
            if (v < below[c]) ++low[c][v];
          }
      }
      const uint8_t* p = row + 96 * blocks;
      for (int x = 32 * blocks; x < width; ++x, p += 3)
        for (int c = 0; c < 3; ++c) {
          if (p[c] > above[c]) ++high[c][p[c]];
          if (p[c] < below[c]) ++low[c][p[c]];
        }
    }
    if (tails) {
      bool changed = !limitsSet;
      for (int c = 0; c < 3; ++c) {
        const uint8_t a = HistogramLevel(high[c], 50, false), b = HistogramLevel(low[c], 50, true);
        changed |= a != above[c] || b != below[c];
        above[c] = a;
        below[c] = b;
      }
      if (changed) limits.Set(above, below);
      limitsSet = true;
    }
  }
  for (int c = 0; c < 3; ++c) {
    black[c] = HistogramLevel(low[c], 50, true);
    white[c] = HistogramLevel(high[c], 50, false);
  }
}
}  // namespace

void NaturalWhiteBlack(const TDIBImage& image, TRGBTriple& white, TRGBTriple& black) {
  if (IsPixelImage(image) && VectorKernelsActive()) {
    NaturalWhiteBlackTails(image, white, black);
    return;
  }
  THistogram h[3]{};
  ChannelHistograms(image, nullptr, false, true, h[0], h[1], h[2]);
  for (int c = 0; c < 3; ++c) {
    black[c] = HistogramLevel(h[c], 50, true);
    white[c] = HistogramLevel(h[c], 50, false);
  }
}

TRatioStats RegionRatioStats(const TDIBImage& image, const TRefRegion* region) {
  TRatioStats s;
  if (!IsPixelImage(image)) return s;
  const TRect r = RegionBounds(region, image);
  for (int y = r.Top; y < r.Bottom; ++y) {
    const uint8_t* p = image.Row(y) + 3 * r.Left;
    for (int x = r.Left; x < r.Right; ++x, p += 3) {
      const uint8_t g = p[1] ? p[1] : 1;
      const float rg = static_cast<float>(p[2]) / static_cast<float>(g);
      const float bg = static_cast<float>(p[0]) / static_cast<float>(g);
      const uint8_t v = Max3(p[2], g, p[0]);
      s.MinRG = std::min(s.MinRG, rg);
      s.MaxRG = std::max(s.MaxRG, rg);
      s.MinBG = std::min(s.MinBG, bg);
      s.MaxBG = std::max(s.MaxBG, bg);
      s.MinV = std::min(s.MinV, v);
      s.MaxV = std::max(s.MaxV, v);
    }
  }
  return s;
}
