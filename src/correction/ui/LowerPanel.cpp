/*
 * Lays out the processing controls beside the colour collection and passes start-up and shut-down
 * on to both, the collection first each time. Both children belong to the frame through Qt's
 * parent link.
 */
#include "correction/ui/LowerPanel.h"

#include <QHBoxLayout>

#include "correction/ui/CollectionStrip.h"
#include "correction/ui/OperationPanel.h"

TLowerPanel::TLowerPanel(TProgramConfiguration& config, TRefColorList& collection, std::string& collectionFileName,
                         bool& collectionModified, TMessageBoxes& boxes, const std::string& collectionFolder,
                         QWidget* parent)
    : QFrame(parent) {
  setObjectName(QStringLiteral("LowerPanel"));
  setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  Operations = new TOperationPanel(config, this);
  Strip = new TCollectionStrip(collection, collectionFileName, collectionModified, config, boxes, collectionFolder,
                               this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(Operations);
  // Only the strip has a stretch factor, so it takes the spare width when the panel grows.
  layout->addWidget(Strip, 1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TLowerPanel::ApplyConfiguration() {
  Strip->LoadConfiguredCollection();
  Operations->ApplyConfiguration();
  Strip->Refresh();
}

void TLowerPanel::Shutdown() {
  Strip->SaveAtExit();
  Operations->StoreParamsWindowState();
}
