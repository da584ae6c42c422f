// Rotate, resize, resolution and cut through the commands, and a round trip
// of JPEG and TIFF through the open and save commands.
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QtTest>

#include "MainWindowFixture.h"
#include "image/Bitmap.h"
#include "image/Jpeg.h"
#include "app/ui/ImageFileCommands.h"
#include "image/ui/ImageSizeForm.h"
#include "image/ui/JPEGOptions.h"
#include "image/ui/PictureFileDialog.h"
#include "image/ui/ResolutionForm.h"

namespace {
// Three bytes to a pixel, with rows counted from the top: x = 2 starts at byte 6 of its row. No
// range is checked, so x and y must lie inside the image.
const uint8_t* Px(const TDIBImage& image, int x, int y) { return image.Row(y) + 3 * x; }
// Takes separate coordinates for each image because the geometry commands move pixels, and
// compares the three colour bytes alone, never row padding.
bool SamePixel(const TDIBImage& a, int ax, int ay, const TDIBImage& b, int bx, int by) {
  return std::memcmp(Px(a, ax, ay), Px(b, bx, by), 3) == 0;
}
// The handler runs later, when a command shows its dialog, so it holds its own copy of the path.
// The cast is to a reference: a dialog of another type throws instead of being answered wrongly.
std::function<int(QDialog&)> Choose(const std::string& path) {
  return [path](QDialog& d) {
    dynamic_cast<TPictureFileDialog&>(d).selectFile(QString::fromStdString(path));
    return int(QDialog::Accepted);
  };
}
}  // namespace

// Each test builds its own fixture, so windows, settings and queued answers start afresh. Dialog
// handlers and box answers are queued before the command that needs them, in the order in which
// the dialogs appear; afterwards the test inspects the active window and the boxes shown.
class GeometryFormatsTest : public QObject {
  Q_OBJECT

 private slots:
  void rotateIntoANewWindow() {
    MainWindowFixture f;
    f.w.Config().CreateNewWindow = true;
    TfrmMDIChild* w = f.Open(3, 2, 9);
    // Two different resolutions, so that a quarter turn has to swap them: the result's horizontal
    // value must be the old vertical one, 2835.
    w->Image->Header->biXPelsPerMeter = 3780;
    w->Image->Header->biYPelsPerMeter = 2835;
    w->Image->Processed = true;
    // 200 instead of 255 in the first channel lets the check below tell a carried-over white point
    // from pure white.
    const uint8_t white[3] = {200, 255, 255}, black[3] = {0, 0, 0};
    w->SetNaturalPoints(white, black);
    f.w.mnRotate90Click();
    TfrmMDIChild* r = f.w.ActiveImageWindow();
    QVERIFY(r != w);
    QCOMPARE(r->FileName, std::string("New 1"));
    QCOMPARE(r->ImageWidth, 2);
    QCOMPARE(r->ImageHeight, 3);
    QVERIFY(SamePixel(*r->Image, 1, 0, *w->Image, 0, 0));  // top-left ends top-right
    QCOMPARE(r->Image->Header->biXPelsPerMeter, 2835);
    QVERIFY(r->Image->Processed);
    QCOMPARE(int(r->NaturalWhite()[0]), 200);
    QCOMPARE(w->ImageWidth, 3);  // the source window is unchanged
    // The command has to release the main window when it is done; left disabled, it would take no
    // more input.
    QVERIFY(!f.w.Busy);
    QVERIFY(f.w.isEnabled());
  }

  // With CreateNewWindow off the result replaces the picture inside the same window, so w stays
  // valid and the window count stays 1. The window gives up the file's name and counts as unsaved,
  // because its picture no longer matches the file.
  void rotateReplacingTheOpenedFile() {
    MainWindowFixture f;
    f.w.Config().CreateNewWindow = false;
    f.w.Config().PromptToSave = true;
    auto image = PatternImage(4, 3);
    QCOMPARE(WriteBitmapFile(f.dir / "a.bmp", image->Header, image->Bits), 0);
    QVERIFY(f.w.FileCommands().OpenImageFile(f.dir / "a.bmp"));
    TfrmMDIChild* w = f.w.ActiveImageWindow();
    QVERIFY(w->Saved);
    f.w.mnRotate180Click();
    QCOMPARE(f.w.Windows().Count(), 1);
    QCOMPARE(w->FileName, std::string("New 0"));
    QVERIFY(!w->Saved);
    // A half turn sends (x, y) to (width - 1 - x, height - 1 - y), so (0, 0) of the 4 x 3 picture
    // lands on (3, 2).
    QVERIFY(SamePixel(*w->Image, 3, 2, *image, 0, 0));
    // The answer must be queued before close() asks; Cancel makes close() return false and the
    // window stays.
    f.boxes.answers3 = {TAnswer::Cancel};
    QVERIFY(!w->close());
    QCOMPARE(f.boxes.shown.back().text, std::string("Save [New 0] before closing?"));
  }

  void resizeWithProportions() {
    MainWindowFixture f;
    f.w.Config().CreateNewWindow = true;
    f.w.Config().ResizeKeepProportions = true;
    f.w.Config().ResizeUnits = 0;
    TfrmMDIChild* w = f.Open(1000, 500);
    // A failed check in the handler rejects the dialog; no resized window then appears, and the
    // checks after the command report it.
    f.dialogs.handlers.push_back([](QDialog& d) {
      auto& s = dynamic_cast<TImageSizeForm&>(d);
      if (!s.chbProportions->isChecked()) return int(QDialog::Rejected);
      s.edtWidth->setFocus();
      // Without the selection the typed digits would join the old width instead of replacing it.
      // The height follows while typing: 300 x 500 / 1000 = 150.
      s.edtWidth->selectAll();
      QTest::keyClicks(s.edtWidth, "300");
      if (s.edtHeight->text() != "150") return int(QDialog::Rejected);
      // Runs the form's own acceptance, which also stores settings such as the units; the returned
      // code alone would not do that.
      s.accept();
      return int(QDialog::Accepted);
    });
    f.w.mnImageResizeClick();
    QCOMPARE(f.dialogs.seen.back(), QString("Image Size"));
    TfrmMDIChild* r = f.w.ActiveImageWindow();
    QVERIFY(r != w);
    QCOMPARE(r->ImageWidth, 300);
    QCOMPARE(r->ImageHeight, 150);
  }

  // Drives the form without a main window. It works on the caller's configuration, which is why
  // the chosen units can be read from config after accept().
  void imageSizeDialogUnits() {
    TProgramConfiguration config = ZeroConfiguration();
    SetConfigDefaults(config, "/x/");
    config.ResizeUnits = 1;
    config.ResizeKeepProportions = false;
    TImageSizeForm d(config);
    int beeps = 0;
    d.Beep = [&beeps] { ++beeps; };
    d.Init(1000, 500, 3780, 3780);  // 96 dpi
    QCOMPARE(d.lbResolution->text(), QString("96x96 dpi"));
    QCOMPARE(d.edtWidth->text(), QString("10.41"));  // 1000 / 96 inches, cut after five characters
    d.cmbUnits->setCurrentIndex(2);
    // 1000 / 3780 m is 26.455 cm; rounding would give 26.46, but the text is cut after five
    // characters.
    QCOMPARE(d.edtWidth->text(), QString("26.45"));
    d.edtHeight->setText("2.54");  // one inch
    QCOMPARE(d.NewHeight(), 96);
    QCOMPARE(d.NewWidth(), 1000);  // proportions off: the width stays
    // Text that is no number beeps once and leaves the last good height, 96, in force.
    d.edtHeight->setText("x");
    QCOMPARE(beeps, 1);
    QCOMPARE(d.NewHeight(), 96);
    // Switching proportions on recomputes the height from the current width at once: 1000 x 500 /
    // 1000 = 500, replacing the 96.
    d.chbProportions->setChecked(true);
    QCOMPARE(d.NewHeight(), 500);
    d.accept();
    QCOMPARE(config.ResizeUnits, 2);
  }

  // A picture stored with 0 dpi: inches and centimetres count 72 dpi, and
  // the dialog says that it does.
  void imageSizeDialogTakes72DpiForAPictureWithoutResolution() {
    TProgramConfiguration config = ZeroConfiguration();
    SetConfigDefaults(config, "/x/");
    config.ResizeUnits = 1;
    config.ResizeKeepProportions = true;
    TImageSizeForm d(config);
    int beeps = 0;
    d.Beep = [&beeps] { ++beeps; };
    d.Init(144, 72, 0, 0);
    QCOMPARE(d.lbResolution->text(), QString("0x0 dpi (none stored: inches and cm at 72x72 dpi)"));
    // 72 dpi is stored as 2835 pixels per metre (72.009 dpi): 144 pixels are 1.9997 inches.
    QCOMPARE(d.edtWidth->text(), QString("1.999"));
    QCOMPARE(d.edtHeight->text(), QString("0.999"));
    // 1 x 72.009 rounds to 72 pixels, and the height follows as 72 x 72 / 144 = 36. Filling in the
    // other field must not beep.
    d.edtWidth->setText("1");  // one inch at 72 dpi
    QCOMPARE(beeps, 0);
    QCOMPARE(d.NewWidth(), 72);
    QCOMPARE(d.NewHeight(), 36);
    d.Init(100, 100, 11811, 0);  // only the missing direction is taken as 72 dpi
    QCOMPARE(d.lbResolution->text(), QString("300x0 dpi (none stored: inches and cm at 300x72 dpi)"));
  }

  void resolutionDialogAndCommand() {
    MainWindowFixture f;
    // With source 2 the form opens with its number fields enabled, which the handler checks first.
    f.w.Config().ResolutionSource = 2;
    TfrmMDIChild* w = f.Open(4, 4);
    w->Image->Header->biXPelsPerMeter = 2835;  // 72 dpi
    w->Image->Header->biYPelsPerMeter = 2835;
    f.dialogs.handlers.push_back([](QDialog& d) {
      auto& r = dynamic_cast<TResolutionForm&>(d);
      if (r.lbCurrent->text() != "72 x 72 dpi" || !r.edtHorizontal->isEnabled()) return int(QDialog::Rejected);
      int beeps = 0;
      r.Beep = [&beeps] { ++beeps; };
      // Zero is below the smallest value accepted: the field is corrected to 1 with one beep.
      r.edtHorizontal->setText("0");
      if (r.edtHorizontal->text() != "1" || r.ChosenX() != 1 || beeps != 1) return int(QDialog::Rejected);
      r.edtHorizontal->setText("300");
      // Text that is no number puts back the 72 shown before and beeps a second time; the valid
      // 300 just above adds no beep.
      r.edtVertical->setText("abc");
      if (r.edtVertical->text() != "72" || beeps != 2) return int(QDialog::Rejected);
      r.rbDispaly->click();
      if (r.edtHorizontal->isEnabled()) return int(QDialog::Rejected);
      r.rbUser->click();
      // Both values are entered again after the switch of source, so the result does not depend on
      // what the switch left in the fields.
      r.edtHorizontal->setText("300");
      r.edtVertical->setText("150");
      r.accept();
      return int(QDialog::Accepted);
    });
    w->Saved = true;
    f.w.mnResolutionClick();
    QCOMPARE(f.dialogs.seen.back(), QString("Image Resolution"));
    QCOMPARE(w->Image->Header->biXPelsPerMeter, 11811);
    // 150 / 0.0254 is 5905.5, so the command must round; cutting would give 5905.
    QCOMPARE(w->Image->Header->biYPelsPerMeter, 5906);
    QVERIFY(w->Saved);  // only the resolution changed
    QCOMPARE(f.w.Config().ResolutionSource, 2);
  }

  void cutFragment() {
    MainWindowFixture f;
    f.w.Config().CreateNewWindow = true;
    TfrmMDIChild* w = f.Open(4, 4, 3);
    f.w.Commands().tbCutFragment->trigger();
    f.w.btStartClick();
    QCOMPARE(f.boxes.shown.back().caption, std::string("Warning"));
    QCOMPARE(f.boxes.shown.back().text, std::string("No cut rectangle selected"));
    // Right and bottom are exclusive: {1, 1, 3, 2} covers the two pixels (1, 1) and (2, 1).
    w->CutRect = TRect{1, 1, 3, 2};
    f.w.btStartClick();
    TfrmMDIChild* c = f.w.ActiveImageWindow();
    QVERIFY(c != w);
    QCOMPARE(c->ImageWidth, 2);
    QCOMPARE(c->ImageHeight, 1);
    QVERIFY(SamePixel(*c->Image, 0, 0, *w->Image, 1, 1));
    QVERIFY(SamePixel(*c->Image, 1, 0, *w->Image, 2, 1));
    QVERIFY(w->CutRect.IsEmpty());
  }

  void jpegRoundTripThroughTheCommands() {
    MainWindowFixture f;
    auto image = PatternImage(32, 24);
    // A smooth picture, so that JPEG keeps it close.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x) {
        uint8_t* p = image->Row(y) + 3 * x;
        p[0] = uint8_t(4 * x);
        p[1] = uint8_t(8 * y);
        p[2] = 128;
      }
    image->Header->biXPelsPerMeter = image->Header->biYPelsPerMeter = 11811;
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    // The window takes over the picture and image is empty from here on, so later comparisons read
    // w->Image.
    TfrmMDIChild* w = f.w.Windows().CreateNewImageWindow(std::move(image), white, black);
    const std::string path = f.dir / "p.jpg";
    // Two dialogs follow each other, first the file name and then the quality, and the handlers
    // are queued in that order.
    f.dialogs.handlers.push_back(Choose(path));
    f.dialogs.handlers.push_back([](QDialog& d) {
      auto& o = dynamic_cast<TJPEGOptions&>(d);
      if (o.Quality() != 75) return int(QDialog::Rejected);
      o.sbQuality->setValue(95);
      return int(QDialog::Accepted);
    });
    f.w.mnSaveAsClick();
    QVERIFY2(f.boxes.shown.empty(), f.boxes.shown.empty() ? "" : f.boxes.shown[0].text.c_str());
    QCOMPARE(f.dialogs.seen.back(), QString("JPEG Options"));
    QVERIFY(w->Saved);
    QCOMPARE(f.w.Config().JpegQuality, uint8_t(95));
    // djpeg, a peer, reads what we wrote.
    QCOMPARE(RunCommand("djpeg -bmp -outfile '" + (f.dir / "peer.bmp") + "' '" + path + "'"), 0);
    QVERIFY(f.w.FileCommands().OpenImageFile(path));
    TfrmMDIChild* back = f.w.ActiveImageWindow();
    QCOMPARE(back->ImageWidth, 32);
    // 11811 per metre is 118.11 per cm; stored as the whole number 118, it comes back as 11800.
    QCOMPARE(back->Image->Header->biXPelsPerMeter, 11800);  // 118 dots per cm
    int worst = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 32; ++x)
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(Px(*back->Image, x, y)[c] - Px(*w->Image, x, y)[c]));
    QVERIFY2(worst <= 6, qPrintable(QString::number(worst)));
    // Cancelling the quality dialog writes nothing.
    f.w.Config().Strings.ImagesFolder = f.dir.Path();
    // No handler is queued for the quality dialog this time, and the save has to report false.
    QVERIFY(!f.w.FileCommands().SaveImageFile(w, f.dir / "q.jpg"));
    QVERIFY(!std::filesystem::exists(f.dir / "q.jpg"));
  }

  void tiffRoundTripThroughTheCommands() {
    MainWindowFixture f;
    // The TIFF library is loaded from the program folder.
    std::filesystem::create_symlink(std::string(TINTWELL_BIN_DIR) + "/TIFF.so", f.dir / "TIFF.so");
    TfrmMDIChild* w = f.Open(17, 9, 4);
    const std::string path = f.dir / "p.tif";
    f.dialogs.handlers.push_back(Choose(path));
    f.w.mnSaveAsClick();
    QVERIFY2(f.boxes.shown.empty(), f.boxes.shown.empty() ? "" : f.boxes.shown[0].text.c_str());
    QVERIFY(w->Saved);
    QCOMPARE(RunCommand("tiffinfo '" + path + "' > /dev/null 2>&1"), 0);
    QVERIFY(f.w.FileCommands().OpenImageFile(path));
    TfrmMDIChild* back = f.w.ActiveImageWindow();
    QCOMPARE(back->FileName, path);
    // TIFF must return the pixels exactly. A row holds 51 colour bytes and one of padding, which
    // is left out of the comparison.
    for (int y = 0; y < 9; ++y) QVERIFY(std::memcmp(back->Image->Row(y), w->Image->Row(y), 3 * 17) == 0);
  }
};

QTEST_MAIN(GeometryFormatsTest)
#include "GeometryFormatsTest.moc"
