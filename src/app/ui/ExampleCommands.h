#pragma once
// The main window's side of the examples: the one current example, the
// playback engine, the player dialog, the Examples menu items and playing a
// built-in example by name. It implements what the engine needs of the main
// window, so the main window itself only creates it and forwards its input
// filter and start-up prompt to it.
#include <QString>
#include <memory>
#include <string>

#include "examples/ShowCom.h"
#include "examples/ui/ExampleHost.h"

class QAction;
class TExampleEngine;
class TExampleRecorder;
class TMasterForm;
class TPlayShowDlg;
class TfrmMDIParent;
class QEvent;
class QObject;

class TExampleCommands : public TExampleHost {
 public:
  explicit TExampleCommands(TfrmMDIParent& window);
  ~TExampleCommands() override;

  static constexpr int BuiltInCount = 16;

  TShowList& Show() { return show_; }
  TExampleEngine& Engine() { return *engine_; }
  TExampleRecorder& Recorder() { return *recorder_; }
  TPlayShowDlg& Player();
  // The Example Master, made when first shown.
  TMasterForm& Master();
  bool MasterVisible() const;
  // "&Make Example..." (full layout) and the tool bar's "Make Example"
  // (compact): shows the Master where it belongs.
  void mnShowMakerClick(bool compact);
  // Closing the main window closes the Master first; false when it stays
  // (the user kept an unsaved example).
  bool CloseMaster();
  QAction* ExampleItem(int n) const { return items_[n - 1]; }

  // The built-in examples and their pictures: program folder + "Images/" in
  // a build, share/tintwell/Images/ when installed.
  std::string ExamplesFolder() const;
  // A built-in example ("Example9"): closes the pictures first (after
  // asking), loads the file and plays it from the main window.
  void PlayExampleByName(const std::string& name);
  // The start-up techniques prompt answered Yes for technique n.
  void PlayTechnique(int n);
  // "&Play Example...".
  void mnShowPlayerClick();
  // The input filter's playback branch (true discards the event), then the
  // recording branch.
  bool FilterEvent(QObject* watched, QEvent* e);

  // TExampleHost
  TMainWindowInterface& Main() override;
  QMdiArea* MdiArea() const override;
  TRefColorList& Collection() override;
  std::string& CollectionFileName() override;
  bool& CollectionModified() override;
  void CollectionReplaced() override;
  void ApplyConfigurationToControls() override;
  bool CloseAllImageWindows() override;
  bool OpenImageFile(const std::string& path) override;
  QWidget* AnchorControl(const QString& objectName) const override;
  QWidget* LowPanel() const override;
  QString NormalCaption() const override;
  void SetPlayingExample(bool playing) override;
  void SetRecordingExample(bool recording, bool suspended) override;
  void UpdateConfigurationFromWindows() override;

 private:
  void NameAnchorWidgets();
  void CreateMenuItems();

  TfrmMDIParent& w_;
  TShowList show_;
  TExampleEngine* engine_;
  TExampleRecorder* recorder_;
  std::unique_ptr<TPlayShowDlg> player_;
  TMasterForm* master_ = nullptr;  // a child window of the main window
  QAction* items_[BuiltInCount] = {};
};
