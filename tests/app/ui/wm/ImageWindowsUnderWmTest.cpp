// Image windows as a person sees them under a real window manager (openbox
// on Xvfb; see scripts/xvfb-openbox-run): the pointer read-out over a
// picture at 16:1, driven by the real pointer, and the window of a 1 x 1
// picture. With TINTWELL_SCREENSHOT_DIR set, each is saved as a screenshot.
#include <QLabel>
#include <QMdiArea>
#include <QScrollBar>
#include <QStyle>
#include <QtTest>

#include "EngineTestSupport.h"
#include "FakeMessageBoxes.h"
#include "TestFiles.h"
#include "XServerState.h"
#include "app/ui/MDIParent.h"
#include "base/ui/ModalRunner.h"
#include "correction/ui/MDIChild.h"

using namespace wm;

namespace {
const uint8_t kWhite[3] = {255, 255, 255}, kBlack[3] = {0, 0, 0};

struct Fixture {
  TempDir dir;
  FakeMessageBoxes boxes;
  TfrmMDIParent w;
  Fixture() : w(dir.Path(), &boxes) {
    w.Config().ShowTipsAtStartup = false;
    w.Config().ParamsWindowVisible = false;
    w.Config().AdjustSizeAfterZoom = false;
    w.move(0, 0);
    w.resize(1000, 760);
    w.showNormal();
    w.LowerPanel();  // shown with the window
  }
  ~Fixture() {
    w.Config().PromptToSave = false;
    w.Config().SaveCollectionOnExit = false;
  }
};
}  // namespace

class ImageWindowsUnderWmTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == "xcb", "run through scripts/xvfb-openbox-run");
    QVERIFY2(WindowManagerRuns(), "no window manager: run through scripts/xvfb-openbox-run");
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
  }

  // The real pointer over a 16:1 picture with three-digit values and
  // coordinates: the read-out shows all of them, and it follows a scroll
  // under the resting pointer.
  void statusReadOutAt16To1() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    auto image = SolidImage(400, 300, BGR(0, 0, 0));
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x)
        SetPixel(*image, x, y, BGR(uint8_t(255 - x / 4), uint8_t(168 + (x + y) % 80), uint8_t(195 + y % 61)));
    TfrmMDIChild* c = f.w.Windows().CreateNewImageWindow(std::move(image), kWhite, kBlack);
    c->SetZoom(16);
    c->showMaximized();
    QTRY_VERIFY(c->ClientSize().width() > 500);
    c->Canvas()->horizontalScrollBar()->setValue(16 * 300);
    c->Canvas()->verticalScrollBar()->setValue(16 * 200);
    QWidget* viewport = c->Canvas()->viewport();
    const QPoint at(16 * 8 + 8, 16 * 4 + 8);
    QCursor::setPos(viewport->mapToGlobal(at));
    const TPoint p = c->ClientToImage(TPoint{at.x(), at.y()});
    QCOMPARE(p.X, 308);
    const TRGBTriple px = GetPixel(*c->Image, p.X, p.Y);
    const QString expected = QString("(%1,%2)   R:%3,G:%4,B:%5").arg(p.X).arg(p.Y).arg(px.Red).arg(px.Green).arg(px.Blue);
    QLabel* panel = f.w.Commands().statusPanel0;
    QTRY_COMPARE(panel->text(), expected);
    QVERIFY2(panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->contentsRect().width(),
             "the read-out is cut");
    QTest::qWait(100);  // the last paint reaches the screen
    Screenshot("status-readout-16to1.png", f.w.frameGeometry());
    // Scrolling under the resting pointer shows the new pixel.
    c->Canvas()->horizontalScrollBar()->setValue(16 * 301);
    const TPoint q = c->ClientToImage(TPoint{at.x(), at.y()});
    QCOMPARE(q.X, 309);
    const TRGBTriple qx = GetPixel(*c->Image, q.X, q.Y);
    QTRY_COMPARE(panel->text(),
                 QString("(%1,%2)   R:%3,G:%4,B:%5").arg(q.X).arg(q.Y).arg(qx.Red).arg(qx.Green).arg(qx.Blue));
  }

  // A 1 x 1 picture's window shows its caption and title buttons.
  void tinyPictureWindow() {
    Fixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    TfrmMDIChild* c = f.w.Windows().CreateNewImageWindow(SolidImage(1, 1, BGR(40, 200, 250)), kWhite, kBlack);
    QTRY_VERIFY(c->isVisible());
    QCOMPARE(c->Zoom, 1);
    QFont bold = c->font();
    bold.setBold(true);
    const int titleBar = c->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, c);
    QVERIFY(c->width() >= QFontMetrics(bold).horizontalAdvance(c->windowTitle()) + 4 * titleBar);
    QTest::qWait(100);
    c->move(40, 30);  // off the corner, with the MDI area's background around it
    QTest::qWait(100);
    const QRect onScreen(c->mapToGlobal(QPoint(0, 0)), c->size());
    Screenshot("tiny-picture-window.png", onScreen.adjusted(-40, -30, 60, 40));
    // The picture's one pixel is on the screen in the client area's corner.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QPoint corner = c->Canvas()->viewport()->mapToGlobal(QPoint(0, 0));
    QCOMPARE(QColor(screen.pixel(corner)), QColor(250, 200, 40));
    QCOMPARE(QColor(screen.pixel(corner + QPoint(5, 5))), QColor(Qt::black));
  }
};

QTEST_MAIN(ImageWindowsUnderWmTest)
#include "ImageWindowsUnderWmTest.moc"
