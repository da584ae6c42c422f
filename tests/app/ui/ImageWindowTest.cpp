// Image windows: zoom, display sizes, fitting, painting, naming, captions and
// the close question, on the offscreen platform.
#include <QMdiArea>
#include <QPainter>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QWheelEvent>
#include <QtTest>

#include "EngineTestSupport.h"
#include "FakeMessageBoxes.h"
#include "TestFiles.h"
#include "base/ImageDisplay.h"
#include "correction/ui/MDIChild.h"
#include "app/ui/MDIParent.h"
#include "base/ui/ModalRunner.h"

namespace {
const uint8_t kWhite[3] = {255, 255, 255}, kBlack[3] = {0, 0, 0};

// A main window whose MDI client area is exactly areaW x areaH.
struct Fixture {
  TempDir dir;
  FakeMessageBoxes boxes;
  TfrmMDIParent w;
  Fixture(int areaW = 1000, int areaH = 800) : w(dir.Path(), &boxes) {
    w.Config().ShowTipsAtStartup = false;
    w.Config().MainWindowState = 0;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QSize now = w.MdiArea()->viewport()->size();
    w.resize(w.size() + QSize(areaW, areaH) - now);
    QTRY_COMPARE(w.MdiArea()->viewport()->size(), QSize(areaW, areaH));
  }
  TfrmMDIChild* Open(int width, int height, uint32_t seed = 1) {
    return w.Windows().CreateNewImageWindow(PatternImage(width, height, seed), kWhite, kBlack);
  }
};
}  // namespace

class ImageWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { SetModalRunner([](QDialog&) { return int(QDialog::Rejected); }); }

  void zoomArithmetic() {
    QCOMPARE(ZoomInFrom(-2), 1);
    QCOMPARE(ZoomOutFrom(1), -2);
    QCOMPARE(ZoomOutFrom(-16), -16);
    QCOMPARE(ZoomInFrom(16), 16);
    QCOMPARE(NormalizeZoom(0), 1);
    QCOMPARE(NormalizeZoom(-1), 1);
    QCOMPARE(NormalizeZoom(40), 16);
    QCOMPARE(NormalizeZoom(-40), -16);
    // The whole sequence, from 1:16 to 16:1 and back.
    std::vector<int> up{-16};
    while (up.back() != 16) up.push_back(ZoomInFrom(up.back()));
    QCOMPARE(int(up.size()), 15 + 16);
    QCOMPARE(up[14], -2);
    QCOMPARE(up[15], 1);
    QCOMPARE(up[16], 2);
    std::vector<int> down{16};
    while (down.back() != -16) down.push_back(ZoomOutFrom(down.back()));
    QVERIFY(std::equal(down.rbegin(), down.rend(), up.begin(), up.end()));
    QCOMPARE(DisplaySizeAt(10, 7, 3), (TSize{30, 21}));
    QCOMPARE(DisplaySizeAt(10, 7, -3), (TSize{3, 2}));
    QCOMPARE(ImageWindowCaption("/a/b/photo.bmp", -2), std::string("photo.bmp (1:2)"));
    QCOMPARE(ImageWindowCaption("New 3", 4), std::string("New 3 (4:1)"));
  }

  void fitZoomOfTheWidePicture() {
    // 3200 x 100 in an 800 x 600 area with a frame 8 wide: at 1:4 the
    // rounded-up width 800 plus the frame no longer fits.
    QCOMPARE(FitZoom(800, 600, 3200, 100, 8, 8), -5);
    QCOMPARE(FitZoom(800, 600, 100, 100, 8, 8), 1);
    QCOMPARE(FitZoom(800, 600, 100000, 100, 8, 8), -16);
    // Rounding up decides: 3193 / 4 = 798.25 -> 799, + 8 > 800.
    QCOMPARE(FitZoom(800, 600, 3193, 100, 8, 8), -5);
    QCOMPARE(FitZoom(800, 600, 3168, 100, 8, 8), -4);
  }

  // (A picture narrower than the title bar needs gets a wider window: see
  // tinyPictureWindowShowsItsCaptionAndButtons.)
  void smallPictureOpensAtOneToOneWithoutScrollBars() {
    Fixture f;
    TfrmMDIChild* c = f.Open(240, 100);
    QCOMPARE(c->Zoom, 1);
    QCOMPARE(c->windowTitle(), QString("New 0 (1:1)"));
    QTRY_COMPARE(c->ClientSize(), QSize(240, 100));
    QVERIFY(!c->Canvas()->horizontalScrollBar()->isVisible());
    QVERIFY(!c->Canvas()->verticalScrollBar()->isVisible());
    QCOMPARE(c->width(), 240 + c->FrameWidth);
  }

  void widePictureOpensReducedToFit() {
    Fixture f(900, 600);  // the main window is no narrower than its lower panel
    TfrmMDIChild* c = f.Open(3200, 100);
    QCOMPARE(c->Zoom, FitZoom(900, 600, 3200, 100, c->FrameWidth, c->FrameHeight));
    QVERIFY(c->Zoom <= -4);
    QVERIFY(c->windowTitle().endsWith(QString("(1:%1)").arg(-c->Zoom)));
    QCOMPARE(c->DisplayWidth, 3200 / -c->Zoom);
    QCOMPARE(c->DisplayHeight, 100 / -c->Zoom);
  }

  void zoomStepsThroughTheWindow() {
    Fixture f;
    f.w.Config().AdjustSizeAfterZoom = false;
    TfrmMDIChild* c = f.Open(40, 30);
    c->ZoomOutStep();
    QCOMPARE(c->Zoom, -2);
    QCOMPARE(c->DisplayWidth, 20);
    QCOMPARE(c->windowTitle(), QString("New 0 (1:2)"));
    c->ZoomInStep();
    QCOMPARE(c->Zoom, 1);
    c->SetZoom(16);
    c->ZoomInStep();
    QCOMPARE(c->Zoom, 16);
    QCOMPARE(c->DisplayWidth, 640);
    // Scroll ranges follow the display size; the step is 3 x zoom.
    QCOMPARE(c->Canvas()->horizontalScrollBar()->maximum(), 640 - c->ClientSize().width());
    QCOMPARE(c->Canvas()->horizontalScrollBar()->singleStep(), 48);
  }

  void adjustSizeAfterZoomFitsTheWindow() {
    Fixture f;
    f.w.Config().AdjustSizeAfterZoom = true;
    TfrmMDIChild* c = f.Open(80, 40);
    c->SetZoom(3);
    QTRY_COMPARE(c->ClientSize(), QSize(240, 120));
    QCOMPARE(c->size(), QSize(240 + c->FrameWidth, 120 + c->FrameHeight));
  }

  void magnifiedPixelsAreExactSquares() {
    // At 3:1 a picture 10 wide is painted 30 wide, the last column three
    // pixels like the others; rows likewise, top row first.
    auto image = PatternImage(10, 4, 7);
    std::vector<uint32_t> out(30 * 12, 0);
    RenderZoomed(image->Header, image->Bits, 3, TRect{0, 0, 30, 12}, out.data(), 30);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 30; ++x) {
        const uint8_t* p = image->Row(y / 3) + 3 * (x / 3);
        const uint32_t want = 0xff000000u | p[2] << 16 | p[1] << 8 | p[0];
        QVERIFY2(out[y * 30 + x] == want, qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
      }
    // 1:3 takes every third pixel; a clipped area starts at its own offset.
    std::vector<uint32_t> small(2 * 1, 0);
    RenderZoomed(image->Header, image->Bits, -3, TRect{1, 0, 3, 1}, small.data(), 2);
    const uint8_t* p = image->Row(0) + 3 * 3;
    QCOMPARE(small[0], 0xff000000u | p[2] << 16 | p[1] << 8 | p[0]);
    // Nothing is written outside the display size.
    std::vector<uint32_t> edge(4, 0x12345678u);
    RenderZoomed(image->Header, image->Bits, -3, TRect{3, 0, 5, 2}, edge.data(), 2);
    QCOMPARE(edge[1], 0x12345678u);
  }

  void paintedWindowShowsThePictureAndBlackBeyond() {
    Fixture f;
    f.w.Config().AdjustSizeAfterZoom = false;
    TfrmMDIChild* c = f.Open(10, 10, 3);
    c->SetZoom(4);
    c->resize(c->FrameWidth + 240, c->FrameHeight + 60);
    QTRY_COMPARE(c->ClientSize(), QSize(240, 60));
    const QImage shot = c->Canvas()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const uint8_t* px = c->Image->Row(9) + 3 * 9;  // bottom-right pixel
    const QRgb want = qRgb(px[2], px[1], px[0]);
    for (int y = 36; y < 40; ++y)
      for (int x = 36; x < 40; ++x) QCOMPARE(shot.pixel(x, y), want);
    QCOMPARE(shot.pixel(40, 10), qRgb(0, 0, 0));
    QCOMPARE(shot.pixel(59, 59), qRgb(0, 0, 0));
  }

  void coordinateConversionsWithScrolling() {
    Fixture f;
    f.w.Config().AdjustSizeAfterZoom = false;
    TfrmMDIChild* c = f.Open(400, 300);
    c->SetZoom(4);
    c->resize(c->FrameWidth + 200, c->FrameHeight + 150);
    QTRY_COMPARE(c->Canvas()->size(), QSize(200, 150));
    const int cw = c->ClientSize().width();  // without the vertical bar
    QVERIFY(cw < 200);
    c->CenterOn({100, 100});
    // Display x 400 less half the client, on the step grid of 12.
    QCOMPARE(c->ScrollX(), 12 * ((400 - cw / 2) / 12));
    const TPoint img{120, 90};
    const TPoint client = c->ImageToClient(img);
    QCOMPARE(client.X, 480 - c->ScrollX());
    QCOMPARE(c->ClientToImage(client), img);
    QCOMPARE(c->ClientToImage(TPoint{client.X + 3, client.Y + 3}), img);
    QCOMPARE(c->ScreenToImage(c->ImageToScreen(img)), img);
    c->SetZoom(-2);
    QCOMPARE(c->ImageToDisplay(TPoint{9, 5}), (TPoint{4, 2}));
  }

  void zoomToRectAndEnsureVisible() {
    QCOMPARE(ZoomForRect(1, 400, 300, TRect{0, 0, 100, 100}), 3);
    QCOMPARE(ZoomForRect(1, 400, 300, TRect{0, 0, 300, 200}), 2);  // f = 1 becomes 2
    QCOMPARE(ZoomForRect(-4, 400, 300, TRect{0, 0, 200, 200}), 1);  // f = 6 >= 4: 6 div 4
    QCOMPARE(ZoomForRect(-8, 100, 100, TRect{0, 0, 200, 200}), -2);  // f = 4 < 8: -8 div 4
    Fixture f;
    f.w.Config().AdjustSizeAfterZoom = false;
    TfrmMDIChild* c = f.Open(2000, 2000);
    c->SetZoom(2);
    c->resize(c->FrameWidth + 300, c->FrameHeight + 300);
    QTRY_COMPARE(c->Canvas()->size(), QSize(300, 300));
    c->EnsureRectVisible(TRect{900, 900, 950, 950});
    const TRect r = c->ImageToClient(TRect{900, 900, 950, 950});
    const QSize client = c->ClientSize();
    QVERIFY(r.Left >= 0 && r.Top >= 0 && r.Right < client.width() && r.Bottom < client.height());
    // The bottom-right corner lands on the last client pixel.
    QCOMPARE(r.Bottom, client.height() - 1);
    QCOMPARE(c->Zoom, 2);
    // A rectangle larger than the view zooms out until it fits.
    c->EnsureRectVisible(TRect{0, 0, 1000, 1000});
    QCOMPARE(c->Zoom, -4);
  }

  void namingCascadeAndIds() {
    Fixture f;
    TfrmMDIChild* a = f.Open(20, 20);
    TfrmMDIChild* b = f.Open(20, 20);
    QCOMPARE(a->FileName, std::string("New 0"));
    QCOMPARE(b->FileName, std::string("New 1"));
    QCOMPARE(b->pos(), QPoint(22, 22));
    QCOMPARE(b->WindowId, 1);
    for (int i = 2; i < 9; ++i) f.Open(20, 20);
    TfrmMDIChild* ninth = f.w.ActiveImageWindow();
    QCOMPARE(ninth->pos(), QPoint(0, 0));
    QCOMPARE(ninth->WindowId, 8);
    QCOMPARE(ninth->FileName, std::string("New 8"));
    // Pictures are saved so that closing asks nothing.
    for (TfrmMDIChild* w : f.w.Windows().List()) w->Saved = true;
    QVERIFY(f.w.Windows().CloseAll());
    TfrmMDIChild* again = f.Open(20, 20);
    QCOMPARE(again->FileName, std::string("New 0"));
    QCOMPARE(again->pos(), QPoint(0, 0));
    QCOMPARE(again->WindowId, 0);
    TWindowNaming n;
    n.NameCounter = 99;
    QCOMPARE(n.NextNewName(), std::string("New 99"));
    QCOMPARE(n.NextNewName(), std::string("New 0"));
  }

  void closeQuestionAnswers() {
    Fixture f;
    f.w.Config().PromptToSave = true;
    TfrmMDIChild* c = f.Open(20, 20);
    // Cancel keeps the window.
    f.boxes.answers3 = {TAnswer::Cancel};
    QVERIFY(!c->close());
    QCOMPARE(f.boxes.shown.back().caption, std::string("Tintwell 3.86"));
    QCOMPARE(f.boxes.shown.back().text, std::string("Save [New 0] before closing?"));
    // Yes, then the save dialog cancelled: the window stays, the picture is not lost.
    f.boxes.answers3 = {TAnswer::Yes};
    QVERIFY(!c->close());
    QCOMPARE(f.w.Windows().Count(), 1);
    // No closes.
    f.boxes.answers3 = {TAnswer::No};
    QVERIFY(c->close());
    QTRY_COMPARE(f.w.Windows().Count(), 0);
    // A saved picture, or the option off, asks nothing.
    const size_t asked = f.boxes.shown.size();
    TfrmMDIChild* saved = f.Open(20, 20);
    saved->Saved = true;
    QVERIFY(saved->close());
    f.w.Config().PromptToSave = false;
    QVERIFY(f.Open(20, 20)->close());
    QCOMPARE(f.boxes.shown.size(), asked);
  }

  void closeAllStopsAtACancel() {
    Fixture f;
    f.w.Config().PromptToSave = true;
    f.Open(20, 20);
    f.Open(20, 20);
    TfrmMDIChild* third = f.Open(20, 20);
    f.boxes.answers3 = {TAnswer::No, TAnswer::Cancel};
    f.w.mnCloseAllClick();
    QCOMPARE(f.boxes.shown.size(), size_t(2));
    QCOMPARE(f.boxes.shown[0].text, std::string("Save [New 2] before closing?"));
    QCOMPARE(f.w.Windows().Count(), 2);
    QVERIFY(!f.w.Windows().List().contains(third));
  }

  void pointerReadOut() {
    Fixture f;
    f.w.Config().AdjustSizeAfterZoom = false;
    auto image = PatternImage(10, 10);
    uint8_t* p = image->Row(7) + 3 * 5;
    p[0] = 10;
    p[1] = 20;
    p[2] = 30;
    TfrmMDIChild* c = f.w.Windows().CreateNewImageWindow(std::move(image), kWhite, kBlack);
    c->SetZoom(2);
    QWidget* viewport = c->Canvas()->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(11, 15), viewport->mapToGlobal(QPointF(11, 15)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);  // picture (5, 7) at 2:1
    QCOMPARE(f.w.Commands().statusPanel0->text(), QString("(5,7)   R:30,G:20,B:10"));
    // Outside the picture nothing changes.
    c->ReportPointer(10, 3);
    QCOMPARE(f.w.Commands().statusPanel0->text(), QString("(5,7)   R:30,G:20,B:10"));
  }

  // The read-out shows its whole text for the largest values, a tool-bar
  // hint does not replace it, and it follows scrolling, zooming and window
  // switching under a pointer that does not move.
  void pointerReadOutIsWholeAndFollowsTheView() {
    Fixture f(900, 500);
    f.w.Config().AdjustSizeAfterZoom = false;
    QLabel* panel0 = f.w.Commands().statusPanel0;
    QLabel* panel1 = f.w.Commands().statusPanel1;
    f.w.ShowPointerStatus(12345, 23456, 255, 168, 195);
    const QString longest = panel0->text();
    QCOMPARE(longest, QString("(12345,23456)   R:195,G:168,B:255"));
    QVERIFY2(panel0->fontMetrics().horizontalAdvance(longest) <= panel0->contentsRect().width(),
             qPrintable(QString("%1 > %2").arg(panel0->fontMetrics().horizontalAdvance(longest))
                            .arg(panel0->contentsRect().width())));
    QVERIFY(panel0->width() >= 170);

    // A tool-bar hint (status tip) leaves both panels in place.
    panel1->setText("Click image to zoom in.");
    QStatusTipEvent tip(QStringLiteral("Zoom In"));
    QApplication::sendEvent(&f.w, &tip);
    QVERIFY(panel0->isVisible());
    QVERIFY(panel1->isVisible());
    QCOMPARE(panel0->text(), longest);

    // A picture whose pixels tell their place: blue = x, green = y.
    auto image = SolidImage(200, 200, BGR(0, 0, 0));
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) SetPixel(*image, x, y, BGR(uint8_t(x), uint8_t(y), 7));
    TfrmMDIChild* c = f.w.Windows().CreateNewImageWindow(std::move(image), kWhite, kBlack);
    c->SetZoom(4);
    c->resize(300, 300);
    QTRY_VERIFY(c->ClientSize().width() < 800);
    QWidget* viewport = c->Canvas()->viewport();
    QCursor::setPos(viewport->mapToGlobal(QPoint(40, 20)));  // picture (10, 5) at 4:1
    c->RefreshPointerReport();
    QCOMPARE(panel0->text(), QString("(10,5)   R:7,G:5,B:10"));
    c->Canvas()->horizontalScrollBar()->setValue(80);  // 20 picture pixels on
    QCOMPARE(panel0->text(), QString("(30,5)   R:7,G:5,B:30"));
    c->SetZoom(2);  // the pointer now rests over another pixel
    const TPoint now = c->ClientToImage(TPoint{40, 20});
    QCOMPARE(panel0->text(), QString("(%1,%2)   R:7,G:%2,B:%1").arg(now.X).arg(now.Y));
    // Another window comes to the front under the same pointer.
    TfrmMDIChild* other = f.Open(300, 300, 9);
    other->move(c->pos());
    f.w.MdiArea()->setActiveSubWindow(c);
    f.w.ShowPointerStatus(0, 0, 0, 0, 0);
    f.w.MdiArea()->setActiveSubWindow(other);
    const TPoint there = other->ScreenToImage(TPoint{QCursor::pos().x(), QCursor::pos().y()});
    const TRGBTriple px = GetPixel(*other->Image, there.X, there.Y);
    QCOMPARE(panel0->text(), QString("(%1,%2)   R:%3,G:%4,B:%5")
                                 .arg(there.X).arg(there.Y).arg(px.Red).arg(px.Green).arg(px.Blue));
  }

  // A 1 x 1 or 50 x 50 picture: the window is wide enough for its caption
  // and title buttons; the picture sits in the corner of a black client area.
  void tinyPictureWindowShowsItsCaptionAndButtons() {
    Fixture f;
    for (int side : {1, 50}) {
      TfrmMDIChild* c = f.Open(side, side);
      QCOMPARE(c->Zoom, 1);
      c->AdjustWindowSize();
      QFont bold = c->font();
      bold.setBold(true);
      const int titleBar = c->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, c);
      // caption text plus the three title buttons and the icon
      QVERIFY2(c->width() >= QFontMetrics(bold).horizontalAdvance(c->windowTitle()) + 4 * titleBar,
               qPrintable(QString("%1 x %2: %3 wide").arg(side).arg(side).arg(c->width())));
      QVERIFY(c->width() >= c->QMdiSubWindow::minimumSizeHint().width());
      const QImage shot = c->Canvas()->viewport()->grab().toImage();
      const uint8_t* first = c->Image->Row(0);  // blue, green, red of the top left pixel
      QCOMPARE(QColor(shot.pixel(0, 0)), QColor(first[2], first[1], first[0]));
      QCOMPARE(QColor(shot.pixel(shot.width() - 1, shot.height() - 1)), QColor(Qt::black));
    }
  }

  // Wheel: a notch scrolls the platform's few lines; Ctrl + wheel zooms
  // with the picture point under the pointer staying under it.
  void wheelScrollsByLinesAndCtrlWheelZoomsAboutThePointer() {
    Fixture f;
    f.w.Config().AdjustSizeAfterZoom = false;
    TfrmMDIChild* c = f.Open(2000, 2000);
    c->SetZoom(1);
    c->resize(400, 400);
    QTRY_VERIFY(c->ClientSize().height() < 400);
    QWidget* viewport = c->Canvas()->viewport();
    auto wheel = [viewport](QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers) {
      QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &e);
    };
    const int step = QApplication::wheelScrollLines() * TfrmMDIChild::WheelLinePixels;
    QVERIFY(step >= 20);
    wheel(QPoint(50, 50), QPoint(0, -120), Qt::NoModifier);  // one notch down
    QCOMPARE(c->ScrollY(), step);
    wheel(QPoint(50, 50), QPoint(0, -240), Qt::NoModifier);
    QCOMPARE(c->ScrollY(), 3 * step);
    wheel(QPoint(50, 50), QPoint(0, -120), Qt::ShiftModifier);  // sideways
    QCOMPARE(c->ScrollX(), step);
    const TPoint under = c->ClientToImage(TPoint{100, 60});
    wheel(QPoint(100, 60), QPoint(0, 120), Qt::ControlModifier);  // zoom in one step
    QCOMPARE(c->Zoom, 2);
    QCOMPARE(c->ClientToImage(TPoint{100, 60}), under);
    wheel(QPoint(100, 60), QPoint(0, -120), Qt::ControlModifier);
    QCOMPARE(c->Zoom, 1);
    QCOMPARE(c->ClientToImage(TPoint{100, 60}), under);
  }

  void replaceImageRenamesAndUnsaves() {
    Fixture f;
    TfrmMDIChild* c = f.Open(30, 20);
    c->Saved = true;
    c->SetZoom(3);
    c->ReplaceImage(PatternImage(8, 9), f.w.Windows().NextNewName());
    QCOMPARE(c->Zoom, 1);
    QCOMPARE(c->ImageWidth, 8);
    QCOMPARE(c->ImageHeight, 9);
    QVERIFY(!c->Saved);
    QCOMPARE(c->windowTitle(), QString("New 1 (1:1)"));
  }
};

QTEST_MAIN(ImageWindowTest)
#include "ImageWindowTest.moc"
