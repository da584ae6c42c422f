// The Example Master on a real desktop (openbox on Xvfb; see
// scripts/xvfb-openbox-run): placed with its frame just above the lower
// panel at the main window's right edge, and kept above the main window when
// the main window is activated again.
#include <QGuiApplication>
#include <QPushButton>
#include <QtTest>

#include "FakeMessageBoxes.h"
#include "TestFiles.h"
#include "XServerState.h"
#include "app/ui/ExampleCommands.h"
#include "app/ui/MDIParent.h"
#include "base/ui/ModalRunner.h"
#include "examples/ui/MasterForm.h"

using namespace wm;

class MasterUnderWmTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == "xcb", "run through scripts/xvfb-openbox-run");
    QVERIFY2(WindowManagerRuns(), "no window manager: run through scripts/xvfb-openbox-run");
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
  }

  void placedAboveTheLowerPanelAndKeptAboveTheMainWindow() {
    TempDir folder;
    FakeMessageBoxes boxes;
    TfrmMDIParent w(folder.Path(), &boxes);
    w.Config().ShowTipsAtStartup = false;
    w.setGeometry(60, 40, 900, 640);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* low = w.Examples().LowPanel();
    TShowList& list = w.Examples().Show();
    TMasterForm master(list, w.Config(), boxes, &w);
    master.OnRecord = [&] {
      list.Reset();
      return true;
    };

    for (bool compact : {false, true}) {
      qInfo("compact %d", compact);
      const int lowTop = low->mapTo(&w, QPoint()).y();
      master.ShowMaster(compact, w.geometry(), lowTop);
      QVERIFY(QTest::qWaitForWindowExposed(&master));
      QTRY_VERIFY_WITH_TIMEOUT(ShownAbove(&master, &w), kWindowManagerMs);
      // The frame's right edge 2 pixels right of the client area, its bottom
      // 2 pixels above the lower panel.
      const QRect client = w.geometry();
      QTRY_COMPARE_WITH_TIMEOUT(master.frameGeometry().right() + 1, client.right() + 1 + 2, kWindowManagerMs);
      QTRY_COMPARE_WITH_TIMEOUT(master.frameGeometry().bottom() + 1, low->mapToGlobal(QPoint()).y() - 2,
                                kWindowManagerMs);
      // A click on the main window keeps the Master above it.
      w.activateWindow();
      w.raise();
      QTest::qWait(50);
      QTRY_VERIFY_WITH_TIMEOUT(ShownAbove(&master, &w), kWindowManagerMs);
      if (!compact) {
        QTest::mouseClick(master.btRecord, Qt::LeftButton);
        list.AddDelay(1000);
        QTest::mouseClick(master.btStop, Qt::LeftButton);
        QCOMPARE(master.windowTitle(), QString("Make Example: Untitled"));
        QTest::qWait(200);
        Screenshot("examples-master-xvfb.png",
                   w.frameGeometry().united(master.frameGeometry()).adjusted(-10, -10, 10, 10));
      }
      boxes.answers = {false};
      QVERIFY(master.close());
    }
  }
};

QTEST_MAIN(MasterUnderWmTest)
#include "MasterUnderWmTest.moc"
