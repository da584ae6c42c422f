// The panorama command and window from the main window's Image menu: Start
// and Cancel, the hand tool, keys, the list, frame-all, the canvas showing
// exactly the composite, the bars lining up with the frame, and anchors.
#include <QListWidget>
#include <climits>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

#include "MainWindowFixture.h"
#include "app/ui/ExampleCommands.h"
#include "app/ui/HelpWindow.h"
#include "examples/Playback.h"
#include "examples/ui/ExampleEngine.h"
#include "examples/ui/ExampleRecorder.h"
#include "panorama/PanoramaModel.h"
#include "panorama/ui/Panorama.h"
#include "panorama/ui/TrackSizeBar.h"

namespace {
void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Three 60 x 40 windows; the last opened is in front, so it lies on top.
struct Scene : MainWindowFixture {
  TfrmMDIChild* windows[3];
  Scene() {
    for (int i = 0; i < 3; ++i) windows[i] = Open(60, 40, 11 + i);
  }
  // Runs the command; body gets the shown form and returns the result.
  void Run(const std::function<int(TPanoramaForm&)>& body) {
    dialogs.handlers.push_back([body](QDialog& d) {
      auto* f = dynamic_cast<TPanoramaForm*>(&d);
      if (!f) return int(QDialog::Rejected);
      f->show();
      if (!QTest::qWaitForWindowExposed(f)) return int(QDialog::Rejected);
      QCoreApplication::processEvents();
      return body(*f);
    });
    w.Commands().mnPanorama->trigger();
  }
  int WindowCount() { return w.Windows().Count(); }
};

QImage Grab(TPanoramaForm& f) {
  QCoreApplication::processEvents();
  return f.CanvasWindow->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb PixelOf(const TDIBImage& image, int x, int y) {
  const uint8_t* p = image.Row(y) + 3 * x;
  return qRgb(p[2], p[1], p[0]);
}
}  // namespace

class PanoramaWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startComposesWithTheFrontWindowOnTop() {
    Scene s;
    std::vector<uint8_t> before[3];
    for (int i = 0; i < 3; ++i)
      before[i].assign(s.windows[i]->Image->Bits, s.windows[i]->Image->Bits + s.windows[i]->Image->ImageBytes());
    s.Run([](TPanoramaForm& f) {
      // Shown as opened: the hand tool, every picture listed, ticked, with a
      // thumbnail; a zoom that fits.
      if (f.Tool() != pmHand || !f.btHand->isChecked() || f.ListView->count() != 3) return int(QDialog::Rejected);
      for (int i = 0; i < 3; ++i) {
        if (f.ListView->item(i)->checkState() != Qt::Checked || f.ListView->item(i)->icon().isNull())
          return int(QDialog::Rejected);
      }
      if (!f.windowTitle().startsWith(QStringLiteral("Panorama ("))) return int(QDialog::Rejected);
      f.btOK->click();
      return f.result();
    });
    QCOMPARE(s.dialogs.seen.size(), size_t(1));
    QCOMPARE(s.WindowCount(), 4);
    TfrmMDIChild* result = s.w.ActiveImageWindow();
    QVERIFY(result && result != s.windows[2]);
    QCOMPARE(result->Image->Width(), 100);
    QCOMPARE(result->Image->Height(), 80);
    // The front window (opened last) at (0, 0) on top, the first at (40, 40).
    QCOMPARE(PixelOf(*result->Image, 30, 30), PixelOf(*s.windows[2]->Image, 30, 30));
    QCOMPARE(PixelOf(*result->Image, 50, 35), PixelOf(*s.windows[2]->Image, 50, 35));
    QCOMPARE(PixelOf(*result->Image, 70, 50), PixelOf(*s.windows[1]->Image, 50, 30));
    QCOMPARE(PixelOf(*result->Image, 99, 79), PixelOf(*s.windows[0]->Image, 59, 39));
    QCOMPARE(PixelOf(*result->Image, 99, 0), qRgb(0, 0, 0));
    QCOMPARE(PixelOf(*result->Image, 0, 79), qRgb(0, 0, 0));
    for (int i = 0; i < 3; ++i)
      QVERIFY(std::equal(before[i].begin(), before[i].end(), s.windows[i]->Image->Bits));
    QVERIFY(s.boxes.shown.empty());
  }

  void cancelMakesNothing() {
    Scene s;
    s.Run([](TPanoramaForm& f) {
      f.btCancel->click();
      return f.result();
    });
    QCOMPARE(s.WindowCount(), 3);
    QVERIFY(s.boxes.shown.empty());
  }

  void nothingIncludedMakesNothingAndTooLargeSaysSo() {
    Scene s;
    s.Run([](TPanoramaForm& f) {
      for (int i = 0; i < 3; ++i) f.ListView->item(i)->setCheckState(Qt::Unchecked);
      f.btOK->click();
      return f.result();
    });
    QCOMPARE(s.WindowCount(), 3);
    QVERIFY(s.boxes.shown.empty());
    // A canvas wider than any machine holds.
    s.Run([](TPanoramaForm& f) {
      f.Model().Move(f.Model().ActiveImage(), INT_MAX, INT_MAX);
      f.btOK->click();
      return f.result();
    });
    QCOMPARE(s.WindowCount(), 3);
    QCOMPARE(s.boxes.shown.size(), size_t(1));
    QCOMPARE(s.boxes.shown[0].caption, std::string("Error"));
    QCOMPARE(s.boxes.shown[0].text, std::string("Out of memory."));
  }

  void handDragAtOneToTwo() {
    Scene s;
    TPoint moved, clamped, dropped;
    s.Run([&](TPanoramaForm& f) {
      f.SetZoom(-2);
      f.CanvasWindow->horizontalScrollBar()->setValue(0);
      f.CanvasWindow->verticalScrollBar()->setValue(0);
      QWidget* vp = f.CanvasWindow->viewport();
      // Canvas (70, 50) lies only on the middle picture (at (20, 20)).
      const QPoint at(35, 25);
      SendMouse(vp, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
      if (f.Model().ActiveImage()->ListIndex != 1) return int(QDialog::Rejected);
      SendMouse(vp, QEvent::MouseMove, at + QPoint(15, 7), Qt::NoButton, Qt::LeftButton);
      SendMouse(vp, QEvent::MouseButtonRelease, at + QPoint(15, 7), Qt::LeftButton, Qt::NoButton);
      moved = f.Model().ActiveImage()->Position;
      // Dragged far up and left: the pointer is held where the picture's
      // corner reaches the origin.
      const QPoint at2 = at + QPoint(15, 7);
      SendMouse(vp, QEvent::MouseButtonPress, at2, Qt::LeftButton, Qt::LeftButton);
      SendMouse(vp, QEvent::MouseMove, at2 - QPoint(300, 300), Qt::NoButton, Qt::LeftButton);
      SendMouse(vp, QEvent::MouseButtonRelease, at2 - QPoint(300, 300), Qt::LeftButton, Qt::NoButton);
      clamped = f.Model().ActiveImage()->Position;
      // A release lost elsewhere: the next move without the button drops the drag.
      SendMouse(vp, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
      SendMouse(vp, QEvent::MouseMove, QPoint(30, 30), Qt::NoButton, Qt::LeftButton);
      SendMouse(vp, QEvent::MouseMove, QPoint(40, 40), Qt::NoButton, Qt::NoButton);
      SendMouse(vp, QEvent::MouseButtonRelease, QPoint(40, 40), Qt::LeftButton, Qt::NoButton);
      dropped = f.Model().ActiveImage()->Position;
      return int(QDialog::Rejected);
    });
    QCOMPARE(moved, (TPoint{20 + 30, 20 + 14}));
    QCOMPARE(clamped, (TPoint{0, 0}));
    QCOMPARE(dropped, (TPoint{0, 0}));
  }

  void arrowKeysWithTheListFocused() {
    Scene s;
    s.Run([&](TPanoramaForm& f) {
      f.SetZoom(-4);
      f.ListView->setFocus();
      f.Model().Move(f.Model().ActiveImage(), 10, 0);
      const int row = f.ListView->currentRow();
      QTest::keyClick(f.ListView, Qt::Key_Right);
      QTest::keyClick(f.ListView, Qt::Key_Down);
      [&] {
        QCOMPARE(f.Model().ActiveImage()->Position, (TPoint{14, 4}));
        QCOMPARE(f.ListView->currentRow(), row);  // the list did not see the arrows
      }();
      QTest::keyClick(f.ListView, Qt::Key_Left);
      QTest::keyClick(f.ListView, Qt::Key_Left);
      QTest::keyClick(f.ListView, Qt::Key_Left);
      QTest::keyClick(f.ListView, Qt::Key_Left);
      [&] { QCOMPARE(f.Model().ActiveImage()->Position, (TPoint{0, 4})); }();
      // At 3:1 one picture pixel.
      f.SetZoom(3);
      QTest::keyClick(f.ListView, Qt::Key_Right);
      [&] { QCOMPARE(f.Model().ActiveImage()->Position, (TPoint{1, 4})); }();
      // Ctrl + Right on a whole picture keeps it whole; Ctrl + Left takes
      // one picture column off at 3:1.
      f.HorzTrackSizeBar->SetThumbSide(thsBorder2);
      QTest::keyClick(f.ListView, Qt::Key_Right, Qt::ControlModifier);
      [&] { QCOMPARE(f.Model().ActiveImage()->Frame, (TRect{0, 0, 60, 40})); }();
      QTest::keyClick(f.ListView, Qt::Key_Left, Qt::ControlModifier);
      QTest::keyClick(f.ListView, Qt::Key_Left, Qt::ControlModifier);
      [&] { QCOMPARE(f.Model().ActiveImage()->Frame, (TRect{0, 0, 58, 40})); }();
      QTest::keyClick(f.ListView, Qt::Key_Right, Qt::ControlModifier);
      [&] { QCOMPARE(f.Model().ActiveImage()->Frame, (TRect{0, 0, 59, 40})); }();
      return int(QDialog::Rejected);
    });
  }

  void untickingTheTopPicture() {
    Scene s;
    s.Run([&](TPanoramaForm& f) {
      f.SetZoom(1);
      f.CanvasWindow->horizontalScrollBar()->setValue(0);
      f.CanvasWindow->verticalScrollBar()->setValue(0);
      f.ListView->item(0)->setCheckState(Qt::Unchecked);
      [&] {
        QCOMPARE(f.Model().Images().back()->ListIndex, 0);
        QCOMPARE(f.Model().ActiveImage()->ListIndex, 1);
        // The bars show the next picture, at canvas (20, 20).
        QCOMPARE(f.HorzTrackSizeBar->StartPosition(), 20);
        QCOMPARE(f.VertTrackSizeBar->StartPosition(), 20);
        QCOMPARE(f.ListView->currentRow(), 1);
        // No longer drawn: (5, 5) lay only on it.
        QCOMPARE(Grab(f).pixel(5, 5), qRgb(255, 255, 255));
      }();
      f.btOK->click();
      return f.result();
    });
    TfrmMDIChild* result = s.w.ActiveImageWindow();
    QCOMPARE(result->Image->Width(), 80);
    QCOMPARE(result->Image->Height(), 60);
    QCOMPARE(PixelOf(*result->Image, 0, 0), PixelOf(*s.windows[1]->Image, 0, 0));
  }

  void frameAllThenStart() {
    Scene s;
    s.Run([&](TPanoramaForm& f) {
      f.tbZoom1to1->click();
      f.btFrameAll->click();
      if (f.Tool() != pmFrameAll) return int(QDialog::Rejected);
      f.HorzTrackSizeBar->SetThumbSide(thsBorder2);
      f.VertTrackSizeBar->SetThumbSide(thsBorder1);
      for (int i = 0; i < 10; ++i) QTest::keyClick(&f, Qt::Key_Left, Qt::ControlModifier);
      for (int i = 0; i < 5; ++i) QTest::keyClick(&f, Qt::Key_Down, Qt::ControlModifier);
      [&] { QCOMPARE(f.Model().GetPanoramaRect(), (TRect{0, 5, 90, 80})); }();
      // Only the rectangle is shown.
      const TPoint outside = f.CanvasToClient({95, 70});
      [&] { QCOMPARE(Grab(f).pixel(outside.X, outside.Y), qRgb(255, 255, 255)); }();
      f.btOK->click();
      return f.result();
    });
    TfrmMDIChild* result = s.w.ActiveImageWindow();
    QCOMPARE(result->Image->Width(), 90);
    QCOMPARE(result->Image->Height(), 75);
    QCOMPARE(PixelOf(*result->Image, 89, 74), PixelOf(*s.windows[0]->Image, 49, 39));
    QCOMPARE(PixelOf(*result->Image, 0, 0), PixelOf(*s.windows[2]->Image, 0, 5));
  }

  // Screen pixel (X, Y) shows canvas pixel (X div n, Y div n) at n:1 and
  // (X m, Y m) at 1:m from the topmost frame there, white elsewhere; the
  // bars' white bands cover exactly the active frame's screen pixels.
  void canvasShowsTheCompositeAndBarsLineUp() {
    Scene s;
    int zoomsChecked = 0;
    s.Run([&](TPanoramaForm& f) {
      TPanoramaModel& m = f.Model();
      // Off every zoom grid: odd positions, a framed top picture.
      m.Move(m.FindByListIndex(1), 3, 1);
      m.Move(m.FindByListIndex(2), 5, -7);
      m.BringToFront(m.FindByListIndex(1));
      m.SetFrameEdge(feLeft, 7);
      m.SetFrameEdge(feRight, 50);
      m.SetFrameEdge(feTop, 5);
      for (int zoom : {-3, 1, 4}) {
        f.SetZoom(zoom);
        f.CanvasWindow->horizontalScrollBar()->setValue(0);
        f.CanvasWindow->verticalScrollBar()->setValue(0);
        std::unique_ptr<TDIBImage> comp;
        if (ComposePanorama(m, comp) != panOk) break;
        const TRect u = m.FramesUnion();
        const QImage shot = Grab(f);
        int covered = 0, wrong = 0;
        for (int y = 0; y < shot.height(); ++y)
          for (int x = 0; x < shot.width(); ++x) {
            const TPoint c = f.ClientToCanvas({x, y});
            bool on = false;
            for (const auto& r : m.Images()) on = on || (r->Included && r->CanvasFrame().Contains(c.X, c.Y));
            const QRgb expected = on ? PixelOf(*comp, c.X - u.Left, c.Y - u.Top) : qRgb(255, 255, 255);
            covered += on;
            if (shot.pixel(x, y) != expected && wrong++ == 0)
              qWarning("zoom %d: client (%d, %d) canvas (%d, %d) differs", zoom, x, y, c.X, c.Y);
          }
        // The bands against the active frame's screen pixels, in form coordinates.
        const TImagePanoramaData& a = *m.ActiveImage();
        const TSpan h = ScreenSpan(a.Position.X + a.Frame.Left, a.Position.X + a.Frame.Right, zoom);
        const TSpan v = ScreenSpan(a.Position.Y + a.Frame.Top, a.Position.Y + a.Frame.Bottom, zoom);
        QWidget* vp = f.CanvasWindow->viewport();
        TTrackSizeBar* hb = f.HorzTrackSizeBar;
        TTrackSizeBar* vb = f.VertTrackSizeBar;
        [&] {
          QVERIFY(covered > 0);
          QCOMPARE(wrong, 0);
          QCOMPARE(hb->mapTo(&f, QPoint(hb->BandLo(), 0)).x(), vp->mapTo(&f, QPoint(int(h.First), 0)).x());
          QCOMPARE(hb->mapTo(&f, QPoint(hb->BandHi(), 0)).x(), vp->mapTo(&f, QPoint(int(h.Last), 0)).x());
          QCOMPARE(vb->mapTo(&f, QPoint(0, vb->BandLo())).y(), vp->mapTo(&f, QPoint(0, int(v.First))).y());
          QCOMPARE(vb->mapTo(&f, QPoint(0, vb->BandHi())).y(), vp->mapTo(&f, QPoint(0, int(v.Last))).y());
          ++zoomsChecked;
        }();
      }
      return int(QDialog::Rejected);
    });
    QCOMPARE(zoomsChecked, 3);
  }

  void zoomMarqueeAndZoomTools() {
    Scene s;
    s.Run([&](TPanoramaForm& f) {
      QWidget* vp = f.CanvasWindow->viewport();
      auto drag = [&](QPoint from, QPoint to) {
        SendMouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        SendMouse(vp, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        SendMouse(vp, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
      };
      auto reset = [&](int zoom) {
        f.SetZoom(zoom);
        f.CanvasWindow->horizontalScrollBar()->setValue(0);
        f.CanvasWindow->verticalScrollBar()->setValue(0);
      };
      f.tbZoomIn->click();
      [&] { QCOMPARE(f.Tool(), int(pmZoomIn)); }();
      // At 4:1 the marquee covers whole pixels: moved 5 pixels it is 8 wide,
      // not more than 2 x 4, so it zooms one step.
      reset(4);
      drag(QPoint(41, 41), QPoint(46, 46));
      [&] {
        QCOMPARE(f.Zoom(), 5);
        QCOMPARE(f.windowTitle(), QStringLiteral("Panorama (5:1)"));
      }();
      // Moved 9 pixels it is 12 wide: zoom to those 3 x 3 pixels.
      reset(4);
      drag(QPoint(41, 41), QPoint(50, 50));
      [&] { QCOMPARE(f.Zoom(), 16); }();
      // A flat marquee and one far larger than the view divide by nothing.
      reset(1);
      drag(QPoint(10, 10), QPoint(50, 10));
      [&] { QVERIFY(f.Zoom() > 1); }();
      reset(1);
      drag(QPoint(10, 10), QPoint(9000, 9000));
      [&] { QCOMPARE(f.Zoom(), 1); }();
      // Zoom out: 1:1 gives 1:2; the 1:1 button.
      f.tbZoomOut->click();
      reset(1);
      SendMouse(vp, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
      SendMouse(vp, QEvent::MouseButtonRelease, QPoint(20, 20), Qt::LeftButton, Qt::NoButton);
      [&] { QCOMPARE(f.windowTitle(), QStringLiteral("Panorama (1:2)")); }();
      f.tbZoom1to1->click();
      [&] { QCOMPARE(f.Zoom(), 1); }();
      f.SetZoom(20);
      [&] { QCOMPARE(f.windowTitle(), QStringLiteral("Panorama (16:1)")); }();
      f.SetZoom(-40);
      [&] { QCOMPARE(f.windowTitle(), QStringLiteral("Panorama (1:16)")); }();
      return int(QDialog::Rejected);
    });
  }

  void frameAllClickPlacesTheThumbs() {
    Scene s;
    s.Run([&](TPanoramaForm& f) {
      f.SetZoom(1);
      f.btFrameAll->click();
      f.Model().SetPanoramaRect({30, 10, 90, 70});
      QWidget* vp = f.CanvasWindow->viewport();
      auto click = [&](TPoint canvas) {
        const TPoint c = f.CanvasToClient(canvas);
        SendMouse(vp, QEvent::MouseButtonPress, QPoint(c.X, c.Y), Qt::LeftButton, Qt::LeftButton);
        SendMouse(vp, QEvent::MouseButtonRelease, QPoint(c.X, c.Y), Qt::LeftButton, Qt::NoButton);
      };
      click({65, 20});
      [&] {
        QCOMPARE(f.HorzTrackSizeBar->ThumbSide(), int(thsBorder2));
        QCOMPARE(f.VertTrackSizeBar->ThumbSide(), int(thsBorder1));
      }();
      click({40, 60});
      [&] {
        QCOMPARE(f.HorzTrackSizeBar->ThumbSide(), int(thsBorder1));
        QCOMPARE(f.VertTrackSizeBar->ThumbSide(), int(thsBorder2));
      }();
      // Leaving frame-all clips the frames to the rectangle.
      f.btHand->click();
      [&] { QCOMPARE(f.Model().FindByListIndex(0)->Frame, (TRect{30, 10, 60, 40})); }();
      return int(QDialog::Rejected);
    });
  }

  void helpButtonOpensThePanoramaPage() {
    Scene s;
    s.Run([&](TPanoramaForm& f) {
      f.btHelp->click();
      return int(QDialog::Rejected);
    });
    QTextBrowser* b = s.w.HelpWindow().Browser();
    QCOMPARE(b->source().toString(), QStringLiteral("qrc:/help/panorama.html#context14"));
    QVERIFY(b->toPlainText().contains(QStringLiteral("Frame all images")));
    s.w.HelpWindow().close();
  }

  void differenceViewChangesOnlyTheView() {
    Scene s;
    s.Run([&](TPanoramaForm& f) {
      f.SetZoom(1);
      f.CanvasWindow->horizontalScrollBar()->setValue(0);
      f.CanvasWindow->verticalScrollBar()->setValue(0);
      const QRgb top = PixelOf(*s.windows[2]->Image, 30, 30), below = PixelOf(*s.windows[1]->Image, 10, 10);
      const QRgb diff = qRgb(std::abs(qRed(top) - qRed(below)), std::abs(qGreen(top) - qGreen(below)),
                             std::abs(qBlue(top) - qBlue(below)));
      f.btDifference->click();
      [&] {
        const QImage shot = Grab(f);
        QCOMPARE(shot.pixel(30, 30), diff);
        QCOMPARE(shot.pixel(5, 5), PixelOf(*s.windows[2]->Image, 5, 5));  // nothing below
      }();
      f.btDifference->click();
      [&] { QCOMPARE(Grab(f).pixel(30, 30), top); }();
      f.btDifference->click();
      f.btOK->click();
      return f.result();
    });
    QCOMPARE(PixelOf(*s.w.ActiveImageWindow()->Image, 30, 30), PixelOf(*s.windows[2]->Image, 30, 30));
  }

  void thumbnailsKeepProportionsAndCentre() {
    auto wide = PatternImage(100, 50, 3);
    const BITMAPINFOHEADER saved = *wide->Header;
    const QImage t = MakeThumbnail(wide->Header, wide->Bits, 32, 32, 2, 2, true);
    QCOMPARE(t.size(), QSize(32, 32));
    // 32 x 16 in the middle: rows 8..23 hold the picture, the rest is empty.
    QCOMPARE(qAlpha(t.pixel(0, 7)), 0);
    QCOMPARE(qAlpha(t.pixel(0, 24)), 0);
    // Nearest neighbour counted from the bottom row: thumbnail row 0 is
    // stored row 15, taken from stored row round(15 / 0.32) = 47 (picture
    // row 2); column 31 from column round(31 / 0.32) = 97.
    QCOMPARE(t.pixel(0, 8), PixelOf(*wide, 0, 2));
    QCOMPARE(t.pixel(31, 23), PixelOf(*wide, 97, 49));
    QVERIFY(std::memcmp(&saved, wide->Header, sizeof saved) == 0);
    // Placement 0 and 1: left/top, right/bottom.
    const QImage top = MakeThumbnail(wide->Header, wide->Bits, 32, 32, 0, 1, true);
    QCOMPARE(qAlpha(top.pixel(31, 15)), 255);
    QCOMPARE(qAlpha(top.pixel(31, 16)), 0);
    // A picture the resize cannot take gives no thumbnail.
    BITMAPINFOHEADER empty = MakeHeader24(0, 10);
    QVERIFY(MakeThumbnail(&empty, wide->Bits, 32, 32, 2, 2, true).isNull());
  }

  void anchorRoundTripAcrossAZoomChange() {
    Scene s;
    s.Run([&](TPanoramaForm& f) {
      f.SetZoom(-2);
      f.CanvasWindow->horizontalScrollBar()->setValue(0);
      f.CanvasWindow->verticalScrollBar()->setValue(0);
      const QPoint screen = f.CanvasWindow->viewport()->mapToGlobal(QPoint(41, 33));
      const TPanoramaAnchor a = f.PointToAnchor(screen);
      [&] {
        QCOMPARE(a.SubAnchor, 4);
        QCOMPARE(a.Relative, (TPoint{82, 66}));
        QCOMPARE(AnchorZoom(a.Data), -2);
      }();
      f.SetZoom(3);
      f.CanvasWindow->horizontalScrollBar()->setValue(f.CanvasWindow->horizontalScrollBar()->maximum());
      const QPoint back = f.AnchorToPoint(a.Relative, a.Data);
      [&] {
        QCOMPARE(f.Zoom(), -2);  // the recorded 1:2 comes back
        QCOMPARE(back, screen);
        // The start button's anchor.
        const QPoint start = f.btOK->mapToGlobal(QPoint(5, 5));
        const TPanoramaAnchor b = f.PointToAnchor(start);
        QCOMPARE(b.SubAnchor, 6);
        QCOMPARE(f.AnchorToPoint(b.Relative, b.Data), start);
      }();
      return int(QDialog::Rejected);
    });
  }

  // The main window's recorder anchors on the shown panorama window's parts,
  // and playback finds each point again.
  void recorderAndPlaybackReachThePanoramaWindow() {
    Scene s;
    s.Run([&](TPanoramaForm& f) {
      QApplication::setActiveWindow(&f);
      // On the screen, so that no point is clamped to it.
      f.setGeometry(f.screen()->availableGeometry().adjusted(10, 10, -10, -10));
      QCoreApplication::processEvents();
      TExampleCommands& examples = s.w.Examples();
      TShowList& list = examples.Show();
      list.Reset();
      const TPlaybackGeometry& g = examples.Engine().Geometry();
      list.Header.RecordedToolbarX = g.ToolbarX();
      list.Header.RecordedPanelHeight = g.PanelHeight();
      [&] {
        for (const QPoint p : {f.CanvasWindow->viewport()->mapToGlobal(QPoint(21, 17)),
                               f.ListView->viewport()->mapToGlobal(QPoint(4, 4)), f.btOK->mapToGlobal(QPoint(5, 5))}) {
          TShowCmdMouse c = examples.Recorder().LocateAnchor(p, rmLButtonDown);
          c.Action = saMouseMove;
          QCOMPARE(int(c.Anchor), int(snPanorama));
          const int i = list.AddMouse(c);
          QCOMPARE(CommandScreenPoint(list, i, g), (std::optional<TPoint>{{p.x(), p.y()}}));
        }
      }();
      list.Reset();
      return int(QDialog::Rejected);
    });
    // Without the window the command has no point: playback skips it.
    TShowCmdMouse c;
    c.Anchor = snPanorama;
    c.AnchorData[0] = 4;
    const int i = s.w.Examples().Show().AddMouse(c);
    QVERIFY(!CommandScreenPoint(s.w.Examples().Show(), i, s.w.Examples().Engine().Geometry()));
  }
};

QTEST_MAIN(PanoramaWindowTest)
#include "PanoramaWindowTest.moc"
