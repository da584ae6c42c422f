// The mouse tools of image windows driven by mouse input on the window:
// reference regions, colour regions and their numbers, area labels, Ctrl,
// the inverting rubber band, zoom clicks, areas and the cut rectangle.
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest>

#include "FakeMessageBoxes.h"
#include "TestFiles.h"
#include "correction/SelectionTools.h"
#include "correction/ui/MDIChild.h"
#include "app/ui/MDIParent.h"
#include "base/ui/ModalRunner.h"

namespace {
const uint8_t kWhite[3] = {255, 255, 255}, kBlack[3] = {0, 0, 0};

struct Fixture {
  TempDir dir;
  FakeMessageBoxes boxes;
  TfrmMDIParent w;
  TfrmMDIChild* c = nullptr;
  QWidget* view = nullptr;
  // A 60 x 40 picture shown at 2:1 in a window fitted to it.
  explicit Fixture(std::unique_ptr<TDIBImage> image = PatternImage(60, 40)) : w(dir.Path(), &boxes) {
    w.Config().ShowTipsAtStartup = false;
    w.Config().MainWindowState = 0;
    w.Config().AdjustSizeAfterZoom = true;
    w.show();
    [this] { QVERIFY(QTest::qWaitForWindowExposed(&w)); }();
    c = w.Windows().CreateNewImageWindow(std::move(image), kWhite, kBlack);
    c->SetZoom(2);
    view = c->Canvas()->viewport();
    QCoreApplication::processEvents();
  }
  // Pointer moves carry the held buttons and modifiers, as real ones do.
  void Move(QPoint p, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {}) {
    QMouseEvent e(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, buttons, mods);
    QApplication::sendEvent(view, &e);
  }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
    Move(from, Qt::NoButton, mods);
    QTest::mousePress(view, Qt::LeftButton, mods, from);
    Move((from + to) / 2, Qt::LeftButton, mods);
    Move(to, Qt::LeftButton, mods);
    QTest::mouseRelease(view, Qt::LeftButton, mods, to);
  }
  QImage Screen() const { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  QAction* PopupAction(const QString& text) const {
    for (QAction* a : c->PopupMenu()->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
};

// The part of the screen covering picture rectangle r (2:1, no scrolling).
QImage Part(const QImage& screen, const TRect& r) { return screen.copy(2 * r.Left, 2 * r.Top, 2 * r.Width(), 2 * r.Height()); }
}  // namespace

class SelectionToolsUiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { SetModalRunner([](QDialog&) { return int(QDialog::Rejected); }); }

  void secondReferenceWhiteReplacesTheFirst() {
    Fixture f;
    const QImage before = f.Screen();
    f.w.SetToolMode(tmRefWhite);
    // At 2:1 the moving corner takes the whole pixel under the pointer.
    f.Drag({10, 10}, {29, 29});
    QCOMPARE(f.c->Regions.Count(), 1);
    QCOMPARE(f.c->Regions.Items(0)->Rect, (TRect{5, 5, 15, 15}));
    QVERIFY(f.Screen() != before);
    f.Drag({60, 20}, {79, 39});
    QCOMPARE(f.c->Regions.Count(), 1);
    const TRefRegion* white = f.c->Regions.Items(0);
    QCOMPARE(int(white->Kind), int(rkWhite));
    QCOMPARE(white->Rect, (TRect{30, 10, 40, 20}));
    QVERIFY(white->Active);
    // The old frame and its label are gone; the new one is drawn.
    const QImage after = f.Screen();
    QCOMPARE(Part(after, {0, 0, 25, 10}), Part(before, {0, 0, 25, 10}));
    QVERIFY(Part(after, {29, 9, 41, 21}) != Part(before, {29, 9, 41, 21}));
    // A second white in another kind's mode is a black, kept beside it.
    f.w.SetToolMode(tmRefBlack);
    f.Drag({10, 60}, {11, 61});
    QCOMPARE(f.c->Regions.Count(), 2);
    QCOMPARE(int(f.c->Regions.Items(0)->Kind), int(rkBlack));
    QCOMPARE(f.c->Regions.Items(0)->Rect, (TRect{5, 30, 6, 31}));  // a click: one pixel
  }

  void colourRegionsAreNumberedAndRenumberedOnDelete() {
    Fixture f;
    f.w.Config().CurrentColor[0] = 200;  // R, G, B
    f.w.Config().CurrentColor[1] = 100;
    f.w.Config().CurrentColor[2] = 50;
    f.w.SetToolMode(tmColorRegions);
    f.Drag({2, 2}, {20, 20});
    f.Drag({40, 2}, {60, 20});
    f.Drag({80, 2}, {100, 20});
    QCOMPARE(f.c->Regions.Count(), 3);
    for (int i = 0; i < 3; ++i) QCOMPARE(RegionLabel(f.c->Regions, i), std::to_string(i + 1));
    QCOMPARE(f.c->Regions.Items(0)->Color, TColorRef(200 | 100 << 8 | 50 << 16));
    const TRefRegion* first = f.c->Regions.Items(0);
    const TRect third = f.c->Regions.Items(2)->Rect;
    // A press on label "2" makes it active and draws nothing new.
    f.Drag({42, 4}, {70, 30});
    QCOMPARE(f.c->Regions.Count(), 3);
    QVERIFY(f.c->Regions.Items(1)->Active);
    QCOMPARE(f.c->RegionLabelAt({42, 4}), f.c->Regions.Items(1));
    f.PopupAction("&Delete active region")->trigger();
    QCOMPARE(f.c->Regions.Count(), 2);
    QCOMPARE(f.c->Regions.FindActive(), first);
    QCOMPARE(f.c->Regions.Items(1)->Rect, third);
    QCOMPARE(RegionLabel(f.c->Regions, 1), std::string("2"));
    f.PopupAction("Delete &all regions")->trigger();
    QCOMPARE(f.c->Regions.Count(), 0);
  }

  void pressOnAnAreaLabelInRegionModeCreatesNothing() {
    Fixture f;
    f.w.SetToolMode(tmExternalArea);
    f.Drag({10, 10}, {40, 40});
    f.Drag({60, 10}, {90, 40});
    QCOMPARE(f.c->Areas.Count(), 2);
    QVERIFY(f.c->Areas.Items(1)->Active);
    // A click in an area mode makes no area.
    QTest::mouseClick(f.view, Qt::LeftButton, {}, {100, 60});
    QCOMPARE(f.c->Areas.Count(), 2);

    f.w.SetToolMode(tmRefWhite);
    // The tool's own cursor, the arrow over a label.
    f.Move({30, 30}, Qt::NoButton);
    QCOMPARE(f.view->cursor().shape(), Qt::BitmapCursor);
    QVERIFY(!f.c->OverAreaLabel);
    f.Move({12, 12}, Qt::NoButton);
    QVERIFY(f.c->OverAreaLabel);
    QCOMPARE(f.view->cursor().shape(), Qt::ArrowCursor);
    f.Drag({12, 12}, {50, 60});
    QCOMPARE(f.c->Regions.Count(), 0);
    QVERIFY(f.c->Areas.Items(0)->Active);
    QVERIFY(!f.c->Areas.Items(1)->Active);
    // Off the label the same drag makes a region.
    f.Drag({30, 30}, {50, 60});
    QCOMPARE(f.c->Regions.Count(), 1);
  }

  void ctrlSuppressesTheBand() {
    Fixture f;
    const QImage before = f.Screen();
    for (int mode : {tmRefWhite, tmColorRegions, tmInternalArea, tmExternalArea}) {
      f.w.SetToolMode(mode);
      f.Move({10, 10}, Qt::NoButton, Qt::ControlModifier);
      QTest::mousePress(f.view, Qt::LeftButton, Qt::ControlModifier, {10, 10});
      f.Move({50, 50}, Qt::LeftButton, Qt::ControlModifier);
      QVERIFY(!f.c->RubberBand.Showing());
      QCOMPARE(f.Screen(), before);
      QTest::mouseRelease(f.view, Qt::LeftButton, Qt::ControlModifier, {50, 50});
      QCOMPARE(f.c->Regions.Count(), 0);
      QCOMPARE(f.c->Areas.Count(), 0);
    }
    // Without Ctrl the band shows while dragging.
    f.Move({10, 10}, Qt::NoButton);
    QTest::mousePress(f.view, Qt::LeftButton, {}, {10, 10});
    f.Move({50, 50}, Qt::LeftButton);
    QVERIFY(f.c->RubberBand.Showing());
    QTest::mouseRelease(f.view, Qt::LeftButton, {}, {50, 50});
    QCOMPARE(f.c->Areas.Count(), 1);
  }

  void theBandInvertsAndLeavesThePictureAsItWas() {
    // The top half of the picture has one colour: the colour picked there
    // is exactly that colour.
    auto image = PatternImage(60, 40);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 60; ++x) {
        uint8_t* p = image->Row(y) + 3 * x;
        p[0] = 50, p[1] = 100, p[2] = 200;
      }
    Fixture f(std::move(image));
    const QImage before = f.Screen();
    f.w.SetToolMode(tmExtractColor);
    f.Move({20, 10}, Qt::NoButton);
    QTest::mousePress(f.view, Qt::LeftButton, {}, {20, 10});
    f.Move({40, 20}, Qt::LeftButton);
    f.Move({59, 29}, Qt::LeftButton);
    const QImage during = f.Screen();
    // The frame from (20, 10) to (59, 29) is the inverse of the picture;
    // the earlier band and the inside are untouched.
    auto inverted = [](QRgb a, QRgb b) {
      return qRed(a) == 255 - qRed(b) && qGreen(a) == 255 - qGreen(b) && qBlue(a) == 255 - qBlue(b);
    };
    for (QPoint p : {QPoint(20, 10), QPoint(59, 10), QPoint(20, 29), QPoint(59, 29), QPoint(35, 10), QPoint(20, 20)})
      QVERIFY2(inverted(during.pixel(p), before.pixel(p)), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
    for (QPoint p : {QPoint(30, 15), QPoint(40, 20), QPoint(60, 30), QPoint(19, 10)})
      QCOMPARE(during.pixel(p), before.pixel(p));
    const int colours = f.w.Collection().Count();
    QTest::mouseRelease(f.view, Qt::LeftButton, {}, {59, 29});
    QCOMPARE(f.Screen(), before);
    QCOMPARE(f.w.Collection().Count(), colours + 1);
    const TRefColor* added = f.w.Collection().Items(colours);
    QCOMPARE(int(added->R), 200);
    QCOMPARE(int(added->G), 100);
    QCOMPARE(int(added->B), 50);
    QVERIFY(added->Selected);
    QCOMPARE(f.w.Collection().FindSelected(), added);
  }

  void zoomClickOrMarqueeAtFourToOne() {
    Fixture f;
    f.w.Config().AdjustSizeAfterZoom = false;
    f.c->SetZoom(4);
    f.w.SetToolMode(tmZoomIn);
    f.Drag({20, 20}, {23, 23});  // a band of 8 x 8 screen pixels: a click
    QCOMPARE(f.c->Zoom, ZoomInFrom(4));
    f.c->SetZoom(4);
    f.c->Canvas()->horizontalScrollBar()->setValue(0);
    f.c->Canvas()->verticalScrollBar()->setValue(0);
    f.Drag({4, 4}, {23, 23});  // 5 x 5 picture pixels: zoom to the marquee
    QCOMPARE(f.c->Zoom, ZoomForRect(4, f.c->ClientSize().width(), f.c->ClientSize().height(), {1, 1, 6, 6}));
    QVERIFY(f.c->Zoom > ZoomInFrom(4));
  }

  void internalAreaHatchesOutsideAndCutRectangle() {
    Fixture f;
    const QImage before = f.Screen();
    f.w.SetToolMode(tmInternalArea);
    f.Drag({20, 20}, {59, 59});
    QCOMPARE(f.c->Areas.Count(), 1);
    QCOMPARE(f.c->Areas.Items(0)->Rect, (TRect{10, 10, 30, 30}));
    const QImage hatched = f.Screen();
    // Inside untouched; outside, a diagonal white hatch line in every
    // 8-pixel stretch of a row.
    QCOMPARE(Part(hatched, {16, 16, 29, 29}), Part(before, {16, 16, 29, 29}));  // below the label
    int white = 0;
    for (int x = 0; x < 16; ++x) white += hatched.pixel(70 + x, 5) == qRgb(255, 255, 255) ? 1 : 0;
    QVERIFY(white >= 2);
    f.PopupAction("Delete active a&rea")->trigger();
    QCOMPARE(f.c->Areas.Count(), 0);
    QCOMPARE(f.Screen(), before);

    f.w.SetToolMode(tmCutFragment);
    f.Drag({10, 10}, {29, 29});
    QCOMPARE(f.c->CutRect, (TRect{5, 5, 15, 15}));
    QVERIFY(f.Screen() != before);
    // A click removes the cut rectangle.
    QTest::mouseClick(f.view, Qt::LeftButton, {}, {40, 40});
    QVERIFY(f.c->CutRect.IsEmpty());
    QCOMPARE(f.Screen(), before);
  }

  void pointerReadOutWhileDragging() {
    auto image = PatternImage(60, 40);
    uint8_t* p = image->Row(7) + 3 * 5;
    p[0] = 10, p[1] = 20, p[2] = 30;
    Fixture f(std::move(image));
    f.w.SetToolMode(tmArrow);
    QCOMPARE(f.view->cursor().shape(), Qt::ArrowCursor);
    f.w.SetToolMode(tmRefGray);
    QTest::mousePress(f.view, Qt::LeftButton, {}, {2, 2});
    QTest::mouseMove(f.view, {11, 15});  // picture (5, 7) at 2:1
    QCOMPARE(f.w.Commands().statusPanel0->text(), QString("(5,7)   R:30,G:20,B:10"));
    QTest::mouseRelease(f.view, Qt::LeftButton, {}, {11, 15});
    QCOMPARE(f.w.Commands().statusPanel1->text(),
             QString("Click and drag to select a region; click on the label to make a region active."));
  }

  void rightButtonOnlyOpensThePopup() {
    Fixture f;
    f.w.SetToolMode(tmRefWhite);
    // Through the window, as the window system delivers it, so that Qt
    // makes the context menu event from the press.
    QWindow* window = f.w.windowHandle();
    const QPoint at = window->mapFromGlobal(f.view->mapToGlobal(QPoint(20, 20)));
    QTest::mousePress(window, Qt::RightButton, {}, at);
    QTest::mouseMove(window, at + QPoint(30, 30));
    QTest::mouseRelease(window, Qt::RightButton, {}, at + QPoint(30, 30));
    QTRY_VERIFY(f.c->PopupMenu()->isVisible());
    QVERIFY(!f.c->Dragging);
    QCOMPARE(f.c->Regions.Count(), 0);
    f.c->PopupMenu()->close();
  }

  void aDragWhoseReleaseWentElsewhereMakesNothing() {
    Fixture f;
    const QImage before = f.Screen();
    f.w.SetToolMode(tmRefWhite);
    QTest::mousePress(f.view, Qt::LeftButton, {}, {10, 10});
    f.Move({40, 40}, Qt::LeftButton);
    QVERIFY(f.c->RubberBand.Showing());
    f.Move({50, 50}, Qt::NoButton);  // the button is up, its release was not ours
    QVERIFY(!f.c->Dragging);
    QCOMPARE(f.Screen(), before);
    QTest::mouseRelease(f.view, Qt::LeftButton, {}, {50, 50});
    QCOMPARE(f.c->Regions.Count(), 0);
  }

  void constRectToolMovesItsFrame() {
    QWidget canvas;
    canvas.resize(100, 100);
    TConstRectTool tool;
    tool.Frame = QRect(10, 10, 20, 20);
    tool.BeginDraw(&canvas, 50, 50);
    QVERIFY(tool.Showing());  // the frame shows where it is
    tool.MoveTo(60, 55);
    tool.MoveTo(57, 42);
    QVERIFY(tool.Showing());
    const TRect spanned = tool.EndDraw();
    QVERIFY(!tool.Showing());
    QCOMPARE(spanned, (TRect{50, 42, 57, 50}));
    QCOMPARE(tool.LastOffset, QPoint(7, -8));
    QCOMPARE(tool.Frame, QRect(17, 2, 20, 20));
    // A press and release without a move leaves it in place.
    tool.BeginDraw(&canvas, 5, 5);
    tool.EndDraw();
    QCOMPARE(tool.LastOffset, QPoint(0, 0));
    QCOMPARE(tool.Frame, QRect(17, 2, 20, 20));
  }

  void pressesOutsideThePictureAreIgnored() {
    Fixture f;
    f.w.Config().AdjustSizeAfterZoom = false;
    f.c->resize(f.c->width() + 100, f.c->height() + 100);
    QCoreApplication::processEvents();
    f.w.SetToolMode(tmRefWhite);
    f.Drag({130, 10}, {100, 30});  // pressed right of the picture (120 wide)
    QCOMPARE(f.c->Regions.Count(), 0);
    QVERIFY(!f.c->Dragging);
  }
};

QTEST_MAIN(SelectionToolsUiTest)
#include "SelectionToolsUiTest.moc"
