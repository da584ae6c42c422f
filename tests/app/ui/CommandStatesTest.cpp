// Menus, tool bar and the command states that follow every event.
#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QLabel>
#include <QToolBar>
#include <QtTest>

#include "MainWindowFixture.h"
#include "base/ui/MainWindowMessages.h"

// Drives a real main window through its commands and checks captions, enabled states, tool modes
// and the arrangement of image windows. The states are worked out while events are handled, so a
// test changes something and then waits with a QTRY macro, or processes events, before it reads an
// action. Each test builds its own fixture, so windows and modes do not carry over. The clipboard
// is shared by the whole application, which is why the paste test fills it itself first.
class CommandStatesTest : public QObject {
  Q_OBJECT

 private slots:
  void menuCaptionsInOrder() {
    MainWindowFixture f;
    // Separators become "-", so the grouping of a menu is compared together with its captions.
    auto texts = [](QMenu* m) {
      QStringList out;
      for (QAction* a : m->actions()) out << (a->isSeparator() ? QString("-") : a->text());
      return out;
    };
    const TMainCommands& c = f.w.Commands();
    QCOMPARE(texts(c.mmnFile), QStringList({"&Open image...", "Ope&n recent", "&Save image as...", "-", "&Acquire...",
                                            "S&elect Source...", "-", "C&lipboard", "-", "Open &collection...",
                                            "Save collection &as...", "-", "&Print image...",
                                            "P&rint all images...", "-", "E&xit"}));
    QCOMPARE(texts(c.mnClipboard), QStringList({"&Copy image", "&Paste as new image"}));
    QCOMPARE(texts(c.mmnImage), QStringList({"&Resize...", "R&esolution...", "-", "R&otate (CW)",
                                             "&Convert to Grayscale", "-", "&Panorama..."}));
    QCOMPARE(texts(c.mnRotate), QStringList({"&90\u00b0", "&180\u00b0", "&270\u00b0"}));
    QCOMPARE(texts(c.mnHelp), QStringList({"&Your first step", "&Contents", "-", "&Our developments",
                                           "Our &dealers", "Ordering &Information", "&Technical Support", "-",
                                           "&About..."}));
    // The item is hidden but still belongs to the menu: actions() returns hidden entries too, so
    // its caption is in the list above.
    QVERIFY(!c.mnOurDealers->isVisible());
    QStringList bar;
    for (QAction* a : f.w.menuBar()->actions()) bar << a->text();
    QCOMPARE(bar, QStringList({"&File", "&Image", "&Options...", "&Window", "&Examples", "&Help"}));
    QCOMPARE(c.tbZoom1to1->text(), QString("1:1"));
    QCOMPARE(c.tbZoom1to1->toolTip(), QString("Set image scale to 1:1"));
    QCOMPARE(c.btStart->text(), QString("Start"));
    QVERIFY(c.btStart->font().bold());
    QCOMPARE(c.btNextWindow->toolTip(), QString("Bring another window to front"));
    // At least its 170 pixels, and room for the longest read-out.
    QVERIFY(c.statusPanel0->width() >= 170);
    // Measured in the panel's own font against the area inside its frame and margins, so the check
    // holds whatever font the desktop supplies.
    QVERIFY(c.statusPanel0->fontMetrics().horizontalAdvance("(99999,99999)   R:255,G:255,B:255") <=
            c.statusPanel0->contentsRect().width());
  }

  void statesFollowOpeningAndClosing() {
    MainWindowFixture f;
    const TMainCommands& c = f.w.Commands();
    // Lets the first state update run; the checks below read its result.
    QCoreApplication::processEvents();
    for (QAction* a : {c.tbSaveAs, c.mnSaveAs, c.mnCopyImage, c.tbZoomIn, c.btStart, c.btTile, c.tbInformation,
                       c.mmnImage->menuAction(), c.mmnWindows->menuAction(), c.btNextWindow, c.btDeleteAreas})
      QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    // The example commands are the reverse of the image commands: they are on while no image
    // window is open and go off with the first one.
    QVERIFY(c.mnShowPlayer->isEnabled());
    QVERIFY(c.tbMakeExample->isEnabled());

    TfrmMDIChild* first = f.Open(10, 10);
    QTRY_VERIFY(c.tbSaveAs->isEnabled());  // the next event updates the states
    for (QAction* a : {c.mnSaveAs, c.mnCopyImage, c.tbZoomIn, c.tbCutFragment, c.btStart, c.btTile,
                       c.tbInformation, c.mmnImage->menuAction(), c.mmnWindows->menuAction()})
      QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    // One window has no other to change to; the button waits for a second.
    QVERIFY(!c.btNextWindow->isEnabled());
    QVERIFY(!c.mnShowPlayer->isEnabled());
    QVERIFY(!c.tbMakeExample->isEnabled());
    QVERIFY(!c.btRepeat->isEnabled());

    // The area goes to the first window on purpose. The second one opened becomes active, and the
    // delete button follows the active window, so it has to stay off.
    first->Areas.Add(std::make_unique<TRefRegion>());
    f.Open(10, 10);
    QTRY_VERIFY(c.btNextWindow->isEnabled());
    QVERIFY(!c.btDeleteAreas->isEnabled());  // the new, active window has no area
    // The flag is set directly, with no call that refreshes the actions, so the change shows up at
    // a later event.
    f.w.RecordingExample = true;
    QTRY_VERIFY(!c.tbSaveAs->isEnabled());
    f.w.RecordingExample = false;

    // Marked as saved so that closing them raises no question about unsaved images.
    for (TfrmMDIChild* w : f.w.Windows().List()) w->Saved = true;
    f.w.mnCloseAllClick();
    QTRY_VERIFY(!c.mnCopyImage->isEnabled());
    QVERIFY(c.mnShowMaker->isEnabled());
  }

  void pasteFollowsTheClipboard() {
    MainWindowFixture f;
    const TMainCommands& c = f.w.Commands();
    QGuiApplication::clipboard()->setText("text alone");
    QTRY_VERIFY(!c.mnPasteImage->isEnabled());
    f.Open(3, 2);
    // Copies the active 3 x 2 image, which replaces the text on the clipboard with picture data
    // and so turns pasting on.
    f.w.mnCopyImageClick();
    QTRY_VERIFY(c.mnPasteImage->isEnabled());
    QGuiApplication::clipboard()->setText("text alone");
    QTRY_VERIFY(!c.mnPasteImage->isEnabled());
  }

  void toolModesAndTheirButtons() {
    MainWindowFixture f;
    const TMainCommands& c = f.w.Commands();
    // Without a window the hint waits; the first window brings it.
    f.w.SetToolMode(2);
    QCOMPARE(c.statusPanel1->text(), QString());
    TfrmMDIChild* w = f.Open(10, 10);
    QCOMPARE(c.statusPanel1->text(), QString("Click image to zoom out."));
    // The popup's zoom items are off while an example is recorded.
    f.w.RecordingExample = true;
    // The signal is emitted by hand because the popup is not opened here; its items take their
    // states at this moment.
    emit w->PopupMenu()->aboutToShow();
    // The position counts separators too. The caption is compared next, so a reordered menu fails
    // there and not in the state check.
    QAction* zoomIn = w->PopupMenu()->actions().at(6);
    QCOMPARE(zoomIn->text(), QString("Zoom &In"));
    QVERIFY(!zoomIn->isEnabled());
    f.w.RecordingExample = false;
    c.tbCutFragment->trigger();
    QCOMPARE(f.w.ToolMode, 10);
    QVERIFY(c.tbCutFragment->isChecked());
    QCOMPARE(c.statusPanel1->text(),
             QString("Click and drag to select a region to cut; click the left mouse button to delete the region."));
    c.tbZoomIn->trigger();
    QCOMPARE(f.w.ToolMode, 1);
    QVERIFY(!c.tbCutFragment->isChecked());
    QVERIFY(c.tbZoomIn->isChecked());
    // $0498 releases the tool-bar group and switches; the same mode does nothing.
    QCoreApplication::postEvent(&f.w, new TMainWindowMessage(msgSwitchToolMode, 0x0303));
    // The message was posted, not sent, so the mode changes when the event loop gets to it. Qt
    // owns a posted event and deletes it, hence the bare new.
    QTRY_COMPARE(f.w.ToolMode, 3);
    QVERIFY(!c.tbZoomIn->isChecked());
  }

  void windowCommands() {
    MainWindowFixture f(QSize(900, 600));
    TfrmMDIChild* a = f.Open(250, 50);
    TfrmMDIChild* b = f.Open(250, 50);
    f.w.mnTileClick();
    // Two windows share an area of 900 x 600 side by side: 900 / 2 = 450 wide, at full height.
    QCOMPARE(a->geometry(), QRect(0, 0, 450, 600));
    QCOMPARE(b->geometry(), QRect(450, 0, 450, 600));
    // Tiling leaves the last opened window active, so the next-window command below has to go to
    // the other one.
    QCOMPARE(f.w.ActiveImageWindow(), b);
    f.w.btNextWindowClick();
    QCOMPARE(f.w.ActiveImageWindow(), a);
    f.w.mnCascadeClick();
    QCOMPARE(b->pos(), QPoint(22, 22));
    // With this off, zooming does not resize the window, and the size checked below comes from the
    // explicit command.
    f.w.Config().AdjustSizeAfterZoom = false;
    f.w.mnAdustWindowSizeClick();
    // At 1:1 the client area is exactly as large as the 250 x 50 image.
    QTRY_COMPARE(f.w.ActiveImageWindow()->ClientSize(), QSize(250, 50));
    f.w.ActiveImageWindow()->SetZoom(3);
    f.w.tbZoom1to1Click();
    QCOMPARE(f.w.ActiveImageWindow()->Zoom, 1);
  }
};

QTEST_MAIN(CommandStatesTest)
#include "CommandStatesTest.moc"
