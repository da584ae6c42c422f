/*
 * Turns measured reference colours into lookup tables and runs them over the pixels.
 * ComputeCorrection finds a white and a black colour from marks or automatically, lets
 * AnalyseBackground adjust black, and has WhitePoint and BlackPoint turn them into input and
 * output end points. Straight lines or the curves of ColorRegionCurves between those points go
 * into the parameter block. ApplyCorrection later reads that block through the kernel from
 * CorrectionKernel, so the block has to be complete before any pixel is processed. A false result
 * from ComputeCorrection can leave the block partly filled.
 */
#include "correction/Correction.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "correction/Measurements.h"
#include "base/WorkerPool.h"
#include "correction/TableKernels.h"

std::unique_ptr<TTableTriple> TTableTripleList::ReadItem(TStream& stream) {
  auto t = std::make_unique<TTableTriple>();
  if (!stream.Read(t->data(), sizeof(TTableTriple))) return nullptr;
  return t;
}

bool TTableTripleList::WriteItem(TStream& stream, const TTableTriple& triple) const {
  return stream.Write(triple.data(), sizeof(TTableTriple));
}

std::unique_ptr<TTableTripleList> TTableTripleList::Clone() const {
  auto copy = std::make_unique<TTableTripleList>();
  for (int i = 0; i < Count(); ++i) copy->Add(std::make_unique<TTableTriple>(*Items(i)));
  return copy;
}

// Starts from the identity, so an empty list gives tables that change nothing. Order matters: each
// later triple is looked up with the output of the earlier ones.
TTableTriple TTableTripleList::Composed() const {
  TTableTriple t = IdentityTriple();
  for (int i = 0; i < Count(); ++i) t = ComposeTriples(t, *Items(i));
  return t;
}

// The lists are copied item by item, so the clone owns its tables and layer ranges and neither
// block sees later changes to the other.
std::unique_ptr<TCorrectionParams> TCorrectionParams::Clone() const {
  auto p = std::make_unique<TCorrectionParams>();
  p->Auto = Auto;
  p->ResultTables = ResultTables;
  for (int i = 0; i < Tables.Count(); ++i) p->Tables.Add(std::make_unique<TTableTriple>(*Tables.Items(i)));
  p->GammaOn = GammaOn;
  p->GammaTable = GammaTable;
  p->UseMask = UseMask;
  p->BackgroundOn = BackgroundOn;
  p->WeakChannel = WeakChannel;
  p->BackgroundCurve = BackgroundCurve;
  for (int i = 0; i < LayerRanges.Count(); ++i)
    p->LayerRanges.Add(std::make_unique<TLayerRange>(*LayerRanges.Items(i)));
  return p;
}

namespace {
uint8_t TripleMax(TRGBTriple t) { return static_cast<uint8_t>(ChannelRank(t.Red, t.Green, t.Blue, 3)); }
uint8_t TripleMin(TRGBTriple t) { return static_cast<uint8_t>(ChannelRank(t.Red, t.Green, t.Blue, 1)); }
uint8_t ClampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
}  // namespace

int AutoCount(uint8_t level, bool withAreas) {
  static const int without[5] = {2, 5, 5, 50, 100};
  static const int with[5] = {2, 2, 2, 10, 30};
  // Levels above 4 use the last entry. Level 3 gives 50 without areas and 10 with them.
  const int i = std::min<int>(level, 4);
  return withAreas ? with[i] : without[i];
}

// With sheet on, the measured white itself becomes a neutral grey of level v. Otherwise the
// natural white is the input point, and the measured white only supplies the channel proportions
// that remove its cast.
void WhitePoint(bool increase, bool sheet, TRGBTriple naturalWhite, TRGBTriple white, TRGBTriple& inWhite,
                TRGBTriple& outWhite) {
  if (sheet) {
    inWhite = white;
    const uint8_t v = increase ? 255 : TripleMax(white);
    outWhite = TRGBTriple{v, v, v};
    return;
  }
  inWhite = naturalWhite;
  const int v = increase ? 255 : TripleMax(naturalWhite);
  const uint8_t m = TripleMin(white);
  int scaled[3];
  int t = 0;
  for (int c = 0; c < 3; ++c) {
    TTransferTable table;
    LinearMap(table, 0, 0, white[c], m);  // scales channel c by m / white[c]
    scaled[c] = table[naturalWhite[c]];
    t = std::max(t, scaled[c]);
  }
  // One common shift puts the brightest channel on v and keeps the differences between channels:
  // scaled values 192, 204, 220 with v = 255 have t = 220, so 35 is added, giving 227, 239, 255.
  for (int c = 0; c < 3; ++c) outWhite[c] = ClampByte(scaled[c] + (v - t));
}

// The counterpart of WhitePoint at the dark end: the maps hold 255 fixed and bring every channel
// of the measured black to its lowest one.
void BlackPoint(bool increase, bool paint, TRGBTriple naturalBlack, TRGBTriple black, TRGBTriple& inBlack,
                TRGBTriple& outBlack) {
  if (paint) {
    inBlack = black;
    const uint8_t v = increase ? 0 : TripleMin(black);
    outBlack = TRGBTriple{v, v, v};
    return;
  }
  inBlack = naturalBlack;
  const int v = increase ? 0 : TripleMin(naturalBlack);
  const uint8_t m = TripleMin(black);
  int scaled[3];
  int t = 255;
  for (int c = 0; c < 3; ++c) {
    TTransferTable table;
    LinearMap(table, black[c], m, 255, 255);
    scaled[c] = table[naturalBlack[c]];
    t = std::min(t, scaled[c]);
  }
  // The darkest channel lands on v: scaled values 10, 14, 22 with v = 0 have t = 10 and become 0,
  // 4, 12.
  for (int c = 0; c < 3; ++c) outBlack[c] = ClampByte(scaled[c] - (t - v));
}

bool AnalyseBackground(TRGBTriple white, TRGBTriple& black, TCorrectionParams& params,
                       TProgramConfiguration& config, TEnginePrompts& prompts) {
  int d[3];
  for (int c = 0; c < 3; ++c) d[c] = std::abs(int{white[c]} - int{black[c]});
  int dm = std::max({d[0], d[1], d[2]});
  // Equal white and black would divide by zero. With 1 the ratios are all 0, so blue is the weak
  // channel and the question is still asked.
  if (dm == 0) dm = 1;
  long double rmin = 0;
  for (int c = 0; c < 3; ++c) {
    const long double ratio = static_cast<long double>(d[c]) / dm;
    // The strict comparison lets the first channel win a tie. Ranges 100, 200, 200 for blue,
    // green, red give WeakChannel 1 and a ratio of 0.5, which still leads to the question.
    if (c == 0 || ratio < rmin) {
      rmin = ratio;
      params.WeakChannel = c + 1;
    }
  }
  if (rmin > 0.5L) {
    params.BackgroundOn = false;
    return true;
  }
  switch (prompts.AskBackground(config.BackgroundCoefficient)) {
    case TBackgroundAnswer::Special: {
      // A front end may hand back anything; the dialog's own limits apply.
      long double& k = config.BackgroundCoefficient;
      // Written as a negated comparison so that a NaN, which fails every ordering test, also
      // becomes 0.01. k refers to the configuration, so the limited value is kept there.
      if (!(k >= 0.01L)) k = 0.01L;
      if (k > 9.99L) k = 9.99L;
      params.BackgroundOn = true;
      SuppressionCurve(TripleMax(white), params.BackgroundCurve, static_cast<float>(1 / k));
      const int w = params.WeakChannel - 1;
      // Black's weak channel is multiplied by the curve entry at black's largest channel: a factor
      // of 0.5 turns 40 into 20. The caller's black changes, and the black point is later built
      // from it.
      black[w] = ClampByte(static_cast<int>(
          std::llrint(static_cast<long double>(params.BackgroundCurve[TripleMax(black)]) * black[w])));
      return true;
    }
    case TBackgroundAnswer::Usual:
      params.BackgroundOn = false;
      return true;
    case TBackgroundAnswer::Cancel:
      break;
  }
  return false;
}

// Each group gets a curve through the black point, its own mean colour and the white point. The
// groups work in sequence, each one starting from the result of the tables before it.
bool ColorRegionCurves(const TImageWindowData& window, const TProgramConfiguration& config,
                       TEnginePrompts& prompts, TTableTripleList& tables, TRGBTriple inBlack, TRGBTriple outBlack,
                       TRGBTriple inWhite, TRGBTriple outWhite) {
  TRefRegionList& regions = *window.Regions;
  const TDIBImage& image = *window.Image;
  const int n = regions.NumberColorGroups(rkColor);
  bool warn = false;
  const TRGBTriple target = MakeTriple(config.CurrentColor[0], config.CurrentColor[1], config.CurrentColor[2]);
  for (int g = 0; g < n; ++g) {
    THistogram hb{}, hg{}, hr{};
    for (int i = 0; i < regions.Count(); ++i) {
      const TRefRegion* r = regions.Items(i);
      if (r->Kind == rkColor && r->Group == g) ChannelHistograms(image, r, true, false, hb, hg, hr);
    }
    TRGBTriple measured{static_cast<uint8_t>(HistogramMean(hb)), static_cast<uint8_t>(HistogramMean(hg)),
                        static_cast<uint8_t>(HistogramMean(hr))};
    // The kernel applies the earlier tables first, so this group's mean must pass through them to
    // be the value its own curve will meet.
    for (int i = 0; i < tables.Count(); ++i) measured = ApplyTriple(*tables.Items(i), measured);
    long double e = 1.0L;
    // Here only the hue of the target is wanted, so it is scaled to the measured brightness:
    // target 200, 100, 50 with a measured maximum of 100 gives e = 0.5 and 100, 50, 25. A black
    // target is kept out of the division.
    if (config.ColorAndBrightness == 0)
      e = TripleMax(target) == 0 ? 255.0L : static_cast<long double>(TripleMax(measured)) / TripleMax(target);
    auto triple = std::make_unique<TTableTriple>();
    for (int c = 0; c < 3; ++c) {
      const int x0 = inBlack[c], y0 = outBlack[c], x2 = inWhite[c], y2 = outWhite[c];
      int x1 = measured[c];
      const long double scaled = target[c] * e;
      int y1 = scaled > 255 ? 255 : static_cast<int>(std::llrint(scaled));
      // The test comes before the limiting below, which would hide the problem. With end points 10
      // and 240, a measured 245 sets the warning and is then moved to 239, so the middle point
      // stays between the ends.
      if (x1 < x0 + 1 || x1 > x2 - 1 || y1 < y0 + 1 || y1 > y2 - 1) warn = true;
      if (x1 <= x0) x1 = x0 + 1;
      if (x1 >= x2) x1 = x2 - 1;
      if (y1 <= y0) y1 = y0 + 1;
      if (y1 >= y2) y1 = y2 - 1;
      if (x2 - x0 < 2)
        // No room for a middle point: the straight line from black to white.
        LinearMap((*triple)[c], static_cast<uint8_t>(x0), static_cast<uint8_t>(y0), static_cast<uint8_t>(x2),
                  static_cast<uint8_t>(y2));
      else
        ThreePointCurve({x0, y0}, {x1, y1}, {x2, y2}, (*triple)[c]);
    }
    tables.Add(std::move(triple));
    // This triple has already moved the end points, so the next curve must take its input ends
    // from the output ends.
    inBlack = outBlack;
    inWhite = outWhite;
  }
  // One question covers all groups. The triples are already in the list when the user declines, so
  // a false result means the list is not to be used.
  if (warn && !prompts.AskWarning(EngineTexts::ColorsVeryDifferent)) return false;
  return true;
}

bool ComputeCorrection(const TImageWindowData& window, TProgramConfiguration& config, TEnginePrompts& prompts,
                       TCorrectionParams& params) {
  if (!window.Image || !window.Regions || !window.Areas) return false;
  const TDIBImage& image = *window.Image;
  const TRefRegionList& regions = *window.Regions;
  const TRefRegion* whiteRegion = regions.FindKind(rkWhite);
  const TRefRegion* blackRegion = regions.FindKind(rkBlack);
  const TRefRegion* grayRegion = regions.FindKind(rkGray);
  const bool hasWhite = whiteRegion, hasBlack = blackRegion, hasGray = grayRegion;
  const bool useAreas = !params.UseMask && window.Areas->Count() > 0;
  if (hasWhite && hasBlack && useAreas) prompts.ShowInformation(EngineTexts::BothReferencesAndAreas);
  // Level 0 asks for no measurement of that point, so a missing mark matters only at other levels.
  const bool needAuto = (config.WhiteLevel != 0 && !hasWhite) || (config.BlackLevel != 0 && !hasBlack);
  const bool useWhite = hasWhite && config.WhiteLevel != 0;
  const bool useBlack = hasBlack && config.BlackLevel != 0;
  TRGBTriple white{255, 255, 255}, black{0, 0, 0};

  // Both points are measured together even if one has a mark; a mark in use overwrites its value
  // further down. Without automatic measurement a missing point keeps the full-range default, 255
  // or 0.
  if (needAuto && params.Auto) {
    const int whiteCount = AutoCount(config.WhiteLevel, useAreas);
    const int blackCount = AutoCount(config.BlackLevel, useAreas);
    if (!useAreas) {
      AutoWhiteBlack(image, nullptr, nullptr, whiteCount, blackCount, true, true, white, black);
    } else {
      TBitMask mask;
      mask.Width = image.Width();
      mask.Height = image.Height();
      if (!AllocateMask(mask)) return false;
      BuildAreaMask(*window.Areas, mask);
      AutoWhiteBlack(image, nullptr, &mask, whiteCount, blackCount, true, true, white, black);
    }
  }
  if (useWhite) {
    switch (config.WhiteLevel) {
      case 1: white = ExtremePixel(image, whiteRegion, true, false); break;
      case 2:
        white = ExtremePixel(image, whiteRegion, true, true);
        // An all-zero result at level 2 is replaced by a second measurement with the last argument
        // off; the black side does the same for an all-255 result.
        if (white == TRGBTriple{0, 0, 0}) white = ExtremePixel(image, whiteRegion, true, false);
        break;
      case 3: white = AverageColor(image, whiteRegion); break;
      default: white = ExtremePixel(image, whiteRegion, false, true); break;
    }
  }
  if (useBlack) {
    switch (config.BlackLevel) {
      case 1: black = ExtremePixel(image, blackRegion, false, false); break;
      case 2:
        black = ExtremePixel(image, blackRegion, false, true);
        if (black == TRGBTriple{255, 255, 255}) black = ExtremePixel(image, blackRegion, false, false);
        break;
      case 3: black = AverageColor(image, blackRegion); break;
      default: black = ExtremePixel(image, blackRegion, true, true); break;
    }
  }
  TRGBTriple gray{};
  if (hasGray) gray = AverageColor(image, grayRegion);

  if (useWhite || useBlack) {
    bool congruent = false;
    // One channel is enough to ask: with white at 200, a black of 181 raises the question and 179
    // does not.
    for (int c = 0; c < 3; ++c)
      if (black[c] > 0.9L * white[c]) congruent = true;
    if (congruent && !prompts.AskWarning(EngineTexts::CongruentReferences)) return false;
  }
  // Runs before a grey mark can replace white or black, so the ranges compared are those of the
  // two references themselves.
  if (!AnalyseBackground(white, black, params, config, prompts)) return false;

  bool increaseWhite = config.IncreaseContrastWhite, increaseBlack = config.IncreaseContrastBlack;
  bool sheet = config.GetWhiteSheet, paint = config.GetBlackPaint;
  if (hasGray) {
    const int maxBlack = TripleMax(window.NaturalBlack);
    // The dividing level lies 30 percent of the way from natural black to natural white: maxima 20
    // and 220 give 60 + 20 = 80.
    const int split =
        static_cast<int>(std::llrint((TripleMax(window.NaturalWhite) - maxBlack) * 0.3L)) + maxBlack;
    if (TripleMax(gray) > split) {
      // A light grey stands in for white with its own brightness kept: a grey with maximum 130
      // maps to 130, 130, 130, because increase is off and sheet is on. A dark grey is treated
      // likewise at the black end, with its minimum.
      white = gray;
      increaseWhite = false;
      sheet = true;
    } else {
      black = gray;
      increaseBlack = false;
      paint = true;
    }
  }
  TRGBTriple inWhite, outWhite, inBlack, outBlack;
  WhitePoint(increaseWhite, sheet, window.NaturalWhite, white, inWhite, outWhite);
  BlackPoint(increaseBlack, paint, window.NaturalBlack, black, inBlack, outBlack);

  if (regions.FindKind(rkColor)) {
    if (!ColorRegionCurves(window, config, prompts, params.Tables, inBlack, outBlack, inWhite, outWhite))
      return false;
  } else {
    auto triple = std::make_unique<TTableTriple>();
    for (int c = 0; c < 3; ++c) LinearMap((*triple)[c], inBlack[c], outBlack[c], inWhite[c], outWhite[c]);
    params.Tables.Add(std::move(triple));
  }
  // Composed takes the whole list, so triples that were in params.Tables beforehand count too.
  // Gamma and the background curve are not part of the result.
  params.ResultTables = params.Tables.Composed();
  params.GammaOn = config.Gamma != 1.0f;
  if (params.GammaOn) GammaMultipliers(params.GammaTable, config.Gamma);
  return true;
}

namespace {
bool SameShape(const TDIBImage& a, const TDIBImage& b) {
  return IsPixelImage(a) && IsPixelImage(b) && a.Width() == b.Width() && a.Height() == b.Height();
}
}  // namespace

// The conditions mirror the measurements of ComputeCorrection and have to change with them. The
// answer holds for a run whose params.Auto equals config.AutoCorrection.
int CorrectionRowsNeeded(const TRefRegionList& regions, const TProgramConfiguration& config) {
  const bool hasWhite = regions.FindKind(rkWhite), hasBlack = regions.FindKind(rkBlack);
  const bool needAuto = (config.WhiteLevel != 0 && !hasWhite) || (config.BlackLevel != 0 && !hasBlack);
  if ((needAuto && config.AutoCorrection) || !config.GetWhiteSheet || !config.GetBlackPaint ||
      regions.FindKind(rkGray))
    return -1;
  int rows = 0;
  for (int i = 0; i < regions.Count(); ++i) {
    const TRect& r = regions.Items(i)->Rect;
    // Both edges are compared because a rectangle may be stored upside down: edges 10 to 50 and
    // 120 to 80 give 120. Without marks the result is 0.
    rows = std::max({rows, r.Top, r.Bottom});
  }
  return rows;
}

// The background curve is passed on only with a weak channel of 1 to 3; otherwise a null pointer
// leaves that step out, as it does for gamma.
std::unique_ptr<TTableKernel> CorrectionKernel(const TCorrectionParams& params) {
  // Every triple of the list applied in order equals their composition.
  const bool background = params.BackgroundOn && params.WeakChannel >= 1 && params.WeakChannel <= 3;
  return std::make_unique<TTableKernel>(params.Tables.Composed(), params.WeakChannel - 1,
                                        background ? &params.BackgroundCurve : nullptr,
                                        params.GammaOn ? &params.GammaTable : nullptr);
}

bool ApplyCorrection(const TDIBImage& source, TDIBImage& destination, const TCorrectionParams& params,
                     const TProgress& progress) {
  if (!SameShape(source, destination)) return false;
  const int width = source.Width(), height = source.Height();
  // A mask that was not allocated counts as no mask, and every pixel is corrected. An allocated
  // one must match the image size, since its rows are indexed with image coordinates.
  const bool maskOn = params.UseMask && !params.Mask.Rows.empty();
  if (maskOn && (params.Mask.Width != width || params.Mask.Height != height)) return false;
  const bool background = params.BackgroundOn && params.WeakChannel >= 1 && params.WeakChannel <= 3;
  const std::unique_ptr<TTableKernel> kernel = CorrectionKernel(params);
  const TTableKernel& steps = *kernel;
  // Compared by pixel storage, so two image objects sharing one buffer also count as in place.
  const bool inPlace = source.Bits == destination.Bits;
  // Rows are independent: bands on the pool, each row written by one band,
  // from the last up: rows are stored bottom-up, so that is forwards in
  // memory and one stream from row to row for the prefetchers.
  return TWorkerPool::Shared().RunRows(height, progress, [&](int k) {
    const int y = height - 1 - k;
    const uint8_t* src = source.Row(y);
    uint8_t* dst = destination.Row(y);
    if (!maskOn) {
      steps.Apply(src, dst, width);
    } else {
      const uint8_t* m = params.Mask.Rows[static_cast<size_t>(y)];
      // Works in runs of equal mask bits, so the kernel is called once per run and not per pixel.
      // With width 10 and bits 3 to 6 set, the runs are 0 to 3, 3 to 7 and 7 to 10, the end being
      // exclusive. Unselected runs must still be copied when the destination is another image.
      for (int x = 0; x < width;) {
        const bool set = m[x >> 3] & (0x80 >> (x & 7));
        const int end = MaskRunEnd(m, x, width, set);
        if (set)
          steps.Apply(src + 3 * x, dst + 3 * x, end - x);
        else if (!inPlace)
          std::memcpy(dst + 3 * x, src + 3 * x, static_cast<size_t>(3 * (end - x)));
        x = end;
      }
    }
  }, KernelThreads(int64_t{width} * height, background || params.GammaOn ? 4 : 1));
}
