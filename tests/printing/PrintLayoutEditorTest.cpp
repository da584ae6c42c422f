/*
 * Drives the print dialog's rules through the editor with a fake view in place of real controls.
 * Input goes in as typed text, spin clicks, check boxes and drags; the tests then compare two
 * results, the record's printer pixels and what the view was last told to show. The record at
 * index 0 is the active one, and choosing or deleting images changes which record stands there.
 * The last test covers the step from laid out images to recorded page areas.
 */
#include <gtest/gtest.h>

#include <map>

#include "TestFiles.h"
#include "printing/PrintLayoutEditor.h"

namespace {

// Keeps only the latest value per control, so tests see the final state and not the number or
// order of updates. Ranges and repaints are ignored.
class FakeView : public TPrintLayoutView {
 public:
  std::map<TBox, long double> shown;
  std::map<TBox, int32_t> spins;
  std::map<TBox, bool> enabled;
  std::map<TCheck, bool> checks;
  std::string title, sizeText, resolutionText, pageText;
  void ShowBox(TBox b, long double v, int32_t spin) override {
    shown[b] = v;
    spins[b] = spin;
  }
  void ShowSpin(TBox b, int32_t spin) override { spins[b] = spin; }
  void SetBoxRange(TBox, TSpinRange) override {}
  void EnableBox(TBox b, bool e) override { enabled[b] = e; }
  void ShowCheck(TCheck c, bool v) override { checks[c] = v; }
  void ShowUnits(int, const std::string& text) override { pageText = text; }
  void ShowImageInfo(const std::string& s, const std::string& r) override {
    sizeText = s;
    resolutionText = r;
  }
  void ShowTitle(const std::string& t) override { title = t; }
  void Repaint() override {}
};

PrinterGeometry A4At600() {
  PrinterGeometry g;
  g.DpiX = g.DpiY = 600;
  g.PhysicalWidth = 4960;
  g.PhysicalHeight = 7016;
  g.OffsetX = g.OffsetY = 100;  // 4.23 mm
  g.PrintableWidthMm = 201;
  g.PrintableHeightMm = 288;
  return g;
}

// The view is declared before the editor because the editor is constructed with a reference to it.
// The pictures own the images that the list's records point to.
struct Dialog {
  FakeView view;
  TPrintLayoutEditor editor{view};
  std::vector<std::unique_ptr<TDIBImage>> pictures;
  TPrintedImageList list;
  // The default of 11811 pixels per metre is 299.9994 dpi, so on this 600 dpi printer a picture
  // prints at two printer pixels per image pixel: 600 x 300 becomes 1200 x 600.
  explicit Dialog(std::vector<std::pair<int, int>> sizes, int32_t ppm = 11811) {
    const PrinterGeometry g = A4At600();
    const TPreviewGeometry p = ComputePreview(g, 213, 300, 0, 0);
    editor.SetPrinter(g, p.ScaleX, p.ScaleY);
    int n = 0;
    for (auto [w, h] : sizes) {
      pictures.push_back(PatternImage(w, h));
      pictures.back()->Header->biXPelsPerMeter = pictures.back()->Header->biYPelsPerMeter = ppm;
      auto item = std::make_unique<TPrintedImage>();
      item->Name = "picture" + std::to_string(++n);
      item->Image = pictures.back().get();
      list.Add(std::move(item));
    }
    editor.SetImages(&list);
  }
  TPrintedImage& Active() { return *list.Items(0); }
  // Follows the user's two steps, text entry and then leaving the box. A failed ASSERT returns
  // from this helper only: the commit is skipped, but the calling test goes on.
  void Type(TBox b, const std::string& text) {
    ASSERT_TRUE(editor.BoxTextChanged(b, text)) << text;
    editor.BoxCommitted(b);
  }
};

}  // namespace

TEST(PrintDialogRules, ShowingARecordDoesNotMoveIt) {
  Dialog d({{600, 300}, {333, 777}});
  EXPECT_EQ(d.Active().Width, 1200);
  EXPECT_EQ(d.Active().Height, 600);
  EXPECT_EQ(d.view.sizeText, "600 x 300 pixels");
  EXPECT_EQ(d.view.resolutionText, "300 x 300 dpi");
  EXPECT_EQ(d.view.title, "picture1");
  const TPrintedImage before = d.Active();
  for (int round = 0; round < 3; ++round) {
    d.editor.SetUnits(umInches);
    d.editor.SetUnits(umMillimetres);
    // Commits the boxes without any new text. Three rounds, each with two changes of unit, would
    // let even a loss of one pixel per pass add up.
    for (TBox b : {TBox::Top, TBox::Left, TBox::Width, TBox::Height}) d.editor.BoxCommitted(b);
  }
  EXPECT_EQ(d.Active().Left, before.Left);
  EXPECT_EQ(d.Active().Top, before.Top);
  EXPECT_EQ(d.Active().Width, before.Width);
  EXPECT_EQ(d.Active().Height, before.Height);
}

TEST(PrintDialogRules, BoxInput) {
  Dialog d({{600, 300}});
  d.Type(TBox::Top, "5");
  EXPECT_EQ(d.view.shown[TBox::Top], 5);
  EXPECT_EQ(d.Active().Top, 118);  // 5 mm at 600 dpi
  d.Type(TBox::Top, "1");          // below the printable area: its edge
  EXPECT_NEAR((double)d.view.shown[TBox::Top], 4.2333, 1e-4);
  EXPECT_EQ(d.Active().Top, 100);
  // A comma is no decimal separator: the value stays.
  EXPECT_FALSE(d.editor.BoxTextChanged(TBox::Top, "5,5"));
  EXPECT_FALSE(d.editor.BoxTextChanged(TBox::Top, "abc"));
  // Committing after refused text must fall back on the last accepted value.
  d.editor.BoxCommitted(TBox::Top);
  EXPECT_EQ(d.Active().Top, 100);
  // 5.5 mm at 600 dpi is 129.92 pixels, and the fraction is cut off, not rounded.
  d.Type(TBox::Left, "5.5");
  EXPECT_EQ(d.Active().Left, 129);
  d.Type(TBox::Width, "5000");  // clamped to the printable width
  EXPECT_EQ(d.view.shown[TBox::Width], 201);
  // Spin up from 5.5 mm keeps the half millimetre.
  d.editor.SpinClicked(TBox::Left, 6);
  EXPECT_NEAR((double)d.view.shown[TBox::Left], 6.5, 1e-12);
}

TEST(PrintDialogRules, KeepAspectRatioFitAndOneToOne) {
  Dialog d({{600, 300}});  // Aspect 0.5, landscape
  d.editor.CheckClicked(TCheck::KeepAspectRatio, true);
  d.Type(TBox::Width, "100");
  // Aspect is height divided by width, so 100 mm of width gives 100 x 0.5 = 50 mm of height.
  EXPECT_EQ(d.view.shown[TBox::Height], 50);
  EXPECT_EQ(d.Active().Height, UnitsToPixels(50, 600, umMillimetres));

  // The full printable width of 201 mm needs a height of 100.5 mm, which is below the limit of
  // 288, so the width decides.
  d.editor.CheckClicked(TCheck::FitToPage, true);
  EXPECT_EQ(d.view.shown[TBox::Width], 201);
  EXPECT_NEAR((double)d.view.shown[TBox::Height], 100.5, 1e-9);
  EXPECT_FALSE(d.view.enabled[TBox::Width]);
  EXPECT_FALSE(d.view.enabled[TBox::Height]);

  // 1 to 1 clears the other two: one image pixel per printer pixel.
  d.editor.CheckClicked(TCheck::OneToOne, true);
  EXPECT_FALSE(d.view.checks[TCheck::KeepAspectRatio]);
  EXPECT_FALSE(d.view.checks[TCheck::FitToPage]);
  EXPECT_EQ(d.Active().Width, 600);
  EXPECT_EQ(d.Active().Height, 300);
  // Unchecked: back to the natural size, in the record and in the boxes.
  d.editor.CheckClicked(TCheck::OneToOne, false);
  EXPECT_EQ(d.Active().Width, 1200);
  EXPECT_EQ(d.Active().Height, 600);
  EXPECT_NEAR((double)d.view.shown[TBox::Width], 50.8, 1e-9);
  EXPECT_TRUE(d.view.enabled[TBox::Width]);
}

TEST(PrintDialogRules, Centring) {
  Dialog d({{600, 300}});
  d.editor.CheckClicked(TCheck::CenterHorizontally, true);
  // Centred on the whole sheet, not on the printable area: 1880 pixels from the left.
  EXPECT_EQ(d.Active().Left, (4960 - 1200) / 2);
  EXPECT_FALSE(d.view.enabled[TBox::Left]);
  d.editor.CheckClicked(TCheck::CenterVertically, true);
  EXPECT_EQ(d.Active().Top, (7016 - 600) / 2);
  // Wider than the sheet: at the printable area's edge.
  d.editor.CheckClicked(TCheck::CenterHorizontally, false);
  // Written straight into the record because a typed width would be clamped to the printable area.
  // Switching centring off before and on after makes the editor compute the position again: (4960
  // - 6000) / 2 = -520 lies outside, so the offset of 100 wins.
  d.Active().Width = 6000;
  d.editor.CheckClicked(TCheck::CenterHorizontally, true);
  EXPECT_EQ(d.Active().Left, 100);
}

TEST(PrintDialogRules, ChoosingAndDeletingImages) {
  Dialog d({{600, 300}, {100, 50}, {70, 70}});
  d.editor.SelectImage(1);
  EXPECT_EQ(d.Active().Name, "picture2");
  EXPECT_EQ(d.list.Items(1)->Name, "picture1");
  EXPECT_EQ(d.view.sizeText, "100 x 50 pixels");
  // After the choice the order is picture2, picture1, picture3. Each deletion makes the next
  // record in that order the active one.
  EXPECT_TRUE(d.editor.DeleteActive());
  EXPECT_EQ(d.Active().Name, "picture1");
  EXPECT_TRUE(d.editor.DeleteActive());
  EXPECT_FALSE(d.editor.DeleteActive());  // the last one stays
  EXPECT_EQ(d.list.Count(), 1);
  EXPECT_EQ(d.Active().Name, "picture3");
}

TEST(PrintDialogRules, Drags) {
  Dialog d({{600, 300}, {100, 50}});
  const long double sx = d.editor.ScaleX(), sy = d.editor.ScaleY();
  // The second picture lies 20 printer pixels further in, under the first.
  EXPECT_EQ(d.editor.HitTest(1, 1), 0);
  d.editor.CheckClicked(TCheck::CenterVertically, true);
  // Read after centring, so that the drags below are measured from the centred position.
  const int32_t left = d.Active().Left, top = d.Active().Top;
  d.editor.DragEnded(0, 0);  // not moved: centring stays
  EXPECT_TRUE(d.Active().CenterVertically);
  EXPECT_EQ(d.Active().Left, left);
  // Preview pixels are divided by the scale and cut toward zero: 30 / (297 / 7016) = 708.7 moves
  // the picture by 708 printer pixels. A real move also ends centring, in the record and in its
  // check box.
  d.editor.DragEnded(0, 30);  // straight down
  EXPECT_EQ(d.Active().Left, left);
  EXPECT_EQ(d.Active().Top, top + static_cast<int32_t>(30 / sy));
  EXPECT_FALSE(d.Active().CenterVertically);
  EXPECT_FALSE(d.view.checks[TCheck::CenterVertically]);
  d.editor.DragEnded(-12, 0);
  EXPECT_EQ(d.Active().Left, left + static_cast<int32_t>(-12 / sx));
}

TEST(PrintDialogRules, StartRecordsOneAreaPerImageOnTheChosenPage) {
  Dialog d({{600, 300}, {100, 50}});
  TPageFilling fillings;
  fillings.Add(std::make_unique<TFilledArea>(TFilledArea{1, 2, 3, 4, 0}));
  // Returns the number of areas appended, the same number DeleteLast needs to take them back. An
  // area stores edges, not sizes: left 100 plus width 1200 gives right 1300. The second picture
  // starts at 120 because the initial layout shifts each image by 20.
  EXPECT_EQ(RecordPrintedAreas(fillings, d.list, 2), 2);
  ASSERT_EQ(fillings.Count(), 3);
  EXPECT_EQ(*fillings.Items(1), (TFilledArea{100, 100, 1300, 700, 2}));
  EXPECT_EQ(fillings.Items(2)->Left, 120);
  fillings.DeleteLast(2);  // the document did not print
  EXPECT_EQ(fillings.Count(), 1);
}
