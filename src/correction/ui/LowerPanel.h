#pragma once
// TLowerPanel: the main window's lower panel: the processing controls on the
// left, the colour collection on the right. The main window places it and
// connects its tool switch, help and collection commands.
#include <QFrame>
#include <string>

#include "base/Configuration.h"
#include "base/MessageBoxes.h"
#include "correction/RefLists.h"

class TCollectionStrip;
class TOperationPanel;

class TLowerPanel : public QFrame {
  Q_OBJECT

 public:
  TLowerPanel(TProgramConfiguration& config, TRefColorList& collection, std::string& collectionFileName,
              bool& collectionModified, TMessageBoxes& boxes, const std::string& collectionFolder,
              QWidget* parent = nullptr);

  // Start-up: the collection named in the configuration, then every control.
  void ApplyConfiguration();
  // Shut-down: the collection saved or offered for saving, the parameters
  // window's place into the configuration.
  void Shutdown();

  TOperationPanel* Operations;
  TCollectionStrip* Strip;
};
