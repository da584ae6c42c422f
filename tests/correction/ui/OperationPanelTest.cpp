// The operation panel and the parameters window, driven by real input on
// the offscreen platform.
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

#include "correction/ui/ColParam.h"
#include "base/ui/EditBoxes.h"
#include "correction/ui/OperationPanel.h"
#include "base/ui/UpDown.h"

// Puts key and mouse input into a fresh TOperationPanel for each test and reads the outcome on
// both sides: what the control shows and what stands in the configuration object the panel shares
// with the test. Input travels from control to configuration at once, while the shown text is
// brought into its stored form when the box loses the focus. ApplyConfiguration goes the other
// way, from the fields to the controls. Callbacks count the beeps and record the tool modes, which
// have no field in the configuration here.
class OperationPanelTest : public QObject {
  Q_OBJECT

  TProgramConfiguration config;
  // Works on config by reference, so it is declared after it and destroyed before it.
  std::unique_ptr<TOperationPanel> panel;
  std::vector<int> toolModes;
  int beeps = 0;

  // Replaces the box's whole text as one edit, as a paste does.
  static void Replace(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);
  }
  // Losing the focus is what makes an edit box rewrite its text from the stored value, so tests
  // call this before checking the final text.
  void FocusAway() {
    panel->cmbImageOperation->setFocus();
    QCoreApplication::processEvents();
  }

 private slots:
  // Runs before each test. The test object itself lives through all of them, so configuration,
  // counters and recorded modes are set back here.
  void init() {
    SetConfigDefaults(config, "/nowhere/");
    beeps = 0;
    SetBeepHandler([this] { ++beeps; });
    panel = std::make_unique<TOperationPanel>(config);
    panel->OnToolMode = [this](int m) { toolModes.push_back(m); };
    // Drops modes left from the test before, along with any reported while the panel was set up.
    toolModes.clear();
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
  }
  // The panel goes first, while the beep handler is still in place. The handler is removed because
  // it points to this object.
  void cleanup() {
    panel.reset();
    SetBeepHandler(nullptr);
  }

  void gammaBoxRules() {
    QLineEdit* e = panel->edt_Gamma;
    QCOMPARE(e->text(), QString("1.00"));
    QCOMPARE(e->maxLength(), 4);
    // Selects the old text so that typing replaces it. The text on the way, 2 and then 2 with a
    // point, must not beep either.
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(e, "2.5");
    QCOMPARE(config.Gamma, 2.5f);
    // The up-down counts tenths, so gamma 2.5 is position 25.
    QCOMPARE(panel->ud_Gamma->Position(), 25);
    QCOMPARE(beeps, 0);

    // A wrong character beeps, shows the stored gamma again and keeps it.
    QTest::keyClicks(e, "x");
    QCOMPARE(beeps, 1);
    QCOMPARE(e->text(), QString("2.50"));
    QCOMPARE(config.Gamma, 2.5f);
    // The text is judged as a whole: the valid beginning 1.5 is not taken, and gamma stays 2.5.
    Replace(e, "1.5x");
    QCOMPARE(beeps, 2);
    QCOMPARE(e->text(), QString("2.50"));
    QCOMPARE(config.Gamma, 2.5f);

    // Limits: the text stays as typed until the box loses the focus.
    Replace(e, "0");
    // Zero is raised to the lower limit 0.01, which has no full tenth and so gives position 0.
    QCOMPARE(config.Gamma, 0.01f);
    QCOMPARE(panel->ud_Gamma->Position(), 0);
    QCOMPARE(e->text(), QString("0"));
    FocusAway();
    QCOMPARE(e->text(), QString("0.01"));
    Replace(e, "12");
    // The upper limit is 9.99, the largest value with two decimals that fits four characters.
    QCOMPARE(config.Gamma, 9.99f);
    FocusAway();
    QCOMPARE(e->text(), QString("9.99"));
    QTest::keyClicks(e, "12345");  // at most four characters
    QCOMPARE(e->text().size(), 4);
  }

  void gammaUpDownStepsTheTenths() {
    Replace(panel->edt_Gamma, "1.25");
    FocusAway();
    // A step changes gamma by one tenth and keeps the hundredths: 1.25 goes up to 1.35, and two
    // steps down give 1.15.
    QTest::mouseClick(panel->ud_Gamma->UpButton(), Qt::LeftButton);
    QCOMPARE(panel->edt_Gamma->text(), QString("1.35"));
    QCOMPARE(config.Gamma, 1.35f);
    QTest::mouseClick(panel->ud_Gamma->DownButton(), Qt::LeftButton);
    QTest::mouseClick(panel->ud_Gamma->DownButton(), Qt::LeftButton);
    QCOMPARE(panel->edt_Gamma->text(), QString("1.15"));
    // 0.05 is already at position 0, so a step down changes nothing and the small value is not
    // lost.
    Replace(panel->edt_Gamma, "0.05");
    QTest::mouseClick(panel->ud_Gamma->DownButton(), Qt::LeftButton);  // position stays 0
    QCOMPARE(panel->edt_Gamma->text(), QString("0.05"));
  }

  void integerBoxesLimitAndKeep() {
    // One edit: the typed text goes into the box, stored is the value expected in the up-down
    // afterwards, and beeps counts for this edit alone.
    struct Case {
      QLineEdit* edit;
      TUpDown* ud;
      const char* typed;
      int stored;
      int beeps;
      const char* shownAfterFocus;
    };
    // A reference, so the check after the loop reads the value the edits left behind.
    const int16_t& passes = config.FilterPasses;
    // The order matters: the row with abc expects -99 because the row before it stored that value.
    // The rows also show the limits, -99 to 100 for the layer range and 1 to 10 for the passes.
    const Case cases[] = {
        {panel->edt_LayerRange, panel->ud_LayerRange, "150", 100, 0, "100"},
        {panel->edt_LayerRange, panel->ud_LayerRange, "-150", -99, 0, "-99"},
        {panel->edt_LayerRange, panel->ud_LayerRange, "abc", -99, 1, "-99"},
        {panel->edt_FilterRange, panel->ud_FilterRange, "55", 55, 0, "55"},
        {panel->edt_FilterPasses, panel->ud_FilterPasses, "0", 1, 0, "1"},
        {panel->edt_FilterPasses, panel->ud_FilterPasses, "11", 10, 0, "10"},
    };
    panel->cmbImageOperation->setCurrentIndex(5);
    for (const Case& c : cases) {
      beeps = 0;
      c.edit->setVisible(true);
      Replace(c.edit, c.typed);
      QCOMPARE(beeps, c.beeps);
      // Unlike the gamma box, these keep even a refused text such as abc on show until the focus
      // leaves.
      QCOMPARE(c.edit->text(), QString(c.typed));
      FocusAway();
      QCOMPARE(c.edit->text(), QString(c.shownAfterFocus));
      QCOMPARE(c.ud->Position(), c.stored);
    }
    QCOMPARE(config.LayerRange, -99);
    QCOMPARE(config.FilterRange, 55);
    QCOMPARE(passes, int16_t(10));
    // The up-down writes its position into the box.
    QTest::mouseClick(panel->ud_FilterPasses->DownButton(), Qt::LeftButton);
    QCOMPARE(panel->edt_FilterPasses->text(), QString("9"));
    QCOMPARE(config.FilterPasses, int16_t(9));
  }

  void operationsShowTheirControls() {
    // The flags tell which groups of controls are visible for the operation; refs covers both the
    // white button and the auto box. The last entry of tools is the mode the panel must have
    // reported last.
    struct Case {
      int op;
      bool refs, image, layer, gamma, filter;
      std::vector<int> tools;
    } cases[] = {
        {5, false, false, false, false, true, {0, 6}},  {1, true, true, true, true, false, {0, 6}},
        {3, false, false, true, false, false, {0, 6}},  {0, true, true, false, true, false, {0}},
    };
    QComboBox* combo = panel->cmbImageOperation;
    for (const Case& c : cases) {
      toolModes.clear();
      combo->setFocus();
      // Choose with the keyboard: Home, then Down op times.
      QTest::keyClick(combo, Qt::Key_Home);
      // Starting from Home makes each case independent of the one before. For operation 0 no Down
      // follows: Home alone moves the choice from 3 to 0 and reports tool mode 0.
      for (int i = 0; i < c.op; ++i) QTest::keyClick(combo, Qt::Key_Down);
      QCOMPARE(combo->currentIndex(), c.op);
      QCOMPARE(int(config.ImageOperation), c.op);
      QCOMPARE(combo->toolTip(), combo->currentText());
      QCOMPARE(panel->btWhite->isVisible(), c.refs);
      QCOMPARE(panel->cbAuto->isVisible(), c.refs);
      QCOMPARE(panel->page_Image->isVisible(), c.image);
      QCOMPARE(panel->page_Layer->isVisible(), c.layer);
      QCOMPARE(panel->ColCorParamPanel->isVisible(), c.gamma);
      QCOMPARE(panel->FilterPanel->isVisible(), c.filter);
      QCOMPARE(toolModes.back(), c.tools.back());
      // Every operation here but 0 works with drawn regions, so it reports mode 6 and presses this
      // button.
      QCOMPARE(panel->btSelectRegions->isChecked(), c.op != 0);
    }
    // The layer range stands where the reference buttons were (Replace
    // layer color), and between "From reference color" and the gamma group
    // (Correct layer).
    panel->layout()->activate();
    // The last case left operation 0 on show, so the reference buttons are visible and their place
    // can be noted. Each layout is activated before a position is read, since a change of
    // visibility is laid out later.
    const int referenceX = panel->btWhite->parentWidget()->x();
    QTest::keyClick(combo, Qt::Key_Down);  // Correct layer
    panel->layout()->activate();
    QVERIFY(panel->page_Image->x() < panel->page_Layer->x());
    QVERIFY(panel->page_Layer->x() < panel->ColCorParamPanel->x());
    QTest::keyClick(combo, Qt::Key_Down);  // Replace layer color
    panel->layout()->activate();
    QCOMPARE(panel->page_Layer->x(), referenceX);
  }

  void toolButtonsAndStoredControls() {
    QTest::mouseClick(panel->btBlack, Qt::LeftButton);
    // Black reports mode 4, and the press comes back once, not twice.
    QCOMPARE(toolModes, std::vector<int>{4});
    QVERIFY(panel->btBlack->isChecked());
    QTest::mouseClick(panel->btWhite, Qt::LeftButton);
    QVERIFY(panel->btWhite->isChecked());
    QVERIFY(!panel->btBlack->isChecked());
    // This call goes from the main window to the panel.
    panel->ShowToolMode(1);  // a tool-bar tool releases the reference group
    QVERIFY(!panel->btWhite->isChecked());

    QTest::mouseClick(panel->rbColorAndBrightness, Qt::LeftButton);
    QCOMPARE(config.ColorAndBrightness, uint8_t(1));
    // Qt shows a doubled ampersand as one character, and text() returns it still doubled. A single
    // one would mark a shortcut key.
    QCOMPARE(panel->rbColorAndBrightness->text(), QString("color && brightness"));
    // The box starts checked, so one click turns the option off.
    QTest::mouseClick(panel->cbAuto, Qt::LeftButton);
    QCOMPARE(config.AutoCorrection, false);
  }

  void commandStates() {
    // The first flag alone enables the tool buttons, while the auto box needs both flags. The
    // three calls show each flag alone and then the two together.
    panel->UpdateCommandStates(false, true);
    for (QToolButton* b : {panel->btWhite, panel->btBlack, panel->btGray, panel->btSelectRegions, panel->btFromImage})
      QVERIFY(!b->isEnabled());
    QVERIFY(!panel->cbAuto->isEnabled());
    panel->UpdateCommandStates(true, false);
    QVERIFY(panel->btFromImage->isEnabled());
    QVERIFY(!panel->cbAuto->isEnabled());
    panel->UpdateCommandStates(true, true);
    QVERIFY(panel->cbAuto->isEnabled());
  }

  void applyConfigurationSetsEveryControl() {
    config.ColorAndBrightness = 1;
    config.ImageOperation = 4;
    config.LayerRange = -20;
    config.AutoCorrection = false;
    config.Gamma = 1.234f;
    config.FilterRange = 33;
    config.FilterPasses = 4;
    config.ParamsWindowVisible = true;
    config.ParamsWindowLeft = 123;
    config.ParamsWindowTop = 45;
    // Level 0 must disable the white check boxes here just as it does when a person chooses it.
    config.WhiteLevel = 0;
    panel->ApplyConfiguration();
    QVERIFY(panel->rbColorAndBrightness->isChecked());
    QCOMPARE(panel->cmbImageOperation->currentIndex(), 4);
    // isVisibleTo asks about the button's own state within the panel, so the answer does not
    // depend on the panel being on the screen.
    QVERIFY(!panel->btWhite->isVisibleTo(panel.get()));
    QCOMPARE(panel->edt_LayerRange->text(), QString("-20"));
    QVERIFY(!panel->cbAuto->isChecked());
    QCOMPARE(panel->edt_Gamma->text(), QString("1.23"));  // the focus-lost form, stored again
    QCOMPARE(config.Gamma, 1.23f);
    QCOMPARE(panel->edt_FilterRange->text(), QString("33"));
    QCOMPARE(panel->edt_FilterPasses->text(), QString("4"));
    QVERIFY(panel->ParamsWindow->isVisible());
    QCOMPARE(panel->ParamsWindow->pos(), QPoint(123, 45));
    QVERIFY(!panel->ParamsWindow->cb_WhiteHues->isEnabled());
    // An operation index out of range leaves the combo box as it was.
    config.ImageOperation = 9;
    panel->ApplyConfiguration();
    QCOMPARE(panel->cmbImageOperation->currentIndex(), 4);
    // The combo box's index 4 is written back over the 9, so control and configuration agree
    // again.
    QCOMPARE(int(config.ImageOperation), 4);
  }

  // A stored position that no screen shows opens on the primary screen
  // instead, and that is what is stored again.
  void parametersPositionOffEveryScreenComesBack() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Far to the lower right, far to the left, and a near miss: the third point has an x on the
    // screen but lies 5 below the last usable row.
    for (const QPoint stored : {QPoint(30000, 30000), QPoint(-20000, 100), QPoint(100, screen.bottom() + 5)}) {
      config.ParamsWindowVisible = true;
      config.ParamsWindowLeft = stored.x();
      config.ParamsWindowTop = stored.y();
      panel->ApplyConfiguration();
      QVERIFY(panel->ParamsWindow->isVisible());
      QCOMPARE(panel->ParamsWindow->pos(), screen.topLeft());
      // Writes the window's present position into the configuration, which replaces the unusable
      // one.
      panel->StoreParamsWindowState();
      QCOMPARE(QPoint(config.ParamsWindowLeft, config.ParamsWindowTop), screen.topLeft());
    }
  }

  void parametersWindow() {
    TColCorParam* w = panel->ParamsWindow;
    QVERIFY(!w->isVisible());
    // The button is a switch: this click opens the window, and the one near the end of the test
    // closes it.
    QTest::mouseClick(panel->btParameters, Qt::LeftButton);
    QVERIFY(w->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->windowTitle(), QString("Color correction parameters"));
    QVERIFY(w->windowFlags() & Qt::Tool);

    // A level of "none" disables its side's check boxes, which keep their value.
    w->cmb_White->setFocus();
    QTest::keyClick(w->cmb_White, Qt::Key_Home);
    QCOMPARE(config.WhiteLevel, uint8_t(0));
    QVERIFY(!w->cb_WhiteHues->isEnabled());
    QVERIFY(!w->cb_WhiteSheet->isEnabled());
    // Disabling leaves the tick alone, so choosing a level again brings back the earlier setting.
    QVERIFY(w->cb_WhiteHues->isChecked());
    QVERIFY(w->cb_BlackHues->isEnabled());
    w->cmb_Black->setFocus();
    // End picks the last entry, level 4.
    QTest::keyClick(w->cmb_Black, Qt::Key_End);
    QCOMPARE(config.BlackLevel, uint8_t(4));
    QTest::mouseClick(w->cb_BlackPaint, Qt::LeftButton);
    QCOMPARE(config.GetBlackPaint, uint8_t(0));
    QTest::mouseClick(w->cb_BlackHues, Qt::LeftButton);
    QCOMPARE(config.IncreaseContrastBlack, uint8_t(0));

    // "Photo" with gamma 2.5 and levels deep/none.
    Replace(panel->edt_Gamma, "2.5");
    // Gamma goes back to 1.00, both levels to 2, and all four boxes are ticked. The white ones are
    // enabled again too, since their level is no longer 0.
    QTest::mouseClick(w->btPhoto, Qt::LeftButton);
    QCOMPARE(panel->edt_Gamma->text(), QString("1.00"));
    QCOMPARE(config.Gamma, 1.0f);
    QCOMPARE(config.WhiteLevel, uint8_t(2));
    QCOMPARE(config.BlackLevel, uint8_t(2));
    for (QCheckBox* c : {w->cb_WhiteHues, w->cb_BlackHues, w->cb_WhiteSheet, w->cb_BlackPaint}) {
      QVERIFY(c->isChecked());
      QVERIFY(c->isEnabled());
    }
    // Each field holds 0 or 1, so the sum 2 means both are on.
    QCOMPARE(config.IncreaseContrastBlack + config.GetBlackPaint, 2);

    int context = 0;
    // The callback refers to a local variable, so help must not be asked for after this test
    // returns.
    panel->OnHelp = [&](int c) { context = c; };
    QTest::mouseClick(w->btHelp, Qt::LeftButton);
    QCOMPARE(context, 2);
    QTest::keyClick(panel->cmbImageOperation, Qt::Key_F1);
    // The context depends on where help is asked for: 2 from the window's button, 6 from F1 on the
    // operation box.
    QCOMPARE(context, 6);

    w->move(200, 150);
    panel->StoreParamsWindowState();
    QVERIFY(config.ParamsWindowVisible);
    QCOMPARE(config.ParamsWindowLeft, 200);
    QTest::mouseClick(panel->btParameters, Qt::LeftButton);
    QVERIFY(!w->isVisible());
    // Hiding the window does not touch the configuration by itself; the visible flag changes when
    // the state is stored.
    panel->StoreParamsWindowState();
    QVERIFY(!config.ParamsWindowVisible);
  }
};

QTEST_MAIN(OperationPanelTest)
#include "OperationPanelTest.moc"
