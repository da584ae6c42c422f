// Example playback on the live main window (offscreen): examples made here
// are played through the engine's own pointer; the input filter keeps the
// user's input out.
#include <QElapsedTimer>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <map>
#include <tuple>

#include "EngineTestSupport.h"
#include "MainWindowFixture.h"
#include "app/ui/ExampleCommands.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/ImageFileCommands.h"
#include "app/ui/OptionsForm.h"
#include "base/ui/EditBoxes.h"
#include "correction/Measurements.h"
#include "correction/ProcessingControl.h"
#include "correction/ui/MDIChild.h"
#include "correction/ui/OperationPanel.h"
#include "examples/ui/ExampleEngine.h"
#include "examples/ui/PlayShow.h"
#include "image/Bitmap.h"

namespace {

TShowCmdMouse Mouse(uint8_t action, uint8_t anchor, int x, int y, int window = -1) {
  TShowCmdMouse m;
  m.Action = action;
  m.Anchor = anchor;
  m.X = x;
  m.Y = y;
  m.WindowNumber = window;
  return m;
}

// Opens the picture and drags a reference white over (x0, y0)-(x1, y1) of it.
void OpenAndMarkWhite(TShowList& list, const std::string& picture, int x0 = 10, int y0 = 10, int x1 = 40,
                      int y1 = 30) {
  list.AddOpenFile(picture);
  list.AddMouse(Mouse(saMouseMove, snWhite, 5, 5));
  list.AddMouse(Mouse(saLButtonClick, snWhite, 5, 5));
  list.AddMouse(Mouse(saMouseMove, snChildImage, x0, y0, 1));
  list.AddMouse(Mouse(saLButtonDown, snChildImage, x0, y0, 1));
  list.AddMouse(Mouse(saMouseMove, snChildImage, x1, y1, 1));
  list.AddMouse(Mouse(saLButtonUp, snChildImage, x1, y1, 1));
}

// A picture with something to correct: a textured background and a light
// sheet with a cast at (100, 70)-(150, 110).
std::unique_ptr<TDIBImage> ScenePicture() {
  auto image = PatternImage(160, 120, 11);
  for (int y = 0; y < image->Height(); ++y)
    for (int x = 0; x < image->Width(); ++x) {
      uint8_t* p = image->Row(y) + 3 * x;
      const bool sheet = x >= 100 && x < 150 && y >= 70 && y < 110;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sheet ? 190 + c * 12 + p[c] % 8 : 40 + p[c] % 120);
    }
  return image;
}

// What the core makes of the picture file with these regions and settings,
// without any window: the reference for a played correction.
std::unique_ptr<TDIBImage> CoreResult(const std::string& picture, const std::vector<TRefRegion>& marks,
                                      TProgramConfiguration config) {
  std::unique_ptr<TDIBImage> image;
  if (ReadBitmapFile(picture, image) != bmpOk) return nullptr;
  TRefRegionList regions, areas;
  for (const TRefRegion& m : marks) regions.Add(Region(m.Kind, m.Rect));
  TImageWindowData window{image.get(), &regions, &areas};
  NaturalWhiteBlack(*image, window.NaturalWhite, window.NaturalBlack);
  config.CreateNewWindow = false;
  TScriptedPrompts prompts;
  TRecordingProgress progress;
  TProcessingControl control(config, prompts, progress);
  if (!control.RunOperation(config.ImageOperation, window, false).Success || !prompts.asked.empty()) return nullptr;
  return image;
}

// Counts the presses that reach each of our windows from the example's
// pointer while `counting` says so.
struct PressCounter : QObject {
  const TInputInjector& injector;
  std::function<bool()> counting;
  std::map<QWindow*, int> presses;
  PressCounter(const TInputInjector& i, std::function<bool()> when) : injector(i), counting(std::move(when)) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress && injector.IsOurs(e) && counting())
      if (auto* w = qobject_cast<QWindow*>(o)) ++presses[w];
    return false;
  }
};

// A main window whose program folder has an Images folder with a picture,
// active (playback waits while the program is in the background), counting
// beeps.
struct Fixture : MainWindowFixture {
  int beeps = 0;
  // Small enough for the offscreen screen (800 × 600): points are clamped to it.
  Fixture() : MainWindowFixture(QSize(600, 300)) {
    std::filesystem::create_directory(dir / "Images");
    auto image = PatternImage(120, 90, 5);
    WriteBitmapFile(dir / "Images/pic.bmp", image->Header, image->Bits);
    SetBeepHandler([this] { ++beeps; });
    w.Config().PromptToSave = false;
    QApplication::setActiveWindow(&w);
    // A loaded X server and window manager may take a while to activate it.
    [] { QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationActive, 20000); }();
  }
  ~Fixture() { SetBeepHandler({}); }
  TExampleCommands& X() { return w.Examples(); }
  // The shared example, emptied, with the current settings.
  TShowList& Shared() {
    TShowList& list = w.Examples().Show();
    list.Reset();
    list.Settings = MakeSettingsSnapshot(w.Config(), w.Collection());
    return list;
  }
  TExampleEngine& E() { return w.Examples().Engine(); }
  // Saves list as Images/<name>.shw with the current settings.
  std::string Save(TShowList& list, const std::string& name) {
    list.Header.RecordedToolbarX = 0;
    list.Header.RecordedPanelHeight = 0;
    list.Settings = MakeSettingsSnapshot(w.Config(), w.Collection());
    const std::string path = dir / ("Images/" + name + ".shw");
    if (!list.SaveExample(path, nullptr)) qFatal("cannot save %s", path.c_str());
    return path;
  }
  QWidget* Control(const char* name) { return w.findChild<QWidget*>(QString::fromLatin1(name)); }
};

}  // namespace

class ExamplePlaybackTest : public QObject {
  Q_OBJECT

 private slots:
  void menuExampleOpensClicksDragsNotesAndWaits() {
    Fixture f;
    f.w.Config().ExampleSpeed = 20;
    TShowList list;
    OpenAndMarkWhite(list, f.dir / "Images/pic.bmp");
    list.AddNote(150, "Reference white\r\n<b>not bold</b>");
    list.AddDelay(200);
    f.Save(list, "Example9");

    QElapsedTimer t;
    t.start();
    f.X().ExampleItem(9)->trigger();
    QVERIFY(f.E().PlayingExample());
    QVERIFY(f.w.windowTitle().endsWith(
        ", example: Example9.shw, Esc - stop, Page Up - increase speed, Page Down - reduce speed"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.E().PlayingExample(), 20000);
    QVERIFY(t.elapsed() >= 350);  // the note and the delay blocked their time
    QCOMPARE(f.w.windowTitle(), QString::fromLatin1(TfrmMDIParent::Title));
    QCOMPARE(f.boxes.shown.size(), size_t(1));
    QCOMPARE(f.boxes.shown[0].caption, std::string("Tintwell"));
    QCOMPARE(f.boxes.shown[0].text, std::string("Example is over"));

    TfrmMDIChild* c = f.w.ActiveImageWindow();
    QVERIFY(c);
    QCOMPARE(f.w.ToolMode, int(tmWhite));
    QCOMPARE(c->Regions.Count(), 1);
    QCOMPARE(int(c->Regions.Items(0)->Kind), int(rkWhite));
    // as a hand's drag from pixel (10, 10) to (40, 30) at 1:1 makes it
    QCOMPARE(c->Regions.Items(0)->Rect, (TRect{10, 10, 40, 30}));
    // the note is plain text, shown and gone
    QCOMPARE(f.E().NoteWindow()->textFormat(), Qt::PlainText);
    QCOMPARE(f.E().NoteWindow()->text(), QString("Reference white\n<b>not bold</b>"));
    QVERIFY(!f.E().NoteWindow()->isVisible());
    QCOMPARE(f.beeps, 0);
  }

  // The picture a played example makes is the one the same marks make by
  // hand: the example's clicks reach the program's own commands.
  void playedCorrectionEqualsTheSameMarksByHand() {
    Fixture f;
    f.w.Config().ExampleSpeed = 20;
    f.w.Config().CreateNewWindow = true;
    TShowList& list = f.Shared();
    OpenAndMarkWhite(list, f.dir / "Images/pic.bmp");
    list.AddMouse(Mouse(saMouseMove, snStart, 6, 6));
    list.AddMouse(Mouse(saLButtonClick, snStart, 6, 6));
    QVERIFY(f.E().StartExample(false));
    QTRY_VERIFY_WITH_TIMEOUT(!f.E().PlayingExample(), 10000);
    QCOMPARE(f.w.Windows().Count(), 2);  // the picture and its corrected copy
    TfrmMDIChild* played = f.w.ActiveImageWindow();
    QVERIFY(played->Image);

    QVERIFY(f.w.FileCommands().OpenImageFile(f.dir / "Images/pic.bmp"));
    TfrmMDIChild* hand = f.w.ActiveImageWindow();
    auto region = std::make_unique<TRefRegion>();
    region->Kind = rkWhite;
    region->Rect = TRect{10, 10, 40, 30};
    hand->Regions.Add(std::move(region));
    f.w.btStartClick();
    TfrmMDIChild* byHand = f.w.ActiveImageWindow();
    QVERIFY(byHand != hand && byHand != played);
    QVERIFY(SamePicturePixels(*played->Image, *byHand->Image));
    QVERIFY(!SamePicturePixels(*played->Image, *hand->Image));  // it did change the picture
  }

  // A drag on a picture that the example zoomed in (Zoom In tool, clicked
  // twice on the picture) and that is scrolled: the regions are the
  // rectangle in picture pixels, and Start gives the core's pixels for it.
  void dragOnZoomedScrolledWindowGivesTheCoresPixels() {
    Fixture f;
    f.w.Config().ExampleSpeed = 20;
    f.w.Config().CreateNewWindow = true;
    f.w.Config().AdjustSizeAfterZoom = false;
    const std::string picture = f.dir / "Images/scene.bmp";
    auto scene = ScenePicture();
    QCOMPARE(WriteBitmapFile(picture, scene->Header, scene->Bits), 0);
    TShowList& list = f.Shared();
    list.AddOpenFile(picture);
    for (const auto& [action, anchor, x, y] : std::vector<std::tuple<uint8_t, uint8_t, int, int>>{
             {saMouseMove, snZoomIn, 4, 4}, {saLButtonClick, snZoomIn, 4, 4},
             {saMouseMove, snChildImage, 130, 95}, {saLButtonClick, snChildImage, 130, 95},
             {saMouseMove, snChildImage, 130, 95}, {saLButtonClick, snChildImage, 130, 95},
             {saMouseMove, snWhite, 5, 5}, {saLButtonClick, snWhite, 5, 5},
             {saMouseMove, snChildImage, 105, 75}, {saLButtonDown, snChildImage, 105, 75},
             {saMouseMove, snChildImage, 145, 105}, {saLButtonUp, snChildImage, 145, 105},
             {saMouseMove, snStart, 6, 6}, {saLButtonClick, snStart, 6, 6}})
      list.AddMouse(Mouse(action, anchor, x, y, 1));
    list.Settings = MakeSettingsSnapshot(f.w.Config(), f.w.Collection());
    QVERIFY(f.E().StartExample(false));
    const TProgramConfiguration settings = f.w.Config();  // as Start reads them (it resets the gamma)
    QTRY_VERIFY_WITH_TIMEOUT(!f.E().PlayingExample(), 10000);
    QCOMPARE(f.w.Windows().Count(), 2);
    TfrmMDIChild* source = nullptr;
    for (TfrmMDIChild* c : f.w.ImageWindowsFrontToBack())
      if (c->FileName == picture) source = c;
    QVERIFY(source);
    QVERIFY2(source->Canvas()->horizontalScrollBar()->value() > 0 || source->Canvas()->verticalScrollBar()->value() > 0,
             "the picture is not scrolled");
    QCOMPARE(source->Regions.Count(), 1);
    QCOMPARE(int(source->Regions.Items(0)->Kind), int(rkWhite));
    // Zoomed in, the corner that moves takes in the pixel under the pointer,
    // as for a hand.
    QCOMPARE(source->Zoom, 3);
    QCOMPARE(source->Regions.Items(0)->Rect, (TRect{105, 75, 146, 106}));
    TfrmMDIChild* result = f.w.ActiveImageWindow();
    QVERIFY(result != source && result->Image);
    TRefRegion white;
    white.Kind = rkWhite;
    white.Rect = {105, 75, 146, 106};
    const auto core = CoreResult(picture, {white}, settings);
    QVERIFY(core);
    QVERIFY(SamePicturePixels(*result->Image, *core));
    QVERIFY(!SamePicturePixels(*result->Image, *scene));
    QCOMPARE(f.beeps, 0);
  }

  // The example's click on Start really happens (a press reaches a window of
  // ours), but runs the correction only where Start is enabled and nothing
  // covers it. On Wayland a window's place is only what the client asked
  // for (Qt takes every one to be at 0, 0; the compositor puts it where it
  // likes): a cover that Qt places over Start takes nothing, the point goes
  // to the window its anchor names, and Start runs.
  void startDisabledOrCoveredRunsNothing() {
    struct Row {
      const char* name;
      bool openPicture, covered;
    };
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    for (const Row row : {Row{"enabled", true, false}, Row{"disabled", false, false}, Row{"covered", true, true}}) {
      Fixture f;
      f.w.Config().ExampleSpeed = 20;
      f.w.Config().CreateNewWindow = true;
      QWidget* start = f.Control("btStart");
      QVERIFY(start);
      // A window of ours over the Start button (as the player or a
      // parameters window could be).
      QWidget cover(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
      auto onStart = [&] { return QRect(start->mapToGlobal(QPoint(0, 0)), start->size()).adjusted(-4, -4, 4, 4); };
      auto place = [&](const QRect& r) {
        if (wayland)
          cover.resize(r.right() + 1, r.bottom() + 1);
        else
          cover.setGeometry(r);
      };
      cover.setGeometry(onStart());
      if (row.covered) {
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        // A loaded window manager may place the cover, or move the main
        // window and Start with it, a moment after they are exposed: the
        // cover follows until it holds Start where Start stayed for a poll.
        QRect last;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
              const QRect now = onStart();
              const bool holds = QRect(cover.mapToGlobal(QPoint(0, 0)), cover.size()).contains(now);
              if (!holds) place(now);
              const bool settled = holds && now == last;
              last = now;
              return settled;
            }(),
            5000);
      }
      TShowList& list = f.Shared();
      if (row.openPicture) {
        OpenAndMarkWhite(list, f.dir / "Images/pic.bmp");
      }
      list.AddMouse(Mouse(saMouseMove, snStart, 6, 6));
      list.AddMouse(Mouse(saLButtonClick, snStart, 6, 6));
      // The click on Start only: its events arrive once the engine has moved
      // past it (they are queued).
      PressCounter counter(f.E().Injector(), [&] { return f.E().CommandIndex == list.Count(); });
      QVERIFY(f.E().StartExample(false));
      QTRY_VERIFY_WITH_TIMEOUT(!f.E().PlayingExample(), 10000);
      QCOMPARE(start->isEnabled(), row.openPicture);
      const bool coverTakesIt = row.covered && !wayland;
      const QString where = QStringLiteral("%1: presses main %2, cover %3; cover at %4,%5 %6x%7, Start at %8,%9")
                                .arg(row.name)
                                .arg(counter.presses[f.w.windowHandle()])
                                .arg(counter.presses[cover.windowHandle()])
                                .arg(cover.mapToGlobal(QPoint(0, 0)).x())
                                .arg(cover.mapToGlobal(QPoint(0, 0)).y())
                                .arg(cover.width())
                                .arg(cover.height())
                                .arg(start->mapToGlobal(QPoint(0, 0)).x())
                                .arg(start->mapToGlobal(QPoint(0, 0)).y());
      QVERIFY2(counter.presses[f.w.windowHandle()] == (coverTakesIt ? 0 : 1), qPrintable(where));
      QVERIFY2(counter.presses[cover.windowHandle()] == (coverTakesIt ? 1 : 0), qPrintable(where));
      const int pictures = row.openPicture ? 1 : 0;
      const bool runs = row.openPicture && !coverTakesIt;
      QVERIFY2(f.w.Windows().Count() == pictures + (runs ? 1 : 0), row.name);
      QVERIFY2(f.boxes.shown.empty(), row.name);
      QCOMPARE(f.beeps, 0);
    }
  }

  void escapeStopsAGlideWherePointerIs() {
    Fixture f;
    f.w.Config().ExampleSpeed = 1;
    TShowList& list = f.Shared();
    list.AddMouse(Mouse(saMouseMove, snTopLeft, 10, 10));
    list.AddMouse(Mouse(saMouseMove, snTopLeft, 500, 250));
    list.AddMouse(Mouse(saLButtonClick, snTopLeft, 500, 250));
    QVERIFY(f.E().StartExample(true));
    QTRY_VERIFY(f.E().CommandIndex == 2);
    QTest::qWait(60);
    QTest::keyClick(&f.w, Qt::Key_Escape);
    QVERIFY(!f.E().PlayingExample());
    const QPoint stopped = f.E().Injector().Pos();
    QTest::qWait(50);
    QCOMPARE(f.E().Injector().Pos(), stopped);
    QVERIFY(stopped != f.w.geometry().topLeft() + QPoint(500, 250));
    QVERIFY(f.boxes.shown.empty());  // no "Example is over"
    QCOMPARE(f.beeps, 0);
  }

  // Where the system pointer does not move, the drawn one is where the
  // glide is, at every step; on Wayland inside the window it glides over
  // (the compositor moves no shown window of ours). A stop hides it.
  void drawnPointerFollowsTheGlide() {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) QSKIP("the system pointer moves on X11");
    Fixture f;
    f.w.Config().ExampleSpeed = 1;
    TShowList& list = f.Shared();
    list.AddMouse(Mouse(saMouseMove, snTopLeft, 10, 10));
    list.AddMouse(Mouse(saMouseMove, snTopLeft, 500, 250));
    QVERIFY(f.E().StartExample(true));
    QTRY_VERIFY(f.E().CommandIndex == 2);
    QWidget* drawn = nullptr;
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == QLatin1String("ExamplePointer")) drawn = w;
    QVERIFY(drawn);
    for (int i = 0; i < 3; ++i) {
      QTest::qWait(40);
      QVERIFY(drawn->isVisible());
      QCOMPARE(drawn->mapToGlobal(QPoint(0, 0)), f.E().Injector().Pos());
    }
    QCOMPARE(drawn->isWindow(), !QGuiApplication::platformName().startsWith(QLatin1String("wayland")));
    QTest::keyClick(&f.w, Qt::Key_Escape);
    QVERIFY(!drawn->isVisible());
  }

  // A stop with the button down lets it go: the picture's drag ends.
  void escapeInMidDragReleasesTheButton() {
    Fixture f;
    f.w.Config().ExampleSpeed = 1;
    TShowList& list = f.Shared();
    OpenAndMarkWhite(list, f.dir / "Images/pic.bmp", 5, 5, 115, 85);
    QVERIFY(f.E().StartExample(false));
    QTRY_VERIFY(f.E().CommandIndex == 6);  // gliding with the button held
    TfrmMDIChild* c = f.w.ActiveImageWindow();
    QVERIFY(c);
    QTRY_VERIFY(c->Dragging);
    QCOMPARE(f.E().Injector().Buttons(), Qt::MouseButtons(Qt::LeftButton));
    QTest::keyClick(&f.w, Qt::Key_Escape);
    QVERIFY(!f.E().PlayingExample());
    QCOMPARE(f.E().Injector().Buttons(), Qt::MouseButtons(Qt::NoButton));
    QTRY_VERIFY(!c->Dragging);
    QCOMPARE(QGuiApplication::mouseButtons(), Qt::MouseButtons(Qt::NoButton));
  }

  // A drag toward a point off the picture: the picture keeps the pointer on
  // it, and the glide ends where it is held instead of never arriving.
  void glideHeldBackByThePictureEnds() {
    Fixture f;
    f.w.Config().ExampleSpeed = 20;
    TShowList& list = f.Shared();
    list.AddOpenFile(f.dir / "Images/pic.bmp");
    list.AddMouse(Mouse(saMouseMove, snWhite, 5, 5));
    list.AddMouse(Mouse(saLButtonClick, snWhite, 5, 5));
    list.AddMouse(Mouse(saMouseMove, snChildImage, 5, 5, 1));
    list.AddMouse(Mouse(saLButtonDown, snChildImage, 5, 5, 1));
    list.AddMouse(Mouse(saMouseMove, snTopLeft, 590, 5));
    list.AddMouse(Mouse(saLButtonUp, snRelative, 0, 0));
    QVERIFY(f.E().StartExample(false));
    QTRY_VERIFY_WITH_TIMEOUT(!f.E().PlayingExample(), 5000);
    TfrmMDIChild* c = f.w.ActiveImageWindow();
    QVERIFY(c);
    const QPoint end = c->Canvas()->viewport()->mapFromGlobal(f.E().Injector().Pos());
    QVERIFY(end.x() <= c->Canvas()->viewport()->width());
    QCOMPARE(c->Regions.Count(), 1);
    QVERIFY(!c->Dragging);
  }

  void speedKeysAndForeignInputDuringPlayback() {
    Fixture f;
    TShowList& list = f.Shared();
    list.AddDelay(1);
    list.AddMouse(Mouse(saMouseMove, snTopLeft, 10, 10));
    list.AddMouse(Mouse(saMouseMove, snTopLeft, 500, 10));
    f.w.Config().ExampleSpeed = 20;
    QVERIFY(f.E().StartExample(false));
    QTest::keyClick(&f.w, Qt::Key_PageUp);
    QCOMPARE(f.w.Config().ExampleSpeed, 20);
    QCOMPARE(f.beeps, 1);
    f.w.Config().ExampleSpeed = 1;
    QTest::keyClick(&f.w, Qt::Key_PageDown);
    QCOMPARE(f.w.Config().ExampleSpeed, 1);
    QCOMPARE(f.beeps, 2);
    QTest::keyClick(&f.w, Qt::Key_PageUp);
    QCOMPARE(f.w.Config().ExampleSpeed, 2);
    QCOMPARE(f.beeps, 2);
    // A letter and a click from elsewhere beep once each and do nothing.
    QTest::keyClick(&f.w, Qt::Key_A);
    QCOMPARE(f.beeps, 3);
    auto* zoomIn = static_cast<QToolButton*>(f.Control("tbZoomIn"));
    f.Open(50, 50);
    QVERIFY(zoomIn->isEnabled());
    QTest::mouseClick(zoomIn, Qt::LeftButton);
    QCOMPARE(f.beeps, 5);  // the press and the release
    QCOMPARE(f.w.ToolMode, 0);
    f.E().StopExample(true);
    // and after playback the same click works
    QTest::mouseClick(zoomIn, Qt::LeftButton);
    QCOMPARE(f.w.ToolMode, 1);
    QCOMPARE(f.beeps, 5);
  }

  void clicksReallyClickAndDisabledButtonsDoNothing() {
    Fixture f;
    f.w.Config().ExampleSpeed = 20;
    TShowList& list = f.Shared();
    list.AddMouse(Mouse(saLButtonClick, snZoomIn, 4, 4));  // no picture: disabled
    list.AddOpenFile(f.dir / "Images/pic.bmp");
    list.AddMouse(Mouse(saLButtonClick, snZoomOut, 4, 4));
    QVERIFY(f.E().StartExample(false));
    QTRY_VERIFY(!f.E().PlayingExample());
    QCOMPARE(f.w.ToolMode, 2);  // Zoom Out, clicked by the example
    QVERIFY(!f.Control("tbZoomIn")->property("down").toBool());
  }

  // Playback goes on inside the modal loop its own click opens, and through
  // a menu's popup.
  void clicksInTheOptionsDialogAndAMenu() {
    Fixture f;
    f.w.Config().ExampleSpeed = 20;
    QSize shownSize;
    f.dialogs.handlers.push_back([&](QDialog& d) {
      QTimer::singleShot(0, &d, [&] { shownSize = d.size(); });
      return d.exec();
    });
    const bool adjust = f.w.Config().AdjustSizeAfterZoom;
    const TMainCommands& c = f.w.Commands();
    QMenuBar* bar = f.w.menuBar();
    const QPoint options = bar->mapTo(&f.w, bar->actionGeometry(c.mmnOptions).center());
    // Where the dialog's check box and OK button will be, from a dialog laid
    // out the same way.
    TProgramConfiguration probeConfig = f.w.Config();
    TOptionsForm probe(probeConfig, [](int) {});
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    const QSize probeSize = probe.size();
    probe.hide();
    const QPoint check = probe.chbAdjustSize->mapTo(&probe, probe.chbAdjustSize->rect().center());
    QPoint ok;
    for (QPushButton* b : probe.findChildren<QPushButton*>())
      if (b->text() == QLatin1String("OK")) ok = b->mapTo(&probe, b->rect().center());
    QVERIFY(!ok.isNull());
    const QRect title = bar->actionGeometry(c.mnExamples->menuAction());
    const QPoint popup = bar->mapTo(&f.w, QPoint(title.left(), title.bottom() + 1));
    const QPoint item = popup + c.mnExamples->actionGeometry(c.mnShowPlayer).center() - bar->mapTo(&f.w, title.center());

    TShowList& list = f.Shared();
    for (const auto& [anchor, p] : {std::pair{snTopLeft, options}, {snDialog, check}, {snDialog, ok},
                                    {snTopLeft, bar->mapTo(&f.w, title.center())}, {snRelative, item}}) {
      list.AddMouse(Mouse(saMouseMove, anchor, p.x(), p.y()));
      list.AddMouse(Mouse(saLButtonClick, anchor, p.x(), p.y()));
    }
    QVERIFY(f.E().StartExample(false));
    QTRY_VERIFY_WITH_TIMEOUT(!f.E().PlayingExample(), 10000);
    QCOMPARE(f.dialogs.seen.size(), size_t(1));
    QCOMPARE(shownSize, probeSize);
    QCOMPARE(f.w.Config().AdjustSizeAfterZoom, !adjust);  // clicked and confirmed in the dialog
    QTRY_VERIFY(f.X().Player().isVisible());                // "&Play Example..." from the menu
    QCOMPARE(f.beeps, 0);
  }

  void playbackWaitsWhileBusyOrInactive() {
    Fixture f;
    TShowList& list = f.Shared();
    list.AddDelay(1);
    list.AddDelay(1);
    f.w.SetBusy(true);
    QVERIFY(f.E().StartExample(false));
    QTest::qWait(80);
    QCOMPARE(f.E().CommandIndex, 0);
    f.w.SetBusy(false);
    QTRY_VERIFY(!f.E().PlayingExample());
  }

  void cancelledCloseOrNoToTheSizeQuestionPlaysNothing() {
    Fixture f;
    f.w.Config().PromptToSave = true;
    TfrmMDIChild* c = f.Open(40, 40);
    c->Saved = false;
    f.w.Config().Gamma = 2.5f;
    TShowList list;
    list.AddDelay(1);
    TProgramConfiguration other = f.w.Config();
    other.Gamma = 1.2f;
    list.Settings = MakeSettingsSnapshot(other, f.w.Collection());
    const std::string path = f.dir / "Images/Example2.shw";
    QVERIFY(list.SaveExample(path, nullptr));
    f.boxes.answers = {true};                // close all images and run?
    f.boxes.answers3 = {TAnswer::Cancel};  // save the unsaved picture?
    f.X().ExampleItem(2)->trigger();
    QVERIFY(!f.E().PlayingExample());
    QCOMPARE(f.w.ActiveImageWindow(), c);
    QCOMPARE(f.w.Config().Gamma, 2.5f);

    // The size question answered No: nothing changes either.
    f.w.Windows().CloseAll();
    TShowList& shared = f.X().Show();
    QVERIFY(shared.LoadExample(path, nullptr));
    shared.Header.RecordedScreenWidth = 100000;
    f.boxes.answers = {false};
    QVERIFY(!f.E().StartExample(false));
    QCOMPARE(f.w.Config().Gamma, 2.5f);
  }

  void playerPlaysAllGoodFilesInOrderOnceOrCyclically() {
    Fixture f;
    f.w.Config().ExampleSpeed = 20;
    QStringList files;
    for (int i = 0; i < 3; ++i) {
      TShowList list;
      list.AddDelay(1);
      SetExampleTitle(list.Header, i == 1 ? "Portrait correction" : "");
      files << QString::fromStdString(f.Save(list, "p" + std::to_string(i)));
    }
    WriteBytes(f.dir / "Images/bad.shw", {'n', 'o', 't'});
    files.insert(1, QString::fromStdString(f.dir / "Images/bad.shw"));
    TPlayShowDlg& player = f.X().Player();
    player.PauseBetweenMs = 10;
    player.AskFiles = [&](const QString&) { return files; };
    f.X().mnShowPlayerClick();
    QVERIFY(player.isVisible());
    player.btLoadShow->click();
    QCOMPARE(player.lstFileNames->count(), 3);
    QCOMPARE(player.lstFileNames->item(1)->text(), QString("p1.shw - Portrait correction"));
    QCOMPARE(player.lstFileNames->item(2)->text(), QString("p2.shw"));
    QCOMPARE(f.boxes.shown.size(), size_t(1));  // the bad file's message
    QVERIFY(player.btPlay->isEnabled());

    std::vector<std::string> played;
    auto play = player.OnPlay;
    player.OnPlay = [&] {
      played.push_back(f.X().Show().FileName);
      return play();
    };
    player.btPlayAll->click();
    QVERIFY(!player.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(player.isVisible(), 10000);
    QCOMPARE(played.size(), size_t(3));
    QCOMPARE(played[1], f.dir / "Images/p1.shw");
    QVERIFY(!player.PlayAll);
    QCOMPARE(f.boxes.shown.size(), size_t(1));  // no "Example is over" for the player's examples
    QCOMPARE(f.X().Show().Count(), 0);

    // Cyclic: it starts over with the first file (the bad one still left
    // out) until Esc.
    played.clear();
    player.chbPlayCyclically->setChecked(true);
    player.OnPlay = [&] {
      played.push_back(f.X().Show().FileName);
      if (played.size() == 7) QTimer::singleShot(0, &f.w, [&] { QTest::keyClick(&f.w, Qt::Key_Escape); });
      return play();
    };
    player.btPlayAll->click();
    QVERIFY(!player.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(player.isVisible(), 10000);
    QVERIFY(!f.E().PlayingExample());
    QVERIFY(!player.PlayAll);
    QVERIFY(played.size() >= 7);  // Esc came during the seventh, or the eighth if the seventh was over
    for (size_t i = 0; i < played.size(); ++i)
      QCOMPARE(played[i], f.dir / ("Images/p" + std::to_string(i % 3) + ".shw"));
    QCOMPARE(f.boxes.shown.size(), size_t(1));
    player.OnPlay = play;

    // Speed set in the dialog is the playback speed.
    player.seSpeed->setValue(7);
    QCOMPARE(f.w.Config().ExampleSpeed, 7);
    // Help: context 12, the player's page.
    player.btHelp->click();
    QVERIFY(f.w.HelpWindow().isVisible());
    QCOMPARE(HelpUrlFor(TPlayShowDlg::HelpContext), QString("qrc:/help/player.html#context12"));
    QVERIFY(QFile::exists(QStringLiteral(":/help/player.html")));
  }
};

QTEST_MAIN(ExamplePlaybackTest)
#include "ExamplePlaybackTest.moc"
