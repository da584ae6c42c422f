/*
 * Builds the main window's menus, tool bar and status panels and stores the pointer to each
 * action, menu and panel in the TMainCommands passed in, through which other code reaches them. A
 * command that has both a menu entry and a button gets two separate QActions, usually connected to
 * the same window slot, so text, enabled state and check mark are held twice. CreateMainCommands
 * first makes the menus, then the tool bar and the status panels, and ends with AssignShortcuts,
 * which relies on those pointers being set. Actions made without a handler are only placed here
 * and do nothing until their triggered signal is connected.
 */
#include "app/ui/MainCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "app/ui/MDIParent.h"
#include "base/ui/ToolIcons.h"

namespace {
using Handler = void (TfrmMDIParent::*)();

// The menu owns the action, so the returned pointer is valid only as long as the menu lives. The
// handler takes no argument; Qt drops the checked flag that triggered carries.
QAction* Item(QMenu* menu, TfrmMDIParent& w, const char* caption, Handler handler = nullptr) {
  QAction* a = menu->addAction(QString::fromUtf8(caption));
  if (handler) QObject::connect(a, &QAction::triggered, &w, handler);
  return a;
}

// Without a caption the hint also serves as the action's text. A caption matters where icon is
// null: the button then shows its text, so "1:1" appears on the button while the longer hint stays
// in the tool tip and status bar.
QAction* Button(QToolBar* bar, TfrmMDIParent& w, const char* icon, const char* hint, Handler handler,
                const char* caption = nullptr) {
  QAction* a = bar->addAction(QString::fromUtf8(caption ? caption : hint));
  a->setToolTip(QString::fromUtf8(hint));
  a->setStatusTip(QString::fromUtf8(hint));
  if (icon) a->setIcon(ToolIcon(QString::fromLatin1(icon)));
  if (handler) QObject::connect(a, &QAction::triggered, &w, handler);
  return a;
}

// The desktop's keys for a standard command, with the one most desktops
// use first when the platform does not list it (the bare platform plugins
// list few).
QList<QKeySequence> Keys(QKeySequence::StandardKey standard, const QKeySequence& usual) {
  QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
  // Removing the usual key before prepending it keeps it from appearing twice, and puts it first,
  // the one a menu shows beside the command. Bindings {A, usual} become {usual, A}; an empty
  // platform list becomes {usual}.
  keys.removeAll(usual);
  keys.prepend(usual);
  return keys;
}

// Makes a command with neither menu entry nor button. Qt reacts to an action's shortcut only while
// the action belongs to a widget, so parenting it to the window is not enough: without addAction
// the keys would be dead.
QAction* KeyOnly(TfrmMDIParent& w, const char* name, const QList<QKeySequence>& keys) {
  auto* a = new QAction(QString::fromUtf8(name), &w);
  a->setShortcuts(keys);
  w.addAction(a);
  return a;
}

// Shortcuts from the desktop's standard keys where one exists; all of them
// hold Ctrl (or are F1), so the Alt access keys of the menus stay free.
void AssignShortcuts(TfrmMDIParent& w, TMainCommands& c) {
  // Keys go to the menu action and not to its tool bar twin as well: Qt treats one key on two
  // enabled actions of a window as ambiguous and triggers neither. Commands without a menu entry
  // carry their keys on the button's action.
  c.mnOpen->setShortcuts(QKeySequence::Open);
  // Both the Save and the Save As keys lead to this one command. The Save list comes first, so the
  // menu shows Ctrl+S.
  c.mnSaveAs->setShortcuts(Keys(QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S)) +
                           Keys(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
  c.mnPrintImage->setShortcuts(QKeySequence::Print);
  c.mnCopyImage->setShortcuts(QKeySequence::Copy);
  // Building a QKeySequence from a standard key takes only the platform's first binding, so
  // further paste keys of the desktop are not included here.
  c.mnPasteImage->setShortcuts({QKeySequence(QKeySequence::Paste), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)});
  c.mnCloseAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
  c.mnExit->setShortcuts(QKeySequence::Quit);
  c.tbZoom1to1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
  c.mnZoomToFitWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  c.btNextWindow->setShortcuts(QKeySequence::NextChild);
  c.mnContents->setShortcuts(QKeySequence::HelpContents);
  // Key_Return is the main Enter key; the one on the numeric keypad is Key_Enter, which this
  // shortcut does not cover.
  c.btStart->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  c.btRepeat->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));

  // Closing the image window in front (Ctrl+W, Ctrl+F4) is the Close command
  // of its own window menu, which Qt gives the desktop's keys.
  c.acPreviousWindow = KeyOnly(w, "Previous window", QKeySequence::keyBindings(QKeySequence::PreviousChild));
  // The MDI area is looked up when the key is pressed, not when the connection is made. Passing
  // the window as context ends the connection when the window is destroyed, so the captured
  // reference cannot be used afterwards.
  QObject::connect(c.acPreviousWindow, &QAction::triggered, &w,
                   [&w] { w.MdiArea()->activatePreviousSubWindow(); });
  // Ctrl++ also comes as Ctrl+= on keyboards where + needs Shift.
  c.acZoomInStep = KeyOnly(w, "Zoom in", Keys(QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus)) +
                                             QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  QObject::connect(c.acZoomInStep, &QAction::triggered, &w, [&w] {
    // These keys stay active with no image open, so the null check is what makes them do nothing
    // then.
    if (TfrmMDIChild* child = w.ActiveImageWindow()) child->ZoomInStep();
  });
  c.acZoomOutStep = KeyOnly(w, "Zoom out", Keys(QKeySequence::ZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)));
  QObject::connect(c.acZoomOutStep, &QAction::triggered, &w, [&w] {
    if (TfrmMDIChild* child = w.ActiveImageWindow()) child->ZoomOutStep();
  });
}
}  // namespace

// Call it once for each window: a second call would append every menu and button again and
// overwrite the pointers to the first set.
void CreateMainCommands(TfrmMDIParent& w, TMainCommands& c) {
  QMenuBar* bar = w.menuBar();

  c.mmnFile = bar->addMenu(QStringLiteral("&File"));
  c.mnOpen = Item(c.mmnFile, w, "&Open image...", &TfrmMDIParent::mnOpenClick);
  c.mnSaveAs = Item(c.mmnFile, w, "&Save image as...", &TfrmMDIParent::mnSaveAsClick);
  c.mmnFile->addSeparator();
  c.mnAcquire = Item(c.mmnFile, w, "&Acquire...", &TfrmMDIParent::mnAcquireClick);
  c.mnSelectSource = Item(c.mmnFile, w, "S&elect Source...", &TfrmMDIParent::mnSelectSourceClick);
  c.mmnFile->addSeparator();
  c.mnClipboard = c.mmnFile->addMenu(QStringLiteral("C&lipboard"));
  c.mnCopyImage = Item(c.mnClipboard, w, "&Copy image", &TfrmMDIParent::mnCopyImageClick);
  c.mnPasteImage = Item(c.mnClipboard, w, "&Paste as new image", &TfrmMDIParent::mnPasteImageClick);
  c.mmnFile->addSeparator();
  // The collection and printing commands are connected by their subsystems.
  c.mn_OpenPalette = Item(c.mmnFile, w, "Open &collection...");
  c.mn_SavePaletteAs = Item(c.mmnFile, w, "Save collection &as...");
  c.mmnFile->addSeparator();
  c.mnPrintImage = Item(c.mmnFile, w, "&Print image...");
  c.mnPrintAllImages = Item(c.mmnFile, w, "P&rint all images...");
  c.mmnFile->addSeparator();
  c.mnExit = Item(c.mmnFile, w, "E&xit", &TfrmMDIParent::mnExitClick);

  c.mmnImage = bar->addMenu(QStringLiteral("&Image"));
  c.mnImageResize = Item(c.mmnImage, w, "&Resize...", &TfrmMDIParent::mnImageResizeClick);
  c.mnResolution = Item(c.mmnImage, w, "R&esolution...", &TfrmMDIParent::mnResolutionClick);
  c.mmnImage->addSeparator();
  c.mnRotate = c.mmnImage->addMenu(QStringLiteral("R&otate (CW)"));
  // The degree sign is in a narrow literal that Item decodes as UTF-8, so the compiler's execution
  // character set must be UTF-8 too.
  c.mnRotate90 = Item(c.mnRotate, w, "&90\u00b0", &TfrmMDIParent::mnRotate90Click);
  c.mnRotate180 = Item(c.mnRotate, w, "&180\u00b0", &TfrmMDIParent::mnRotate180Click);
  c.mnRotate270 = Item(c.mnRotate, w, "&270\u00b0", &TfrmMDIParent::mnRotate270Click);
  c.mnConvertToGray = Item(c.mmnImage, w, "&Convert to Grayscale");
  c.mmnImage->addSeparator();
  c.mnPanorama = Item(c.mmnImage, w, "&Panorama...");

  // An action placed directly on the menu bar: a click triggers it at once, with no drop-down.
  c.mmnOptions = bar->addAction(QStringLiteral("&Options..."));
  QObject::connect(c.mmnOptions, &QAction::triggered, &w, &TfrmMDIParent::mmnOptionsClick);

  c.mmnWindows = bar->addMenu(QStringLiteral("&Window"));
  c.mnTile = Item(c.mmnWindows, w, "&Tile", &TfrmMDIParent::mnTileClick);
  c.mnCascade = Item(c.mmnWindows, w, "&Cascade", &TfrmMDIParent::mnCascadeClick);
  c.mnCloseAll = Item(c.mmnWindows, w, "C&lose all", &TfrmMDIParent::mnCloseAllClick);
  c.mnAdustWindowSize = Item(c.mmnWindows, w, "A&djust window size", &TfrmMDIParent::mnAdustWindowSizeClick);
  c.mnZoomToFitWindow =
      Item(c.mmnWindows, w, "&Zoom the image to fit the window", &TfrmMDIParent::tbZoomToFitWindowClick);
  // Marks the end of the fixed entries. While nothing follows it, QMenu by default does not draw a
  // trailing separator.
  c.windowListSeparator = c.mmnWindows->addSeparator();

  c.mnExamples = bar->addMenu(QStringLiteral("&Examples"));
  c.mnShowPlayer = Item(c.mnExamples, w, "&Play Example...");
  c.mnShowMaker = Item(c.mnExamples, w, "&Make Example...");

  c.mnHelp = bar->addMenu(QStringLiteral("&Help"));
  c.mnYourfirststep = Item(c.mnHelp, w, "&Your first step", &TfrmMDIParent::mnYourfirststepClick);
  c.mnContents = Item(c.mnHelp, w, "&Contents", &TfrmMDIParent::mnContentsClick);
  c.mnHelp->addSeparator();
  c.mnNewDevelopments = Item(c.mnHelp, w, "&Our developments", &TfrmMDIParent::mnNewDevelopmentsClick);
  c.mnOurDealers = Item(c.mnHelp, w, "Our &dealers", &TfrmMDIParent::mnOurDealersClick);
  // Hidden but still created, so the pointer stays usable.
  c.mnOurDealers->setVisible(false);
  c.mnOrderingInformation =
      Item(c.mnHelp, w, "Ordering &Information", &TfrmMDIParent::mnOrderingInformationClick);
  c.mnTechnicalSupport = Item(c.mnHelp, w, "&Technical Support", &TfrmMDIParent::mnTechnicalSupportClick);
  c.mnHelp->addSeparator();
  c.mnAbout = Item(c.mnHelp, w, "&About...", &TfrmMDIParent::mnAboutClick);

  c.toolBar = w.addToolBar(QStringLiteral("Tools"));
  // QMainWindow's saveState and restoreState recognise a tool bar by its object name.
  c.toolBar->setObjectName(QStringLiteral("toolBar"));
  c.toolBar->setMovable(false);
  c.toolBar->setIconSize(QSize(20, 20));
  QToolBar* t = c.toolBar;
  c.tbOpen = Button(t, w, "open", "Open image", &TfrmMDIParent::mnOpenClick);
  c.tbSaveAs = Button(t, w, "save", "Save image as", &TfrmMDIParent::mnSaveAsClick);
  c.tbPrint = Button(t, w, "print", "Print active image", nullptr);
  c.tbPrintAll = Button(t, w, "printall", "Print all images", nullptr);
  t->addSeparator();
  c.tbZoomIn = Button(t, w, "zoomin", "Zoom In", &TfrmMDIParent::tbZoomInClick);
  c.tbZoom1to1 = Button(t, w, nullptr, "Set image scale to 1:1", &TfrmMDIParent::tbZoom1to1Click, "1:1");
  c.tbZoomOut = Button(t, w, "zoomout", "Zoom Out", &TfrmMDIParent::tbZoomOutClick);
  c.tbAdjustWindowSize = Button(t, w, "adjust", "Adjust window size", &TfrmMDIParent::mnAdustWindowSizeClick);
  c.tbZoomToFitWindow =
      Button(t, w, "fit", "Zoom the image to fit the window", &TfrmMDIParent::tbZoomToFitWindowClick);
  t->addSeparator();
  c.tbEyedropper = Button(t, w, "eyedropper", "Eyedropper", &TfrmMDIParent::tbEyedropperClick);
  c.tbCutFragment = Button(t, w, "cut", "Cut fragment", &TfrmMDIParent::tbCutFragmentClick);
  c.tbInternalArea = Button(t, w, "internal", "Internal Area", &TfrmMDIParent::tbInternalAreaClick);
  c.tbExternalArea = Button(t, w, "external", "External Area", &TfrmMDIParent::tbExternalAreaClick);
  c.btDeleteAreas = Button(t, w, "delareas", "Delete all areas", &TfrmMDIParent::btDelAreasClick);
  t->addSeparator();
  c.btStart = Button(t, w, nullptr, "Start processing", &TfrmMDIParent::btStartClick, "Start");
  // font() returns a copy, so the bold flag reaches the action only through setFont.
  QFont bold = c.btStart->font();
  bold.setBold(true);
  c.btStart->setFont(bold);
  c.btRepeat = Button(t, w, nullptr, "Repeat the last processing", nullptr, "Repeat");
  t->addSeparator();
  c.btNextWindow = Button(t, w, "next", "Bring another window to front", &TfrmMDIParent::btNextWindowClick);
  c.btTile = Button(t, w, "tile", "Arrange images side by side", &TfrmMDIParent::mnTileClick);
  c.btCloseAll = Button(t, w, "closeall", "Close all images", &TfrmMDIParent::mnCloseAllClick);
  c.tbInformation = Button(t, w, "info", "Image information", &TfrmMDIParent::tbInformationClick);
  c.tbMakeExample = Button(t, w, "example", "Make Example", nullptr);
  t->addSeparator();
  c.cmbCreateNewImage = new QCheckBox(QStringLiteral("Create a new window"));
  t->addWidget(c.cmbCreateNewImage);
  // clicked, unlike toggled, is not emitted by setChecked, so code can set the box without running
  // the slot.
  QObject::connect(c.cmbCreateNewImage, &QCheckBox::clicked, &w, &TfrmMDIParent::cmbCreateNewImageClick);

  // Checkable but in no QActionGroup, so Qt does not make them exclusive: a click toggles its own
  // button before triggered is sent and leaves the others as they were.
  c.toolGroup = {c.tbZoomIn, c.tbZoomOut, c.tbEyedropper, c.tbCutFragment, c.tbInternalArea, c.tbExternalArea};
  for (QAction* a : c.toolGroup) a->setCheckable(true);
  // Runs after the last button is added, or later ones would be missed. Separators and the check
  // box are among the actions too; the cast gives null for them and they are skipped.
  for (QAction* a : t->actions())
    if (auto* b = qobject_cast<QToolButton*>(t->widgetForAction(a))) b->setAutoRaise(true);

  // Panel 0 is as wide as its longest text, so that no read-out is cut
  // (and never narrower than its 170 pixels); panel 1 takes the rest.
  c.statusPanel0 = new QLabel;
  // Measured once, with the label's font at this moment; a later font change does not adjust the
  // fixed width. With zero contents margins, a text 240 pixels wide gives 248, while one of 150
  // gives 158 and is raised to 170.
  const QFontMetrics metrics(c.statusPanel0->font());
  const int margins = c.statusPanel0->contentsMargins().left() + c.statusPanel0->contentsMargins().right() + 8;
  c.statusPanel0->setFixedWidth(
      std::max(170, metrics.horizontalAdvance(QStringLiteral("(99999,99999)   R:255,G:255,B:255")) + margins));
  c.statusPanel1 = new QLabel;
  c.statusPanel1->setMinimumWidth(70);
  // Permanent widgets: a tool-bar button's status tip does not replace them.
  w.statusBar()->addPermanentWidget(c.statusPanel0);
  w.statusBar()->addPermanentWidget(c.statusPanel1, 1);

  // Must follow the creation of the menus and buttons, since it dereferences their pointers
  // without checking them.
  AssignShortcuts(w, c);
}
