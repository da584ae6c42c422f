/*
 * Runs print jobs against a fake surface and a fake progress window, without a printer. The
 * surface logs the calls that draw or change the document as strings, so a test can compare order,
 * positions and sizes in one go. Both fakes answer the job's questions from their own counters,
 * which lets a cancel or a system abort strike after a chosen image. The fixture supplies three
 * records whose picture widths 11, 12 and 13 identify them in the log.
 */
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "printing/PrintJob.h"

namespace {

// Records what the job asks of the document.
class FakeSurface : public TPrintSurface {
 public:
  bool beginFails = false, endFails = false;
  int abortAfterImages = -1;  // the printing system drops the document
  std::vector<std::string> calls;
  int images = 0;

  bool BeginDocument() override {
    calls.push_back("begin");
    return !beginFails;
  }
  // Negative means never. Otherwise the answer turns true once that many images are drawn and
  // stays so, because the counter only grows.
  bool Aborted() const override { return abortAfterImages >= 0 && images >= abortAfterImages; }
  void DrawImage(const TDIBImage& image, int32_t x, int32_t y, int32_t w, int32_t h) override {
    ++images;
    calls.push_back("image " + std::to_string(image.Width()) + " at " + std::to_string(x) + "," +
                    std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  // Ten pixels per byte and a fixed height make title positions easy to work out by hand.
  TPixelSize MeasureText(const std::string& text) override {
    return {static_cast<int32_t>(text.size()) * 10, 50};
  }
  void DrawText(const std::string& text, int32_t x, int32_t y) override {
    calls.push_back("text " + text + " at " + std::to_string(x) + "," + std::to_string(y));
  }
  bool EndDocument() override {
    calls.push_back("end");
    return !endFails;
  }
  void AbortDocument() override { calls.push_back("abort"); }
};

class FakeProgress : public TPrintProgress {
 public:
  int cancelAfter = -1;  // Cancel pressed while this many images were being drawn
  std::vector<std::string> names;
  void ImageStarted(const std::string& name) override { names.push_back(name); }
  // Counts announced images, not drawn ones, so the answer is already true while the image just
  // announced is still to be drawn.
  bool Cancelled() override { return cancelAfter >= 0 && static_cast<int>(names.size()) >= cancelAfter; }
};

struct Fixture {
  PrinterGeometry g;
  // Owns the pictures that the records point to. The vector may grow, since that moves the owning
  // pointers and not the images. Being declared before the list, it is also destroyed after it.
  std::vector<std::unique_ptr<TDIBImage>> pictures;
  TPrintedImageList list;
  Fixture() {
    g.DpiX = g.DpiY = 300;
    g.PhysicalWidth = 2480;
    g.PhysicalHeight = 3508;
    g.OffsetX = 50;
    g.OffsetY = 60;
    g.PrintableWidthMm = 201;
    g.PrintableHeightMm = 287;
    // Index 0 (the active image) at the printable area's corner.
    Add("top", 11, g.OffsetX, g.OffsetY, 400, 300, "Top");
    Add("middle", 12, 500, 700, 200, 100, "");
    Add("bottom", 13, 1000, 1000, 101, 50, "Bottom title");
  }
  void Add(const std::string& name, int width, int32_t left, int32_t top, int32_t w, int32_t h,
           const std::string& title) {
    pictures.push_back(PatternImage(width, 5));
    auto p = std::make_unique<TPrintedImage>();
    p->Name = name;
    p->Image = pictures.back().get();
    p->Left = left;
    p->Top = top;
    p->Width = w;
    p->Height = h;
    p->Title = title;
    list.Add(std::move(p));
  }
};

}  // namespace

TEST(PrintJob, LastRecordFirstActiveOnTopTitlesCentredBelow) {
  Fixture f;
  FakeSurface surface;
  FakeProgress progress;
  // Positions lose the printable offset of 50 and 60 while sizes stay: 1000,1000 becomes 950,940.
  // A title starts at the picture's bottom edge; "Top" is 30 wide, so its left is (400 - 30) / 2 =
  // 185.
  EXPECT_EQ(RunPrintJob(f.list, f.g, surface, progress), TPrintResult::Printed);
  EXPECT_EQ(surface.calls, (std::vector<std::string>{
                               "begin",
                               "image 13 at 950,940 101x50",
                               // (101 - 120) div 2 = -9: toward zero
                               "text Bottom title at 941,990",
                               "image 12 at 450,640 200x100",  // empty title: nothing drawn
                               "image 11 at 0,0 400x300",      // the printable area's corner is the origin
                               "text Top at 185,300",
                               "end",
                           }));
  EXPECT_EQ(progress.names, (std::vector<std::string>{"bottom", "middle", "top"}));
}

TEST(PrintJob, CancelAfterTheFirstOfThreeAbortsTheDocument) {
  Fixture f;
  FakeSurface surface;
  FakeProgress progress;
  progress.cancelAfter = 1;
  EXPECT_EQ(RunPrintJob(f.list, f.g, surface, progress), TPrintResult::Cancelled);
  EXPECT_EQ(surface.images, 1);
  EXPECT_EQ(surface.calls.back(), "abort");
  EXPECT_EQ(std::count(surface.calls.begin(), surface.calls.end(), "end"), 0);
  EXPECT_EQ(progress.names, (std::vector<std::string>{"bottom"}));

  // Cancel while the last image was drawn: the document is still aborted.
  FakeSurface late;
  FakeProgress lateProgress;
  // Equal to the number of images, so the answer turns true only with the last one. The job must
  // therefore ask once more after its last drawing, before it ends the document.
  lateProgress.cancelAfter = 3;
  EXPECT_EQ(RunPrintJob(f.list, f.g, late, lateProgress), TPrintResult::Cancelled);
  EXPECT_EQ(late.images, 3);
  EXPECT_EQ(late.calls.back(), "abort");
}

TEST(PrintJob, FailuresAndSystemAborts) {
  Fixture f;
  FakeSurface refused;
  refused.beginFails = true;
  // Shared by the three jobs below. Its names pile up, which does no harm while cancelAfter stays
  // negative.
  FakeProgress progress;
  EXPECT_EQ(RunPrintJob(f.list, f.g, refused, progress), TPrintResult::Failed);
  EXPECT_EQ(refused.calls, (std::vector<std::string>{"begin"}));

  FakeSurface dropped;  // the printing system drops it after the first image
  dropped.abortAfterImages = 1;
  EXPECT_EQ(RunPrintJob(f.list, f.g, dropped, progress), TPrintResult::Aborted);
  EXPECT_EQ(dropped.images, 1);
  // The system has already given up the document, so the job may neither end it nor abort it
  // again.
  EXPECT_NE(dropped.calls.back(), "end");
  EXPECT_NE(dropped.calls.back(), "abort");

  FakeSurface endFails;
  // Here everything is drawn and only the closing call reports failure, which must still decide
  // the job's result.
  endFails.endFails = true;
  EXPECT_EQ(RunPrintJob(f.list, f.g, endFails, progress), TPrintResult::Failed);
}
