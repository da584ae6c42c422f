// The Print dialog on a printer of known geometry, driven through its
// controls; and the print commands of the main window end to end with Qt's
// PDF output (no queue).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

#include "FakeMessageBoxes.h"
#include "MainWindowFixture.h"
#include "TestFiles.h"
#include "base/ui/EditBoxes.h"
#include "base/ui/UpDown.h"
#include "printing/ui/Print.h"
#include "printing/ui/PrintJobUi.h"

namespace {

// An A4 sheet at 600 dpi, printable area 4.23 mm in from the corner.
class FixedPrinter : public TPrinterAccess {
 public:
  // 4960 pixels at 600 dpi are 209.97 mm and 7016 are 297.01 mm, which gives the 210 x 297 the
  // tests expect. The offset of 100 pixels is 4.23 mm.
  PrinterGeometry g;
  int setups = 0;
  FixedPrinter() {
    g.DpiX = g.DpiY = 600;
    g.PhysicalWidth = 4960;
    g.PhysicalHeight = 7016;
    g.OffsetX = g.OffsetY = 100;
    g.PrintableWidthMm = 201;
    g.PrintableHeightMm = 288;
  }
  PrinterGeometry Geometry() override { return g; }
  QString Name() override { return QStringLiteral("test printer"); }
  // Resolution, sheet and offsets are halved together, so the paper keeps its size in millimetres
  // (2480 / 300 inch is again 210 mm) and only pixel conversions change. The 7 lets a test see
  // that the copies come back through the reference.
  bool Setup(QWidget*, int& copies) override {
    ++setups;
    copies = 7;
    g.DpiX = g.DpiY = 300;  // another printer
    g.PhysicalWidth = 2480;
    g.PhysicalHeight = 3508;
    g.OffsetX = g.OffsetY = 50;
    return true;
  }
};

// The resolution goes into the header in pixels per metre. The fixture passes 11811, which is 300
// dpi (11811 x 0.0254).
std::unique_ptr<TDIBImage> Picture(int w, int h, int32_t ppm, uint32_t seed = 1) {
  auto p = PatternImage(w, h, seed);
  p->Header->biXPelsPerMeter = p->Header->biYPelsPerMeter = ppm;
  return p;
}

// Everything a dialog needs, kept outside the dialog so that it can be closed and opened again on
// the same state. The order of members matters: form comes after the configuration, boxes, printer
// and list it was given, so it is destroyed before them. The list entries hold plain pointers into
// pictures, which is therefore declared before list.
struct Form {
  TempDir dir;
  TProgramConfiguration config = ZeroConfiguration();
  FakeMessageBoxes boxes;
  FixedPrinter printer;
  std::vector<std::unique_ptr<TDIBImage>> pictures;
  TPrintedImageList list;
  std::vector<int> helps;
  std::unique_ptr<TPrintForm> form;
  int beeps = 0;

  explicit Form(std::vector<std::pair<int, int>> sizes = {{600, 300}, {100, 50}}) {
    SetConfigDefaults(config, dir.Path());
    // The handler captures this, so the destructor has to remove it before the fixture goes away.
    SetBeepHandler([this] { ++beeps; });
    int n = 0;
    for (auto [w, h] : sizes) {
      pictures.push_back(Picture(w, h, 11811, static_cast<uint32_t>(++n)));
      auto item = std::make_unique<TPrintedImage>();
      item->Name = "picture" + std::to_string(n) + ".bmp";
      item->Image = pictures.back().get();
      list.Add(std::move(item));
    }
    Open();
  }
  ~Form() { SetBeepHandler({}); }
  // Tests call this again after changing the configuration or Tintwell.prn, so that a new form
  // starts from the changed state. The new form is constructed before the assignment destroys the
  // old one.
  void Open() {
    form = std::make_unique<TPrintForm>(config, boxes, printer, dir / "Tintwell.prn",
                                        [this](int c) { helps.push_back(c); });
    form->SetImages(&list);
    form->show();
  }
  TPrintedImage& Active() { return *list.Items(0); }
  // Puts text into a box as the user would (a paste over the selection)
  // and presses Enter.
  void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->setText(text);
    // QLineEdit::setText does not emit textEdited, so the signal that marks a user's edit is sent
    // by hand.
    emit edit->textEdited(text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  QStringList ComboItems() const {
    QStringList items;
    for (int i = 0; i < form->cmb_Images->count(); ++i) items << form->cmb_Images->itemText(i);
    return items;
  }
};

}  // namespace

class PrintDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // The preview is drawn at one pixel per millimetre, hence a 210 x 297 paper with the printable
  // area at 4, 4. The first picture has 600 pixels at 300 dpi, which is 2 inches or 50.80 mm, and
  // its top edge starts at the printer's offset: 100 / 600 inch is 4.23 mm.
  void showsThePrinterTheSheetAndTheActiveImage() {
    Form f;
    TPrintForm& d = *f.form;
    QCOMPARE(d.windowTitle(), QStringLiteral("Print"));
    QCOMPARE(d.lbCurrentPrinter->text(), QStringLiteral("test printer"));
    QCOMPARE(d.lb_PrinterResolution->text(), QStringLiteral("600 x 600 dpi"));
    QCOMPARE(d.lb_PageSize->text(), QStringLiteral("210 x 297 mm"));
    QCOMPARE(d.pbx_PaperPage->size(), QSize(210, 297));
    QCOMPARE(d.pan_PrintedPage->geometry(), QRect(4, 4, 201, 288));
    QCOMPARE(d.lb_ImageSize->text(), QStringLiteral("600 x 300 pixels"));
    QCOMPARE(d.lb_ImageResolution->text(), QStringLiteral("300 x 300 dpi"));
    QCOMPARE(d.edtWidth->text(), QStringLiteral("50.80"));
    QCOMPARE(d.edtTop->text(), QStringLiteral("4.23"));
    QCOMPARE(d.edtTitle->text(), QStringLiteral("picture1.bmp"));
    QCOMPARE(d.edtCopies->text(), QStringLiteral("1"));
    QVERIFY(d.rb_Mm->isChecked());
    QVERIFY(d.btImageDelete->isEnabled());
    QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("edtTop")), d.edtTop);
    QTest::mouseClick(d.btHelp, Qt::LeftButton);
    QCOMPARE(f.helps, std::vector<int>{1});
  }

  void boxesTakePointsNotCommasWhateverTheLocale() {
    // German writes the decimal separator as a comma. The locale is set before the form exists, so
    // that its construction is covered too.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Form f;
    TPrintForm& d = *f.form;
    f.Type(d.edtTop, QStringLiteral("5"));
    QCOMPARE(d.edtTop->text(), QStringLiteral("5.00"));
    // 5 mm is 5 / 25.4 x 600 = 118.1 printer pixels, stored as 118.
    QCOMPARE(f.Active().Top, 118);
    f.Type(d.edtTop, QStringLiteral("1"));  // above the printable area: its edge
    QCOMPARE(d.edtTop->text(), QStringLiteral("4.23"));
    QCOMPARE(f.Active().Top, 100);
    // Only an increase is checked, as the number of beeps for one bad entry does not matter here.
    const int before = f.beeps;
    f.Type(d.edtTop, QStringLiteral("7,5"));
    QVERIFY(f.beeps > before);
    QCOMPARE(f.Active().Top, 100);  // kept
    QCOMPARE(d.edtTop->text(), QStringLiteral("4.23"));
    f.Type(d.edtTop, QStringLiteral("7.5"));
    QCOMPARE(d.edtTop->text(), QStringLiteral("7.50"));
    // 7.5 mm is 177.17 pixels, stored as 177. Converting 177 back would give 7.49, so the 7.50
    // above shows that the box keeps the number typed.
    QCOMPARE(f.Active().Top, 177);
    // The upper arrow of udTop moves the picture up by one millimetre.
    QTest::mouseClick(d.udTop->UpButton(), Qt::LeftButton);
    QCOMPARE(d.edtTop->text(), QStringLiteral("6.50"));
    QTest::mouseClick(d.udLeft->UpButton(), Qt::LeftButton);  // right arrow: to the right
    QCOMPARE(d.edtLeft->text(), QStringLiteral("5.23"));
    QLocale::setDefault(QLocale::c());
  }

  // Destroyed while shown with an edit pending in the focused box: hiding
  // in the base class's destructor takes the focus away, and the box's
  // editingFinished must not reach the form's editor, gone by then.
  void destroyedWhileABoxHoldsTheFocusCommitsNothing() {
    Form f;
    TPrintForm& d = *f.form;
    // A widget gets the keyboard focus only in the active window. Without this wait the box might
    // have no focus to lose, and the test would pass without exercising the destructor.
    QApplication::setActiveWindow(&d);
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.edtTop->setFocus();
    QVERIFY(d.edtTop->hasFocus());
    const int32_t top = f.Active().Top;
    d.edtTop->setText(QStringLiteral("50"));
    // The edit is left pending: no Enter follows, so the record still holds the old top when the
    // form is destroyed.
    emit d.edtTop->textEdited(QStringLiteral("50"));
    f.form.reset();
    // The record belongs to the fixture's list and not to the form, so it can still be read here.
    QCOMPARE(f.Active().Top, top);
  }

  void aspectFitAndOneToOne() {
    Form f;
    TPrintForm& d = *f.form;
    d.cb_KeepAspectRatio->click();
    // The picture is 2:1, so a width of 100 gives a height of 50.
    f.Type(d.edtWidth, QStringLiteral("100"));
    QCOMPARE(d.edtHeight->text(), QStringLiteral("50.00"));
    d.cb_FitToPage->click();
    // The width is the limit: 201 mm across needs only 100.5 of the 288 mm available down the
    // page.
    QCOMPARE(d.edtWidth->text(), QStringLiteral("201.00"));
    QCOMPARE(d.edtHeight->text(), QStringLiteral("100.50"));
    QVERIFY(!d.edtWidth->isEnabled());
    d.cb_1to1->click();
    QVERIFY(!d.cb_KeepAspectRatio->isChecked());
    QVERIFY(!d.cb_FitToPage->isChecked());
    // One image pixel per printer pixel: 600 pixels at 600 dpi are one inch, 25.40 mm. Switching
    // it off again returns to the picture's own 300 dpi, where each pixel covers two printer
    // pixels, hence 1200 x 600.
    QCOMPARE(f.Active().Width, 600);
    QCOMPARE(d.edtWidth->text(), QStringLiteral("25.40"));
    d.cb_1to1->click();
    QCOMPARE(f.Active().Width, 1200);
    QCOMPARE(f.Active().Height, 600);
    QCOMPARE(d.edtWidth->text(), QStringLiteral("50.80"));
    QVERIFY(d.edtWidth->isEnabled());
    QCOMPARE(d.lb_PrintedResolution->text(), QStringLiteral("Printed at 300 x 300 dpi"));
    // 150 mm is 5.906 inches, and 600 / 5.906 rounds to 102. The vertical value stays at 300
    // because 1:1 has switched the aspect ratio lock off.
    f.Type(d.edtWidth, QStringLiteral("150"));  // 600 pixels over 150 mm: 102 dpi
    QCOMPARE(d.lb_PrintedResolution->text(), QStringLiteral("Printed at 102 x 300 dpi (low)"));
    f.Type(d.edtWidth, QStringLiteral("50.8"));
    d.cb_CenterHorizontally->click();
    // Centring uses the whole sheet, not the printable area: (4960 - 1200) / 2 = 1880.
    QCOMPARE(f.Active().Left, (4960 - 1200) / 2);
    QVERIFY(!d.edtLeft->isEnabled());
    // Inches: the same record, shown converted.
    d.rb_Inch->click();
    QCOMPARE(d.lb_PageSize->text(), QStringLiteral("8.3 x 11.7 '' "));
    QCOMPARE(d.edtWidth->text(), QStringLiteral("2.00"));
    QCOMPARE(f.Active().Width, 1200);
  }

  void imageListDeleteAndCopies() {
    Form f({{600, 300}, {100, 50}, {80, 80}});
    TPrintForm& d = *f.form;
    QCOMPARE(f.ComboItems(), (QStringList{"picture1.bmp", "picture2.bmp", "picture3.bmp"}));
    d.cmb_Images->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so it
    // is sent by hand. The chosen picture moves to the front and the others keep their order.
    emit d.cmb_Images->activated(2);
    QCOMPARE(f.ComboItems(), (QStringList{"picture3.bmp", "picture1.bmp", "picture2.bmp"}));
    QCOMPARE(f.Active().Name, std::string("picture3.bmp"));
    QCOMPARE(d.lb_ImageSize->text(), QStringLiteral("80 x 80 pixels"));
    // Each click deletes the active picture, first picture3 and then picture1, which had moved up.
    // With one left the button is disabled, so the list cannot be emptied from here.
    d.btImageDelete->click();
    d.btImageDelete->click();
    QCOMPARE(f.ComboItems(), QStringList{"picture2.bmp"});
    QVERIFY(!d.btImageDelete->isEnabled());

    // The cases run in this order on the same box: "x" is not a number and falls back to the 12 of
    // the case before. The others show the range, 1 to 10000. The correction happens within
    // setText, without Enter.
    struct Case {
      QString typed, shown;
    } cases[] = {{"0", "1"}, {"20000", "10000"}, {"12", "12"}, {"x", "12"}};
    for (const Case& c : cases) {
      d.edtCopies->setText(c.typed);
      QCOMPARE(d.edtCopies->text(), c.shown);
    }
    QCOMPARE(d.udCopies->Position(), 12);
    // Printer setup: its copies go into the box, the new printer's
    // resolution converts the same pixels.
    d.btPrinterSetup->click();
    QCOMPARE(d.edtCopies->text(), QStringLiteral("7"));
    QCOMPARE(d.lb_PrinterResolution->text(), QStringLiteral("300 x 300 dpi"));
    // 2480 pixels at 300 dpi are still 210 mm, so the preview keeps its size.
    QCOMPARE(d.pbx_PaperPage->size(), QSize(210, 297));
  }

  void dragsMoveByTheDistanceDragged() {
    Form f;
    TPrintForm& d = *f.form;
    d.cb_CenterVertically->click();
    const int32_t left = f.Active().Left, top = f.Active().Top;
    // The preview box begins at the printable corner, so the offset of 100 is taken off before
    // scaling by 297 / 7016 preview pixels per printer pixel. Centred, the top is (7016 - 600) / 2
    // = 3208, which lands at 131; 10 more is inside the picture, about 25 preview pixels high.
    const QPoint inside(10, 10 + static_cast<int>((top - 100) * 297.0 / 7016));
    // A press and release in place: nothing moves, centring stays.
    QTest::mousePress(d.pbx_PrintedPage, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(d.pbx_PrintedPage, Qt::LeftButton, {}, inside);
    QVERIFY(d.cb_CenterVertically->isChecked());
    QCOMPARE(f.Active().Top, top);
    // Straight down by 20 preview pixels.
    QTest::mousePress(d.pbx_PrintedPage, Qt::LeftButton, {}, inside);
    // The event is built by hand so that it carries the left button as held down, which makes the
    // move a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(inside + QPoint(0, 20)), d.pbx_PrintedPage->mapToGlobal(QPointF(inside + QPoint(0, 20))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d.pbx_PrintedPage, &move);
    QTest::mouseRelease(d.pbx_PrintedPage, Qt::LeftButton, {}, inside + QPoint(0, 20));
    QCOMPARE(f.Active().Left, left);
    // 20 preview pixels are 20 x 7016 / 297 = 472.5 printer pixels, cut to 472. The drag moves the
    // picture by the distance covered and does not jump to the pointer.
    QCOMPARE(f.Active().Top, top + static_cast<int32_t>(20 / (297.0L / 7016)));
    QVERIFY(!d.cb_CenterVertically->isChecked());
    // A press on a picture underneath brings it to the top; where none is,
    // nothing happens.
    QTest::mousePress(d.pbx_PrintedPage, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(d.pbx_PrintedPage, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(f.Active().Name, std::string("picture2.bmp"));
    QCOMPARE(d.cmb_Images->itemText(0), QStringLiteral("picture2.bmp"));
    QTest::mousePress(d.pbx_PrintedPage, Qt::LeftButton, {}, QPoint(150, 280));
    QTest::mouseRelease(d.pbx_PrintedPage, Qt::LeftButton, {}, QPoint(150, 280));
    QCOMPARE(f.Active().Name, std::string("picture2.bmp"));
  }

  void startRecordsTheAreasAndClearWithCancelKeepsTheFile() {
    Form f;
    // A file with areas on pages 1 and 2.
    TPageFilling old;
    // The fields are left, top, right, bottom and the page counted from 0, so this area lies on
    // the second tab.
    old.Add(std::make_unique<TFilledArea>(TFilledArea{100, 100, 900, 900, 1}));
    old.Add(std::make_unique<TFilledArea>(TFilledArea{200, 200, 700, 700, 0}));
    QVERIFY(SavePageFilling(old, f.dir / "Tintwell.prn"));
    const auto before = ReadBytes(f.dir / "Tintwell.prn");
    f.Open();
    f.form->PageControl->setCurrentIndex(1);
    f.form->btClear->click();
    // Clear removes only the areas of the current page, and only in the form: the file is not
    // written until Start.
    QCOMPARE(f.form->Fillings().Count(), 1);
    f.form->btCancel->click();
    QCOMPARE(f.form->result(), int(QDialog::Rejected));
    QCOMPARE(ReadBytes(f.dir / "Tintwell.prn"), before);

    // Clear and Start: page 2 holds the two pictures now, page 1 its area.
    f.Open();
    f.form->PageControl->setCurrentIndex(1);
    f.form->btClear->click();
    f.form->edtCopies->setText(QStringLiteral("3"));
    f.form->rb_Inch->click();
    f.form->btStart->click();
    QCOMPARE(f.form->result(), int(QDialog::Accepted));
    TPageFilling saved;
    LoadPageFilling(saved, f.dir / "Tintwell.prn");
    // One old area survives the clearing and the two pictures are appended after it. The first
    // runs from 100 to 100 + 1200 across and 100 + 600 down; the second starts 20 pixels further
    // right.
    QCOMPARE(saved.Count(), 3);
    QCOMPARE(*saved.Items(0), (TFilledArea{200, 200, 700, 700, 0}));
    QCOMPARE(*saved.Items(1), (TFilledArea{100, 100, 1300, 700, 1}));
    QCOMPARE(saved.Items(2)->Left, 120);
    // Only the areas added by this Start are counted, not the one loaded from the file.
    QCOMPARE(f.form->AppendedAreas(), 2);
    QCOMPARE(f.config.PrintCopies, 3);
    QCOMPARE(f.config.PrintUnits, uint8_t{1});
    QVERIFY(f.boxes.shown.empty());
  }

  void aFailedSaveWarnsAndStillPrints() {
    Form f;
    // A directory under the file's name makes the save fail. The single message expected below
    // also shows that opening the form on it stays silent.
    std::filesystem::create_directory(f.dir / "Tintwell.prn");  // cannot be replaced
    f.Open();
    f.form->btStart->click();
    QCOMPARE(f.form->result(), int(QDialog::Accepted));
    QCOMPARE(f.boxes.shown.size(), size_t{1});
    QCOMPARE(f.boxes.shown[0].caption, std::string("Warning"));
    QCOMPARE(f.boxes.shown[0].text, std::string("The used areas of the sheets could not be saved."));
  }

  void titleFontFromTheConfiguration() {
    Form f;
    f.config.PrintFontName = "Liberation Serif";
    f.config.PrintFontSize = 5000;  // out of range: 8
    f.config.PrintFontStyle = fsBold | fsItalic;
    // The fixture's first form was built before these settings, so a new one is needed to read
    // them. Start then writes the corrected size 8 back in place of 5000.
    f.Open();
    QCOMPARE(f.form->lbFont->text(), QStringLiteral("Liberation Serif, 8"));
    QVERIFY(f.form->TitleFont().bold());
    QVERIFY(f.form->TitleFont().italic());
    f.form->edtTitle->setText(QStringLiteral("Holiday"));
    QCOMPARE(f.Active().Title, std::string("Holiday"));
    f.form->btStart->click();
    QCOMPARE(f.config.PrintFontSize, 8);
    QCOMPARE(f.config.PrintFontStyle, uint8_t(fsBold | fsItalic));
  }

  // The whole command with no print queue: Start writes <name>.pdf in the
  // Images folder, never over an existing file; Cancel prints nothing.
  void printAllWithoutAQueueWritesPdfFiles() {
    // With the server address pointing to a socket that does not exist, no queue can be found and
    // the command takes the PDF path.
    qputenv("CUPS_SERVER", "/nonexistent/cups.sock");
    MainWindowFixture f;
    std::filesystem::create_directory(f.dir / "Images");
    f.w.Config().Strings.ImagesFolder = f.dir / "Images";
    TfrmMDIChild* first = f.Open(60, 30, 1);
    TfrmMDIChild* second = f.Open(40, 40, 2);
    f.w.MdiArea()->setActiveSubWindow(first);
    f.w.MdiArea()->setActiveSubWindow(second);
    // Activation may arrive only through the event loop, so the test waits until the second window
    // is the active one; the order and the file name below depend on it.
    QTRY_COMPARE(f.w.ActiveImageWindow(), second);
    const QString firstName = QString::fromStdString(first->FileName);
    const QString secondName = QString::fromStdString(second->FileName);
    QStringList order;
    // The handler stands in for the user: it gets the dialog and returns the result the command
    // will see.
    f.dialogs.handlers.push_back([&](QDialog& d) {
      auto& form = dynamic_cast<TPrintForm&>(d);
      for (int i = 0; i < form.cmb_Images->count(); ++i) order << form.cmb_Images->itemText(i);
      return int(QDialog::Rejected);
    });
    f.w.Commands().mnPrintAllImages->trigger();
    QCOMPARE(order, (QStringList{secondName, firstName}));  // the active window first
    QVERIFY(!std::filesystem::exists(f.dir / "Images/" + second->FileName + ".pdf"));
    QVERIFY(!std::filesystem::exists(f.dir / "Tintwell.prn"));

    // The second round meets the PDF of the first and has to choose the name with " (2)". Both
    // pictures go into one file, named after the active window.
    for (int round = 0; round < 2; ++round) {
      f.dialogs.handlers.push_back([](QDialog& d) {
        dynamic_cast<TPrintForm&>(d).btStart->click();
        return d.result();
      });
      f.w.Commands().mnPrintAllImages->trigger();
    }
    QVERIFY(std::filesystem::file_size(f.dir / "Images/" + second->FileName + ".pdf") > 0);
    QVERIFY(std::filesystem::file_size(f.dir / "Images/" + second->FileName + " (2).pdf") > 0);
    QVERIFY(f.boxes.shown.empty());
    TPageFilling saved;
    LoadPageFilling(saved, f.dir / "Tintwell.prn");
    // Two pictures in each of two rounds; the second round adds to the areas saved by the first.
    QCOMPARE(saved.Count(), 4);
    // No temporary file stays behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.dir / "Images")) files += e.is_regular_file();
    QCOMPARE(files, 2);
  }

  void aFailedJobTakesItsAreasBack() {
    qputenv("CUPS_SERVER", "/nonexistent/cups.sock");
    MainWindowFixture f;
    // The folder does not exist, so the PDF cannot be created and the job fails after Start has
    // already accepted the dialog.
    f.w.Config().Strings.ImagesFolder = f.dir / "no such folder";
    f.Open(60, 30, 1);
    TPageFilling old;
    old.Add(std::make_unique<TFilledArea>(TFilledArea{1, 2, 3, 4, 3}));
    old.Add(std::make_unique<TFilledArea>(TFilledArea{5, 6, 7, 8, 0}));
    QVERIFY(SavePageFilling(old, f.dir / "Tintwell.prn"));
    f.dialogs.handlers.push_back([](QDialog& d) {
      auto& form = dynamic_cast<TPrintForm&>(d);
      // Index 3 is the page of the first old area, so Clear removes that one and Start adds the
      // picture's area to the same page.
      form.PageControl->setCurrentIndex(3);
      form.btClear->click();  // stays cleared
      form.btStart->click();
      return d.result();
    });
    f.w.Commands().mnPrintImage->trigger();
    QCOMPARE(f.boxes.shown.size(), size_t{1});
    QCOMPARE(f.boxes.shown[0].caption, std::string("Error"));
    QVERIFY(QString::fromStdString(f.boxes.shown[0].text).startsWith("Printing on PDF file failed: "));
    TPageFilling saved;
    LoadPageFilling(saved, f.dir / "Tintwell.prn");
    // Two old areas, less the cleared one, plus the picture's, less the picture's again after the
    // failure: one is left. Only what Start appended is undone, and the user's clearing stands.
    QCOMPARE(saved.Count(), 1);
    QCOMPARE(*saved.Items(0), (TFilledArea{5, 6, 7, 8, 0}));
  }
};

// Supplies main with a QApplication and runs the private slots as tests. The moc file is included
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(PrintDialogTest)
#include "PrintDialogTest.moc"
