// The lower panel, the parameters window, the colour editor and the
// background dialog as a person sees them: every label and button shows its
// whole text and lies inside its parent. With TINTWELL_SCREENSHOT_HOLD_MS set
// the windows stay up that long (for a screenshot under Xvfb) and their
// frame geometries are printed.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

#include "EngineTestSupport.h"
#include "FakeMessageBoxes.h"
#include "app/ui/MDIParent.h"
#include "base/ui/ModalRunner.h"
#include <QAction>
#include <QMdiArea>
#include "correction/ui/Background.h"
#include "correction/ui/ColParam.h"
#include "correction/ui/ColSelect.h"
#include "correction/ui/CollectionStrip.h"
#include "correction/ui/LowerPanel.h"
#include "correction/ui/OperationPanel.h"

// Shows real windows on the platform, waits until each is exposed, and then judges geometry, not
// pixels. A top widget goes to LayoutFaults, which walks its descendants and returns one text per
// fault, so an empty list passes and the joined list becomes the failure message. HoldMs switches
// the printing in Report and the final wait on together. The two tests that build the main window
// first install a modal runner that rejects dialogs, so nothing waits for a person, and end by
// preparing the answer for a question at closing.
class CorrectionWindowsLayoutTest : public QObject {
  Q_OBJECT

  // Texts cut off or controls outside their parent, by name.
  static QStringList LayoutFaults(QWidget* top) {
    QStringList faults;
    for (QWidget* w : top->findChildren<QWidget*>()) {
      // isVisibleTo leaves out controls on pages that are hidden for the current operation, which
      // may have no sensible size yet.
      if (!w->isVisibleTo(top) || !w->parentWidget()) continue;
      // A child's pos is in its parent's coordinates, as is the parent's rect, so no mapping is
      // needed: a child at x 90, 20 wide, sticks out of a parent 100 wide.
      const QRect inParent(w->pos(), w->size());
      // A child that is a window of its own has a screen position, which says nothing about its
      // parent's area.
      if (!w->parentWidget()->rect().contains(inParent) && !w->isWindow())
        faults << QString("%1 '%2' outside its parent").arg(w->metaObject()->className(), w->objectName());
      QString text;
      if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
      if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
      if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
      // Other classes leave the text empty and skip this check, so line edits and combo boxes are
      // tested for their place only.
      if (!text.isEmpty() && w->width() < w->minimumSizeHint().width())
        faults << QString("'%1' cut off (%2 < %3)").arg(text).arg(w->width()).arg(w->minimumSizeHint().width());
    }
    return faults;
  }

  // An unset variable or one that is not a number reads as 0, which means no printing and no
  // waiting.
  static int HoldMs() { return qEnvironmentVariableIntValue("TINTWELL_SCREENSHOT_HOLD_MS"); }

  static void Report(const char* name, QWidget* w) {
    if (HoldMs() == 0) return;
    const QRect g = w->frameGeometry();
    printf("WINDOW %s %d %d %d %d\n", name, g.x(), g.y(), g.width(), g.height());
    // Piped output is buffered, so without the flush the geometry could arrive only after the
    // windows are gone.
    fflush(stdout);
  }

 private slots:
  void windowsShowEverything() {
    TProgramConfiguration config;
    SetConfigDefaults(config, "/x/");
    config.ParamsWindowVisible = true;
    config.ParamsWindowLeft = 520;
    config.ParamsWindowTop = 120;
    config.ImageOperation = 1;  // Correct layer shows the most controls
    TRefColorList list;
    std::string fileName;
    bool modified = false;
    FakeMessageBoxes boxes;
    TLowerPanel panel(config, list, fileName, modified, boxes, "/tmp/");
    // Copies the fields set above into the controls and opens the parameters window, so they must
    // be set before this call.
    panel.ApplyConfiguration();
    const uint32_t colours[] = {0xF0E8E0, 0x2020C0, 0x30A040, 0xC06020, 0x808080, 0x60D0F0, 0x402060, 0x10A0A0};
    for (uint32_t c : colours) panel.Strip->AddColorRef(c);
    list.Items(1)->Comment = "skin, light\r\nfrom the portrait";
    panel.setWindowTitle("Lower panel");
    panel.resize(1000, panel.sizeHint().height());
    panel.move(10, 10);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.Operations->ParamsWindow->isVisible());
    // With the strip scrolled to its start, a click at CellSide + 5 falls in the second cell, the
    // colour whose two-line comment was set. The label then shows the first line only.
    panel.Strip->PaletteScrollBar->setValue(0);
    QTest::mouseClick(panel.Strip->PaletteBox, Qt::LeftButton, {}, QPoint(panel.Strip->CellSide() + 5, 5));
    QCOMPARE(panel.Strip->lblComment->text(), QString("skin, light"));

    TfrmColor editor(192, 32, 32, "skin, light\r\nfrom the portrait");
    editor.setWindowTitle("Edit color");
    editor.move(20, 120);
    editor.show();
    long double coefficient = 1.0L;
    TBackgroundForm background(coefficient);
    background.move(520, 420);
    background.show();
    for (QWidget* w : std::initializer_list<QWidget*>{panel.Operations->ParamsWindow, &editor, &background})
      QVERIFY(QTest::qWaitForWindowExposed(w));

    for (QWidget* w : std::initializer_list<QWidget*>{&panel, panel.Operations->ParamsWindow, &editor, &background})
      QVERIFY2(LayoutFaults(w).isEmpty(), qPrintable(LayoutFaults(w).join("; ")));

    Report("panel", &panel);
    Report("params", panel.Operations->ParamsWindow);
    Report("editor", &editor);
    Report("background", &background);
    // A failed check returns from the test earlier, so the windows are held only when the layout
    // is right.
    if (HoldMs()) QTest::qWait(HoldMs());
  }

  // Changing the image operation moves neither the lower panel's height nor
  // the colour strip beside the operation's controls.
  void operationChangesMoveNothing() {
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    TempDir dir;
    FakeMessageBoxes boxes;
    TfrmMDIParent w(dir.Path(), &boxes);
    w.Config().ShowTipsAtStartup = false;
    w.resize(1100, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QComboBox* combo = w.LowerPanel().Operations->cmbImageOperation;
    QRect first;
    int firstHeight = -1;
    // The first 0 records the reference height and strip position; the last 0 checks the way back
    // from operation 5.
    for (int op : {0, 1, 2, 3, 4, 5, 0}) {
      combo->setCurrentIndex(op);
      // setCurrentIndex does not send activated, which Qt keeps for a choice by the user, so it is
      // sent by hand.
      emit combo->activated(op);
      // Layout changes wait in the event queue. Delivering them and activating the layout makes
      // the sizes read below the settled ones.
      QCoreApplication::processEvents();
      w.centralWidget()->layout()->activate();
      const QRect strip(w.LowerPanel().Strip->mapTo(&w, QPoint(0, 0)), w.LowerPanel().Strip->size());
      const int height = w.LowerPanel().height();
      if (firstHeight < 0) {
        first = strip;
        firstHeight = height;
      }
      QCOMPARE(height, firstHeight);
      QCOMPARE(strip, first);
      QVERIFY2(LayoutFaults(&w.LowerPanel()).isEmpty(), qPrintable(LayoutFaults(&w.LowerPanel()).join("; ")));
    }
    w.Config().SaveCollectionOnExit = false;
    boxes.answers = {false};
  }

  // The lower panel in the main window at its usual size, after a run on
  // a picture, with a collection.
  void mainWindowShowsThePanel() {
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    TempDir dir;
    FakeMessageBoxes boxes;
    TfrmMDIParent w(dir.Path(), &boxes);
    w.Config().ShowTipsAtStartup = false;
    w.resize(1100, 700);
    w.move(0, 0);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (uint32_t c : {0xF0E8E0u, 0x2020C0u, 0x30A040u, 0xC06020u, 0x808080u, 0x60D0F0u})
      w.LowerPanel().Strip->AddColorRef(c);
    auto picture = SolidImage(160, 120, BGR(0, 0, 0));
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x) {
        // No byte wraps: at x 159, y 119 blue is 110 + 79 = 189, green 70 + 79 + 39 = 188 and red
        // 50 + 53 + 59 = 162.
        TRGBTriple c = BGR(uint8_t(110 + x / 2), uint8_t(70 + x / 2 + y / 3), uint8_t(50 + x / 3 + y / 2));
        if (x < 40 && y < 40) c = BGR(250, 226, 214);
        if (x >= 120 && y >= 80) c = BGR(52, 34, 26);
        SetPixel(*picture, x, y, c);
      }
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    TfrmMDIChild* window = w.Windows().CreateImageWindow(std::move(picture), "blue cast.bmp", white, black);
    TRect old;
    // The two regions use the same limits as the light and dark patches painted above.
    window->Regions.ReplaceKind(Region(rkWhite, TRect{0, 0, 40, 40}), old);
    window->Regions.ReplaceKind(Region(rkBlack, TRect{120, 80, 160, 120}), old);
    w.Commands().btStart->trigger();
    // The source window and a new one with the result.
    QCOMPARE(w.Windows().Count(), 2);
    w.UpdateCommandStates();
    QVERIFY2(LayoutFaults(&w.LowerPanel()).isEmpty(), qPrintable(LayoutFaults(&w.LowerPanel()).join("; ")));
    QVERIFY(w.LowerPanel().isVisible());
    QVERIFY(w.LowerPanel().geometry().top() >= w.MdiArea()->geometry().bottom());
    Report("main", &w);
    if (HoldMs()) QTest::qWait(HoldMs());
    // With this option off, a modified collection is asked about at exit, and the prepared false
    // declines.
    w.Config().SaveCollectionOnExit = false;
    boxes.answers = {false};
  }
};

QTEST_MAIN(CorrectionWindowsLayoutTest)
#include "CorrectionWindowsLayoutTest.moc"
