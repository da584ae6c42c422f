#pragma once
// The print layout: printer geometry, units, the printed-image records and
// the arithmetic of the print dialog, as free functions. Everything is in
// printer pixels of the current printer, measured from the top-left corner of
// the physical sheet, unless a name says units.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/MyList.h"
#include "base/Rect.h"

class TDIBImage;

struct PrinterGeometry {
  int32_t DpiX = 0, DpiY = 0;                     // printer pixels per inch
  int32_t PhysicalWidth = 0, PhysicalHeight = 0;  // the sheet in printer pixels
  int32_t OffsetX = 0, OffsetY = 0;               // corner of the printable area
  int32_t PrintableWidthMm = 0, PrintableHeightMm = 0;
};

// Units of the dialog's boxes.
constexpr int umMillimetres = 0;
constexpr int umInches = 1;
constexpr long double MmPerInch = 25.4L;
constexpr long double InchPerMm = 0.039370078740157480314L;

// The configuration's PrintUnits: anything but 1 means millimetres.
int UnitsFromConfig(uint8_t printUnits);
// 1 for millimetres, 10 for inches: spin buttons count whole millimetres or
// tenths of an inch.
int UnitFactor(int units);

// A value in 64-bit or floating point, brought into int32: NaN gives 0,
// values beyond the range give its ends.
int32_t SaturateInt32(long double value);
int32_t SaturateInt32(int64_t value);

// Pixels to units along an axis of `dpi` pixels per inch; 0 when dpi <= 0.
long double PixelsToUnits(int64_t pixels, int32_t dpi, int units);
// Units to printer pixels, truncated toward zero. The value is nudged by
// 2^-20 of itself away from zero first, so that pixels -> units -> pixels is
// the identity even after the value went through single precision.
int32_t UnitsToPixels(long double value, int32_t dpi, int units);
// What the dialog's setters do: the value reduced to single precision, then
// converted.
int32_t SetterPixels(long double value, int32_t dpi, int units);
// trunc(UnitFactor x value), saturated.
int32_t SpinPosition(long double value, int unitFactor);

// The bounds of what the user can enter, in units.
struct TLayoutLimits {
  long double MinTop = 0, MaxTop = 0, MinLeft = 0, MaxLeft = 0;
  long double MinWidth = 0, MaxWidth = 0, MinHeight = 0, MaxHeight = 0;
};
TLayoutLimits ComputeLimits(const PrinterGeometry& g, int units);
struct TSpinRange {
  int32_t Min = 0, Max = 0;
  bool operator==(const TSpinRange&) const = default;
};
TSpinRange SpinRange(long double min, long double max, int unitFactor);

struct TPrintedImage {
  std::string Name;
  int32_t Left = 0, Top = 0;
  int32_t Width = 0, Height = 0;
  long double XResolution = 0, YResolution = 0;  // dots per inch
  long double Aspect = 0;                          // height / width in image pixels
  bool KeepAspectRatio = false;
  bool FitToPage = false;
  bool OneToOne = false;
  bool CenterHorizontally = false;
  bool CenterVertically = false;
  std::string Title;
  const TDIBImage* Image = nullptr;  // not owned
};

// The print command's list; index 0 is the active image, drawn last.
class TPrintedImageList : public TMyList<TPrintedImage> {
 public:
  // The layout lives only as long as one print command: it has no stream form.
  std::unique_ptr<TPrintedImage> ReadItem(TStream&) override { return nullptr; }
  bool WriteItem(TStream&, const TPrintedImage&) const override { return false; }
};

// Resolution of the picture in dpi from its header (pixels per metre); a
// value <= 0 on either axis counts as absent and both take the printer's.
void ApplyImageResolution(TPrintedImage& item, const PrinterGeometry& g);
// Printed size at the image's own resolution, truncated and saturated.
struct TPixelSize {
  int32_t Width = 0, Height = 0;
  bool operator==(const TPixelSize&) const = default;
};
TPixelSize NaturalSize(const TPrintedImage& item, const PrinterGeometry& g);
// The picture's resolution on paper at its printed size, per axis, rounded
// (0 for an empty size); below LowPrintDpi a print looks coarse.
TPixelSize EffectiveDpi(const TPrintedImage& item, const PrinterGeometry& g);
constexpr int32_t LowPrintDpi = 150;
// Initial layout of every record: staggered 20 pixels per index from the
// printable area's corner, natural size, title from the name, flags cleared.
void InitialLayout(TPrintedImageList& list, const PrinterGeometry& g);

// --- the dialog's arithmetic ----------------------------------------------

// The preview of the sheet (paper box) and of the printable area (panel).
struct TPreviewGeometry {
  long double SheetWidthMm = 0, SheetHeightMm = 0;
  int32_t PaperWidth = 0, PaperHeight = 0;
  int32_t PrintedLeft = 0, PrintedTop = 0, PrintedWidth = 0, PrintedHeight = 0;
  long double ScaleX = 0, ScaleY = 0;  // preview pixels per printer pixel
};
// clientWidth x clientHeight: the panel holding the paper box, whose top-left
// corner is at (paperLeft, paperTop).
TPreviewGeometry ComputePreview(const PrinterGeometry& g, int clientWidth, int clientHeight, int paperLeft,
                                int paperTop);

// "%d x %d mm" or "%s x %s '' " with one decimal and a point.
std::string PageSizeText(const PrinterGeometry& g, int units);
// "%d x %d dpi".
std::string ResolutionText(int32_t x, int32_t y);

// Preview rectangle of a record, relative to the printable-area panel.
TRect ImagePreviewRect(const TPrintedImage& item, const PrinterGeometry& g, long double scaleX, long double scaleY);
// Preview rectangle of a used area (page coordinates, Right/Bottom exclusive),
// computed in 64 bits so hostile file values cannot overflow.
TRect AreaPreviewRect(int32_t left, int32_t top, int32_t right, int32_t bottom, const PrinterGeometry& g,
                      long double scaleX, long double scaleY);

// Where a drag of (dx, dy) preview pixels puts the record: moved by the
// distance dragged; an axis that did not move keeps its value.
TPoint DraggedPosition(int32_t left, int32_t top, int dx, int dy, long double scaleX, long double scaleY);

// Left (or Top) of a record of `size` pixels centred on a sheet of `sheet`
// pixels: (sheet - size) div 2, at least `offset`.
int32_t CenteredPosition(int32_t sheet, int32_t size, int32_t offset);

// Width and height in units for "Fit To Page".
struct TUnitSize {
  long double Width = 0, Height = 0;
};
TUnitSize FitToPageSize(const TLayoutLimits& limits, bool keepAspect, long double aspect);

// The value a spin click gives: the step from the position, the fraction
// below one step of the previous value kept, clamped.
long double SpinClickValue(int32_t position, int unitFactor, long double previous, long double min, long double max);

// The text the copies box must take instead of `text`, if any: the spin
// position for text that is no integer, "1" below 1, "10000" above 10000.
std::optional<std::string> CopiesReplacement(const std::string& text, int spinPosition);
constexpr int MinCopies = 1;
constexpr int MaxCopies = 10000;

// --- title font -----------------------------------------------------------

// Stored sizes outside 1..1000 points give 8.
int32_t SanitizedFontSize(int32_t size);
// Style bits of the configuration.
constexpr uint8_t fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;
// Pitch: 0 default, 1 variable, 2 fixed.
// The title colour as a COLORREF: a stored COLORREF as it is; a system colour
// (high byte $80) as the classic light scheme has it, so clWindowText prints
// black whatever the desktop's theme.
TColorRef TitleColor(int32_t stored);
// Font height in printer pixels: size x dpiY / 72, rounded.
int32_t FontPixelHeight(int32_t points, int32_t dpiY);
// The preview font: round(height x scaleY), at least 1 pixel (sign kept).
int32_t PreviewFontHeight(int32_t pixelHeight, long double scaleY);
