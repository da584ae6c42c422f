#pragma once
// TfrmMDIParent: the main window. It owns what outlives one picture: the
// settings record, the colour collection, the current mouse tool, and the
// image windows inside its MDI area. It stays a shell: commands are created
// in CreateMainCommands, their states set in UpdateCommandStates, and each
// handler hands over to the class that does the work.
#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "base/Configuration.h"
#include "base/MessageBoxes.h"
#include "base/Progress.h"
#include "correction/ui/ImageWindows.h"
#include "correction/ui/MainWindowInterface.h"
#include "app/ui/MainCommands.h"
#include "correction/ui/MDIChild.h"
#include "correction/RefLists.h"

class QMdiArea;
class QVBoxLayout;
class TProgressForm;
class THelpWindow;
class TImageFileCommands;
class TClipboardCommands;
class TScannerCommands;
class TGeometryCommands;
class TDesktopCommands;
class TLowerPanel;
class TProcessingRunner;
class TExampleCommands;

class TfrmMDIParent : public QMainWindow,
                      public TMainWindowInterface,
                      public TImageWindowHost,
                      public TProgressSink {
  Q_OBJECT

 public:
  // programFolder: where the program's own files are (tests pass a scratch
  // folder); boxes: null shows real message boxes.
  explicit TfrmMDIParent(const std::string& programFolder, TMessageBoxes* boxes = nullptr,
                         QWidget* parent = nullptr);
  ~TfrmMDIParent() override;

  static constexpr const char* Title = "Tintwell 3.86";

  // TImageWindowHost
  TMessageBoxes& Boxes() override { return *boxes_; }
  TProgramConfiguration& Config() override { return config_; }
  QMdiArea* MdiArea() const override { return mdiArea_; }
  QObject* MessageTarget() override { return this; }
  bool IsRecordingExample() const override { return RecordingExample; }
  void RecordPopupCommand() override;
  void FirstImageWindowOpened() override { SetToolMode(ToolMode); }
  int CurrentToolMode() const override { return ToolMode; }
  void ShowPointerStatus(int x, int y, int blue, int green, int red) override;

  // TMainWindowInterface (Config and Boxes above)
  QWidget* Widget() override { return this; }
  const std::string& ProgramFolder() const override { return ProgramFolderPath; }
  TfrmMDIChild* ActiveImageWindow() const override { return windows_.Active(); }
  QList<TfrmMDIChild*> ImageWindowsFrontToBack() const override;
  TfrmMDIChild* CreateNewImageWindow(std::unique_ptr<TDIBImage>&& image, const uint8_t naturalWhite[3],
                                     const uint8_t naturalBlack[3]) override {
    return windows_.CreateNewImageWindow(std::move(image), naturalWhite, naturalBlack);
  }
  TfrmMDIChild* ShowPicture(std::unique_ptr<TDIBImage> image, const std::string& fileName) override {
    return windows_.ShowPicture(std::move(image), fileName);
  }
  TfrmMDIChild* ShowNewPicture(std::unique_ptr<TDIBImage> image) override {
    return windows_.ShowNewPicture(std::move(image));
  }
  std::string NextNewName() override { return windows_.NextNewName(); }
  bool IsBusy() const override { return Busy; }
  void SetBusy(bool busy) override { Busy = busy; }
  TProgressSink& Progress() override { return *this; }

  TRefColorList& Collection() { return *collection_; }
  TImageWindows& Windows() { return windows_; }
  const TMainCommands& Commands() const { return commands_; }
  TProgressForm& ProgressForm() { return *progressForm_; }
  TImageFileCommands& FileCommands() { return *fileCommands_; }
  TClipboardCommands& ClipboardCommands() { return *clipboardCommands_; }
  TScannerCommands& ScannerCommands() { return *scannerCommands_; }
  TGeometryCommands& GeometryCommands() { return *geometryCommands_; }
  TDesktopCommands& DesktopCommands() { return *desktopCommands_; }
  // Files named on the command line: opened after the start-up checks,
  // which then show no techniques dialog.
  void OpenFilesAfterStartup(const std::vector<std::string>& files);
  THelpWindow& HelpWindow();
  // The slot below the MDI area where the lower panel (reference buttons,
  // collection strip, image operation) goes.
  QVBoxLayout* LowerPanelSlot() const { return lowerPanel_; }
  TLowerPanel& LowerPanel() { return *lower_; }
  TProcessingRunner& Processing() { return *processing_; }
  // Examples: the current example, playback, the player and the menu items.
  TExampleCommands& Examples() { return *examples_; }

  // TProgressSink: BeginProgress/EndProgress always come in pairs.
  void BeginProgress(const std::string& caption, bool cancellable) override;
  bool ReportProgress(float fraction) override;
  void EndProgress() override;
  // ReportProgress as a callback for kernels and readers.
  TProgress ProgressCallback() override;

  // The configuration brought up to date from the windows (place and state
  // of the main window and the parameters window, the collection's file),
  // as before it is written.
  void UpdateConfigurationFromWindows();
  // Shows the window as the configuration says (normal, minimized, maximized).
  void ShowAsConfigured();
  void UpdateCommandStates() override;
  void SetToolMode(int mode);
  void ShowHelpContext(int context) override;
  // Clipboard state as last seen: updated when the clipboard changes.
  bool ClipboardHasImage() const { return clipboardHasImage_; }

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
  // The techniques dialog answered Yes: the technique to play (0: none).
  // Playing it comes with the examples.
  int TechniqueToPlay = 0;

 public slots:
  void mnOpenClick();
  void mnSaveAsClick();
  void mnAcquireClick();
  void mnSelectSourceClick();
  void mnCopyImageClick();
  void mnPasteImageClick();
  void mnExitClick();
  void mnPrintImageClick();
  void mnPrintAllImagesClick();
  void mnImageResizeClick();
  void mnResolutionClick();
  void mnRotate90Click();
  void mnRotate180Click();
  void mnRotate270Click();
  void mmnOptionsClick();
  void mnTileClick();
  void mnCascadeClick();
  void mnCloseAllClick();
  void mnAdustWindowSizeClick();
  void tbZoomToFitWindowClick();
  void mnContentsClick();
  void mnYourfirststepClick();
  void mnNewDevelopmentsClick();
  void mnOurDealersClick();
  void mnOrderingInformationClick();
  void mnTechnicalSupportClick();
  void mnAboutClick();
  void tbZoomInClick();
  void tbZoom1to1Click();
  void tbZoomOutClick();
  void tbEyedropperClick();
  void tbCutFragmentClick();
  void tbInternalAreaClick();
  void tbExternalAreaClick();
  void btDelAreasClick();
  void btStartClick();
  void btNextWindowClick();
  void tbInformationClick();
  void cmbCreateNewImageClick();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormCreate();
  void FormClose();
  void ApplyConfiguration();
  void StartupChecks();
  void UpdateWindowMenu();
  bool IsBlockedInput(QObject* receiver, QEvent* e) const;

  std::unique_ptr<TMessageBoxes> ownBoxes_;
  TMessageBoxes* boxes_;
  TProgramConfiguration config_;
  std::unique_ptr<TRefColorList> collection_;
  QMdiArea* mdiArea_ = nullptr;
  QVBoxLayout* lowerPanel_ = nullptr;
  TLowerPanel* lower_ = nullptr;
  std::unique_ptr<TProcessingRunner> processing_;
  TMainCommands commands_;
  TImageWindows windows_;
  std::unique_ptr<TProgressForm> progressForm_;
  std::unique_ptr<THelpWindow> helpWindow_;
  std::unique_ptr<TImageFileCommands> fileCommands_;
  std::unique_ptr<TClipboardCommands> clipboardCommands_;
  std::unique_ptr<TScannerCommands> scannerCommands_;
  std::unique_ptr<TGeometryCommands> geometryCommands_;
  std::unique_ptr<TExampleCommands> examples_;
  TDesktopCommands* desktopCommands_ = nullptr;  // child QObject
  std::vector<std::string> startupFiles_;
  bool clipboardHasImage_ = false;
  bool updatingStates_ = false;
  bool closed_ = false;
};
