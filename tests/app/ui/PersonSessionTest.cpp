// A person's session with the mouse: open a picture with a blue cast, mark
// a reference white and black with the reference buttons and drags on the
// picture, press Start, save as JPEG, reopen: the marked white is neutral.
#include <QAction>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <algorithm>

#include "EngineTestSupport.h"
#include "FakeMessageBoxes.h"
#include "TestFiles.h"
#include "correction/ui/MDIChild.h"
#include "app/ui/MDIParent.h"
#include "base/ui/ModalRunner.h"
#include "correction/ui/LowerPanel.h"
#include "correction/ui/OperationPanel.h"
#include "image/Bitmap.h"
#include "app/ui/ImageFileCommands.h"
#include "image/ui/JPEGOptions.h"

namespace {
// Plays a whole drag in view coordinates: a hover to the start, the press, a move to the midpoint,
// a move to the end and the release. sendEvent delivers each move at once, so the steps are
// handled in this order, and the moves after the press report the left button as held.
void Drag(QWidget* view, QPoint from, QPoint to) {
  auto move = [view](QPoint p, Qt::MouseButtons buttons) {
    QMouseEvent e(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
  };
  move(from, Qt::NoButton);
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  move((from + to) / 2, Qt::LeftButton);
  move(to, Qt::LeftButton);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
}
}  // namespace

class PersonSessionTest : public QObject {
  Q_OBJECT

 private slots:
  void markWithTheMouseStartSaveReopen() {
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    TempDir dir;
    FakeMessageBoxes boxes;
    TfrmMDIParent w(dir.Path(), &boxes);
    w.Config().ShowTipsAtStartup = false;
    w.Config().MainWindowState = 0;
    w.Config().AdjustSizeAfterZoom = true;
    w.Config().CreateNewWindow = false;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Paper tinted blue at the top left, ink at the bottom right, a
    // gradient between.
    auto picture = SolidImage(64, 48, BGR(0, 0, 0));
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        // The largest values, at (63, 47), are 216, 233 and 197, so the casts to a byte never
        // wrap.
        TRGBTriple c = BGR(uint8_t(90 + 2 * x), uint8_t(60 + 2 * x + y), uint8_t(40 + x + 2 * y));
        // Blue is 36 above red in the paper and 26 above it in the ink, so neither is neutral
        // before the correction.
        if (x < 16 && y < 16) c = BGR(250, 226, 214);
        if (x >= 48 && y >= 32) c = BGR(52, 34, 26);
        SetPixel(*picture, x, y, c);
      }
    const std::string bmp = dir / "cast.bmp", jpg = dir / "cast.jpg";
    QCOMPARE(WriteBitmapFile(bmp, picture->Header, picture->Bits), 0);
    QVERIFY(w.FileCommands().OpenImageFile(bmp));
    TfrmMDIChild* window = w.ActiveImageWindow();
    QVERIFY(window);
    window->SetZoom(4);
    QCoreApplication::processEvents();
    QWidget* view = window->Canvas()->viewport();

    TOperationPanel& panel = *w.LowerPanel().Operations;
    QTest::mouseClick(panel.btWhite, Qt::LeftButton);
    QCOMPARE(w.ToolMode, 3);
    Drag(view, {4, 4}, {59, 59});  // picture (1, 1) to (14, 14), whole pixels at 4:1
    QTest::mouseClick(panel.btBlack, Qt::LeftButton);
    QCOMPARE(w.ToolMode, 4);
    // Divided by the zoom of 4, the ends are pixels (49, 33) and (62, 46). A region's right and
    // bottom edges lie one past its last pixel, hence 63 and 47 below. Both marks stay one pixel
    // inside their patches, so no gradient pixel gets into them.
    Drag(view, {196, 132}, {251, 187});
    QCOMPARE(window->Regions.Count(), 2);
    QCOMPARE(window->Regions.FindKind(rkWhite)->Rect, (TRect{1, 1, 15, 15}));
    QCOMPARE(window->Regions.FindKind(rkBlack)->Rect, (TRect{49, 33, 63, 47}));

    // widgetForAction gives null for an action that is not on the toolbar, and a click on a
    // disabled button would do nothing, so both are checked first.
    QWidget* start = w.Commands().toolBar->widgetForAction(w.Commands().btStart);
    QVERIFY(start && start->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(!window->Saved);

    // SaveImageFile asks for the JPEG quality through this runner. Any other dialog is still
    // rejected, and the rejecting runner is put back before the file is reopened.
    SetModalRunner([](QDialog& d) {
      auto* options = qobject_cast<TJPEGOptions*>(&d);
      if (!options) return int(QDialog::Rejected);
      options->SetQuality(95);
      return int(QDialog::Accepted);
    });
    QVERIFY(w.FileCommands().SaveImageFile(window, jpg));
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    QVERIFY(w.FileCommands().OpenImageFile(jpg));
    // The active window is asked for again, because the earlier pointer belongs to the picture
    // before the reopening.
    const TDIBImage& saved = *w.ActiveImageWindow()->Image;
    QCOMPARE(saved.Header->biWidth, 64);
    // Inside the marked white, away from the JPEG blocks' edges.
    const int worst = GreySpread(saved, 2, 2, 14, 14);
    // The paper's channels started 36 apart. A difference of 1 is allowed because JPEG is lossy
    // even at quality 95.
    QVERIFY2(worst <= 1, qPrintable(QString("channels differ by %1").arg(worst)));
    QVERIFY(boxes.shown.empty());
  }
};

QTEST_MAIN(PersonSessionTest)
#include "PersonSessionTest.moc"
