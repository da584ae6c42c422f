// The colour engine's questions shown as the program shows them: the
// "Warning" question box and the background dialog, answered by clicks,
// inside real runs of the processing control.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "EngineTestSupport.h"
#include "FakeMessageBoxes.h"
#include "correction/ProcessingControl.h"
#include "correction/ui/Background.h"
#include "correction/ui/QtEnginePrompts.h"

class EnginePromptsTest : public QObject {
  Q_OBJECT

  // Runs `act` on the next modal window to open, once it is up.
  static void OnNextModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        timer->stop();
        timer->deleteLater();
        act(w);
      }
    });
    timer->start();
  }

  // A picture whose left half is the reference white (blue 200, green 200,
  // red 60) and right half the reference black (10, 10, 40): the red range
  // is a ninth of the others, a great background.
  struct Window {
    std::unique_ptr<TDIBImage> image = SolidImage(4, 2, BGR(200, 200, 60));
    TRefRegionList regions, areas;
    TImageWindowData data;
    Window() {
      for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x) SetPixel(*image, x, y, BGR(10, 10, 40));
      TRect old;
      regions.ReplaceKind(Region(rkWhite, TRect{0, 0, 2, 2}), old);
      regions.ReplaceKind(Region(rkBlack, TRect{2, 0, 4, 2}), old);
      data = {image.get(), &regions, &areas, BGR(255, 255, 255), BGR(0, 0, 0)};
    }
  };

 private slots:
  void warningQuestionBox() {
    FakeMessageBoxes boxes;
    bool busy = true;
    TQtEnginePrompts prompts(boxes, nullptr, &busy);
    bool busyWhileAsked = true;
    QString caption, text;
    OnNextModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      QVERIFY(box);
      busyWhileAsked = busy;
      caption = box->windowTitle();
      text = box->text();
      QCOMPARE(box->icon(), QMessageBox::Question);
      QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    });
    QVERIFY(!prompts.AskWarning(EngineTexts::CongruentReferences));
    QCOMPARE(caption, QString("Warning"));
    QCOMPARE(text, QString(EngineTexts::CongruentReferences));
    QVERIFY(!busyWhileAsked);
    QVERIFY(busy);  // set again when the run goes on

    OnNextModal([](QWidget* w) {
      QTest::mouseClick(static_cast<QMessageBox*>(w)->button(QMessageBox::Yes), Qt::LeftButton);
    });
    QVERIFY(prompts.AskWarning(EngineTexts::ColorsVeryDifferent));

    // The four message boxes are the main window's.
    prompts.ShowInformation(EngineTexts::BothReferencesAndAreas);
    prompts.ShowWarning(EngineTexts::NoReferenceRegion);
    QCOMPARE(boxes.shown.size(), size_t(2));
    QCOMPARE(boxes.shown[1].caption, std::string("Warning"));
  }

  void backgroundDialogInARun() {
    TProgramConfiguration config;
    SetConfigDefaults(config, "/x/");
    config.CreateNewWindow = true;
    FakeMessageBoxes boxes;
    bool busy = false;
    TQtEnginePrompts prompts(boxes, nullptr, &busy);
    TRecordingProgress progress;
    TProcessingControl control(config, prompts, progress);
    Window w;
    const auto before = Bytes(*w.image);

    // Cancel: no result, nothing saved for Repeat.
    QString title;
    OnNextModal([&](QWidget* d) {
      auto* form = qobject_cast<TBackgroundForm*>(d);
      QVERIFY(form);
      title = form->windowTitle();
      QTest::mouseClick(form->btCancel, Qt::LeftButton);
    });
    TRunOutcome out = control.RunOperation(opCorrectImage, w.data, false);
    QCOMPARE(title, QString("Tintwell"));
    QVERIFY(!out.Success);
    QVERIFY(!control.LastRun().CorrectImage);
    QVERIFY(progress.begins.empty());

    // Special, with the coefficient typed in the dialog: the engine uses it.
    OnNextModal([](QWidget* d) {
      auto* form = static_cast<TBackgroundForm*>(d);
      form->edtBackground->setFocus();
      form->edtBackground->selectAll();
      QTest::keyClicks(form->edtBackground, "2.5");
      QTest::mouseClick(form->btSpecial, Qt::LeftButton);
    });
    out = control.RunOperation(opCorrectImage, w.data, false);
    QVERIFY(out.Success);
    QCOMPARE(double(config.BackgroundCoefficient), 2.5);
    QVERIFY(control.LastRun().CorrectImage);
    QVERIFY(control.LastRun().CorrectImage->BackgroundOn);
    QCOMPARE(control.LastRun().CorrectImage->WeakChannel, 3);  // red
    QVERIFY(out.NewImage);
    QCOMPARE(Bytes(*w.image), before);  // a new window's copy took the result

    // The same answers from a scripted prompt give the same pixels.
    TScriptedPrompts scripted;
    scripted.backgroundAnswer = TBackgroundAnswer::Special;
    TRecordingProgress progress2;
    TProcessingControl reference(config, scripted, progress2);
    Window w2;
    TRunOutcome expected = reference.RunOperation(opCorrectImage, w2.data, false);
    QVERIFY(expected.Success);
    QCOMPARE(Bytes(*out.NewImage), Bytes(*expected.NewImage));

    // Usual: no background step.
    OnNextModal([](QWidget* d) { QTest::mouseClick(static_cast<TBackgroundForm*>(d)->btUsual, Qt::LeftButton); });
    out = control.RunOperation(opCorrectImage, w.data, false);
    QVERIFY(out.Success);
    QVERIFY(!control.LastRun().CorrectImage->BackgroundOn);
    QCOMPARE(boxes.shown.size(), size_t(0));
  }
};

QTEST_MAIN(EnginePromptsTest)
#include "EnginePromptsTest.moc"
