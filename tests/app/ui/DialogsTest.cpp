// Progress, Program Options, techniques, Image Information and help.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QToolBar>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>

#include "MainWindowFixture.h"
#include "base/ProgressTimes.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/ImageInformationForm.h"
#include "app/ui/OptionsForm.h"
#include "base/ui/ProgressForm.h"
#include "app/ui/TipBox.h"

// Works through the dialogs one at a time. The progress form gets its clock as a function, so time
// passes when a test changes a number, and its results depend on the order of StartProgress and
// the reports after it. The options and techniques dialogs write into the configuration they are
// given, so the tests act on a control and read that same structure. Information, help and the
// blocking of input are tested through a whole main window.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void progressLabelsOnAFakeClock() {
    int64_t now = 50000;
    // The clock reads the local variable by reference, in milliseconds, so assigning to now moves
    // the time of the form.
    TProgressForm p([&now] { return now; });
    p.StartProgress("Reading a.jpg", true, 0);
    QCOMPARE(p.windowTitle(), QString("Reading a.jpg"));
    QVERIFY(p.ReportProgress(0.0f));
    QVERIFY(p.isVisible());  // no delay: shown at the first report
    p.UpdateProgress(0.2f);  // the first report above 0 starts the clock
    now += 400;
    p.UpdateProgress(0.3f);
    p.UpdateProgress(0.2f);
    QCOMPARE(p.lbPercent->text(), QString("20%"));
    QCOMPARE(p.pbProgress->value(), 20);
    QCOMPARE(p.lbElapsed->text(), QString("00:00:00"));  // less than a second since the last tick
    // The clock started at 50000, so 10 seconds have passed. Half the work took 10 seconds, which
    // puts the total at 10 / 0.5 = 20 seconds.
    now = 60000;
    p.UpdateProgress(0.5f);
    QCOMPARE(p.lbElapsed->text(), QString("00:00:10"));
    QCOMPARE(p.lbEstimated->text(), QString("00:00:20"));
    now = 60500;
    p.UpdateProgress(1.0f);  // 100 % always updates
    // 10.5 seconds have passed. The fraction is cut off, not rounded, and at 100 % the estimate
    // equals the elapsed time.
    QCOMPARE(p.lbElapsed->text(), QString("00:00:10"));
    QCOMPARE(p.lbEstimated->text(), QString("00:00:10"));
    // 3723000 ms are 3600000 + 120000 + 3000: one hour, two minutes and three seconds.
    QCOMPARE(FormatDuration(3723000), std::string("01:02:03"));
    QCOMPARE(EstimatedTotal(0.25f, 1000), int64_t(4000));
    // Cancel hides the dialog and stops the next report; the reports that
    // come until the operation stops never show it again.
    p.btCancel->click();
    QVERIFY(!p.isVisible());
    QVERIFY(!p.ReportProgress(0.6f));
    // Time alone does not bring the form back either: five seconds later a report is still
    // refused.
    now += 5000;
    QVERIFY(!p.ReportProgress(0.7f));
    QVERIFY(!p.isVisible());
    p.StartProgress("Writing b.tif", true, 0);  // the next operation shows it again
    QVERIFY(p.ReportProgress(0.0f));
    QVERIFY(p.isVisible());
    p.hide();
  }

  void progressDelay() {
    int64_t now = 0;
    TProgressForm p([&now] { return now; });
    p.StartProgress("Resizing image", false, 5);
    // The second argument of StartProgress says whether the operation can be cancelled.
    QVERIFY(!p.btCancel->isEnabled());
    p.UpdateProgress(0.0f);
    // One millisecond short of the delay of 5 seconds, so the form stays hidden although 90 % is
    // reported.
    now = 4999;
    p.UpdateProgress(0.9f);
    QVERIFY(!p.isVisible());
    p.StartProgress("Resizing image", true, 5);
    // Starting again clears the labels of the operation before.
    QCOMPARE(p.lbPercent->text(), QString());
    QCOMPARE(p.lbElapsed->text(), QString("00:00:00"));
    p.UpdateProgress(0.1f);  // the first report after a reset starts the clock
    // The clock started at 4999 with the report above, so 10000 - 4999 = 5001 ms have passed, just
    // over the delay.
    now = 10000;
    p.UpdateProgress(0.5f);
    QVERIFY(p.isVisible());
    p.hide();
  }

  void mainWindowTakesNoInputDuringProgress() {
    MainWindowFixture f;
    // Without a delay the form is visible at the first report, which the test needs in order to
    // click its Cancel button.
    f.w.Config().ProgressDelay = 0;
    f.w.Config().AdjustSizeAfterZoom = false;
    TfrmMDIChild* w = f.Open(10, 10);
    w->SetZoom(3);
    // The button's widget is needed for a real mouse click; triggering the action would bypass the
    // blocking of input that is tested here.
    QWidget* oneToOne = f.w.Commands().toolBar->widgetForAction(f.w.Commands().tbZoom1to1);
    f.w.BeginProgress("Cutting fragment", true);
    QVERIFY(f.w.Busy);
    QTest::mouseClick(oneToOne, Qt::LeftButton);
    // Ctrl+F4 would close the image window. The window is still used below, so this key must be
    // held back like the click.
    QTest::keyClick(w->Canvas()->viewport(), Qt::Key_F4, Qt::ControlModifier);
    QCOMPARE(w->Zoom, 3);  // the click did not reach the button
    QVERIFY(f.w.ReportProgress(0.5f));
    QVERIFY(f.w.ProgressForm().isVisible());
    f.w.ProgressForm().btCancel->click();  // the progress dialog does take input
    QVERIFY(!f.w.ReportProgress(0.6f));
    QVERIFY(!f.w.close());  // nor does the window close meanwhile
    f.w.EndProgress();
    QVERIFY(!f.w.Busy);
    QVERIFY(!f.w.ProgressForm().isVisible());
    // The same click as before now works, which shows that it was blocked earlier and did not
    // simply miss the button.
    QTest::mouseClick(oneToOne, Qt::LeftButton);
    QCOMPARE(w->Zoom, 1);
  }

  void optionsDelayBoxRules() {
    TProgramConfiguration config = ZeroConfiguration();
    SetConfigDefaults(config, "/x/");
    config.ProgressDelay = 7;
    int helped = 0, beeps = 0;
    TOptionsForm d(config, [&helped](int c) { helped = c; });
    d.Beep = [&beeps] { ++beeps; };
    QCOMPARE(d.windowTitle(), QString("Program Options"));
    QCOMPARE(d.chbPromtToSave->text(), QString("Promt to save processed images before closing"));
    d.edtProgressDelay->setFocus();
    d.edtProgressDelay->selectAll();
    // The box writes to the configuration while it is typed in: 7 is within range, and 75 is cut
    // to the largest value, 59.
    QTest::keyClicks(d.edtProgressDelay, "75");
    QCOMPARE(config.ProgressDelay, 59);
    d.edtProgressDelay->selectAll();
    QTest::keyClicks(d.edtProgressDelay, "ab");
    QCOMPARE(beeps, 2);  // "a" and "ab"
    // Letters make a sound and leave the last good delay in place.
    QCOMPARE(config.ProgressDelay, 59);
    // The letters did stay in the box, so they are removed before the next number is typed.
    QTest::keyClick(d.edtProgressDelay, Qt::Key_Backspace);
    QTest::keyClick(d.edtProgressDelay, Qt::Key_Backspace);
    QTest::keyClicks(d.edtProgressDelay, "12");
    QCOMPARE(config.ProgressDelay, 12);
    d.udUp->click();
    QCOMPARE(config.ProgressDelay, 13);
    QCOMPARE(d.edtProgressDelay->text(), QString("13"));
    // Cancel keeps the delay but not the check boxes.
    d.chbPromtToSave->setChecked(!config.PromptToSave);
    const bool before = config.PromptToSave;
    d.reject();
    QCOMPARE(config.PromptToSave, before);
    QCOMPARE(config.ProgressDelay, 13);
    // OK writes them.
    TOptionsForm again(config, {});
    again.chbAdjustSize->setChecked(false);
    again.accept();
    QCOMPARE(config.AdjustSizeAfterZoom, false);
    // Help opens context 3.
    QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help), Qt::LeftButton);
    QCOMPARE(helped, 3);
  }

  void techniquesDialog() {
    TProgramConfiguration config = ZeroConfiguration();
    SetConfigDefaults(config, "/x/");
    config.NextTechnique = 13;
    TTipBox d(config);
    QCOMPARE(d.windowTitle(), QString("Techniques of color correction"));
    QCOMPARE(d.lbHeading->text(), QString("Technique 13"));
    QCOMPARE(TechniqueText(13),
             QString("Use of \"hatching\" for layer correction.\r\n\r\nDo you want to view Technique 13?"));
    // From 13, two clicks lead to 15, the last technique. The third wraps round to 1, not to 0 or
    // 16.
    d.btNext->click();
    d.btNext->click();
    QCOMPARE(config.NextTechnique, 15);
    d.btNext->click();
    QCOMPARE(config.NextTechnique, 1);
    QCOMPARE(d.lbHeading->text(), QString("Technique 1"));
    d.chbShowAgain->setChecked(false);
    // Written as soon as the box is cleared, without waiting for the dialog to close.
    QCOMPARE(config.ShowTipsAtStartup, false);
    d.btNo->click();  // closing advances too
    QCOMPARE(config.NextTechnique, 2);
    QCOMPARE(d.result(), int(QDialog::Rejected));
  }

  void techniquesAtStartupRememberTheOneToPlay() {
    TempDir dir;
    FakeMessageBoxes boxes;
    DialogScript dialogs;
    // The cast relies on the techniques dialog being the first to appear; its title is compared
    // below.
    dialogs.handlers.push_back([](QDialog& d) {
      static_cast<TTipBox&>(d).btYes->click();
      return d.result();
    });
    TfrmMDIParent w(dir.Path(), &boxes);
    QTRY_COMPARE(dialogs.seen.size(), size_t(1));
    QCOMPARE(dialogs.seen[0], QString("Techniques of color correction"));
    QCOMPARE(w.Config().NextTechnique, 2);
    // Closing the dialog has already advanced the configuration to 2, so the technique that was
    // accepted is kept in a field of its own.
    QCOMPARE(w.TechniqueToPlay, 1);
    // and plays it: there is no Example1.shw in this program folder
    QTRY_COMPARE(boxes.shown.size(), size_t(1));
    QCOMPARE(boxes.shown[0].caption, std::string("Warning"));
    QCOMPARE(boxes.shown[0].text, "Example Example1.shw not found in " + dir.Path() + "Images.");
  }

  void imageInformation() {
    auto image = PatternImage(100, 100);
    // The header counts pixels per metre and an inch is 0.0254 m: 11811 x 0.0254 is 299.999 and
    // 2835 x 0.0254 is 72.009, shown as 300 and 72.
    image->Header->biXPelsPerMeter = 11811;
    image->Header->biYPelsPerMeter = 2835;
    const TImageInformation info = DescribeImage(*image);
    QCOMPARE(info.BitDepth, QString("24 bit"));
    QCOMPARE(info.Width, QString("100 pixels"));
    QCOMPARE(info.Height, QString("100 pixels"));
    QCOMPARE(info.Resolution, QString("300 x 72 dpi"));
    // A row takes 100 x 3 = 300 bytes, already a multiple of 4, so no padding is added; 100 rows
    // give the 30000.
    QCOMPARE(info.FullSize, QString("29 K"));  // (40 + 30000) / 1024 = 29.3
    MainWindowFixture f;
    f.Open(4, 4);
    f.w.tbInformationClick();
    QCOMPARE(f.dialogs.seen.back(), QString("Image Information"));
  }

  void helpOpensAtContextNumbers() {
    MainWindowFixture f;
    f.w.mnYourfirststepClick();
    QTextBrowser* b = f.w.HelpWindow().Browser();
    QVERIFY(f.w.HelpWindow().isVisible());
    QCOMPARE(b->source().toString(), QString("qrc:/help/firststep.html#context7"));
    QVERIFY(b->toPlainText().contains("Your first step"));
    for (int context : {2, 3, 6, 8, 9, 10, 13}) {
      f.w.ShowHelpContext(context);
      QVERIFY2(b->toPlainText().size() > 40, qPrintable(b->source().toString()));
      // The fragment of the address carries the context number, so two contexts on the same page
      // still lead to different places.
      QVERIFY(b->source().fragment() == QString("context%1").arg(context));
    }
    f.w.mnContentsClick();
    QVERIFY(b->toPlainText().contains("Tintwell Help"));
    f.w.HelpWindow().close();
  }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
