// The track size bar widget: its properties, drags and arrow buttons report
// through the two signals; a raised frame as thick as a scroll bar plus 4.
#include <QSignalSpy>
#include <QStyle>
#include <QToolButton>
#include <QtTest>

#include "base/ui/UpDown.h"
#include "panorama/ui/TrackSizeBar.h"

namespace {
// Delivers a hand-made mouse event straight to the widget. sendEvent runs the handlers before it
// returns, so a caller can check borders and signal counts on the next line. `button` is the one
// that caused the event and `buttons` those still held afterwards: a drag move passes NoButton
// with LeftButton, a release the reverse.
void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
}  // namespace

class TrackSizeBarTest : public QObject {
  Q_OBJECT

 private slots:
  void propertiesAndShape() {
    TTrackSizeBar bar(nullptr, tsbHorizontal);
    bar.resize(400, 50);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const int extent = bar.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The requested height of 50 gives way to the bar's own thickness. The extent is read from the
    // style because it differs between platforms.
    QCOMPARE(bar.height(), extent + 4);
    QCOMPARE(bar.frameShadow(), QFrame::Raised);
    QCOMPARE(bar.property("Range").toInt(), 100);
    QCOMPARE(bar.property("Border2").toInt(), 99);
    QCOMPARE(bar.property("ThumbSide").toInt(), int(thsBorder2));
    // setProperty only tells that the property exists and took the value; the setter still clamps
    // 150 to Range - 1 = 99.
    QVERIFY(bar.setProperty("Border2", 150));
    QCOMPARE(bar.Border2(), 99);
    QVERIFY(bar.setProperty("StartPosition", -30));
    // The ruler's right end is RulerOffset (extent + 4) + StartPosition + Range, so a negative
    // start shortens the visible ruler.
    QCOMPARE(bar.Logic().RulerRect().Right, extent + 4 - 30 + 100);
    // The band is white and the parts outside it grey, in the palette's colours.
    bar.SetStartPosition(0);
    bar.SetBorder1(20);
    bar.SetBorder2(59);
    const QImage shot = bar.grab().toImage();
    const int y = (bar.Logic().RulerRect().Top + bar.Logic().RulerRect().Bottom) / 2 + 1;
    const int offset = bar.Logic().RulerOffset();
    // Border1 = 20 is the first white pixel and 19 the last grey one. Columns 45 and 85 keep clear
    // of the thumb, which spans 55 to 64 around Border2 = 59.
    QCOMPARE(shot.pixelColor(offset + 20, y).rgb(), bar.palette().color(QPalette::Base).rgb());
    QCOMPARE(shot.pixelColor(offset + 45, y).rgb(), bar.palette().color(QPalette::Base).rgb());
    QCOMPARE(shot.pixelColor(offset + 19, y).rgb(), bar.palette().color(QPalette::Dark).rgb());
    QCOMPARE(shot.pixelColor(offset + 85, y).rgb(), bar.palette().color(QPalette::Dark).rgb());

    QVERIFY(bar.PointOnUpDown(bar.UpDown()->mapToGlobal(QPoint(3, 3))));
    QVERIFY(!bar.PointOnUpDown(bar.mapToGlobal(QPoint(30, 5))));
  }

  void dragsReportOnEveryMoveAndOnRelease() {
    TTrackSizeBar bar(nullptr, tsbHorizontal);
    bar.resize(400, 30);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.SetIncrement(4);
    bar.SetBorder2(50);
    QSignalSpy b1(&bar, &TTrackSizeBar::OnChangingBorder1), b2(&bar, &TTrackSizeBar::OnChangingBorder2);
    const TRect t = bar.Logic().ThumbRect();
    const QPoint at((t.Left + t.Right) / 2, (t.Top + t.Bottom) / 2);
    SendMouse(&bar, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // 3 pixels are less than one increment of 4, so the step truncates to zero.
    SendMouse(&bar, QEvent::MouseMove, at + QPoint(3, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(bar.Border2(), 50);
    QCOMPARE(b2.count(), 1);  // raised though nothing moved
    SendMouse(&bar, QEvent::MouseMove, at + QPoint(7, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(bar.Border2(), 54);
    SendMouse(&bar, QEvent::MouseButtonRelease, at + QPoint(7, 0), Qt::LeftButton, Qt::NoButton);
    // Two moves and the release make three reports.
    QCOMPARE(b2.count(), 3);
    QCOMPARE(b1.count(), 0);
    // A press away from the thumb drags nothing.
    SendMouse(&bar, QEvent::MouseButtonPress, QPoint(t.Left - 40, 5), Qt::LeftButton, Qt::LeftButton);
    // The grab area reaches only one thumb width (10 pixels) left of the thumb, so the press at
    // -40 misses it. Moving into that area afterwards starts no drag.
    SendMouse(&bar, QEvent::MouseMove, QPoint(t.Left - 10, 5), Qt::NoButton, Qt::LeftButton);
    SendMouse(&bar, QEvent::MouseButtonRelease, QPoint(t.Left - 10, 5), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(b2.count(), 3);
    QCOMPARE(bar.Border2(), 54);
  }

  void arrowButtonsStepWithoutLimit() {
    for (TOrientation o : {tsbHorizontal, tsbVertical}) {
      TTrackSizeBar bar(nullptr, o);
      bar.resize(300, 300);
      bar.show();
      QVERIFY(QTest::qWaitForWindowExposed(&bar));
      bar.SetThumbSide(thsBorder1);
      bar.SetBorder1(40);
      QSignalSpy b1(&bar, &TTrackSizeBar::OnChangingBorder1);
      // Horizontal: the right arrow adds. Vertical: the up arrow subtracts.
      const int sign = o == tsbHorizontal ? 1 : -1;
      for (int i = 0; i < 3; ++i) bar.UpDown()->UpButton()->click();
      // 43 when horizontal, 37 when vertical; the five opposite clicks below then give 38 and 42.
      QCOMPARE(bar.Border1(), 40 + 3 * sign);
      for (int i = 0; i < 5; ++i) bar.UpDown()->DownButton()->click();
      QCOMPARE(bar.Border1(), 40 - 2 * sign);
      QCOMPARE(b1.count(), 8);
      // The arrows' own Position is still 1 after eight uneven clicks, so it cannot run into a
      // limit and stop the steps.
      QCOMPARE(bar.UpDown()->Position(), 1);
    }
  }
};

QTEST_MAIN(TrackSizeBarTest)
#include "TrackSizeBarTest.moc"
