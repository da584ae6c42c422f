// The lower panel inside the main window: Start, Repeat and "Convert to
// Grayscale" give exactly what the colour engine gives; the tool switch,
// the colour message ($049A) and the collection at start-up and exit.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QToolButton>
#include <QtTest>

#include "EngineTestSupport.h"
#include "FakeMessageBoxes.h"
#include "correction/ui/MDIChild.h"
#include "app/ui/MDIParent.h"
#include "base/ui/MainWindowMessages.h"
#include "base/ui/ModalRunner.h"
#include "correction/ProcessingControl.h"
#include "correction/ui/CollectionStrip.h"
#include "correction/ui/LowerPanel.h"
#include "correction/ui/OperationPanel.h"
#include "image/Bitmap.h"
#include "app/ui/ImageFileCommands.h"
#include "image/ui/JPEGOptions.h"

namespace {
// Triggers the main window's own commands and compares the resulting picture bytes with those of a
// separate TProcessingControl run on equal copies. Fixture keeps one temporary folder and one set
// of fake message boxes while its window can be closed and built again, so settings and
// collections pass from one start to the next through the folder. The boxes gather every question
// over those restarts, which lets a test prove that none was asked. Dialogs are rejected by a
// runner set once for the class.
const uint8_t kWhite[3] = {255, 255, 255}, kBlack[3] = {0, 0, 0};

// A picture with a blue cast: a paper patch, an ink patch and a gradient.
std::unique_ptr<TDIBImage> BlueCastPicture(int shift = 0) {
  auto image = SolidImage(24, 12, BGR(180, 120, 100));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 24; ++x) {
      // The shift moves blue alone, so a second picture differs while its patches stay equal. No
      // byte wraps: at x 23, y 11 with shift 7 blue is 120 + 115 + 7 = 242, green 205 and red 174.
      TRGBTriple c = BGR(uint8_t(120 + 5 * x + shift), uint8_t(80 + 4 * x + 3 * y), uint8_t(60 + 4 * x + 2 * y));
      if (x < 6 && y < 6) c = BGR(250, 226, 214);  // paper
      if (x >= 18 && y >= 6) c = BGR(40, 22, 18);  // ink
      SetPixel(*image, x, y, c);
    }
  return image;
}

// The window is the last member and so is destroyed first, while the folder and the boxes it was
// given still exist.
struct Fixture {
  TempDir dir;
  FakeMessageBoxes boxes;
  std::unique_ptr<TfrmMDIParent> w;
  Fixture() { Start(); }
  void Start() {
    w = std::make_unique<TfrmMDIParent>(dir.Path(), &boxes);
    w->Config().ShowTipsAtStartup = false;
    w->Config().MainWindowState = 0;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
  }
  // The old window is destroyed before the next one is built on the same folder. References taken
  // from the old window, its panel or its strip are dead after this call, so tests go through f.w
  // again.
  void Restart() {
    w->close();
    w.reset();
    Start();
  }
  TOperationPanel& Panel() { return *w->LowerPanel().Operations; }
  TCollectionStrip& Strip() { return *w->LowerPanel().Strip; }
  TfrmMDIChild* Open(std::unique_ptr<TDIBImage> image) {
    return w->Windows().CreateNewImageWindow(std::move(image), kWhite, kBlack);
  }
  // Marks the paper and ink patches of BlueCastPicture: x and y 0 to 5 for white, x 18 to 23 and y
  // 6 to 11 for black.
  static void MarkReferences(TRefRegionList& regions) {
    TRect old;
    regions.ReplaceKind(Region(rkWhite, TRect{0, 0, 6, 6}), old);
    regions.ReplaceKind(Region(rkBlack, TRect{18, 6, 24, 12}), old);
  }
};
}  // namespace

class MainWindowCorrectionTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the first test. A test that needs another answer swaps the runner and puts
  // this one back.
  void initTestCase() { SetModalRunner([](QDialog&) { return int(QDialog::Rejected); }); }

  void startAndRepeatGiveTheEnginesBytes() {
    Fixture f;
    TfrmMDIParent& w = *f.w;
    w.Config().CreateNewWindow = true;
    // Set before the configuration is copied below, so the engine alone starts from the same
    // settings as the window.
    f.Panel().edt_Gamma->setText("1.5");
    TfrmMDIChild* a = f.Open(BlueCastPicture());
    Fixture::MarkReferences(a->Regions);

    // The engine alone, on copies, with the same settings.
    TProgramConfiguration config = w.Config();
    TScriptedPrompts prompts;
    TRecordingProgress progress;
    // The engine serves all the expected runs, because its repeat needs the correction remembered
    // from the first. It also sees later changes to config, which is how the last run below comes
    // to work in place.
    TProcessingControl engine(config, prompts, progress);
    auto copyA = BlueCastPicture();
    TRefRegionList regionsA, areas;
    Fixture::MarkReferences(regionsA);
    TImageWindowData dataA{copyA.get(), &regionsA, &areas, BGR(255, 255, 255), BGR(0, 0, 0)};
    TRunOutcome expectedA = engine.RunOperation(opCorrectImage, dataA, false);
    QVERIFY(expectedA.Success);

    // Kept to show that a run with CreateNewWindow on leaves the source picture untouched.
    const auto before = Bytes(*a->Image);
    w.Commands().btStart->trigger();
    QCOMPARE(w.Windows().Count(), 2);
    TfrmMDIChild* resultA = w.Windows().Active();
    QVERIFY(resultA != a);
    QCOMPARE(Bytes(*resultA->Image), Bytes(*expectedA.NewImage));
    QVERIFY(resultA->Image->Processed);
    QCOMPARE(Bytes(*a->Image), before);
    // A finished run sets gamma back to 1.00, in the box and in the configuration alike.
    QCOMPARE(f.Panel().edt_Gamma->text(), QString("1.00"));
    QCOMPARE(w.Config().Gamma, 1.0f);
    QVERIFY(!w.Busy);
    w.UpdateCommandStates();
    QVERIFY(w.Commands().btRepeat->isEnabled());

    // Repeat on a second picture: the first picture's correction, no questions.
    TfrmMDIChild* b = f.Open(BlueCastPicture(7));
    auto copyB = BlueCastPicture(7);
    // Picture B has no reference regions, neither here nor in its window, so success means the
    // correction came from the first run.
    TRefRegionList none;
    TImageWindowData dataB{copyB.get(), &none, &areas, BGR(255, 255, 255), BGR(0, 0, 0)};
    // The last argument asks for a repeat of the stored correction.
    TRunOutcome expectedB = engine.RunOperation(opCorrectImage, dataB, true);
    QVERIFY(expectedB.Success);
    w.MdiArea()->setActiveSubWindow(b);
    w.Commands().btRepeat->trigger();
    // Both sources and both results.
    QCOMPARE(w.Windows().Count(), 4);
    QCOMPARE(Bytes(*w.Windows().Active()->Image), Bytes(*expectedB.NewImage));
    QVERIFY(f.boxes.shown.empty());

    // In place: the window keeps its picture object, changed and unsaved.
    w.Config().CreateNewWindow = false;
    // Set first, so that finding it false afterwards shows that the run cleared it.
    b->Saved = true;
    TDIBImage* same = b->Image.get();
    w.MdiArea()->setActiveSubWindow(b);
    w.Commands().mnConvertToGray->trigger();
    QCOMPARE(w.Windows().Count(), 4);
    QCOMPARE(b->Image.get(), same);
    QVERIFY(!b->Saved);
    config.CreateNewWindow = false;
    // With CreateNewWindow off the result goes into copyB itself, which is then compared with the
    // window's picture.
    engine.RunOperation(opConvertToGray, dataB, false);
    QCOMPARE(Bytes(*b->Image), Bytes(*copyB));
  }

  // Open a picture with a blue cast, mark white and black, Start, save as
  // JPEG, reopen: the marked white is neutral.
  void personsSession() {
    Fixture f;
    TfrmMDIParent& w = *f.w;
    auto picture = SolidImage(64, 48, BGR(0, 0, 0));
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        // The largest sums, at x 63, y 47, are blue 216, green 233 and red 197, so no byte wraps.
        TRGBTriple c = BGR(uint8_t(90 + 2 * x), uint8_t(60 + 2 * x + y), uint8_t(40 + x + 2 * y));
        if (x < 16 && y < 16) c = BGR(250, 226, 214);   // paper, tinted blue
        if (x >= 48 && y >= 32) c = BGR(52, 34, 26);     // ink
        SetPixel(*picture, x, y, c);
      }
    const std::string bmp = f.dir / "cast.bmp", jpg = f.dir / "cast.jpg";
    // WriteBitmapFile returns 0 when the file was written.
    QCOMPARE(WriteBitmapFile(bmp, picture->Header, picture->Bits), 0);
    QVERIFY(w.FileCommands().OpenImageFile(bmp));
    TfrmMDIChild* window = w.Windows().Active();
    TRect old;
    window->Regions.ReplaceKind(Region(rkWhite, TRect{0, 0, 16, 16}), old);
    window->Regions.ReplaceKind(Region(rkBlack, TRect{48, 32, 64, 48}), old);
    // The result replaces the picture in this window, so the window saved below holds the
    // corrected one.
    w.Config().CreateNewWindow = false;
    w.Commands().btStart->trigger();
    QVERIFY(!window->Saved);

    // Accepts the JPEG options at quality 95 and rejects whatever else opens. The former runner is
    // kept and restored after saving, since the setting outlives this test.
    TModalRunner previous = SetModalRunner([](QDialog& d) {
      auto* options = qobject_cast<TJPEGOptions*>(&d);
      if (!options) return int(QDialog::Rejected);
      options->SetQuality(95);
      return int(QDialog::Accepted);
    });
    QVERIFY(w.FileCommands().SaveImageFile(window, jpg));
    SetModalRunner(previous);
    QVERIFY(w.FileCommands().OpenImageFile(jpg));
    const TDIBImage& saved = *w.Windows().Active()->Image;
    QCOMPARE(saved.Header->biWidth, 64);
    // The square from 2 to 14 lies inside the 16-pixel paper patch, away from its edges. A
    // difference of 1 is allowed because JPEG does not keep exact values.
    const int worst = GreySpread(saved, 2, 2, 14, 14);
    QVERIFY2(worst <= 1, qPrintable(QString("channels differ by %1").arg(worst)));
    QVERIFY(f.boxes.shown.empty());
  }

  void engineWarningsUseTheProgramsBoxes() {
    Fixture f;
    f.Open(BlueCastPicture());
    f.Panel().cmbImageOperation->setCurrentIndex(3);
    // The configuration is set as well, because setCurrentIndex does not send the signal of a
    // user's choice.
    f.w->Config().ImageOperation = 3;  // Fill layer, and no region drawn
    f.w->Commands().btStart->trigger();
    QCOMPARE(f.boxes.shown.size(), size_t(1));
    QCOMPARE(f.boxes.shown[0].caption, std::string("Warning"));
    QCOMPARE(f.boxes.shown[0].text, std::string("No reference region has been selected. Process is stopped."));
    // A stopped run opens no result window.
    QCOMPARE(f.w->Windows().Count(), 1);
  }

  void toolModesFollowThePanelAndTheStrip() {
    Fixture f;
    TfrmMDIParent& w = *f.w;
    f.Open(BlueCastPicture())->Saved = true;  // closes without a question
    w.UpdateCommandStates();
    QVERIFY(f.Panel().btWhite->isEnabled());
    QTest::mouseClick(f.Panel().btWhite, Qt::LeftButton);
    // The window's tool mode is shared by the panel and the tool bar: White sets 3, zooming in
    // sets 1 and releases White, and a click on a palette colour sets 6 and releases the zoom.
    QCOMPARE(w.ToolMode, 3);
    w.Commands().tbZoomIn->trigger();
    QCOMPARE(w.ToolMode, 1);
    QVERIFY(!f.Panel().btWhite->isChecked());
    TMainWindowMessage add(msgAddColor, 0x00332211);
    // sendEvent delivers at once, so the colour is in the strip before the click, and the event
    // may live on the stack.
    QCoreApplication::sendEvent(&w, &add);
    QTest::mouseClick(f.Strip().PaletteBox, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(w.ToolMode, 6);
    QVERIFY(f.Panel().btSelectRegions->isChecked());
    QVERIFY(!w.Commands().tbZoomIn->isChecked());
    // With no picture the reference tools are off.
    QVERIFY(w.Windows().CloseAll());
    // Closed windows may go away only as events are handled, so each try refreshes the command
    // states before looking.
    QTRY_VERIFY((w.UpdateCommandStates(), !f.Panel().btWhite->isEnabled()));
    QVERIFY(!f.Panel().cbAuto->isEnabled());
  }

  void collectionAtStartAndExit() {
    Fixture f;
    TfrmMDIParent& w = *f.w;
    // $049A: a colour taken from a picture, red in the low byte.
    TMainWindowMessage add(msgAddColor, 0x00332211);
    QCoreApplication::sendEvent(&w, &add);
    QCOMPARE(w.Collection().Count(), 1);
    // 0x00332211 splits into red 0x11 = 17, green 0x22 = 34 and blue 0x33 = 51.
    QCOMPARE(f.Strip().lblRGB->text(), QString("R:17, G:34, B:51"));
    QVERIFY(w.CollectionModified);
    const std::string name = w.CollectionFolder + "/mine.col";
    // Stands in for the file dialog: saving gets the name, opening gets an empty one.
    f.Strip().AskFileName = [&](bool save) { return save ? name : std::string(); };
    w.Commands().mn_SavePaletteAs->trigger();
    QCOMPARE(w.CollectionFileName, name);

    // The next start opens it; a change is saved at exit without a question.
    f.Restart();
    QCOMPARE(f.w->Collection().Count(), 1);
    QCOMPARE(f.w->CollectionFileName, name);
    TMainWindowMessage again(msgAddColor, 0x00FFFFFF);
    QCoreApplication::sendEvent(f.w.get(), &again);
    f.Restart();
    QVERIFY(f.boxes.shown.empty());
    QCOMPARE(f.w->Collection().Count(), 2);

    // Without the option, a modified collection is offered for saving at exit.
    f.w->Config().SaveCollectionOnExit = false;
    TMainWindowMessage third(msgAddColor, 0x000000FF);
    QCoreApplication::sendEvent(f.w.get(), &third);
    f.boxes.answers = {false};
    f.Restart();
    QCOMPARE(f.boxes.shown.size(), size_t(1));
    QCOMPARE(f.boxes.shown[0].text, std::string("Collection was modified. Save it?"));
    // The third colour was declined at exit, so the file still has the two saved before.
    QCOMPARE(f.w->Collection().Count(), 2);
  }
};

QTEST_MAIN(MainWindowCorrectionTest)
#include "MainWindowCorrectionTest.moc"
