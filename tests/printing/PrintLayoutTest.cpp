/*
 * Checks the arithmetic behind the print dialog without any window or printer: unit conversion,
 * first layout, limits, preview scaling, dragging, centring, fonts and resolution. Positions and
 * sizes are held in whole printer pixels, while boxes show millimetres or inches, so much of the
 * testing concerns rounding between the two. Other cases push values to the ends of int32, where
 * results must stop at the limit. Most tests share one sheet description, and expected numbers are
 * written out so they can be recomputed by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestFiles.h"
#include "printing/PrintLayout.h"

namespace {

// An A4 sheet at 600 dpi with a printable area 4.23 mm in from the corner.
PrinterGeometry A4At600() {
  PrinterGeometry g;
  g.DpiX = g.DpiY = 600;
  g.PhysicalWidth = 4960;
  g.PhysicalHeight = 7016;
  g.OffsetX = g.OffsetY = 100;
  g.PrintableWidthMm = 201;
  g.PrintableHeightMm = 288;
  return g;
}

// The resolution is set per axis in pixels per metre, the unit of the bitmap header, so that a
// test can leave out or spoil just one of them.
std::unique_ptr<TDIBImage> ImageWithResolution(int w, int h, int32_t ppmX, int32_t ppmY) {
  auto image = PatternImage(w, h);
  image->Header->biXPelsPerMeter = ppmX;
  image->Header->biYPelsPerMeter = ppmY;
  return image;
}

}  // namespace

// Whatever a box shows for a record must give back the record's pixels:
// the setters reduce the value to single precision and truncate.
TEST(PrintUnits, EveryPixelSurvivesTheRoundTripThroughTheBoxes) {
  for (int dpi : {300, 600, 1200})
    for (int units : {umMillimetres, umInches}) {
      // Counted instead of checked one by one, so a broken conversion gives one message per
      // resolution and unit and not up to 20001.
      int failures = 0;
      for (int px = 0; px <= 20000; ++px) {
        const long double v = PixelsToUnits(px, dpi, units);
        // Both ways back are tried on the same value. As they truncate, a value a hair too small
        // for its pixel would come back as px - 1.
        if (SetterPixels(v, dpi, units) != px || UnitsToPixels(v, dpi, units) != px) ++failures;
      }
      EXPECT_EQ(failures, 0) << dpi << " dpi, units " << units;
    }
}

TEST(PrintUnits, ConversionsBothWays) {
  struct Case {
    long double value;
    int dpi, units;
    int32_t pixels;
  } cases[] = {
      {25.4L, 1200, umMillimetres, 1200}, {25.4L, 600, umMillimetres, 600}, {1.0L, 300, umInches, 300},
      {0.5L, 1200, umInches, 600},        {10.0L, 600, umMillimetres, 236}, {0.0L, 600, umMillimetres, 0},
      {-25.4L, 600, umMillimetres, -600}, {0.99L, 100, umInches, 99},
  };
  // 25.4 has no exact single precision form; the nearest is about 25.3999996, which puts the
  // product just under 1200. The expected 1200 shows that this shortfall must not cost a pixel.
  // Real fractions are dropped: 10 mm at 600 dpi is 236.2 and gives 236.
  for (const Case& c : cases) EXPECT_EQ(SetterPixels(c.value, c.dpi, c.units), c.pixels) << (double)c.value;
  EXPECT_DOUBLE_EQ((double)PixelsToUnits(600, 600, umMillimetres), 25.4);
  EXPECT_DOUBLE_EQ((double)PixelsToUnits(150, 300, umInches), 0.5);
  // No printer resolution: nothing to convert with.
  EXPECT_EQ(PixelsToUnits(600, 0, umMillimetres), 0);
  EXPECT_EQ(UnitsToPixels(25.4L, -600, umMillimetres), 0);
}

TEST(PrintUnits, ConversionsSaturateInsteadOfWrapping) {
  EXPECT_EQ(UnitsToPixels(1e12L, 1200, umMillimetres), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(UnitsToPixels(-1e12L, 1200, umInches), std::numeric_limits<int32_t>::min());
  // Not a number compares false with both limits, so clamping alone would not catch it, and
  // converting it to an integer is undefined in C++.
  EXPECT_EQ(UnitsToPixels(NAN, 1200, umInches), 0);
  EXPECT_EQ(SaturateInt32(int64_t{1} << 40), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(SpinPosition(1e30L, 10), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(UnitsFromConfig(1), umInches);
  for (uint8_t u : {0, 2, 255}) EXPECT_EQ(UnitsFromConfig(u), umMillimetres);
}

TEST(PrintInitialLayout, NaturalSizeFromTheImagesResolution) {
  struct Case {
    const char* what;
    int32_t ppmX, ppmY;
    int printerDpi;
    int32_t width, height;
    long double xdpi;
  } cases[] = {
      {"11811 ppm on 600 dpi", 11811, 11811, 600, 1200, 600, 299.9994L},
      {"no resolution: one pixel per printer pixel", 0, 0, 600, 600, 300, 600},
      {"only one axis", 11811, 0, 600, 600, 300, 600},
      {"negative resolution counts as absent", -11811, 11811, 600, 600, 300, 600},
      {"both negative", -3937, -3937, 1200, 600, 300, 1200},
      {"100 dpi on 1200 dpi", 3937, 3937, 1200, 7200, 3600, 99.9998L},
  };
  // Natural size is image pixels x printer dpi / image dpi. For the last case 3937 x 0.0254 =
  // 99.9998 dpi, and 600 x 1200 / 99.9998 gives 7200. Both axes need a positive resolution;
  // otherwise the printer's own is used for both, and one image pixel becomes one printer pixel.
  for (const Case& c : cases) {
    PrinterGeometry g = A4At600();
    g.DpiX = g.DpiY = c.printerDpi;
    auto image = ImageWithResolution(600, 300, c.ppmX, c.ppmY);
    TPrintedImageList list;
    auto item = std::make_unique<TPrintedImage>();
    item->Name = "a.bmp";
    item->Image = image.get();
    list.Add(std::move(item));
    InitialLayout(list, g);
    const TPrintedImage& p = *list.Items(0);
    EXPECT_EQ(p.Width, c.width) << c.what;
    EXPECT_EQ(p.Height, c.height) << c.what;
    EXPECT_NEAR((double)p.XResolution, (double)c.xdpi, 1e-9) << c.what;
    EXPECT_GT(p.Width, 0) << c.what;
  }
}

TEST(PrintInitialLayout, StaggeredTitledAndCleared) {
  const PrinterGeometry g = A4At600();
  std::vector<std::unique_ptr<TDIBImage>> images;
  TPrintedImageList list;
  for (int i = 0; i < 3; ++i) {
    // The width differs per image, so each record must get its own aspect: 20 / 40, 20 / 41 and 20
    // / 42.
    images.push_back(ImageWithResolution(40 + i, 20, 0, 0));
    auto item = std::make_unique<TPrintedImage>();
    item->Name = "image" + std::to_string(i);
    item->Image = images.back().get();
    item->FitToPage = item->CenterVertically = true;  // left over: cleared
    list.Add(std::move(item));
  }
  InitialLayout(list, g);
  for (int i = 0; i < 3; ++i) {
    const TPrintedImage& p = *list.Items(i);
    EXPECT_EQ(p.Left, g.OffsetX + 20 * i);
    EXPECT_EQ(p.Top, g.OffsetY + 20 * i);
    EXPECT_EQ(p.Title, p.Name);
    EXPECT_DOUBLE_EQ((double)p.Aspect, 20.0 / (40 + i));
    EXPECT_FALSE(p.KeepAspectRatio || p.FitToPage || p.OneToOne || p.CenterHorizontally || p.CenterVertically);
  }
  EXPECT_EQ(list.Items(2)->Left, g.OffsetX + 40);
  EXPECT_EQ(list.Items(2)->Top, g.OffsetY + 40);
}

TEST(PrintLimits, BothUnits) {
  const PrinterGeometry g = A4At600();
  // The printable area's corner in millimetres, about 4.23. It is the lower limit for a position
  // and is also added to the printable size for the upper one, since positions count from the
  // sheet's corner.
  const long double offsetMm = 100 * 25.4L / 600;
  TLayoutLimits mm = ComputeLimits(g, umMillimetres);
  EXPECT_DOUBLE_EQ((double)mm.MinTop, (double)offsetMm);
  EXPECT_DOUBLE_EQ((double)mm.MaxTop, (double)(288 + offsetMm));
  EXPECT_DOUBLE_EQ((double)mm.MinLeft, (double)offsetMm);
  EXPECT_DOUBLE_EQ((double)mm.MaxLeft, (double)(201 + offsetMm));
  EXPECT_EQ(mm.MinWidth, 1);
  EXPECT_EQ(mm.MaxWidth, 201);
  EXPECT_EQ(mm.MinHeight, 1);
  EXPECT_EQ(mm.MaxHeight, 288);
  // Spin limits are the box limits times the factor, cut to whole numbers: 4.23 to 292.23 becomes
  // 4 to 292. In inches the factor is 10, so one spin step is a tenth: 7.91 inches gives 79.
  EXPECT_EQ(SpinRange(mm.MinTop, mm.MaxTop, 1), (TSpinRange{4, 292}));

  TLayoutLimits in = ComputeLimits(g, umInches);
  EXPECT_DOUBLE_EQ((double)in.MinLeft, 100.0 / 600);
  EXPECT_DOUBLE_EQ((double)in.MaxWidth, 201 * 0.039370078740157480314);
  EXPECT_DOUBLE_EQ((double)in.MaxTop, 288 * 0.039370078740157480314 + 100.0 / 600);
  EXPECT_DOUBLE_EQ((double)in.MinWidth, 0.1);
  EXPECT_EQ(SpinRange(in.MinWidth, in.MaxWidth, 10), (TSpinRange{1, 79}));
  EXPECT_EQ(SpinRange(in.MinLeft, in.MaxLeft, 10), (TSpinRange{1, 80}));
}

TEST(PrintPreview, A4AtOnePixelPerMillimetreAndWideSheetsScaledDown) {
  const PrinterGeometry a4 = A4At600();
  // The sheet is 210 x 297 mm and fits into the 213 x 300 space, so it is not scaled down. The
  // scales are preview pixels per printer pixel.
  TPreviewGeometry p = ComputePreview(a4, 213, 300, 0, 0);
  EXPECT_EQ(p.PaperWidth, 210);
  EXPECT_EQ(p.PaperHeight, 297);
  EXPECT_EQ(p.PrintedLeft, 4);  // trunc(4.23)
  EXPECT_EQ(p.PrintedWidth, 201);
  EXPECT_DOUBLE_EQ((double)p.ScaleX, 210.0 / 4960);
  EXPECT_EQ(PageSizeText(a4, umMillimetres), "210 x 297 mm");
  EXPECT_EQ(PageSizeText(a4, umInches), "8.3 x 11.7 '' ");

  PrinterGeometry a3 = a4;  // landscape A3: 420 x 297 mm
  a3.PhysicalWidth = 9921;
  a3.PhysicalHeight = 7016;
  a3.PrintableWidthMm = 411;
  a3.PrintableHeightMm = 288;
  p = ComputePreview(a3, 213, 300, 0, 0);
  EXPECT_EQ(p.PaperWidth, 213);
  EXPECT_EQ(p.PaperHeight, 151);  // 297 x 213 / 420 = 150.6
  // The paper's sides are rounded to whole preview pixels separately, so the two scales differ
  // slightly: 213 / 9921 against 151 / 7016 is a ratio of about 0.998.
  EXPECT_NEAR((double)(p.ScaleX / p.ScaleY), 1.0, 0.01);
}

TEST(PrintArithmetic, DragMovesByTheDistanceDragged) {
  const long double sx = 210.0L / 4960, sy = 297.0L / 7016;
  // Straight down: the left edge stays exactly where it was.
  EXPECT_EQ(DraggedPosition(1234, 567, 0, 10, sx, sy), (TPoint{1234, 567 + 236}));
  EXPECT_EQ(DraggedPosition(1234, 567, 10, 0, sx, sy), (TPoint{1234 + 236, 567}));
  // 10 preview pixels are 236.2 printer pixels. Cutting toward zero makes a drag back as long as
  // the drag out; rounding down would give -237 here.
  EXPECT_EQ(DraggedPosition(1234, 567, -10, -10, sx, sy), (TPoint{1234 - 236, 567 - 236}));
  EXPECT_EQ(DraggedPosition(1234, 567, 0, 0, sx, sy), (TPoint{1234, 567}));
  EXPECT_EQ(DraggedPosition(std::numeric_limits<int32_t>::max(), 0, 100, 0, sx, sy).X,
            std::numeric_limits<int32_t>::max());
}

TEST(PrintArithmetic, CentringFitAndSpins) {
  // (4960 - 1000) / 2 = 1980. The odd sheet of 4961 has half a pixel left over, which is dropped.
  EXPECT_EQ(CenteredPosition(4960, 1000, 100), 1980);
  EXPECT_EQ(CenteredPosition(4960, 6000, 100), 100);  // wider than the sheet
  EXPECT_EQ(CenteredPosition(4961, 1000, 100), 1980);

  TLayoutLimits l;
  l.MaxWidth = 200;
  l.MaxHeight = 280;
  TUnitSize s = FitToPageSize(l, true, 0.5L);  // landscape on a portrait sheet
  EXPECT_EQ(s.Width, 200);
  EXPECT_EQ(s.Height, 100);
  // At full width the height would be 200 x 2 = 400, over the limit of 280. The height is then the
  // limit, and the width follows as 280 / 2 = 140.
  s = FitToPageSize(l, true, 2.0L);
  EXPECT_EQ(s.Width, 140);
  EXPECT_EQ(s.Height, 280);
  // Without the ratio to keep, both sides simply take their maximum.
  s = FitToPageSize(l, false, 2.0L);
  EXPECT_EQ(s.Width, 200);
  EXPECT_EQ(s.Height, 280);

  // 12.34 inch, spin clicked up from 123 to 124: the hundredths stay.
  EXPECT_NEAR((double)SpinClickValue(124, 10, 12.34L, 0.1L, 20), 12.44, 1e-12);
  EXPECT_NEAR((double)SpinClickValue(6, 1, 5.5L, 4.23L, 200), 6.5, 1e-12);
  // The step down from 4 to 3 would give 3.5, below the minimum, so the lower limit is returned.
  EXPECT_NEAR((double)SpinClickValue(3, 1, 4.5L, 4.23L, 200), 4.23, 1e-12);
}

TEST(PrintArithmetic, CopiesTextRule) {
  struct Case {
    const char* text;
    std::optional<std::string> replacement;
  } cases[] = {{"3", std::nullopt}, {"0", "1"}, {"-5", "1"}, {"10001", "10000"}, {"abc", "7"}, {"", "7"},
               {"10000", std::nullopt}};
  // No value means the text may stay. Numbers are forced into 1 to 10000, and text that is not a
  // number gives way to the second argument, here 7.
  for (const Case& c : cases) EXPECT_EQ(CopiesReplacement(c.text, 7), c.replacement) << c.text;
}

TEST(PrintArithmetic, AreaRectanglesIn64Bits) {
  const PrinterGeometry g = A4At600();
  // The printable offset of 100 is subtracted before scaling. The smallest int32 minus 100 does
  // not fit into 32 bits, so the difference needs a wider type and the result is held at the
  // limit.
  const TRect r = AreaPreviewRect(std::numeric_limits<int32_t>::min(), 100, std::numeric_limits<int32_t>::max(),
                                  7016, g, 1.0L, 1.0L);
  EXPECT_EQ(r.Left, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(r.Right, std::numeric_limits<int32_t>::max() - 100 + 0);  // no wrap to a small value
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Bottom, 6916);
}

TEST(PrintFont, StoredFieldsAndSizes) {
  EXPECT_EQ(SanitizedFontSize(12), 12);
  // Sizes outside the accepted range are replaced by 8, not moved to the nearest limit: 1001 does
  // not become 1000.
  for (int32_t bad : {0, -3, 1001, std::numeric_limits<int32_t>::min()}) EXPECT_EQ(SanitizedFontSize(bad), 8);
  EXPECT_EQ(TitleColor(static_cast<int32_t>(0x80000008u)), MakeColorRef(0, 0, 0));  // clWindowText
  EXPECT_EQ(TitleColor(static_cast<int32_t>(0x80000005u)), MakeColorRef(255, 255, 255));
  EXPECT_EQ(TitleColor(MakeColorRef(10, 20, 30)), MakeColorRef(10, 20, 30));
  // A point is 1/72 inch, so 12 points at 300 dpi are 12 x 300 / 72 = 50 pixels. 8 points at 1200
  // dpi are 133.3, cut to 133.
  EXPECT_EQ(FontPixelHeight(12, 300), 50);
  EXPECT_EQ(FontPixelHeight(8, 1200), 133);
  EXPECT_EQ(PreviewFontHeight(50, 0.04L), 2);
  // 5 x 0.01 would shrink to zero. The result keeps a magnitude of at least 1, and the sign of the
  // input survives.
  EXPECT_EQ(PreviewFontHeight(5, 0.01L), 1);
  EXPECT_EQ(PreviewFontHeight(-5, 0.01L), -1);
}

TEST(PrintArithmetic, EffectiveResolutionAtThePrintedSize) {
  const PrinterGeometry g = A4At600();
  auto image = ImageWithResolution(600, 300, 0, 0);
  TPrintedImage item;
  item.Image = image.get();
  struct Case {
    int32_t width, height;
    TPixelSize dpi;
  } cases[] = {{1200, 600, {300, 300}}, {600, 300, {600, 600}}, {3600, 600, {100, 300}}, {0, -5, {0, 0}},
               {2401, 1201, {150, 150}}};
  // Each axis is image pixels x printer dpi / printed pixels: 600 x 600 / 1200 = 300. This result
  // is rounded, not cut, since 600 x 600 / 2401 = 149.9 gives 150. A size of zero or less gives 0,
  // which avoids the division.
  for (const Case& c : cases) {
    item.Width = c.width;
    item.Height = c.height;
    EXPECT_EQ(EffectiveDpi(item, g), c.dpi) << c.width;
  }
}
