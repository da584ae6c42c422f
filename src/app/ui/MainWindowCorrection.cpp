/*
 * Wires the lower panel and the processing runner to the main window through callbacks and Qt
 * signals, and decides when automatic correction is allowed. The callbacks hold plain pointers, so
 * the window, panel, strip and runner must all stay alive while any of them can still fire.
 */
#include "app/ui/MainWindowCorrection.h"

#include <QAction>

#include "app/ui/MDIParent.h"
#include "correction/ui/CollectionStrip.h"
#include "correction/ui/LowerPanel.h"
#include "correction/ui/OperationPanel.h"
#include "correction/ui/ProcessingRunner.h"

void ConnectCorrectionControls(TfrmMDIParent& window, TLowerPanel& lower, TProcessingRunner& processing) {
  TfrmMDIParent* w = &window;
  TOperationPanel* panel = lower.Operations;
  TCollectionStrip* strip = lower.Strip;
  TProcessingRunner* run = &processing;
  panel->OnToolMode = [w](int mode) { w->SetToolMode(mode); };
  panel->OnHelp = [w](int context) { w->ShowHelpContext(context); };
  strip->OnSelectRegionsTool = [w] { w->SetToolMode(tmSelectRegions); };
  run->OnGammaReset = [panel] { panel->SetGammaText(QStringLiteral("1.00")); };
  const TMainCommands& c = window.Commands();
  QObject::connect(c.mn_OpenPalette, &QAction::triggered, strip, &TCollectionStrip::mnOpenCollectionClick);
  QObject::connect(c.mn_SavePaletteAs, &QAction::triggered, strip, &TCollectionStrip::mnSaveCollectionAsClick);
  // The operation is looked up when the button is pressed, so a repeat follows the configuration
  // of that moment, not that of start-up.
  QObject::connect(c.btRepeat, &QAction::triggered, w, [w, run] { run->RunOperation(w->Config().ImageOperation, true); });
  QObject::connect(c.mnConvertToGray, &QAction::triggered, w, [run] { run->RunOperation(opConvertToGray, false); });
}

bool AutoCorrectionAllowed(const TfrmMDIChild* active) {
  // Only black and white regions together rule it out; either kind alone still allows it.
  return active && active->Image && !active->Image->Processed &&
         !(active->Regions.FindKind(rkBlack) && active->Regions.FindKind(rkWhite));
}
