// F1 in every window with a Help button opens the page that button opens,
// wherever the focus is in the window; in the main window it stays the
// contents.
#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

#include "MainWindowFixture.h"
#include "app/ui/ExampleCommands.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/MainCommands.h"
#include "correction/ui/ColParam.h"
#include "correction/ui/LowerPanel.h"
#include "correction/ui/OperationPanel.h"
#include "examples/ui/PlayShow.h"
#include "panorama/ui/Panorama.h"
#include "printing/ui/Print.h"

namespace {
// What a row of the table hands back: the window, its Help button and a
// control inside it to hold the focus when F1 is pressed.
struct HelpWindowParts {
  QWidget* window = nullptr;
  QAbstractButton* help = nullptr;
  QWidget* focus = nullptr;
};

QString HelpPage(MainWindowFixture& f) { return f.w.HelpWindow().Browser()->source().toString(); }

// Presses F1 in the window, then clicks its Help button: both must open the
// page of context.
void CheckHelpKey(MainWindowFixture& f, const HelpWindowParts& p, int context) {
  QVERIFY(p.window && p.help && p.focus);
  p.window->show();
  p.window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(p.window));
  p.focus->setFocus();
  QTRY_VERIFY(p.focus->hasFocus());
  f.w.HelpWindow().Browser()->setSource(QUrl(HelpUrlFor(0)));
  QTest::keyClick(p.focus, Qt::Key_F1);
  QCOMPARE(HelpPage(f), HelpUrlFor(context));
  f.w.HelpWindow().Browser()->setSource(QUrl(HelpUrlFor(0)));
  p.help->click();
  QCOMPARE(HelpPage(f), HelpUrlFor(context));
  f.w.HelpWindow().hide();
}
}  // namespace

class HelpKeyTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qputenv("CUPS_SERVER", "/nonexistent/cups.sock"); }

  void f1OpensTheHelpButtonsPage_data() {
    QTest::addColumn<int>("context");
    QTest::newRow("Program Options") << 3;
    QTest::newRow("Color correction parameters") << 2;
    QTest::newRow("Print") << 1;
    QTest::newRow("Panorama") << 14;
    QTest::newRow("Play Example") << 12;
  }

  void f1OpensTheHelpButtonsPage() {
    QFETCH(int, context);
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    MainWindowFixture f;
    // Print and Panorama take the open pictures; the player is only offered
    // while none is open.
    if (row == "Print" || row == "Panorama") {
      f.Open(60, 40, 1);
      f.Open(50, 30, 2);
    }
    bool checked = false;
    // The modal windows are checked while their command runs them.
    auto modal = [&](auto pick) {
      f.dialogs.handlers.push_back([&, pick](QDialog& d) {
        CheckHelpKey(f, pick(d), context);
        checked = true;
        d.hide();
        return int(QDialog::Rejected);
      });
    };
    if (row == "Program Options") {
      modal([](QDialog& d) {
        auto* help = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help);
        return HelpWindowParts{&d, help, d.findChild<QLineEdit*>()};
      });
      f.w.Commands().mmnOptions->trigger();
    } else if (row == "Print") {
      modal([](QDialog& d) {
        auto& form = dynamic_cast<TPrintForm&>(d);
        return HelpWindowParts{&d, form.btHelp, form.edtTitle};
      });
      f.w.Commands().mnPrintImage->trigger();
    } else if (row == "Panorama") {
      modal([](QDialog& d) {
        auto& form = dynamic_cast<TPanoramaForm&>(d);
        return HelpWindowParts{&d, form.btHelp, form.findChild<QListWidget*>()};
      });
      f.w.Commands().mnPanorama->trigger();
    } else if (row == "Color correction parameters") {
      TOperationPanel* panel = f.w.LowerPanel().Operations;
      if (!panel->ParamsWindow->isVisible()) panel->btParameters->click();
      TColCorParam* params = panel->ParamsWindow;
      QVERIFY(params->isVisible());
      CheckHelpKey(f, {params, params->btHelp, params->cmb_White}, context);
      checked = true;
    } else if (row == "Play Example") {
      f.w.Commands().mnShowPlayer->trigger();
      TPlayShowDlg& player = f.w.Examples().Player();
      QTRY_VERIFY(player.isVisible());
      CheckHelpKey(f, {&player, player.btHelp, player.findChild<QSpinBox*>()}, context);
      player.hide();
      checked = true;
    }
    QVERIFY2(checked, qPrintable(row + " was not shown"));
    for (TfrmMDIChild* c : f.w.Windows().List()) c->Saved = true;
  }

  // A dialog without help of its own: F1 opens the contents, which the main
  // window's key cannot while the dialog is modal.
  void dialogWithoutHelpOpensTheContents() {
    MainWindowFixture f;
    bool checked = false;
    f.dialogs.handlers.push_back([&](QDialog& d) {
      d.setWindowModality(Qt::ApplicationModal);  // as its run shows it
      d.show();
      d.activateWindow();
      [&] { QVERIFY(QTest::qWaitForWindowActive(&d)); }();
      f.w.HelpWindow().Browser()->setSource(QUrl(HelpUrlFor(2)));
      QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_F1);
      checked = HelpPage(f) == HelpUrlFor(0);
      d.hide();
      return int(QDialog::Rejected);
    });
    f.w.Commands().mnAbout->trigger();
    QVERIFY(checked);
  }

  // Back in the main window after one of them, F1 opens the contents again.
  void mainWindowKeepsTheContents() {
    MainWindowFixture f;
    f.Open(60, 40, 1);
    TOperationPanel* panel = f.w.LowerPanel().Operations;
    if (!panel->ParamsWindow->isVisible()) panel->btParameters->click();
    CheckHelpKey(f, {panel->ParamsWindow, panel->ParamsWindow->btHelp, panel->ParamsWindow->cmb_White}, 2);
    f.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    f.w.setFocus();
    QTest::keyClick(&f.w, Qt::Key_F1);
    QTRY_COMPARE(HelpPage(f), HelpUrlFor(0));
    for (TfrmMDIChild* c : f.w.Windows().List()) c->Saved = true;
  }
};

QTEST_MAIN(HelpKeyTest)
#include "HelpKeyTest.moc"
