// Recording an example from real input (offscreen): a hand's presses,
// releases and moves enter through the window system, as a user's would;
// what the recorder made plays back on a fresh main window of another size
// to the same windows, regions and pictures.
#include <QAbstractScrollArea>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionTitleBar>
#include <QtTest>
#include <filesystem>
#include <set>

#include "MainWindowFixture.h"
#include "app/ui/DesktopCommands.h"
#include "app/ui/ExampleCommands.h"
#include "app/ui/ImageFileCommands.h"
#include "base/ui/EditBoxes.h"
#include "correction/ui/MDIChild.h"
#include "examples/ui/ExampleEngine.h"
#include "examples/ui/ExampleRecorder.h"
#include "examples/ui/InputInjector.h"
#include "examples/ui/MasterForm.h"
#include "image/Bitmap.h"
#include "image/ui/PictureFileDialog.h"

namespace {

// A user's pointer. On X11 the real one, moved and pressed through the X
// server (xdotool); elsewhere events from a device other than playback's,
// through the window system interface into our window under the point.
struct Hand {
  TInputInjector in;
  const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  static void Flush() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  void X(const QStringList& args) {
    if (QProcess::execute(QStringLiteral("xdotool"), args) != 0) qFatal("xdotool failed");
    QTest::qWait(30);  // the X server's events reach us
  }
  static QString Button(Qt::MouseButton b) { return b == Qt::RightButton ? QStringLiteral("3") : QStringLiteral("1"); }
  void MoveTo(QPoint p) {
    if (x11)
      X({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    else
      in.SetPos(p, true);
    Flush();
  }
  void Press(Qt::MouseButton b = Qt::LeftButton) {
    if (x11)
      X({QStringLiteral("mousedown"), Button(b)});
    else
      in.Press(b);
    Flush();
  }
  void Release(Qt::MouseButton b = Qt::LeftButton) {
    if (x11)
      X({QStringLiteral("mouseup"), Button(b)});
    else
      in.Release(b);
    Flush();
  }
  // A single click; the wait keeps the next one from making a double click.
  void Click(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    MoveTo(p);
    Press(b);
    Release(b);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
  }
  void Click(QWidget* w) { Click(w->mapToGlobal(w->rect().center())); }
  // A key pressed while w (a pop-up menu) has the keyboard.
  void Key(QWidget* w, Qt::Key key, const char* xName) {
    if (x11)
      X({QStringLiteral("key"), QString::fromLatin1(xName)});
    else
      QTest::keyClick(w, key);
    Flush();
  }
  void Drag(QPoint a, QPoint b) {
    MoveTo(a);
    Press();
    for (int i = 1; i <= 4; ++i) MoveTo(a + (b - a) * i / 4);
    Release();
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
  }
};

// Waits until w's window is shown and neither it nor w moves any more: a
// window manager places and frames windows after they are shown.
void Settle(QWidget* w) {
  (void)QTest::qWaitForWindowExposed(w->window());
  QPoint last = w->mapToGlobal(QPoint(0, 0));
  QSize size = w->window()->size();
  for (int i = 0, stable = 0; i < 150 && stable < 5; ++i) {
    QTest::qWait(20);
    const QPoint p = w->mapToGlobal(QPoint(0, 0));
    stable = p == last && w->window()->size() == size ? stable + 1 : 0;
    last = p;
    size = w->window()->size();
  }
}

// A main window with Images/pic.bmp beside it, active.
struct Fixture : MainWindowFixture {
  explicit Fixture(QSize area) : MainWindowFixture(area) {
    std::filesystem::create_directory(dir / "Images");
    auto image = PatternImage(120, 90, 5);
    WriteBitmapFile(dir / "Images/pic.bmp", image->Header, image->Bits);
    w.Config().PromptToSave = false;
    Activate();
    Settle(&w);
  }
  TfrmMDIChild* OpenSettled(int width, int height) {
    TfrmMDIChild* c = Open(width, height);
    Settle(c->Canvas()->viewport());
    return c;
  }
  void Activate() {
    QApplication::setActiveWindow(&w);
    [] { QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive); }();
  }
  TExampleRecorder& R() { return w.Examples().Recorder(); }
  TShowList& Show() { return w.Examples().Show(); }
  QWidget* Control(const char* name) { return w.findChild<QWidget*>(QString::fromLatin1(name)); }
  // Screen point of picture pixel p in the active image window.
  QPoint Pixel(int x, int y) {
    const TPoint s = w.ActiveImageWindow()->ImageToScreen({x, y});
    return {s.X, s.Y};
  }
};

// What a session ends with: each image window front to back.
struct WindowState {
  QString title;
  std::vector<std::pair<int, TRect>> regions;
  QByteArray pixels;
  bool operator==(const WindowState&) const = default;
};

std::vector<WindowState> StateOf(TfrmMDIParent& w) {
  std::vector<WindowState> out;
  for (TfrmMDIChild* c : w.ImageWindowsFrontToBack()) {
    WindowState s;
    s.title = c->windowTitle();
    for (int i = 0; i < c->Regions.Count(); ++i)
      s.regions.emplace_back(int(c->Regions.Items(i)->Kind), c->Regions.Items(i)->Rect);
    c->WaitForMeasurement();
    s.pixels = QByteArray(reinterpret_cast<const char*>(c->Image->Bits), qsizetype(c->Image->ImageBytes()));
    out.push_back(s);
  }
  return out;
}

const TShowCmdMouse* MouseAt(const TShowList& l, int i) {
  return i >= 0 && i < l.Count() ? std::get_if<TShowCmdMouse>(l.Items(i)) : nullptr;
}

std::string Describe(const TShowList& l) {
  std::string s;
  for (int i = 0; i < l.Count(); ++i) {
    const TShowCommand& c = *l.Items(i);
    if (const auto* m = std::get_if<TShowCmdMouse>(&c))
      s += ActionName(m->Action) + " " + AnchorName(m->Anchor) + " " + std::to_string(m->X) + "," +
           std::to_string(m->Y) + "\n";
    else if (const auto* d = std::get_if<TShowCmdDelay>(&c))
      s += "delay " + std::to_string(d->Duration) + "\n";
    else if (const auto* o = std::get_if<TShowCmdOpenFile>(&c))
      s += "open " + o->Path + "\n";
  }
  return s;
}

}  // namespace

class ExampleRecordingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() == QLatin1String("xcb") &&
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
      QSKIP("xdotool is not installed (scripts/install-deps installs it)");
  }

  void recordedSessionPlaysBackToTheSameEnd() {
    Hand hand;
    auto a = std::make_unique<Fixture>(QSize(600, 300));
    a->w.Config().CreateNewWindow = true;
    QVERIFY(a->R().StartRecording());
    QVERIFY(a->w.RecordingExample);
    TShowList& list = a->Show();
    const ExampleHeader& h = list.Header;
    QCOMPARE(h.Version, 4);
    QCOMPARE(h.RecordedToolbarX, a->Control("tbInformation")->x());
    QCOMPARE(h.RecordedPanelHeight, a->Control("LowPanel")->height());
    QCOMPARE(QSize(h.RecordedScreenWidth, h.RecordedScreenHeight), a->w.screen()->geometry().size());
    QCOMPARE(int(h.RecordedWindowState), 0);
    QVERIFY(!list.Settings.empty());

    // Open with the tool bar's button; a click inside the picture dialog
    // is not recorded.
    const std::string picture = a->dir / "Images/pic.bmp";
    int inDialog = -1;
    a->dialogs.handlers.push_back([&](QDialog& d) {
      auto& fd = dynamic_cast<TPictureFileDialog&>(d);
      fd.show();
      if (!QTest::qWaitForWindowExposed(&fd)) return int(QDialog::Rejected);
      const int before = list.Count();
      hand.Click(fd.mapToGlobal(QPoint(fd.width() / 2, fd.height() - 12)));
      inDialog = list.Count() - before;
      fd.hide();
      fd.selectFile(QString::fromStdString(picture));
      return int(QDialog::Accepted);
    });
    hand.Click(a->Control("tbOpen"));
    QCOMPARE(inDialog, 0);
    QVERIFY(a->w.ActiveImageWindow());
    Settle(a->w.ActiveImageWindow()->Canvas()->viewport());
    // The move to the Open button stays, its click does not; the picture opens.
    QCOMPARE(list.Count(), 2);
    QCOMPARE(int(MouseAt(list, 0)->Action), int(saMouseMove));
    QCOMPARE(int(MouseAt(list, 0)->Anchor), int(snOpen));
    QCOMPARE(std::get<TShowCmdOpenFile>(*list.Items(1)).Path, picture);

    // Zoom in on a point of the picture.
    hand.Click(a->Control("tbZoomIn"));
    QCOMPARE(a->w.ToolMode, 1);
    hand.Click(a->Pixel(30, 20));
    QVERIFY(a->w.ActiveImageWindow()->Zoom > 1);
    // A click on the zoom button: MOUSEMOVE and LBUTTONCLICK on snZoomIn, a delay.
    bool zoomClick = false;
    for (int i = 0; i + 2 < list.Count(); ++i)
      if (const auto* m = MouseAt(list, i + 1); m && m->Anchor == snZoomIn && m->Action == saLButtonClick)
        zoomClick = MouseAt(list, i)->Action == saMouseMove && MouseAt(list, i)->Anchor == snZoomIn &&
                    std::get<TShowCmdDelay>(*list.Items(i + 2)).Duration == 1000;
    QVERIFY2(zoomClick, Describe(list).c_str());

    // White and black by drags, then Start.
    hand.Click(a->Control("btWhite"));
    const int beforeDrag = list.Count();
    hand.Drag(a->Pixel(10, 10), a->Pixel(40, 30));
    // In picture pixels, unscaled: MOUSEMOVE, LBUTTONDOWN, MOUSEMOVE, LBUTTONUP, delay.
    QCOMPARE(list.Count() - beforeDrag, 5);
    const auto* down = MouseAt(list, beforeDrag + 1);
    const auto* up = MouseAt(list, beforeDrag + 3);
    QVERIFY(down && up);
    QCOMPARE(int(down->Anchor), int(snChildImage));
    QCOMPARE(int(down->Action), int(saLButtonDown));
    QCOMPARE(int(up->Action), int(saLButtonUp));
    QCOMPARE((std::pair{down->X, down->Y}), (std::pair{10, 10}));
    QCOMPARE((std::pair{up->X, up->Y}), (std::pair{40, 30}));
    QCOMPARE(int(down->ScaleX) + int(down->ScaleY), 0);
    hand.Click(a->Control("btBlack"));
    hand.Drag(a->Pixel(70, 50), a->Pixel(100, 70));
    hand.Click(a->Control("btStart"));
    QTRY_VERIFY(!a->w.Busy);
    QTRY_COMPARE(a->w.Windows().Count(), 2);
    a->R().StopRecording();
    QVERIFY(!a->w.RecordingExample);
    if (qEnvironmentVariableIsSet("TINTWELL_SHOW_RECORDING")) qInfo("%s", Describe(list).c_str());
    const std::vector<WindowState> recorded = StateOf(a->w);
    const QString shots = qEnvironmentVariable("TINTWELL_SCREENSHOT_DIR");
    if (!shots.isEmpty()) QVERIFY(a->w.grab().save(shots + QStringLiteral("/examples-recorded-end.png")));
    QCOMPARE(recorded[1].regions.size(), size_t(2));  // the picture with its two marks
    const std::string path = a->dir / "Images/session.shw";
    QVERIFY(list.SaveExample(path, &a->boxes));
    a->w.hide();

    // Played on a fresh main window of another size and place.
    Fixture b(QSize(700, 340));
    b.w.move(b.w.pos() + QPoint(40, 25));
    b.Activate();
    Settle(&b.w);
    TShowList& played = b.Show();
    QVERIFY(played.LoadExample(path, &b.boxes));
    QCOMPARE(played.Count(), list.Count());
    // Shorter waits; glides and clicks stay as recorded.
    for (int i = 0; i < played.Count(); ++i)
      if (auto* d = std::get_if<TShowCmdDelay>(played.Items(i))) d->Duration = 100;
    b.w.Config().ExampleSpeed = 20;
    b.boxes.answers = {true};  // smaller than the recorded screen: play anyway
    QVERIFY(b.w.Examples().Engine().StartExample(false));
    QTRY_VERIFY_WITH_TIMEOUT(!b.w.Examples().Engine().PlayingExample(), 30000);
    const std::vector<WindowState> replayed = StateOf(b.w);
    if (!shots.isEmpty()) QVERIFY(b.w.grab().save(shots + QStringLiteral("/examples-replayed-end.png")));
    QCOMPARE(replayed.size(), recorded.size());
    for (size_t i = 0; i < recorded.size(); ++i) {
      QCOMPARE(replayed[i].title, recorded[i].title);
      QCOMPARE(replayed[i].regions, recorded[i].regions);
      QVERIFY(replayed[i].pixels == recorded[i].pixels);
    }
  }

  // Each physical event once, whatever widgets it passes; nothing over the
  // Master; a double click stays one; a title-bar drag ends as MOVEWINDOW.
  void eventsRecordedOnceAndWhereTheyBelong() {
    Hand hand;
    Fixture f(QSize(600, 300));
    QWidget master(&f.w, Qt::Tool);
    master.setGeometry(f.w.geometry().right() - 150, f.w.geometry().top() + 40, 120, 60);
    master.show();
    Settle(&master);
    f.R().SetMasterWindow(&master);
    f.Activate();
    QVERIFY(f.R().StartRecording());
    TShowList& list = f.Show();

    // The status bar's label ignores the press: it goes on to the status
    // bar and the main window, and is recorded once.
    QLabel* label = f.w.Commands().statusPanel0;
    struct Probe : QObject {
      QStringList seen;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress && o->isWidgetType()) seen << o->metaObject()->className();
        return false;
      }
    } probe;
    qApp->installEventFilter(&probe);
    hand.Click(label->mapToGlobal(QPoint(3, 3)));
    qApp->removeEventFilter(&probe);
    QVERIFY2(probe.seen.size() >= 2, qPrintable(probe.seen.join(' ')));  // it did go on to the parents
    QCOMPARE(list.Count(), 3);
    QCOMPARE(int(MouseAt(list, 1)->Action), int(saLButtonClick));
    QCOMPARE(int(MouseAt(list, 1)->Anchor), int(snBottomLeft));
    // Nothing over the Master.
    hand.Click(master.mapToGlobal(QPoint(20, 20)));
    QCOMPARE(list.Count(), 3);

    // A double click on a picture stays one double click.
    f.OpenSettled(100, 80);
    list.Clear();
    hand.MoveTo(f.Pixel(20, 20));
    hand.Press(), hand.Release(), hand.Press(), hand.Release();
    QCOMPARE(QString::fromStdString(Describe(list)),
             QString("MOUSEMOVE snChildImage 20,20\nLBUTTONDBLCLK snChildImage 20,20\ndelay 1000\n"));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);

    // A drag by the title bar: a move to where it was taken, MOVEWINDOW
    // where it ended.
    list.Clear();
    TfrmMDIChild* c = f.w.ActiveImageWindow();
    QStyleOptionTitleBar opt;
    opt.initFrom(c);
    const int titleHeight = c->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, c);
    const QPoint grab = c->mapToGlobal(QPoint(c->width() / 3, 4 + titleHeight / 2));
    const QPoint before = c->pos();
    hand.Drag(grab, grab + QPoint(40, 30));
    QCOMPARE(c->pos(), before + QPoint(40, 30));
    QCOMPARE(list.Count(), 2);
    QCOMPARE(int(MouseAt(list, 0)->Action), int(saMouseMove));
    QCOMPARE(int(MouseAt(list, 0)->Anchor), int(snChildTopLeft));
    QCOMPARE(int(MouseAt(list, 1)->Action), int(saMoveWindow));
    QCOMPARE(int(MouseAt(list, 1)->Anchor), int(snTopLeft));
    const TPlaybackGeometry& g = f.w.Examples().Engine().Geometry();
    // The grab is relative to the window, which has moved along.
    const QPoint end = grab + QPoint(40, 30);
    QCOMPARE(CommandScreenPoint(list, 0, g), (std::optional<TPoint>{{end.x(), end.y()}}));
    QCOMPARE(CommandScreenPoint(list, 1, g), (std::optional<TPoint>{{end.x(), end.y()}}));

    // A main menu's command: recorded before its handler runs, where the
    // pointer chose it.
    list.Clear();
    QMenuBar* bar = f.w.menuBar();
    QMenu* windows = f.w.Commands().mmnWindows;
    hand.Click(bar->mapToGlobal(bar->actionGeometry(windows->menuAction()).center()));
    QTRY_VERIFY(windows->isVisible());
    const QPoint tile = windows->mapToGlobal(windows->actionGeometry(f.w.Commands().mnTile).center());
    hand.Click(tile);
    QTRY_VERIFY(!windows->isVisible());
    const int n = list.Count();
    QVERIFY2(n >= 6, Describe(list).c_str());
    QCOMPARE(int(MouseAt(list, 1)->Action), int(saLButtonClick));  // the menu's title
    QCOMPARE(int(MouseAt(list, n - 3)->Action), int(saMouseMove));
    QCOMPARE(int(MouseAt(list, n - 2)->Action), int(saLButtonClick));
    QCOMPARE(CommandScreenPoint(list, n - 2, g), (std::optional<TPoint>{{tile.x(), tile.y()}}));
    for (int i = 3; i < n - 3; ++i) QCOMPARE(int(MouseAt(list, i)->Action), int(saMouseMove));  // highlighted items

    // A key command of the image window's own menu has no click to record:
    // refused with a beep, the window stays.
    int beeps = 0;
    SetBeepHandler([&] { ++beeps; });
    list.Clear();
    c->Canvas()->viewport()->setFocus();
    QTest::keyClick(c->Canvas()->viewport(), Qt::Key_W, Qt::ControlModifier);
    SetBeepHandler({});
    QCOMPARE(beeps, 1);
    QCOMPARE(f.w.ActiveImageWindow(), c);
    QCOMPARE(list.Count(), 0);
    // Nor is Ctrl + wheel's zoom, which no click would repeat.
    SetBeepHandler([&] { ++beeps; });
    const int zoom = c->Zoom;
    QWidget* vp = c->Canvas()->viewport();
    QWheelEvent wheel(QPointF(20, 20), vp->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::sendEvent(vp, &wheel);
    SetBeepHandler({});
    QCOMPARE(beeps, 2);
    QCOMPARE(c->Zoom, zoom);

    // A key starts a menu command: recorded as that command's clicks.
    list.Clear();
    QTest::keyClick(&f.w, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);  // "Close all"
    QTRY_VERIFY(!f.w.ActiveImageWindow());
    QVERIFY2(list.Count() >= 5, Describe(list).c_str());
    QCOMPARE(int(MouseAt(list, list.Count() - 2)->Action), int(saLButtonClick));
    QCOMPARE(int(MouseAt(list, list.Count() - 2)->Anchor), int(snRelative));

    // Recording refused while a picture stays open: the warning, nothing
    // recorded, the flags down.
    f.R().StopRecording();
    QVERIFY(!f.w.RecordingExample);
    f.Open(50, 40)->Saved = false;
    f.w.Config().PromptToSave = true;
    f.boxes.answers3 = {TAnswer::Cancel};
    list.Clear();
    list.AddDelay(1);
    QVERIFY(!f.R().StartRecording());
    QCOMPARE(f.boxes.shown.back().text, std::string("You must close all images before recording a show."));
    QVERIFY(!f.w.RecordingExample);
    QVERIFY(f.w.ActiveImageWindow());
    QCOMPARE(list.Count(), 1);  // the example is untouched
  }

  // A pop-up command of an image window: relative to the right click that
  // opened the menu, recorded where the pointer chose it; chosen by a key,
  // where the menu shows the item.
  void popupCommandRelativeToTheRightClick_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("pointer") << "pointer";
    QTest::newRow("arrows and Enter") << "enter";
    QTest::newRow("underlined letter") << "letter";
  }
  void popupCommandRelativeToTheRightClick() {
    QFETCH(QString, how);
    Hand hand;
    Fixture f(QSize(600, 300));
    QVERIFY(f.R().StartRecording());
    TfrmMDIChild* c = f.OpenSettled(100, 80);
    auto region = std::make_unique<TRefRegion>();
    region->Kind = rkWhite;
    region->Rect = TRect{10, 10, 30, 30};
    c->Regions.Add(std::move(region));
    QTest::qWait(20);
    TShowList& list = f.Show();
    list.Clear();
    hand.MoveTo(f.Pixel(50, 40));
    hand.Press(Qt::RightButton);
    QMenu* menu = c->PopupMenu();
    QTRY_VERIFY(menu->isVisible());
    hand.Release(Qt::RightButton);
    QAction* deleteAll = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == QLatin1String("Delete &all regions")) deleteAll = a;
    QVERIFY(deleteAll && deleteAll->isEnabled());
    const QPoint item = menu->mapToGlobal(menu->actionGeometry(deleteAll).center());
    if (how == "pointer") {
      hand.Click(item);
    } else if (how == "enter") {
      for (int i = 0; i < 20 && menu->activeAction() != deleteAll; ++i) hand.Key(menu, Qt::Key_Down, "Down");
      QCOMPARE(menu->activeAction(), deleteAll);
      hand.Key(menu, Qt::Key_Return, "Return");
    } else {
      hand.Key(menu, Qt::Key_A, "a");
    }
    QTRY_COMPARE(c->Regions.Count(), 0);
    QVERIFY(!menu->isVisible());
    const QPoint d = item - f.Pixel(50, 40);
    const std::string rel = std::to_string(d.x()) + "," + std::to_string(d.y());
    QCOMPARE(QString::fromStdString(Describe(list)),
             QString::fromStdString("MOUSEMOVE snChildImage 50,40\nRBUTTONCLICK snChildImage 50,40\ndelay 1000\n"
                                    "MOUSEMOVE snRelative " + rel + "\nLBUTTONCLICK snRelative " + rel + "\ndelay 1000\n"));
    QCOMPARE(CommandScreenPoint(list, 4, f.w.Examples().Engine().Geometry()),
             (std::optional<TPoint>{{item.x(), item.y()}}));
  }

  // The open command from the menu, "Open recent" and a drop each record an
  // open-file command; played, the menu the command came from closes.
  void everyWayOfOpeningRecordsTheOpenFile() {
    Hand hand;
    Fixture f(QSize(600, 300));
    const std::string pic = f.dir / "Images/pic.bmp";
    f.dialogs.handlers.push_back([&](QDialog& d) {
      dynamic_cast<TPictureFileDialog&>(d).selectFile(QString::fromStdString(pic));
      return int(QDialog::Accepted);
    });
    QVERIFY(f.R().StartRecording());
    QVERIFY(!f.w.Commands().mn_SavePaletteAs->isEnabled());  // no saving while recording
    TShowList& list = f.Show();
    const TMainCommands& c = f.w.Commands();
    QMenuBar* bar = f.w.menuBar();
    hand.Click(bar->mapToGlobal(bar->actionGeometry(c.mmnFile->menuAction()).center()));
    QTRY_VERIFY(c.mmnFile->isVisible());
    hand.Click(c.mmnFile->mapToGlobal(c.mmnFile->actionGeometry(c.mnOpen).center()));
    QTRY_VERIFY(f.w.ActiveImageWindow());
    QVERIFY(!c.mnSaveAs->isEnabled());
    // The title's click stays, the item's click went; the picture follows.
    int clicks = 0;
    for (int i = 0; i < list.Count(); ++i)
      if (const auto* m = MouseAt(list, i); m && m->Action == saLButtonClick) ++clicks;
    QCOMPARE(clicks, 1);
    QCOMPARE(int(MouseAt(list, 1)->Action), int(saLButtonClick));
    QCOMPARE(std::get<TShowCmdOpenFile>(*list.Items(list.Count() - 1)).Path, pic);

    f.w.DesktopCommands().OpenRecent(pic);
    QCOMPARE(f.w.Windows().Count(), 2);
    QCOMPARE(std::get<TShowCmdOpenFile>(*list.Items(list.Count() - 1)).Path, pic);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(pic))});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.w, &enter);
    QVERIFY(enter.isAccepted());  // files are welcome while recording
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.w, &drop);
    QVERIFY(drop.isAccepted());
    QTRY_COMPARE(f.w.Windows().Count(), 3);
    QCOMPARE(std::get<TShowCmdOpenFile>(*list.Items(list.Count() - 1)).Path, pic);
    int opens = 0;
    for (int i = 0; i < list.Count(); ++i) opens += CommandKind(*list.Items(i)) == ckOpenFile;
    QCOMPARE(opens, 3);
    f.R().StopRecording();

    for (int i = 0; i < list.Count(); ++i)
      if (auto* d = std::get_if<TShowCmdDelay>(list.Items(i))) d->Duration = 10;
    f.w.Config().ExampleSpeed = 20;
    f.boxes.answers = {true};
    QVERIFY(f.w.Examples().Engine().StartExample(false));
    QTRY_VERIFY_WITH_TIMEOUT(!f.w.Examples().Engine().PlayingExample(), 10000);
    QCOMPARE(f.w.Windows().Count(), 3);
    QVERIFY(!QApplication::activePopupWidget());
  }

  // The Master from the menu and the tool bar; its buttons drive the
  // recorder and playback, and its own clicks are never recorded.
  void masterDrivesRecorderAndPlayback() {
    Hand hand;
    Fixture f(QSize(600, 300));
    f.w.Config().ExampleSpeed = 20;
    f.w.Commands().tbMakeExample->trigger();
    TMasterForm& m = f.w.Examples().Master();
    QVERIFY(m.isVisible());
    QVERIFY(m.Compact);
    m.hide();
    f.w.Commands().mnShowMaker->trigger();
    QVERIFY(m.isVisible() && !m.Compact);
    Settle(&m);
    f.Activate();

    hand.Click(m.btRecord);
    QVERIFY(f.R().IsRecording());
    QVERIFY(f.w.RecordingExample);
    QCOMPARE(f.Show().Count(), 0);  // the click on Record is not in it
    hand.Click(f.w.Commands().statusPanel0->mapToGlobal(QPoint(3, 3)));
    QCOMPARE(f.Show().Count(), 3);
    QCOMPARE(m.windowTitle(), QString("Make Example: Untitled"));
    hand.Click(m.btStop);
    QVERIFY(!f.R().IsRecording());
    QVERIFY(!f.w.RecordingExample);
    QCOMPARE(f.Show().Count(), 3);  // nor the click on Stop
    QVERIFY(m.btPlay->isEnabled());

    // Play: the Master hides, the example plays, the Master comes back.
    for (int i = 0; i < f.Show().Count(); ++i)
      if (auto* d = std::get_if<TShowCmdDelay>(f.Show().Items(i))) d->Duration = 10;
    f.boxes.answers = {true};  // the size question
    m.btPlay->click();
    QVERIFY(m.HiddenForPlay || f.w.Examples().Engine().PlayingExample());
    QTRY_VERIFY_WITH_TIMEOUT(!f.w.Examples().Engine().PlayingExample(), 10000);
    QTRY_VERIFY(m.isVisible());
    // While the Master is open, the Examples menu loads nothing into its example.
    f.w.Examples().ExampleItem(3)->trigger();
    QCOMPARE(f.Show().Count(), 3);
  }

  // LocateAnchor on the live window, then playback's CommandScreenPoint:
  // the same point, for every anchor the main window offers.
  void locateAnchorThenCommandScreenPoint() {
    Fixture f(QSize(600, 300));
    f.OpenSettled(100, 80);
    TExampleRecorder& r = f.R();
    TShowList& list = f.Show();
    list.Reset();
    const TPlaybackGeometry& g = f.w.Examples().Engine().Geometry();
    list.Header.RecordedToolbarX = g.ToolbarX();
    list.Header.RecordedPanelHeight = g.PanelHeight();
    std::set<int> anchors;
    const auto check = [&](QPoint p, TRecordedMessage m, uint8_t preset, int expected, int hit = htNowhere) {
      TShowCmdMouse c = r.LocateAnchor(p, m, preset, hit);
      c.Action = saMouseMove;
      if (expected >= 0) QCOMPARE(int(c.Anchor), expected);
      anchors.insert(c.Anchor);
      const int i = list.AddMouse(c);
      QCOMPARE(CommandScreenPoint(list, i, g), (std::optional<TPoint>{{p.x(), p.y()}}));
    };
    for (int a = FirstControlAnchor; a <= LastControlAnchor; ++a) {
      QWidget* w = f.Control(AnchorControlName(a).c_str());
      if (!w || !w->isVisible()) continue;  // hidden controls never match
      check(w->mapToGlobal(QPoint(w->width() - 1, w->height() - 1)), rmLButtonDown, snNone, a);
    }
    TfrmMDIChild* c = f.w.ActiveImageWindow();
    check(f.Pixel(33, 21), rmLButtonDown, snNone, snChildImage);
    check(f.w.menuBar()->mapToGlobal(QPoint(5, 5)), rmMenuCommand, snNone, snTopLeft);
    check(f.w.statusBar()->mapToGlobal(QPoint(5, 5)), rmMenuCommand, snNone, snBottomLeft);
    check(f.Pixel(50, 50), rmPopupCommand, snRelative, snRelative);
    check(f.Pixel(50, 50), rmNcMouseMove, snTopLeft, snTopLeft);
    // On the title bar: its caption, and a box at its right.
    check(c->mapToGlobal(QPoint(c->width() / 3, 10)), rmNcLButtonDown, snNone, snChildTopLeft, htCaption);
    check(c->mapToGlobal(QPoint(c->width() - 12, 10)), rmNcLButtonDown, snNone, snChildTopRight, htClose);
    QVERIFY(anchors.count(snZoomIn) && anchors.count(snStart) && anchors.count(snWhite));
  }
};

QTEST_MAIN(ExampleRecordingTest)
#include "ExampleRecordingTest.moc"
