// The "Color correction parameters" window across restarts of the program,
// under a real window manager (openbox on Xvfb; see scripts/xvfb-openbox-run):
// it comes back where the user left it, above the main window, and its
// stored position does not move from one start to the next.
#include <QGuiApplication>
#include <QToolButton>
#include <QtTest>

#include "FakeMessageBoxes.h"
#include "TestFiles.h"
#include "XServerState.h"
#include "app/ui/MDIParent.h"
#include "base/Configuration.h"
#include "base/ui/ModalRunner.h"
#include "correction/ui/ColParam.h"
#include "correction/ui/LowerPanel.h"
#include "correction/ui/OperationPanel.h"

using namespace wm;

class ParamsWindowRestartTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == "xcb", "run through scripts/xvfb-openbox-run");
    QVERIFY2(WindowManagerRuns(), "no window manager: run through scripts/xvfb-openbox-run");
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
  }

  void reopensWhereItWasLeftAboveTheMainWindow() {
    TempDir folder;
    {
      TProgramConfiguration c = ZeroConfiguration();
      SetConfigDefaults(c, folder.Path());
      c.ShowTipsAtStartup = false;
      c.MainWindowState = 0;
      c.MainWindowLeft = 40;
      c.MainWindowTop = 30;
      c.ParamsWindowVisible = true;
      c.ParamsWindowLeft = 300;
      c.ParamsWindowTop = 260;
      QVERIFY(SaveConfiguration(folder / "Tintwell.cfg", c) == TSaveConfigResult::Saved);
    }
    QPoint expected(300, 260);
    for (int start = 1; start <= 4; ++start) {
      qInfo("start %d", start);
      FakeMessageBoxes boxes;
      TfrmMDIParent w(folder.Path(), &boxes);
      w.ShowAsConfigured();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      TColCorParam* params = w.LowerPanel().Operations->ParamsWindow;
      QTRY_VERIFY2(ShownAbove(params, &w), qPrintable(QString("start %1: not above the main window").arg(start)));
      QTRY_COMPARE(params->frameGeometry().topLeft(), expected);
      // The main window activated again (a click on it) keeps it below.
      w.activateWindow();
      w.raise();
      QTest::qWait(50);
      QTRY_VERIFY_WITH_TIMEOUT(ShownAbove(params, &w), kWindowManagerMs);
      if (start == 1) {
        // The first "..." hides the window the user sees, the second brings it back above.
        QToolButton* more = w.LowerPanel().Operations->btParameters;
        QTest::mouseClick(more, Qt::LeftButton);
        QTRY_VERIFY(!params->isVisible());
        QTest::mouseClick(more, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(ShownAbove(params, &w), kWindowManagerMs);
        // The user drags it elsewhere.
        expected = QPoint(420, 330);
        params->move(expected);
        QTRY_COMPARE(params->frameGeometry().topLeft(), expected);
      }
      if (start == 4) Screenshot("parameters-after-restart.png", w.frameGeometry().united(params->frameGeometry()).adjusted(-20, -20, 20, 20));
      QVERIFY(w.close());
      TProgramConfiguration saved = ZeroConfiguration();
      LoadConfiguration(folder / "Tintwell.cfg", saved, folder.Path());
      QCOMPARE(QPoint(saved.ParamsWindowLeft, saved.ParamsWindowTop), expected);
      QVERIFY(saved.ParamsWindowVisible);
    }
  }
};

QTEST_MAIN(ParamsWindowRestartTest)
#include "ParamsWindowRestartTest.moc"
