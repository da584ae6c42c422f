#pragma once
// Correction by reference colours: ComputeCorrection measures the marks of an
// image window and builds the parameter block of one run; ApplyCorrection is
// the pixel kernel that applies it.
#include <memory>

#include "base/Configuration.h"
#include "base/Progress.h"
#include "correction/ColorArithmetic.h"
#include "correction/EnginePrompts.h"
#include "correction/ImageWindowData.h"
#include "correction/LayerRange.h"
#include "correction/TableKernels.h"

// Table triples, applied to every pixel in list order. Stored as 768 raw bytes each.
class TTableTripleList : public TMyList<TTableTriple> {
 public:
  std::unique_ptr<TTableTriple> ReadItem(TStream& stream) override;
  bool WriteItem(TStream& stream, const TTableTriple& triple) const override;
  std::unique_ptr<TTableTripleList> Clone() const;
  // The one triple equal to applying every triple of the list in order.
  TTableTriple Composed() const;
};

struct TCorrectionParams {
  bool Auto = false;  // measure missing white and black points automatically
  // The transfer the window's natural white and black follow after a run:
  // the composition of Tables, set by ComputeCorrection.
  TTableTriple ResultTables = IdentityTriple();
  TTableTripleList Tables;
  bool GammaOn = false;
  TMultiplierTable GammaTable{};
  bool UseMask = false;  // Correct layer: only pixels selected by Mask change
  bool BackgroundOn = false;
  int32_t WeakChannel = 1;  // 1 blue, 2 green, 3 red
  TMultiplierTable BackgroundCurve{};
  TLayerRangeList LayerRanges;  // Correct layer only
  TBitMask Mask;                // Correct layer only; lives for one run

  // Everything but the mask, which belongs to one run.
  std::unique_ptr<TCorrectionParams> Clone() const;
};

// The automatic-measurement counts for a level 0..4, without and with areas.
int AutoCount(uint8_t level, bool withAreas);

void WhitePoint(bool increase, bool sheet, TRGBTriple naturalWhite, TRGBTriple white, TRGBTriple& inWhite,
                TRGBTriple& outWhite);
void BlackPoint(bool increase, bool paint, TRGBTriple naturalBlack, TRGBTriple black, TRGBTriple& inBlack,
                TRGBTriple& outBlack);
// The great-background test: sets WeakChannel and BackgroundOn (asking the
// user when one channel has at most half the range of the widest) and may
// scale black's weak channel. False when the user cancelled the dialog.
bool AnalyseBackground(TRGBTriple white, TRGBTriple& black, TCorrectionParams& params,
                       TProgramConfiguration& config, TEnginePrompts& prompts);
// Appends one curve triple per colour group of the window's colour regions.
// False when the user declined to go on after the warning.
bool ColorRegionCurves(const TImageWindowData& window, const TProgramConfiguration& config,
                       TEnginePrompts& prompts, TTableTripleList& tables, TRGBTriple inBlack, TRGBTriple outBlack,
                       TRGBTriple inWhite, TRGBTriple outWhite);
// Fills Tables, ResultTables, GammaOn/GammaTable, BackgroundOn/WeakChannel/
// BackgroundCurve from the window's marks and the settings. Touches no pixel.
// False when the user stopped at a question or no mask could be allocated.
// The background dialog may change config.BackgroundCoefficient.
bool ComputeCorrection(const TImageWindowData& window, TProgramConfiguration& config, TEnginePrompts& prompts,
                       TCorrectionParams& params);
// The rows from the top whose pixels ComputeCorrection reads for these marks
// and settings (down to the lowest mark's bottom edge), or -1 when it may
// read the whole picture: automatic white or black points, the natural
// points (white sheet or black paint off), a grey mark.
int CorrectionRowsNeeded(const TRefRegionList& regions, const TProgramConfiguration& config);
// The row kernel of ApplyCorrection (its mask aside): for a front end that
// corrects a picture a band at a time while the rest is still arriving.
std::unique_ptr<TTableKernel> CorrectionKernel(const TCorrectionParams& params);
// The pixel kernel. source and destination have the same size and may be the
// same image. False when progress cancelled (rows done stay written) or the
// images are not 24-bit images of one size.
bool ApplyCorrection(const TDIBImage& source, TDIBImage& destination, const TCorrectionParams& params,
                     const TProgress& progress);
