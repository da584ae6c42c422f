// The main window's start-up and shut-down, on the offscreen platform.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QCloseEvent>
#include <QtTest>
#include <filesystem>

#include "FakeMessageBoxes.h"
#include "TestFiles.h"
#include "app/ui/MDIParent.h"
#include "base/ui/MainWindowMessages.h"
#include "base/ui/ModalRunner.h"

// A subwindow that refuses to close, as an image window does when its
// close question is answered with Cancel.
class StubbornWindow : public QWidget {
 protected:
  // An ignored close event makes close() return false and leaves the widget open, so the main
  // window cannot finish its own close.
  void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

// Every test that opens a main window makes its own TempDir, so no settings file passes from one
// test to the next. The message boxes are declared before the window that gets their address, so
// they are destroyed after it.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The techniques dialog of the start-up checks is answered No.
  void initTestCase() {
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
  }

  void firstStartWritesDefaultsAtExit() {
    TempDir dir;
    FakeMessageBoxes boxes;
    {
      // The inner block ends the window's life before the file is read, so the checks below see
      // what shut-down left on disk.
      TfrmMDIParent w(dir.Path(), &boxes);
      QCOMPARE(w.windowTitle(), QString("Tintwell 3.86"));
      QVERIFY(w.StartupComplete);
      QCOMPARE(w.Config().MainWindowState, 2);
      QCOMPARE(w.Config().ShowTipsAtStartup, true);
      QVERIFY(std::filesystem::is_directory(dir / "Collection"));
      w.ShowAsConfigured();
      QVERIFY(w.close());
    }
    QVERIFY(boxes.shown.empty());
    const auto bytes = ReadBytes(dir / "Tintwell.cfg");
    const std::vector<uint8_t> head = {6, 0, 0, 0, 'T', 'W', 'C', 'O', 'N', 'F', 0x94, 1, 0, 0};
    const std::string images = dir.Path() + "Images";
    // The 14 head bytes are followed by a block of 404 bytes, four more bytes, the images path and
    // a last four bytes. The path therefore starts at 14 + 404 + 4 = 422, and the 376 below counts
    // from the block's start, which is byte 390 of the file.
    QCOMPARE(bytes.size(), head.size() + 404 + 4 + images.size() + 4);
    QVERIFY(std::equal(head.begin(), head.end(), bytes.begin()));
    QCOMPARE(bytes[14 + 376], uint8_t(75));  // JPEG quality default
    QCOMPARE(std::string(bytes.begin() + 14 + 404 + 4, bytes.end() - 4), images);
  }

  // The picture dialogs start in "Images" beside the program: the build makes it.
  void buildPutsAnImagesFolderBesideTheProgram() {
    const std::string bin = TINTWELL_BIN_DIR;
    QVERIFY(std::filesystem::is_regular_file(bin + "/tintwell"));
    QVERIFY2(std::filesystem::is_directory(bin + "/Images"), (bin + "/Images").c_str());
    TProgramConfiguration c = ZeroConfiguration();
    SetConfigDefaults(c, bin + "/");
    QCOMPARE(c.Strings.ImagesFolder, bin + "/Images");
  }

  void settingsSurviveARestart() {
    TempDir dir;
    FakeMessageBoxes boxes;
    {
      TfrmMDIParent w(dir.Path(), &boxes);
      // 90 and 0 differ from the defaults 75 and 2 checked in the first test, so a restart that
      // fell back to defaults would fail here.
      w.Config().JpegQuality = 90;
      w.Config().MainWindowState = 0;
      w.ShowAsConfigured();
      w.close();
    }
    TfrmMDIParent again(dir.Path(), &boxes);
    QCOMPARE(again.Config().JpegQuality, uint8_t(90));
    QCOMPARE(again.Config().MainWindowState, uint8_t(0));
  }

  // A position that no screen shows opens on the primary screen instead.
  void positionOffEveryScreenComesBack() {
    TempDir dir;
    FakeMessageBoxes boxes;
    {
      // This window is opened and closed just to leave a settings file, which is then loaded,
      // moved off the screens and saved again.
      TfrmMDIParent w(dir.Path(), &boxes);
      w.close();
    }
    TProgramConfiguration c = ZeroConfiguration();
    LoadConfiguration(dir / "Tintwell.cfg", c, dir.Path());
    c.MainWindowLeft = 30000;
    c.MainWindowTop = -20000;
    QVERIFY(SaveConfiguration(dir / "Tintwell.cfg", c) == TSaveConfigResult::Saved);
    TfrmMDIParent again(dir.Path(), &boxes);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(screen.contains(again.pos()));
    QCOMPARE(again.Config().MainWindowLeft, screen.left());
  }

  void foreignConfigurationGivesDefaultsSilently() {
    TempDir dir;
    WriteBytes(dir / "Tintwell.cfg", {6, 0, 0, 0, 'N', 'O', 'T', 'C', 'F', 'G', 0x94, 1, 0, 0, 1, 2, 3});
    FakeMessageBoxes boxes;
    TfrmMDIParent w(dir.Path(), &boxes);
    // Start-up checks run from the event loop, after the constructor, so a box they raise would be
    // missed without this call.
    QCoreApplication::processEvents();
    QVERIFY(boxes.shown.empty());
    QCOMPARE(w.Config().FilterRange, 10);
    QCOMPARE(w.Config().Strings.ImagesFolder, dir.Path() + "Images");
  }

  void lowColourWarningAtStartupChecks() {
    TempDir dir;
    FakeMessageBoxes boxes;
    TfrmMDIParent w(dir.Path(), &boxes);
    // The flag is set between the constructor and the first turn of the event loop, in time for
    // the start-up checks. QTRY_COMPARE then runs the loop until the box has been recorded.
    w.LowColorDisplay = true;  // the offscreen screen has 32 bits
    QTRY_COMPARE(boxes.shown.size(), size_t(1));
    QCOMPARE(boxes.shown[0].caption, std::string("Warning"));
    QVERIFY(boxes.shown[0].text.rfind("Your monitor displays less than 65K colors.", 0) == 0);
  }

  void refusedImageWindowKeepsTheProgramAndSavesNothing() {
    TempDir dir;
    FakeMessageBoxes boxes;
    TfrmMDIParent w(dir.Path(), &boxes);
    w.show();
    QMdiSubWindow* sub = w.MdiArea()->addSubWindow(new StubbornWindow);
    sub->show();
    QVERIFY(!w.close());
    QVERIFY(!std::filesystem::exists(dir / "Tintwell.cfg"));
    QVERIFY(w.isVisible());
    // Deleting the subwindow deletes the StubbornWindow inside it too, while the main window still
    // exists.
    delete sub;
  }

  void switchToolModeMessage() {
    TempDir dir;
    FakeMessageBoxes boxes;
    TfrmMDIParent w(dir.Path(), &boxes);
    // The event queue takes ownership of a posted event, so it must come from new and is not
    // deleted here. Of 0x305 just the 5 reaches ToolMode; the 0x300 does not.
    QCoreApplication::postEvent(&w, new TMainWindowMessage(msgSwitchToolMode, 0x305));
    QTRY_COMPARE(w.ToolMode, 5);
    QCOMPARE(MessageNumber(msgStartupChecks), 0x04A3);
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
