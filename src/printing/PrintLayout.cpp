/*
 * Converts between units and printer pixels and does the arithmetic of the print dialog and its
 * preview, keeping no state between calls. Limits, boxes and spin positions work in units, while
 * records hold whole pixels, so values cross through PixelsToUnits and UnitsToPixels. Pixel
 * results pass through SaturateInt32, which lets extreme input end at the int32 bounds instead of
 * overflowing. InitialLayout fills each record first; the preview, dragging and centring functions
 * then work from the stored pixels.
 */
#include "printing/PrintLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/EditRules.h"
#include "image/DIBImage.h"

int UnitsFromConfig(uint8_t printUnits) { return printUnits == 1 ? umInches : umMillimetres; }

int UnitFactor(int units) { return units == umInches ? 10 : 1; }

int32_t SaturateInt32(long double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for values that
  // int32 cannot hold.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);  // toward zero
}

int32_t SaturateInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

long double PixelsToUnits(int64_t pixels, int32_t dpi, int units) {
  if (dpi <= 0) return 0;
  const long double inches = static_cast<long double>(pixels) / dpi;
  return units == umInches ? inches : inches * MmPerInch;
}

int32_t UnitsToPixels(long double value, int32_t dpi, int units) {
  if (dpi <= 0) return 0;
  long double p = units == umInches ? dpi * value : dpi * value * InchPerMm;
  // A value that came from whole pixels lands a hair below them after
  // rounding to float or through 25.4; 2^-20 of it lifts it back without
  // reaching the next pixel for any sheet a printer holds.
  p += p * 0x1p-20L;
  // With 100 pixels at 300 dpi, the trip through float millimetres may come back as 99.999994,
  // which would truncate to 99. The nudge adds about 0.000095, so 100 results.
  return SaturateInt32(p);
}

int32_t SetterPixels(long double value, int32_t dpi, int units) {
  return UnitsToPixels(static_cast<float>(value), dpi, units);
}

int32_t SpinPosition(long double value, int unitFactor) { return SaturateInt32(unitFactor * value); }

TLayoutLimits ComputeLimits(const PrinterGeometry& g, int units) {
  // The printable size is given in millimetres and needs this factor for inches; the offsets come
  // from pixels and are converted by PixelsToUnits.
  const long double factor = units == umInches ? InchPerMm : 1.0L;
  const long double printableW = g.PrintableWidthMm * factor;
  const long double printableH = g.PrintableHeightMm * factor;
  TLayoutLimits l;
  l.MinTop = PixelsToUnits(g.OffsetY, g.DpiY, units);
  // The largest position is the far edge of the printable area, measured from the sheet's corner:
  // an offset of 5 mm and a height of 287 mm give 292. The record's own size is not taken into
  // account.
  l.MaxTop = printableH + l.MinTop;
  l.MinLeft = PixelsToUnits(g.OffsetX, g.DpiX, units);
  l.MaxLeft = printableW + l.MinLeft;
  // The smallest size equals one spin step: a tenth of an inch or a whole millimetre.
  l.MinWidth = l.MinHeight = units == umInches ? 0.1L : 1.0L;
  l.MaxWidth = printableW;
  l.MaxHeight = printableH;
  return l;
}

TSpinRange SpinRange(long double min, long double max, int unitFactor) {
  return {SpinPosition(min, unitFactor), SpinPosition(max, unitFactor)};
}

void ApplyImageResolution(TPrintedImage& item, const PrinterGeometry& g) {
  // Both axes must be positive, otherwise neither header value is used. 11811 pixels per metre x
  // 0.0254 gives 299.9994 dpi, which stays fractional here and is rounded only for display.
  const BITMAPINFOHEADER* h = item.Image ? item.Image->Header : nullptr;
  if (h && h->biXPelsPerMeter > 0 && h->biYPelsPerMeter > 0) {
    item.XResolution = h->biXPelsPerMeter * 25.4L * 0.001L;
    item.YResolution = h->biYPelsPerMeter * 25.4L * 0.001L;
  } else {
    item.XResolution = g.DpiX;
    item.YResolution = g.DpiY;
  }
}

TPixelSize NaturalSize(const TPrintedImage& item, const PrinterGeometry& g) {
  const int32_t w = item.Image ? item.Image->Width() : 0;
  const int32_t h = item.Image ? item.Image->Height() : 0;
  // Without a printer resolution there is nothing to scale by: one image
  // pixel per printer pixel.
  TPixelSize s;
  // An image 600 pixels wide at 300 dpi covers 2 inches, so a 600 dpi printer needs 1200 pixels.
  // ApplyImageResolution must have filled the resolutions before this.
  s.Width = item.XResolution > 0 ? SaturateInt32(g.DpiX * static_cast<long double>(w) / item.XResolution) : w;
  s.Height = item.YResolution > 0 ? SaturateInt32(g.DpiY * static_cast<long double>(h) / item.YResolution) : h;
  return s;
}

TPixelSize EffectiveDpi(const TPrintedImage& item, const PrinterGeometry& g) {
  const int32_t w = item.Image ? item.Image->Width() : 0;
  const int32_t h = item.Image ? item.Image->Height() : 0;
  TPixelSize dpi;
  // The inverse of NaturalSize: 1200 image pixels spread over 2400 printer pixels at 600 dpi give
  // 300. A size of zero or less leaves 0 and avoids the division.
  if (item.Width > 0) dpi.Width = SaturateInt32(std::nearbyint(static_cast<long double>(w) * g.DpiX / item.Width));
  if (item.Height > 0) dpi.Height = SaturateInt32(std::nearbyint(static_cast<long double>(h) * g.DpiY / item.Height));
  return dpi;
}

void InitialLayout(TPrintedImageList& list, const PrinterGeometry& g) {
  for (int i = 0; i < list.Count(); ++i) {
    TPrintedImage& item = *list.Items(i);
    item.Left = SaturateInt32(int64_t{g.OffsetX} + 20 * int64_t{i});
    item.Top = SaturateInt32(int64_t{g.OffsetY} + 20 * int64_t{i});
    // Must come before NaturalSize, which divides by the resolutions set here.
    ApplyImageResolution(item, g);
    const TPixelSize size = NaturalSize(item, g);
    item.Width = size.Width;
    item.Height = size.Height;
    item.Title = item.Name;
    const int32_t w = item.Image ? item.Image->Width() : 0;
    const int32_t h = item.Image ? item.Image->Height() : 0;
    // An image without width gets 1 rather than a division by zero. One with width but no height
    // gets 0, so code dividing by Aspect has to test for that.
    item.Aspect = w != 0 ? static_cast<long double>(h) / w : 1.0L;
    item.KeepAspectRatio = item.FitToPage = item.OneToOne = false;
    item.CenterHorizontally = item.CenterVertically = false;
  }
}

TPreviewGeometry ComputePreview(const PrinterGeometry& g, int clientWidth, int clientHeight, int paperLeft,
                                int paperTop) {
  TPreviewGeometry p;
  p.SheetWidthMm = PixelsToUnits(g.PhysicalWidth, g.DpiX, umMillimetres);
  p.SheetHeightMm = PixelsToUnits(g.PhysicalHeight, g.DpiY, umMillimetres);
  long double s = 1;
  // The sheet is only ever shrunk; one that fits is shown at one preview pixel per millimetre. A
  // 200 x 300 mm sheet in a 100 x 200 panel takes min(0.5, 0.667) and becomes 100 x 150, so its
  // proportions hold.
  if ((p.SheetWidthMm > clientWidth || p.SheetHeightMm > clientHeight) && p.SheetWidthMm > 0 &&
      p.SheetHeightMm > 0)
    s = std::min(clientWidth / p.SheetWidthMm, clientHeight / p.SheetHeightMm);
  p.PaperWidth = SaturateInt32(std::nearbyint(p.SheetWidthMm * s));
  p.PaperHeight = SaturateInt32(std::nearbyint(p.SheetHeightMm * s));
  p.PrintedLeft = paperLeft + SaturateInt32(PixelsToUnits(g.OffsetX, g.DpiX, umMillimetres) * s);
  p.PrintedTop = paperTop + SaturateInt32(PixelsToUnits(g.OffsetY, g.DpiY, umMillimetres) * s);
  p.PrintedWidth = SaturateInt32(std::nearbyint(g.PrintableWidthMm * s));
  p.PrintedHeight = SaturateInt32(std::nearbyint(g.PrintableHeightMm * s));
  // Taken from the rounded paper size instead of `s`, so that records scale to the box as it is
  // really drawn. A sheet without size gives scale 0, which DraggedPosition treats as no movement.
  p.ScaleX = g.PhysicalWidth > 0 ? static_cast<long double>(p.PaperWidth) / g.PhysicalWidth : 0;
  p.ScaleY = g.PhysicalHeight > 0 ? static_cast<long double>(p.PaperHeight) / g.PhysicalHeight : 0;
  return p;
}

namespace {
// One decimal with a point whatever the locale (to_chars ignores it).
std::string OneDecimal(long double v) {
  // A value with too many digits for the buffer makes to_chars fail, and the text becomes "0.0".
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(v), std::chars_format::fixed, 1);
  return ec == std::errc() ? std::string(text, end) : std::string("0.0");
}
}  // namespace

std::string PageSizeText(const PrinterGeometry& g, int units) {
  const long double wMm = PixelsToUnits(g.PhysicalWidth, g.DpiX, umMillimetres);
  const long double hMm = PixelsToUnits(g.PhysicalHeight, g.DpiY, umMillimetres);
  if (units == umInches)
    return OneDecimal(PixelsToUnits(g.PhysicalWidth, g.DpiX, umInches)) + " x " +
           OneDecimal(PixelsToUnits(g.PhysicalHeight, g.DpiY, umInches)) + " '' ";
  return std::to_string(SaturateInt32(std::nearbyint(wMm))) + " x " +
         std::to_string(SaturateInt32(std::nearbyint(hMm))) + " mm";
}

std::string ResolutionText(int32_t x, int32_t y) { return std::to_string(x) + " x " + std::to_string(y) + " dpi"; }

// The size is scaled apart from the position, so a record keeps the same preview size wherever it
// is moved. At scale 0.5, a record 3 pixels from the offset and 3 wide runs from 1 to 2.
TRect ImagePreviewRect(const TPrintedImage& item, const PrinterGeometry& g, long double scaleX, long double scaleY) {
  TRect r;
  r.Left = SaturateInt32((int64_t{item.Left} - g.OffsetX) * scaleX);
  r.Top = SaturateInt32((int64_t{item.Top} - g.OffsetY) * scaleY);
  r.Right = SaturateInt32(int64_t{r.Left} + SaturateInt32(item.Width * scaleX));
  r.Bottom = SaturateInt32(int64_t{r.Top} + SaturateInt32(item.Height * scaleY));
  return r;
}

// Here every edge is scaled from its own position, unlike ImagePreviewRect: edges 3 and 6 pixels
// from the offset at scale 0.5 become 1 and 3. Areas that share an edge on the sheet therefore
// share it in the preview.
TRect AreaPreviewRect(int32_t left, int32_t top, int32_t right, int32_t bottom, const PrinterGeometry& g,
                      long double scaleX, long double scaleY) {
  TRect r;
  r.Left = SaturateInt32((int64_t{left} - g.OffsetX) * scaleX);
  r.Top = SaturateInt32((int64_t{top} - g.OffsetY) * scaleY);
  r.Right = SaturateInt32((int64_t{right} - g.OffsetX) * scaleX);
  r.Bottom = SaturateInt32((int64_t{bottom} - g.OffsetY) * scaleY);
  return r;
}

TPoint DraggedPosition(int32_t left, int32_t top, int dx, int dy, long double scaleX, long double scaleY) {
  TPoint p{left, top};
  // Dividing by the scale turns preview pixels into printer pixels: 10 at scale 0.125 move the
  // record by 80. The result is not held to the sheet.
  if (dx != 0 && scaleX > 0) p.X = SaturateInt32(int64_t{left} + SaturateInt32(dx / scaleX));
  if (dy != 0 && scaleY > 0) p.Y = SaturateInt32(int64_t{top} + SaturateInt32(dy / scaleY));
  return p;
}

int32_t CenteredPosition(int32_t sheet, int32_t size, int32_t offset) {
  // A record larger than the sheet gives a negative centre: sheet 5000 and size 6000 give -500,
  // and the offset is used instead.
  const int64_t centred = (int64_t{sheet} - size) / 2;  // toward zero
  return SaturateInt32(std::max<int64_t>(centred, offset));
}

TUnitSize FitToPageSize(const TLayoutLimits& limits, bool keepAspect, long double aspect) {
  TUnitSize s{limits.MaxWidth, limits.MaxHeight};
  if (keepAspect && aspect > 0) {
    // Aspect is height over width. In a 200 x 280 area, aspect 1 limits by width and gives 200 x
    // 200; aspect 1.5 would need a height of 300, so the height stays 280 and the width drops to
    // about 186.7.
    if (s.Height >= s.Width * aspect)
      s.Height = s.Width * aspect;
    else
      s.Width = s.Height / aspect;
  }
  return s;
}

long double SpinClickValue(int32_t position, int unitFactor, long double previous, long double min, long double max) {
  // The part of the previous value finer than a step is carried over. In inches, 1.25 is 12.5
  // steps; a click to position 13 gives 1.3 + 0.05 = 1.35.
  const long double steps = unitFactor * previous;
  long double v = static_cast<long double>(position) / unitFactor + (steps - std::trunc(steps)) / unitFactor;
  // std::clamp needs ordered bounds, and a printable size below the minimum size would reverse
  // them; `min` then wins.
  return std::clamp(v, min, std::max(min, max));
}

std::optional<std::string> CopiesReplacement(const std::string& text, int spinPosition) {
  int v = 0;
  // Text that does not parse falls back to the spin position; a number in range returns nullopt,
  // leaving the box as typed.
  if (!ParseInteger(text, v)) return std::to_string(spinPosition);
  if (v < MinCopies) return std::to_string(MinCopies);
  if (v > MaxCopies) return std::to_string(MaxCopies);
  return std::nullopt;
}

int32_t SanitizedFontSize(int32_t size) { return size >= 1 && size <= 1000 ? size : 8; }

TColorRef TitleColor(int32_t stored) {
  // Unsigned, so the shift brings down the high byte without sign bits: -2147483643 is 0x80000005
  // and selects entry 5, white.
  const auto value = static_cast<uint32_t>(stored);
  if ((value >> 24) != 0x80) return value & 0xFFFFFF;
  // The classic scheme's system colours; text colours print black.
  switch (value & 0xFF) {
    case 5: return MakeColorRef(255, 255, 255);   // window
    case 13: return MakeColorRef(0, 0, 128);      // highlight
    case 14: return MakeColorRef(255, 255, 255);  // highlight text
    case 15: return MakeColorRef(192, 192, 192);  // button face
    case 16: return MakeColorRef(128, 128, 128);  // button shadow
    case 17: return MakeColorRef(128, 128, 128);  // grey text
    default: return MakeColorRef(0, 0, 0);        // window text, button text, ...
  }
}

int32_t FontPixelHeight(int32_t points, int32_t dpiY) {
  // A point is 1/72 inch, so 12 points at 600 dpi are 100 pixels.
  return SaturateInt32(std::nearbyint(static_cast<long double>(points) * dpiY / 72.0L));
}

int32_t PreviewFontHeight(int32_t pixelHeight, long double scaleY) {
  int32_t h = SaturateInt32(std::nearbyint(pixelHeight * scaleY));
  // A height of 4 at scale 0.1 rounds to 0 and becomes 1, and -4 becomes -1.
  if (h == 0) h = pixelHeight < 0 ? -1 : 1;
  return h;
}
