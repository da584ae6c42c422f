#pragma once
// TfrmMDIParent: the main window. It owns what outlives one picture: the
// settings record, the colour collection, the current mouse tool, and the
// image windows inside its MDI area.
#include <QMainWindow>
#include <memory>
#include <string>

#include "app/Configuration.h"
#include "app/MessageBoxes.h"
#include "correction/RefLists.h"

class QAction;
class QMdiArea;

class TfrmMDIParent : public QMainWindow {
  Q_OBJECT

 public:
  // programFolder: where the program's own files are (tests pass a scratch
  // folder); boxes: null shows real message boxes.
  explicit TfrmMDIParent(const std::string& programFolder, TMessageBoxes* boxes = nullptr,
                         QWidget* parent = nullptr);
  ~TfrmMDIParent() override;

  static constexpr const char* Title = "Tintwell 3.86";

  TMessageBoxes& Boxes() { return *boxes_; }
  TProgramConfiguration& Config() { return config_; }
  QMdiArea* MdiArea() const { return mdiArea_; }
  TRefColorList& Collection() { return *collection_; }

  // Shows the window as the configuration says (normal, minimized, maximized).
  void ShowAsConfigured();

  // Main window state other parts read.
  int ToolMode = 0;
  std::string ProgramFolderPath;
  std::string ConfigFileName;
  std::string TiffLibraryPath;
  std::string CollectionFolder;
  std::string CollectionFileName;
  bool CollectionModified = false;
  bool RecordingExample = false;
  bool RecordingSuspended = false;
  bool PlayingExample = false;
  bool Busy = false;
  bool LowColorDisplay = false;
  bool StartupComplete = false;

  // Commands (menu items and tool buttons), created in CreateCommands.
  QAction* mnExit = nullptr;

 public slots:
  void mnExitClick();

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormCreate();
  void CreateCommands();
  void FormClose();
  void ApplyConfiguration();
  void StartupChecks();
  void SwitchToolMode(int mode);
  void UpdateCommandStates();

  std::unique_ptr<TMessageBoxes> ownBoxes_;
  TMessageBoxes* boxes_;
  TProgramConfiguration config_;
  std::unique_ptr<TRefColorList> collection_;
  QMdiArea* mdiArea_ = nullptr;
  bool closed_ = false;
};
