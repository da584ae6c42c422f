#pragma once
// Every menu item, tool button and status panel of the main window, created
// in one place (CreateMainCommands) and named as the rest of the program
// refers to them. Their enabled states are set by UpdateCommandStates only.
#include <QList>

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QMenu;
class QToolBar;
class TfrmMDIParent;

struct TMainCommands {
  // File menu
  QMenu* mmnFile = nullptr;
  QAction *mnOpen = nullptr, *mnSaveAs = nullptr, *mnAcquire = nullptr, *mnSelectSource = nullptr;
  QMenu* mnClipboard = nullptr;
  QAction *mnCopyImage = nullptr, *mnPasteImage = nullptr;
  QAction *mn_OpenPalette = nullptr, *mn_SavePaletteAs = nullptr;
  QAction *mnPrintImage = nullptr, *mnPrintAllImages = nullptr, *mnExit = nullptr;
  // Image menu
  QMenu* mmnImage = nullptr;
  QAction *mnImageResize = nullptr, *mnResolution = nullptr;
  QMenu* mnRotate = nullptr;
  QAction *mnRotate90 = nullptr, *mnRotate180 = nullptr, *mnRotate270 = nullptr;
  QAction *mnConvertToGray = nullptr, *mnPanorama = nullptr;
  // Options (a command of the menu bar itself)
  QAction* mmnOptions = nullptr;
  // Window menu
  QMenu* mmnWindows = nullptr;
  QAction *mnTile = nullptr, *mnCascade = nullptr, *mnCloseAll = nullptr, *mnAdustWindowSize = nullptr,
          *mnZoomToFitWindow = nullptr;
  QAction* windowListSeparator = nullptr;
  // Examples menu (the example items themselves come with the examples)
  QMenu* mnExamples = nullptr;
  QAction *mnShowPlayer = nullptr, *mnShowMaker = nullptr;
  // Help menu
  QMenu* mnHelp = nullptr;
  QAction *mnYourfirststep = nullptr, *mnContents = nullptr, *mnNewDevelopments = nullptr, *mnOurDealers = nullptr,
          *mnOrderingInformation = nullptr, *mnTechnicalSupport = nullptr, *mnAbout = nullptr;

  // Tool bar
  QToolBar* toolBar = nullptr;
  QAction *tbOpen = nullptr, *tbSaveAs = nullptr, *tbPrint = nullptr, *tbPrintAll = nullptr;
  QAction *tbZoomIn = nullptr, *tbZoom1to1 = nullptr, *tbZoomOut = nullptr, *tbAdjustWindowSize = nullptr,
          *tbZoomToFitWindow = nullptr, *tbEyedropper = nullptr, *tbCutFragment = nullptr,
          *tbInternalArea = nullptr, *tbExternalArea = nullptr, *btDeleteAreas = nullptr;
  QAction *btStart = nullptr, *btRepeat = nullptr, *btNextWindow = nullptr, *btTile = nullptr,
          *btCloseAll = nullptr, *tbInformation = nullptr, *tbMakeExample = nullptr;
  QCheckBox* cmbCreateNewImage = nullptr;
  // Keyboard-only commands of the main window (no menu item of their own):
  // the previous window, a zoom step in or out of the active image window.
  QAction *acPreviousWindow = nullptr, *acZoomInStep = nullptr, *acZoomOutStep = nullptr;
  // The buttons that stay down while their tool is active (group 1).
  QList<QAction*> toolGroup;

  // Status bar: panel 0 pointer position and colour, panel 1 tool hint.
  QLabel* statusPanel0 = nullptr;
  QLabel* statusPanel1 = nullptr;
};

void CreateMainCommands(TfrmMDIParent& window, TMainCommands& c);
