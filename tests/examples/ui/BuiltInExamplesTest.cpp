// The built-in examples as the build ships them (bin/Images): each plays to
// its end offscreen, and its last picture is the one the colour core makes
// from the same pictures with the same marks and the example's own
// settings, without any window.
//
// Notes and pauses are shortened to keep the test quick; glides and clicks
// are played as they are. TINTWELL_BUILTIN_FULL=1 plays them at full length
// (raise QTEST_FUNCTION_TIMEOUT: the rows share one watchdog of 5 minutes)
// from the Examples menu and prints how long each took;
// TINTWELL_BUILTIN_SHOTS=folder saves the main window at each example's end.
#include <QElapsedTimer>
#include <QtTest>
#include <filesystem>
#include <optional>

#include "BuiltInExamples.h"
#include "EngineTestSupport.h"
#include "MainWindowFixture.h"
#include "app/ui/ExampleCommands.h"
#include "base/Configuration.h"
#include "base/ui/EditBoxes.h"
#include "correction/Measurements.h"
#include "correction/ProcessingControl.h"
#include "correction/ui/Background.h"
#include "correction/ui/OperationPanel.h"
#include <QAbstractItemView>
#include <QComboBox>
#include "panorama/PanoramaModel.h"
#include "panorama/ui/Panorama.h"
#include "printing/PrintLayoutEditor.h"
#include <QMenuBar>
#include <QMenu>
#include "printing/ui/Print.h"
#include <QFile>
#include <QTimer>
#include <QPushButton>
#include "examples/Playback.h"
#include "examples/ui/ExampleEngine.h"
#include "image/ImageFiles.h"

namespace fs = std::filesystem;

namespace {

const fs::path Shipped = fs::path(TINTWELL_BIN_DIR) / "Images";

// The main window over a program folder holding a copy of the shipped
// examples and pictures and the TIFF library.
struct Fixture : MainWindowFixture {
  Fixture() : MainWindowFixture(QSize(700, 420)) {
    fs::copy(Shipped, fs::path(dir / "Images"), fs::copy_options::recursive);
    fs::copy_file(fs::path(TINTWELL_BIN_DIR) / "TIFF.so", fs::path(dir / "TIFF.so"));
    SetBeepHandler([this] { ++beeps; });
    QApplication::setActiveWindow(&w);
    [] { QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive); }();
  }
  ~Fixture() { SetBeepHandler({}); }
  int beeps = 0;
};

// What the core makes of the example's runs: the pictures read from the
// shipped files, the marks as regions, the settings from the example file.
std::unique_ptr<TDIBImage> CoreResult(const TBuiltInExample& plan, std::vector<std::string>& asked) {
  const std::string folder = (Shipped / "").string();
  TShowList file;
  if (file.LoadExampleFile(folder + "Example" + std::to_string(plan.Number) + ".shw") != exOk) return nullptr;
  TProgramConfiguration config;
  SetConfigDefaults(config, folder);
  TRefColorList collection;
  ReadSettingsSnapshot(file.Settings, config, collection, folder);
  TScriptedPrompts prompts;
  TRecordingProgress progress;
  TProcessingControl control(config, prompts, progress);
  FakeMessageBoxes boxes;
  TImageFileHost host{boxes};
  std::unique_ptr<TDIBImage> result;
  for (const TBuiltInRun& run : plan.Runs) {
    std::unique_ptr<TDIBImage> image;
    if (run.OnResult)
      image = std::move(result);
    else if (!OpenImageFile(folder + run.Picture, image, host))
      return nullptr;
    if (!image) return nullptr;
    config.ImageOperation = run.Operation;
    TRefRegionList regions, areas;
    for (const TBuiltInMark& m : run.Marks) {
      const uint8_t* c = config.CurrentColor;
      auto region = Region(m.Kind, m.Rect, m.Kind == rkColor ? TColorRef(c[0] | c[1] << 8 | c[2] << 16) : 0);
      (m.Kind >= rkInternalArea ? areas : regions).Add(std::move(region));
    }
    TImageWindowData window{image.get(), &regions, &areas};
    NaturalWhiteBlack(*image, window.NaturalWhite, window.NaturalBlack);
    prompts.backgroundAnswer = run.BackgroundAnswer == 1 ? TBackgroundAnswer::Special : TBackgroundAnswer::Usual;
    const size_t before = prompts.asked.size();
    TRunOutcome out = control.RunOperation(run.Operation, window, run.Repeat);
    // the question about a great background comes exactly where the example answers it
    const bool askedBackground = prompts.asked.size() > before && prompts.asked.back() == "background";
    if (askedBackground != (run.BackgroundAnswer != 0)) return nullptr;
    if (askedBackground) prompts.asked.pop_back();
    if (!out.Success) return nullptr;
    result = out.NewImage ? std::move(out.NewImage) : std::move(image);
  }
  asked = prompts.asked;
  return result;
}

// The layout of the print dialog's pictures.
struct TSheet {
  struct TPlaced {
    std::string Name;
    int32_t Left, Top, Width, Height;
    bool operator==(const TPlaced&) const = default;
  };
  std::vector<TPlaced> Pictures;
  PrinterGeometry Geometry{};
  long double ScaleX = 0, ScaleY = 0;
};
TSheet SheetOf(const TPrintLayoutEditor& editor) {
  TSheet sheet;
  sheet.Geometry = editor.Geometry();
  sheet.ScaleX = editor.ScaleX(), sheet.ScaleY = editor.ScaleY();
  for (int i = 0; editor.Images() && i < editor.Images()->Count(); ++i) {
    const TPrintedImage& p = *editor.Images()->Items(i);
    sheet.Pictures.push_back({p.Name, p.Left, p.Top, p.Width, p.Height});
  }
  return sheet;
}

class TNoView : public TPrintLayoutView {
 public:
  void ShowBox(TBox, long double, int32_t) override {}
  void ShowSpin(TBox, int32_t) override {}
  void SetBoxRange(TBox, TSpinRange) override {}
  void EnableBox(TBox, bool) override {}
  void ShowCheck(TCheck, bool) override {}
  void ShowUnits(int, const std::string&) override {}
  void ShowImageInfo(const std::string&, const std::string&) override {}
  void ShowTitle(const std::string&) override {}
  void Repaint() override {}
};

}  // namespace

class BuiltInExamplesTest : public QObject {
  Q_OBJECT

 private slots:
  void everyExampleIsShippedWithItsListingAndPictures() {
    for (int n : BuiltInExampleNumbers()) {
      const std::string name = "Example" + std::to_string(n);
      QVERIFY2(fs::is_regular_file(Shipped / (name + ".shw")), name.c_str());
      QVERIFY2(fs::file_size(Shipped / (name + ".txt")) > 200, name.c_str());
      TShowList list;
      QCOMPARE(list.LoadExampleFile((Shipped / (name + ".shw")).string()), int(exOk));
      QVERIFY(list.Header.RecordedScreenWidth <= 1280 && list.Header.RecordedScreenHeight <= 720);
      QCOMPARE(int(list.Header.RecordedWindowState), 2);
      QVERIFY(!ExampleTitle(list.Header).empty());
      int notes = 0;
      for (int i = 0; i < list.Count(); ++i) {
        const TShowCommand& c = *list.Items(i);
        if (const auto* f = std::get_if<TShowCmdOpenFile>(&c)) QVERIFY2(fs::is_regular_file(f->Path), f->Path.c_str());
        if (const auto* m = std::get_if<TShowCmdMouse>(&c)) QVERIFY(!m->ScaleX && !m->ScaleY);
        notes += CommandKind(c) == ckNote;
      }
      QVERIFY2(notes >= 4, name.c_str());
    }
    // each picture at most one megapixel
    for (const auto& entry : fs::directory_iterator(Shipped)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".bmp" && ext != ".jpg" && ext != ".tif") continue;
      std::unique_ptr<TDIBImage> image;
      FakeMessageBoxes boxes;
      TImageFileHost host{boxes};
      QVERIFY2(OpenImageFile(entry.path().string(), image, host), entry.path().c_str());
      QVERIFY(int64_t{image->Width()} * image->Height() <= 1000000);
    }
  }

  // The help lists every shipped example by its menu caption and the
  // player's page links to it.
  void helpPageListsTheShippedExamples() {
    auto text = [](const char* name) {
      QFile file(QStringLiteral(":/help/") + name);
      return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QVERIFY(text("player.html").contains("href=\"builtin-examples.html\""));
    const QString page = text("builtin-examples.html");
    Fixture f;
    for (int n : BuiltInExampleNumbers()) {
      const QString caption = f.w.Examples().ExampleItem(n)->text();
      QVERIFY2(page.contains(caption.toHtmlEscaped().replace("&quot;", "\"")), qPrintable(caption));
    }
  }

  // The examples click the question's button by its place in the dialog.
  void backgroundQuestionButtonIsWhereTheExamplesClick() {
    long double coefficient = 1.0L;
    TBackgroundForm form(coefficient);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint p(BuiltInBackgroundUsualPoint.X, BuiltInBackgroundUsualPoint.Y);
    const QRect usual(form.btUsual->mapTo(&form, QPoint(0, 0)), form.btUsual->size());
    QVERIFY2(usual.adjusted(4, 4, -4, -4).contains(p),
             qPrintable(QStringLiteral("Usual button at %1,%2 %3x%4").arg(usual.x()).arg(usual.y()).arg(usual.width()).arg(usual.height())));
  }

  void printDialogCancelIsWhereTheExamplesClick() {
    TProgramConfiguration config;
    SetConfigDefaults(config, "");
    FakeMessageBoxes boxes;
    TSessionPrinterAccess printer;
    TempDir dir;
    auto image = PatternImage(64, 48);
    TPrintedImageList list;  // outlives the dialog that shows it
    TPrintForm form(config, boxes, printer, dir / "Tintwell.prn", [](int) {});
    auto item = std::make_unique<TPrintedImage>();
    item->Name = "a.bmp";
    item->Image = image.get();
    list.Add(std::move(item));
    form.SetImages(&list);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint p(BuiltInPrintCancelPoint.X, BuiltInPrintCancelPoint.Y);
    const QRect cancel(form.btCancel->mapTo(&form, QPoint(0, 0)), form.btCancel->size());
    QVERIFY2(cancel.adjusted(4, 4, -4, -4).contains(p),
             qPrintable(QStringLiteral("Cancel at %1,%2 %3x%4").arg(cancel.x()).arg(cancel.y()).arg(cancel.width()).arg(cancel.height())));
  }

  // "Image", then "Panorama..." in the menu it opens, and the panorama
  // window's Start, where Example 14 clicks them.
  void panoramaMenuAndStartAreWhereTheExamplesClick() {
    Fixture f;
    QMenuBar* bar = f.w.menuBar();
    QMenu* image = f.w.Commands().mmnImage;
    const QRect item(bar->mapTo(&f.w, bar->actionGeometry(image->menuAction()).topLeft()),
                     bar->actionGeometry(image->menuAction()).size());
    const QPoint m(BuiltInImageMenuPoint.X, BuiltInImageMenuPoint.Y);
    QVERIFY2(item.adjusted(2, 2, -2, -2).contains(m),
             qPrintable(QStringLiteral("Image at %1,%2 %3x%4").arg(item.x()).arg(item.y()).arg(item.width()).arg(item.height())));
    // where the menu bar drops it (the example's own click opens it while it plays)
    image->popup(bar->mapToGlobal(bar->actionGeometry(image->menuAction()).bottomLeft()));
    QTRY_VERIFY(image->isVisible());
    const QRect panorama(image->mapTo(image, image->actionGeometry(f.w.Commands().mnPanorama).topLeft()),
                         image->actionGeometry(f.w.Commands().mnPanorama).size());
    const QPoint inMenu = image->mapFromGlobal(f.w.mapToGlobal(QPoint(BuiltInPanoramaItemPoint.X, BuiltInPanoramaItemPoint.Y)));
    const QPoint menuAt = f.w.mapFromGlobal(image->mapToGlobal(panorama.topLeft()));
    const bool onItem = panorama.adjusted(2, 2, -2, -2).contains(inMenu);
    image->close();
    QVERIFY2(onItem, qPrintable(QStringLiteral("Panorama... at %1,%2 %3x%4").arg(menuAt.x()).arg(menuAt.y()).arg(panorama.width()).arg(panorama.height())));

    TPanoramaForm form(&f.w);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect start(form.btOK->mapTo(form.ButtonPanel, QPoint(0, 0)), form.btOK->size());
    QVERIFY2(start.adjusted(3, 3, -3, -3).contains(QPoint(BuiltInPanoramaStartPoint.X, BuiltInPanoramaStartPoint.Y)),
             qPrintable(QStringLiteral("Start at %1,%2 %3x%4").arg(start.x()).arg(start.y()).arg(start.width()).arg(start.height())));
  }

  // "Correct layer" in the dropped "Image operation" list, where Example 12
  // clicks it: the list as it drops from "Correct image" in the maximized
  // main window (as the example plays it).
  void correctLayerItemIsWhereTheExampleClicks() {
    Fixture f;
    f.w.showMaximized();
    QTRY_COMPARE(f.w.frameGeometry(), f.w.screen()->availableGeometry());
    QComboBox* combo = f.w.findChild<TOperationPanel*>()->cmbImageOperation;
    QCOMPARE(combo->currentIndex(), int(opCorrectImage));
    combo->showPopup();
    QTRY_VERIFY(combo->view()->isVisible());
    QAbstractItemView* list = combo->view();
    const QRect item = list->visualRect(combo->model()->index(opCorrectLayer, 0));
    const QRect inBox(combo->mapFromGlobal(list->viewport()->mapToGlobal(item.topLeft())), item.size());
    combo->hidePopup();
    QVERIFY2(inBox.adjusted(2, 2, -2, -2).contains(QPoint(BuiltInCorrectLayerItemPoint.X, BuiltInCorrectLayerItemPoint.Y)),
             qPrintable(QStringLiteral("Correct layer at %1,%2 %3x%4").arg(inBox.x()).arg(inBox.y()).arg(inBox.width()).arg(inBox.height())));
  }

  void playsToItsEndAndMakesWhatTheCoreMakes_data() {
    QTest::addColumn<int>("number");
    for (int n : BuiltInExampleNumbers()) QTest::newRow(("Example" + std::to_string(n)).c_str()) << n;
  }
  void playsToItsEndAndMakesWhatTheCoreMakes() {
    QFETCH(int, number);
    // 1: from the menu at full length; 2: started directly at full length
    const int fullMode = qEnvironmentVariableIntValue("TINTWELL_BUILTIN_FULL");
    const bool full = fullMode == 1 || fullMode == 2;
    TBuiltInExample plan;
    TShowList scratch;
    QVERIFY(MakeBuiltInExample(number, "", plan, scratch));

    Fixture f;
    f.boxes.answers = {true};  // "must open up full size": yes
    // Dialogs run for real: the example's own clicks answer them. The print
    // dialog's layout is kept as it was when the example closed it.
    std::optional<TSheet> printed;
    for (int i = 0; i < 4; ++i)
      f.dialogs.handlers.push_back([&](QDialog& d) {
        const int result = d.exec();
        if (auto* form = qobject_cast<TPrintForm*>(&d)) printed = SheetOf(form->Editor());
        return result;
      });
    TExampleCommands& x = f.w.Examples();
    QElapsedTimer t;
    t.start();
    if (fullMode == 1) {
      x.ExampleItem(number)->trigger();
    } else {
      TShowList& list = x.Show();
      QVERIFY(list.LoadExample(f.dir / ("Images/Example" + std::to_string(number) + ".shw"), nullptr));
      for (int i = 0; i < list.Count(); ++i) {
        if (fullMode == 2) break;
        if (auto* n = std::get_if<TShowCmdNote>(list.Items(i))) n->DisplayTime = 20;
        if (auto* d = std::get_if<TShowCmdDelay>(list.Items(i))) d->Duration = 5;
      }
      QVERIFY(x.Engine().StartExample(true));
    }
    QVERIFY(x.Engine().PlayingExample());
    // Waited on by the clock: notes block the event loop for seconds, which
    // QTRY's count of its own steps does not follow.
    while (x.Engine().PlayingExample() && t.elapsed() < (full ? 280000 : 120000)) QTest::qWait(20);
    QVERIFY(!x.Engine().PlayingExample());
    if (full) qInfo("Example%d played in %.1f s", number, t.elapsed() / 1000.0);
    // "Example is over" and nothing else: no error, no question
    // (the question whether to open up full size aside: the test's screen is small)
    std::vector<std::string> said;
    for (const auto& b : f.boxes.shown)
      if (b.text.rfind("For playing this example", 0) != 0) said.push_back(b.text);
    int questions = 0;
    for (const TBuiltInRun& run : plan.Runs) questions += run.BackgroundAnswer != 0;
    QCOMPARE(int(f.dialogs.seen.size()),
             questions + (plan.Printed.empty() ? 0 : 1) + (plan.Stitched.empty() ? 0 : 1));
    std::string all;
    for (const std::string& t : said) all += t + " | ";
    QVERIFY2(said.size() == 1, all.c_str());
    QCOMPARE(said.back(), std::string("Example is over"));
    QCOMPARE(f.beeps, 0);

    // TINTWELL_BUILTIN_SHOTS=folder: the main window as the example left it
    if (const QString shots = qEnvironmentVariable("TINTWELL_BUILTIN_SHOTS"); !shots.isEmpty())
      QVERIFY(f.w.grab().save(shots + QStringLiteral("/example-%1-end.png").arg(number, 2, 10, QChar('0'))));
    if (!plan.Printed.empty()) {
      // The print dialog opened once over all pictures and was cancelled:
      // nothing printed, the pictures as they were. Its sheet is the one the
      // layout model makes of the same pictures for the same printer.
      QCOMPARE(f.w.Windows().Count(), int(plan.Printed.size()));
      QVERIFY(printed);
      TPrintedImageList list;
      std::vector<std::unique_ptr<TDIBImage>> images;
      FakeMessageBoxes boxes;
      TImageFileHost host{boxes};
      for (auto it = plan.Printed.rbegin(); it != plan.Printed.rend(); ++it) {  // front to back: the last opened first
        images.emplace_back();
        QVERIFY(OpenImageFile((Shipped / *it).string(), images.back(), host));
        auto item = std::make_unique<TPrintedImage>();
        item->Name = *it;
        item->Image = images.back().get();
        list.Add(std::move(item));
      }
      TNoView view;
      TPrintLayoutEditor editor(view);
      editor.SetPrinter(printed->Geometry, printed->ScaleX, printed->ScaleY);
      editor.SetImages(&list);
      const TSheet expected = SheetOf(editor);
      QCOMPARE(printed->Pictures.size(), plan.Printed.size());
      QVERIFY(printed->Pictures == expected.Pictures);
      for (const auto& p : printed->Pictures) QVERIFY(p.Width > 0 && p.Height > 0);
      return;
    }
    if (!plan.Stitched.empty()) {
      // The three frames and the panorama, in a new window. The frames were
      // drawn from one landscape 450 pixels apart (600 wide, 150 overlap):
      // the left frame stays at (40, 40), the right is dragged first, the
      // middle last, so the middle lies on top, then the right, the left.
      // The core composes the same files at that placement.
      QCOMPARE(f.w.Windows().Count(), int(plan.Stitched.size()) + 1);
      TfrmMDIChild* last = f.w.ActiveImageWindow();
      QVERIFY(last && last->Image);
      std::vector<std::unique_ptr<TDIBImage>> frames;
      FakeMessageBoxes boxes;
      TImageFileHost host{boxes};
      TPanoramaModel model;
      for (auto it = plan.Stitched.rbegin(); it != plan.Stitched.rend(); ++it) {  // the last opened on top
        frames.emplace_back();
        QVERIFY(OpenImageFile((Shipped / *it).string(), frames.back(), host));
        model.Add(*it, frames.back()->Header, frames.back()->Bits);
      }
      auto record = [&](const char* name) {
        for (const auto& r : model.Images())
          if (r->Name == name) return r.get();
        return static_cast<TImagePanoramaData*>(nullptr);
      };
      const struct {
        const char* Name;
        TPoint At;
      } placed[] = {{"Panorama1.jpg", {40, 40}}, {"Panorama3.jpg", {940, 40}}, {"Panorama2.jpg", {490, 40}}};
      for (const auto& p : placed) {
        TImagePanoramaData* r = record(p.Name);
        QVERIFY(r);
        model.Move(r, p.At.X - r->Position.X, p.At.Y - r->Position.Y);
        model.BringToFront(r);
      }
      std::unique_ptr<TDIBImage> expected;
      QCOMPARE(ComposePanorama(model, expected), int(panOk));
      QCOMPARE(expected->Width(), 1500);
      QCOMPARE(expected->Height(), 400);
      QVERIFY(SamePicturePixels(*last->Image, *expected));
      return;
    }
    // each picture opened, and each run's result in a new window
    int opened = 0;
    for (int i = 0; i < x.Show().Count(); ++i) opened += CommandKind(*x.Show().Items(i)) == ckOpenFile;
    QCOMPARE(f.w.Windows().Count(), opened + int(plan.Runs.size()));
    TfrmMDIChild* last = f.w.ActiveImageWindow();
    QVERIFY(last && last->Image);

    std::vector<std::string> asked;
    std::unique_ptr<TDIBImage> expected = CoreResult(plan, asked);
    QVERIFY(expected);
    QVERIFY2(asked.empty(), asked.empty() ? "" : asked.front().c_str());
    QVERIFY(SamePicturePixels(*last->Image, *expected));
  }
};

QTEST_MAIN(BuiltInExamplesTest)
#include "BuiltInExamplesTest.moc"
