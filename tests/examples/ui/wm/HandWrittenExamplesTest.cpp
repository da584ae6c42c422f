// Three example files written byte by byte by tests/examples/hand_written_examples.py
// (from the file layout, not through the program's writer), played from the
// Examples menu with the real pointer under a window manager (openbox on
// Xvfb, scripts/xvfb-openbox-run) to their end. Each picture they leave
// must be the one tintwell-cli makes from the same marks on the same
// picture with the same settings: the played drags marked exactly those
// rectangles, and the played Start ran the core's correction on them.
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MainWindowFixture.h"
#include "XServerState.h"
#include "app/ui/ExampleCommands.h"
#include "base/Configuration.h"
#include "base/ui/EditBoxes.h"
#include "correction/ui/MDIChild.h"
#include "examples/ui/ExampleEngine.h"
#include "image/Bitmap.h"

namespace {

struct TMark {
  std::string option;
  TRect rect;
};

struct TCase {
  std::string example, picture, cliArguments;
  std::vector<TMark> marks;
};

// "Example1 pic1.bmp correct --white 25,20,65,50 ..."
std::vector<TCase> ReadMarks(const std::string& file) {
  std::vector<TCase> cases;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    std::istringstream words(line);
    TCase c;
    words >> c.example >> c.picture;
    for (std::string w; words >> w;) {
      c.cliArguments += " " + w;
      if (w.rfind("--", 0) == 0) {
        std::string rect;
        words >> rect;
        c.cliArguments += " " + rect;
        TMark m{w, {}};
        char comma;
        std::istringstream r(rect);
        r >> m.rect.Left >> comma >> m.rect.Top >> comma >> m.rect.Right >> comma >> m.rect.Bottom;
        c.marks.push_back(m);
      }
    }
    cases.push_back(c);
  }
  return cases;
}

int KindOf(const std::string& option) {
  if (option == "--white") return rkWhite;
  if (option == "--black") return rkBlack;
  if (option == "--gray") return rkGray;
  return -1;
}

}  // namespace

class HandWrittenExamplesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == "xcb", "run through scripts/xvfb-openbox-run");
    QVERIFY2(wm::WindowManagerRuns(), "no window manager: run through scripts/xvfb-openbox-run");
  }

  void playedExamplesEqualTheCommandLine() {
    MainWindowFixture f(QSize(760, 480));
    struct Beeps {
      int n = 0;
      Beeps() { SetBeepHandler([this] { ++n; }); }
      ~Beeps() { SetBeepHandler({}); }
    } beeps;
    TExampleCommands& examples = f.w.Examples();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    f.w.activateWindow();
    QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    f.w.Config().PromptToSave = false;
    f.w.Config().ExampleSpeed = 10;
    const std::string images = f.dir / "Images";
    const std::string script =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "hand_written_examples.py";
    QCOMPARE(RunCommand("python3 '" + script + "' '" + images + "'"), 0);
    const std::vector<TCase> cases = ReadMarks(images + "/marks.txt");
    QCOMPARE(cases.size(), size_t(3));

    for (size_t n = 0; n < cases.size(); ++n) {
      const TCase& c = cases[n];
      f.boxes.shown.clear();
      if (n > 0) f.boxes.answers = {true};  // close the last example's pictures
      examples.ExampleItem(static_cast<int>(n) + 1)->trigger();
      QVERIFY2(examples.Engine().PlayingExample(), c.example.c_str());
      // The settings as the example starts; a correction resets the gamma.
      const std::string config = f.dir / (c.example + ".cfg");
      QCOMPARE(SaveConfiguration(config, f.w.Config()), TSaveConfigResult::Saved);
      QTRY_VERIFY_WITH_TIMEOUT(!examples.Engine().PlayingExample(), 60000);
      QVERIFY2(!f.boxes.shown.empty(), c.example.c_str());
      QCOMPARE(f.boxes.shown.back().text, std::string("Example is over"));
      QVERIFY2(f.dialogs.seen.empty(), "a question came up during playback");

      // The picture the example opened holds the dragged marks.
      TfrmMDIChild* opened = nullptr;
      for (TfrmMDIChild* w : f.w.ImageWindowsFrontToBack())
        if (w->FileName == images + "/" + c.picture) opened = w;
      QVERIFY2(opened, c.picture.c_str());
      QCOMPARE(opened->Regions.Count(), static_cast<int>(c.marks.size()));
      for (const TMark& m : c.marks) {
        bool found = false;
        for (int i = 0; i < opened->Regions.Count(); ++i) {
          const TRefRegion& r = *opened->Regions.Items(i);
          found |= int(r.Kind) == KindOf(m.option) && r.Rect == m.rect;
        }
        QVERIFY2(found, (c.example + ": no region " + m.option).c_str());
      }

      // The corrected picture (in its own window or in place) against the
      // command line's, with this window's settings.
      TfrmMDIChild* result = f.w.ActiveImageWindow();
      QVERIFY(result && result->Image);
      const std::string played = f.dir / (c.example + "-played.bmp");
      const std::string cli = f.dir / (c.example + "-cli.bmp");
      QCOMPARE(WriteBitmapFile(played, result->Image->Header, result->Image->Bits), 0);
      const std::string command = std::string(TINTWELL_BIN_DIR) + "/tintwell-cli" + c.cliArguments + " '" + images +
                                  "/" + c.picture + "' -o '" + cli + "' --config '" + config + "' --quiet";
      QCOMPARE(RunCommand(command), 0);
      std::unique_ptr<TDIBImage> a, b, original;
      QCOMPARE(ReadBitmapFile(played, a), int(bmpOk));
      QCOMPARE(ReadBitmapFile(cli, b), int(bmpOk));
      QCOMPARE(ReadBitmapFile(images + "/" + c.picture, original), int(bmpOk));
      QVERIFY2(SamePicturePixels(*a, *b), (c.example + ": played picture differs from tintwell-cli's").c_str());
      QVERIFY2(!SamePicturePixels(*a, *original), (c.example + ": nothing was corrected").c_str());
    }
    QCOMPARE(beeps.n, 0);
  }
};

QTEST_MAIN(HandWrittenExamplesTest)
#include "HandWrittenExamplesTest.moc"
