// The command classes work through the main window interface alone: a fake
// main window drives a geometry command, and the real main window lists its
// image windows from the front to the back.
#include <QMdiArea>
#include <QtTest>

#include "EngineTestSupport.h"
#include "FakeMessageBoxes.h"
#include "MainWindowFixture.h"
#include "TestFiles.h"
#include "app/ui/GeometryCommands.h"
#include "correction/ui/ImageWindows.h"
#include "correction/ui/MDIChild.h"
#include "correction/ui/MainWindowInterface.h"

namespace {

// Only what the interface offers, over a plain MDI area.
class FakeMain : public TMainWindowInterface, public TImageWindowHost, public TProgressSink {
 public:
  // windows_ is handed this object while it is still being built. It is declared last, so area_,
  // folder_, config_ and boxes_ already exist by then. Moving it up the member list would let it
  // reach members not yet constructed.
  FakeMain() : windows_(*this) {
    SetConfigDefaults(config_, folder_);
    area_.resize(800, 600);
    area_.show();
  }
  QWidget* Widget() override { return &area_; }
  TProgramConfiguration& Config() override { return config_; }
  TMessageBoxes& Boxes() override { return boxes_; }
  const std::string& ProgramFolder() const override { return folder_; }
  TfrmMDIChild* ActiveImageWindow() const override { return windows_.Active(); }
  QList<TfrmMDIChild*> ImageWindowsFrontToBack() const override { return windows_.List(); }
  // Counts only windows asked for through the interface. The test makes its source picture through
  // Windows() instead, which bypasses the counter, so created is 1 after the rotation and not 2.
  TfrmMDIChild* CreateNewImageWindow(std::unique_ptr<TDIBImage>&& image, const uint8_t white[3],
                                     const uint8_t black[3]) override {
    ++created;
    return windows_.CreateNewImageWindow(std::move(image), white, black);
  }
  TfrmMDIChild* ShowPicture(std::unique_ptr<TDIBImage> image, const std::string& name) override {
    return windows_.ShowPicture(std::move(image), name);
  }
  TfrmMDIChild* ShowNewPicture(std::unique_ptr<TDIBImage> image) override {
    return windows_.ShowNewPicture(std::move(image));
  }
  std::string NextNewName() override { return windows_.NextNewName(); }
  // Busy state is not kept: SetBusy is ignored and the answer stays false, so no test here can
  // check it.
  bool IsBusy() const override { return false; }
  void SetBusy(bool) override {}
  TProgressSink& Progress() override { return *this; }
  TProgress ProgressCallback() override {
    // The count shows that a command really reported while working. The lambda holds a bare this,
    // so the callback must not outlive the fake.
    return [this](float) { ++rows; return true; };
  }
  void ShowHelpContext(int) override {}
  void UpdateCommandStates() override {}
  // TImageWindowHost
  QMdiArea* MdiArea() const override { return const_cast<QMdiArea*>(&area_); }
  QObject* MessageTarget() override { return &area_; }
  // TProgressSink
  void BeginProgress(const std::string& caption, bool) override { captions.push_back(caption); }
  bool ReportProgress(float) override { return true; }
  void EndProgress() override { ++ended; }

  TImageWindows& Windows() { return windows_; }
  int created = 0, rows = 0, ended = 0;
  std::vector<std::string> captions;

 private:
  QMdiArea area_;
  std::string folder_ = "/nonexistent/";
  TProgramConfiguration config_ = ZeroConfiguration();
  FakeMessageBoxes boxes_;
  // Must stay the last member: it is then built after, and destroyed before, the area and settings
  // it reaches through its host.
  TImageWindows windows_;
};

}  // namespace

class MainWindowInterfaceTest : public QObject {
  Q_OBJECT
 private slots:
  void GeometryCommandRunsOnAFakeMainWindow() {
    FakeMain main;
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    TfrmMDIChild* source = main.Windows().CreateNewImageWindow(PatternImage(3, 2, 7), white, black);
    QVERIFY(source);
    // Read before the command runs. In a picture 3 wide and 2 high, y = 1 is the bottom row.
    const TRGBTriple corner = GetPixel(*source->Image, 0, 1);  // bottom left
    // With this set the result arrives in a window of its own, which the counter and the untouched
    // source below rely on.
    main.Config().CreateNewWindow = true;
    TGeometryCommands(main).Rotate(0);  // 90 degrees
    QCOMPARE(main.created, 1);
    QCOMPARE(main.captions, std::vector<std::string>{"Rotating image"});
    QCOMPARE(main.ended, 1);
    QCOMPARE(main.rows > 0, true);
    TfrmMDIChild* result = main.ActiveImageWindow();
    QVERIFY(result && result != source);
    // A quarter turn swaps the sides: 3 x 2 becomes 2 x 3.
    QCOMPARE(result->Image->Width(), 2);
    QCOMPARE(result->Image->Height(), 3);
    // Clockwise: the bottom-left pixel goes to the top left.
    QVERIFY(GetPixel(*result->Image, 0, 0) == corner);
    QCOMPARE(source->Image->Width(), 3);  // the source stays as it was
  }

  void WindowsAreListedFrontToBack() {
    MainWindowFixture f;
    TfrmMDIChild* a = f.Open(4, 4, 1);
    TfrmMDIChild* b = f.Open(4, 4, 2);
    TfrmMDIChild* c = f.Open(4, 4, 3);
    // Opened as a, b, c, the windows stand c, b, a from the front. Raising a gives a, c, b, which
    // matches neither the opening order nor its reverse, so a list in creation order would fail.
    f.w.MdiArea()->setActiveSubWindow(a);
    QTRY_COMPARE(f.w.ActiveImageWindow(), a);
    QList<TfrmMDIChild*> order = f.w.ImageWindowsFrontToBack();
    QCOMPARE(order.size(), 3);
    QCOMPARE(order[0], a);
    QCOMPARE(order[1], c);  // the one active before
    QCOMPARE(order[2], b);
    // Only the flag changes; the window still exists, yet the list must leave it out.
    c->Closing = true;  // on its way out
    order = f.w.ImageWindowsFrontToBack();
    QCOMPARE(order, (QList<TfrmMDIChild*>{a, b}));
    // Puts the window back in its ordinary state before the fixture is torn down.
    c->Closing = false;
  }
};

QTEST_MAIN(MainWindowInterfaceTest)
#include "MainWindowInterfaceTest.moc"
