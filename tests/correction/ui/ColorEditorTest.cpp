// The colour editor and the background dialog, driven by keys and clicks.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "base/Configuration.h"
#include "correction/ui/Background.h"
#include "correction/ui/ColSelect.h"
#include "base/ui/EditBoxes.h"
#include "base/ui/UpDown.h"

// Most tests change one control of the editor and then check that the boxes, the bars and the held
// colour still agree. Beeps are counted through a handler, because a rejected entry is reported
// that way.
class ColorEditorTest : public QObject {
  Q_OBJECT

  int beeps = 0;

  // Selecting everything first makes the first key replace the old text. Each key is a change of
  // its own, so "200" passes through 2 and 20, and the editor reacts to all three.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  // Text that is not a number reads as 0 here. The order must match Bars and the expected array in
  // Consistent.
  static std::array<int, 7> Boxes(const TfrmColor& f) {
    return {f.edtR->text().toInt(), f.edtG->text().toInt(), f.edtB->text().toInt(), f.edtC->text().toInt(),
            f.edtM->text().toInt(), f.edtY->text().toInt(), f.edtBr->text().toInt()};
  }
  static std::array<int, 7> Bars(const TfrmColor& f) {
    return {f.ScrollBarR->value(), f.ScrollBarG->value(), f.ScrollBarB->value(), f.ScrollBarC->value(),
            f.ScrollBarM->value(), f.ScrollBarY->value(), f.ScrollBarBr->value()};
  }
  // Every box, bar and the held colour agree with (r, g, b).
  static void Consistent(const TfrmColor& f, int r, int g, int b) {
    // Cyan, magenta and yellow are the complements to 255, and brightness is the largest channel.
    // For (10, 200, 30) the last four values are 245, 55, 225 and 200. A failed QCOMPARE leaves
    // only this helper, so the calling test runs on, though it is marked as failed.
    const std::array<int, 7> want = {r, g, b, 255 - r, 255 - g, 255 - b, std::max({r, g, b})};
    QCOMPARE(Boxes(f), want);
    QCOMPARE(Bars(f), want);
    QCOMPARE((std::array<int, 3>{f.Red(), f.Green(), f.Blue()}), (std::array<int, 3>{r, g, b}));
  }

 private slots:
  void init() {
    beeps = 0;
    // The handler captures this object, so cleanup takes it out again after each test.
    SetBeepHandler([this] { ++beeps; });
  }
  void cleanup() { SetBeepHandler(nullptr); }

  void opensWithTheColourAndComment() {
    TfrmColor f(10, 200, 30, "first\r\nsecond");
    Consistent(f, 10, 200, 30);
    // The memo works with bare line feeds, while the stored comment uses CR LF; Comment() converts
    // back.
    QCOMPARE(f.Memo->toPlainText(), QString("first\nsecond"));
    QCOMPARE(f.Comment(), std::string("first\r\nsecond"));
    QCOMPARE(f.windowTitle(), QString("Color"));
    for (QLineEdit* e : {f.edtR, f.edtG, f.edtB, f.edtC, f.edtM, f.edtY, f.edtBr}) QCOMPARE(e->maxLength(), 3);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QImage shot = f.PaintBox->grab().toImage();
    QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(10, 200, 30));
    QCOMPARE(beeps, 0);
  }

  void boxesFollowEachOther() {
    TfrmColor f(100, 50, 25, "");
    f.show();
    Type(f.edtR, "300");  // "30" is fine, then "300" is out of range
    QCOMPARE(beeps, 1);
    QCOMPARE(f.edtR->text(), QString("255"));
    Consistent(f, 255, 50, 25);
    // The key replaces the selected text, leaving no number in the box. The editor beeps and falls
    // back to 255, as it does for a value that is too large.
    Type(f.edtG, "x");
    QCOMPARE(beeps, 2);
    Consistent(f, 255, 255, 25);
    Type(f.edtB, "7");
    Consistent(f, 255, 255, 7);
    Type(f.edtC, "0");  // cyan 0: red 255
    Consistent(f, 255, 255, 7);
    // Magenta 155 means green 255 - 155 = 100.
    Type(f.edtM, "155");
    Consistent(f, 255, 100, 7);
    QCOMPARE(beeps, 2);
  }

  void brightnessScalesTheChannels() {
    TfrmColor f(100, 50, 25, "");
    f.show();
    Type(f.edtBr, "200");  // typed as 2, 20, 200: each scales the colour the editor opened with
    Consistent(f, 200, 100, 50);
    Type(f.edtBr, "100");
    Consistent(f, 100, 50, 25);
    // The bar down to 0 and back: the hue comes back, not grey.
    for (int v : {150, 60, 0, 1, 90, 200}) f.ScrollBarBr->setValue(v);
    // The scaling starts from the remembered colour (100, 50, 25), not from what is displayed.
    // Otherwise the stop at 0 would wipe out the ratio of the channels.
    Consistent(f, 200, 100, 50);
    // A channel typed by the user is the new colour to scale.
    Type(f.edtB, "0");
    // Typing blue 0 turned (200, 100, 50) into (200, 100, 0), which is now the colour to scale.
    // Brightness 100 halves it to (100, 50, 0).
    f.ScrollBarBr->setValue(0);
    f.ScrollBarBr->setValue(100);
    Consistent(f, 100, 50, 0);
    TfrmColor g(100, 50, 25, "");
    g.edtBr->setText("50");  // one change
    Consistent(g, 50, 25, 12);  // 12.5 rounds to even
    TfrmColor black(0, 0, 0, "");
    // Black has no channel ratio to keep, so raising its brightness gives a grey.
    black.edtBr->setText("80");
    Consistent(black, 80, 80, 80);
  }

  void barsGrayAndPalette() {
    TfrmColor f(10, 20, 30, "");
    f.show();
    // The click below is aimed by the bar's width and height, so the window must be laid out
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // A click on the bar's right arrow: one step.
    QTest::mouseClick(f.ScrollBarG, Qt::LeftButton, {}, QPoint(f.ScrollBarG->width() - 4, f.ScrollBarG->height() / 2));
    Consistent(f, 10, 21, 30);
    f.ScrollBarC->setValue(55);  // cyan bar: red = 200
    Consistent(f, 200, 21, 30);
    // All channels take the highest value of (200, 21, 30), so the brightness stays at 200.
    QTest::mouseClick(f.btGray, Qt::LeftButton);
    Consistent(f, 200, 200, 200);
    QColor offered;
    // Replaces the interactive colour choice: it receives the current colour and returns the
    // chosen one, or nullopt for a cancelled choice, which leaves the editor as it was.
    f.ChooseColor = [&](const QColor& c) -> std::optional<QColor> {
      offered = c;
      return QColor(1, 2, 3);
    };
    QTest::mouseClick(f.btPalette, Qt::LeftButton);
    QCOMPARE(offered, QColor(200, 200, 200));
    Consistent(f, 1, 2, 3);
    f.ChooseColor = [](const QColor&) -> std::optional<QColor> { return std::nullopt; };
    QTest::mouseClick(f.btPalette, Qt::LeftButton);
    Consistent(f, 1, 2, 3);
  }

  // A comment stored as 8-bit bytes comes back as the same bytes when the
  // memo is not touched, and stays 8-bit when it is edited.
  void commentBytesAreKept() {
    // The byte E9 followed by CR is not valid UTF-8, so the text is read as one byte per
    // character. Mind the escapes when changing the words: a hex escape swallows any following hex
    // digits, so a letter from a to f must not come directly after one.
    const std::string latin1 = "caf\xe9\r\nna\xefve";
    TfrmColor f(1, 2, 3, latin1);
    QCOMPARE(f.Memo->toPlainText(), QString::fromUtf8("caf\u00e9\nna\u00efve"));
    // A colour change must not count as an edit of the comment.
    Type(f.edtR, "9");
    QCOMPARE(f.Comment(), latin1);
    f.Memo->setFocus();
    f.Memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(f.Memo, "!");
    QCOMPARE(f.Comment(), latin1 + "!");
    const std::string utf8 = "gr\xc3\xbcn";  // valid UTF-8 stays UTF-8
    TfrmColor g(1, 2, 3, utf8);
    QCOMPARE(g.Comment(), utf8);
  }

  void okAndCancel() {
    TfrmColor f(1, 2, 3, "");
    // exec() blocks in its own event loop, so the input has to be queued before the call; the
    // timer fires once that loop runs.
    QTimer::singleShot(0, &f, [&] {
      Type(f.edtR, "99");
      f.Memo->setFocus();
      QTest::keyClicks(f.Memo, "line");
      // Return starts a new line in the memo and does not accept the dialog.
      QTest::keyClick(f.Memo, Qt::Key_Return);
      QTest::keyClicks(f.Memo, "two");
      QTest::mouseClick(f.btOK, Qt::LeftButton);
    });
    QCOMPARE(f.exec(), int(QDialog::Accepted));
    QCOMPARE(f.Red(), uint8_t(99));
    QCOMPARE(f.Comment(), std::string("line\r\ntwo"));
    TfrmColor g(1, 2, 3, "");
    QTimer::singleShot(0, &g, [&] { QTest::mouseClick(g.btCancel, Qt::LeftButton); });
    QCOMPARE(g.exec(), int(QDialog::Rejected));
  }

  void backgroundDialog() {
    TProgramConfiguration config;
    SetConfigDefaults(config, "/x/");
    config.BackgroundCoefficient = 1.25L;
    // The form works on the configuration value itself: the loop below reads each edited
    // coefficient back from config.
    TBackgroundForm form(config.BackgroundCoefficient);
    QCOMPARE(form.windowTitle(), QString("Tintwell"));
    QCOMPARE(form.edtBackground->text(), QString("1.25"));
    // The position holds whole tenths, so 1.25 shows as 12. A step nevertheless adds 0.1 to the
    // typed value: one click up gives 1.35, not 1.3.
    QCOMPARE(form.udBackground->Position(), 12);
    QStringList labels;
    for (QLabel* l : form.findChildren<QLabel*>()) labels << l->text();
    QVERIFY(labels.contains("Image has a great background."));
    QVERIFY(labels.contains("It is recommended to realize special color correction "));
    QVERIFY(labels.contains("Coefficient of background suppression"));

    // Each answer, with edits of the coefficient on the way.
    struct Case {
      std::function<void()> act;
      TBackgroundForm::TAnswer answer;
    } cases[] = {
        {[&] {
           QTest::mouseClick(form.udBackground->UpButton(), Qt::LeftButton);
           QTest::mouseClick(form.btSpecial, Qt::LeftButton);
         },
         TBackgroundForm::Special},
        {[&] {
           Type(form.edtBackground, "2x");  // "2" is kept, "2x" beeps
           QTest::mouseClick(form.btUsual, Qt::LeftButton);
         },
         TBackgroundForm::Usual},
        {[&] {
           // Zero is not accepted as a coefficient and ends up as 0.01, without a beep. The value
           // is stored although this case ends with Cancel.
           Type(form.edtBackground, "0");
           QTest::mouseClick(form.btCancel, Qt::LeftButton);
         },
         TBackgroundForm::Cancelled},
        {[&] { form.reject(); }, TBackgroundForm::Cancelled},  // closing the window
    };
    std::vector<long double> coefficients;
    for (auto& c : cases) {
      // As with exec(), the action is queued first, because Ask() returns only when the dialog has
      // been answered. The same form serves all cases, so each one starts from the coefficient the
      // previous one left.
      QTimer::singleShot(0, &form, c.act);
      QCOMPARE(form.Ask(), c.answer);
      coefficients.push_back(config.BackgroundCoefficient);
    }
    QCOMPARE(double(coefficients[0]), 1.35);
    QCOMPARE(double(coefficients[1]), 2.0);
    // The single beep belongs to "2x"; its valid part "2" gave the coefficient 2.0.
    QCOMPARE(beeps, 1);
    QCOMPARE(double(coefficients[2]), 0.01);
    // Opening again shows the stored value in its two-decimal form.
    QCOMPARE(form.edtBackground->text(), QString("0.01"));
  }
};

// The generated main creates the application and runs each private slot as a test, with init and
// cleanup around it. The class is declared in a source file, so its moc output must be included
// below.
QTEST_MAIN(ColorEditorTest)
#include "ColorEditorTest.moc"
