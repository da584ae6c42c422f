#pragma once
// TMasterForm: the Example Master, a small tool window above the main window
// with the buttons Record, Stop, Play, Edit..., Open..., Save, Save as... and
// Send.... It drives the recorder through its events and keeps the one
// current example: edits it (TMasterEditForm), opens, saves and mails it.
//
// Wiring in the main window (the form knows nothing of it):
//
//   master_ = new TMasterForm(examples.Show(), Config(), Boxes(), this);
//   master_->OnRecord = [this] { return StartRecording(); };
//       // true when recording began; false when it was refused (a picture
//       // stayed open: show the warning first). The Master then releases
//       // Record and restores the example's name and Modified itself, so
//       // StartRecording need not click Stop (ClickStop() is harmless if it
//       // does).
//   master_->OnStop = [this] { StopRecording(); };
//   master_->OnEdit = [this](bool paused) { PauseRecording(paused); };
//   master_->OnPlay = [this] { return engine.StartExample(false); };
//       // false when the user declined: the Master shows itself again.
//   connect(&engine, &TExampleEngine::Stopped, master_, [this] { master_->AfterPlay(); });
//   "&Make Example..." (mnShowMaker):   master_->ShowMaster(false, ClientGeometry(), LowPanelTop());
//   "Make Example" (tbMakeExample):     master_->ShowMaster(true, ClientGeometry(), LowPanelTop());
//       // ClientGeometry(): the main window's geometry() (client area in
//       // screen coordinates); LowPanelTop(): LowPanel's top in the main
//       // window's coordinates (lowPanel->mapTo(this, QPoint()).y()).
//   The recorder skips events whose pointer lies inside master_->frameGeometry(),
//   and after adding commands calls master_->UpdateStates() (the caption and
//   Edit... follow the example); UpdateCommandStates is a good place.
//   Closing the main window: if (master_->isVisible() && !master_->close())
//   the main window stays open (the user kept an unsaved example).
//   While the Master is visible, the Examples menu and the player must not
//   load other examples into the shared list.
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "base/Configuration.h"
#include "base/MessageBoxes.h"
#include "examples/ExampleEditing.h"
#include "examples/ShowCom.h"

class QPushButton;
class TExampleMailer;

class TMasterForm : public QWidget {
  Q_OBJECT

 public:
  // mainWindow: the parent the tool window stays above.
  TMasterForm(TShowList& example, TProgramConfiguration& config, TMessageBoxes& boxes, QWidget* mainWindow);

  std::function<bool()> OnRecord;
  std::function<void(bool paused)> OnEdit;
  std::function<void()> OnStop;
  std::function<bool()> OnPlay;
  // The open (save false) and save dialogs, starting in folder; the chosen
  // path, or empty when cancelled. Tests replace it; by default a
  // QFileDialog run through RunModal.
  std::function<std::string(bool save, const std::string& folder)> AskFileName;

  bool HiddenForPlay = false;    // the window hid itself to play
  bool RecordingActive = false;  // Record is down
  bool Modified = false;         // the example differs from its file
  bool Compact = false;          // the short layout without Edit... and Open...

  // Where the window's frame goes: its right edge 2 pixels right of the main
  // window's client area, its bottom 2 pixels above LowPanel, kept on the
  // available screen. mainClient: the main window's client area in screen
  // coordinates; lowPanelTop: LowPanel's top in its coordinates.
  static QPoint Placement(const QRect& mainClient, int lowPanelTop, const QSize& frame, const QRect& available);

  // "&Make Example..." (full) and "Make Example" (compact): when the window
  // is hidden, lays it out, places it and shows it.
  void ShowMaster(bool compact, const QRect& mainClient, int lowPanelTop);
  void SetCompact(bool compact);
  void SetModified(bool modified);
  // Caption and button states from the rules.
  void UpdateStates();
  TMasterButtonStates States() const;
  // Stop: ends recording; nothing while Record is up.
  void ClickStop();
  // Playback ended: shows the window again if it hid itself to play.
  void AfterPlay();

  TExampleMailer& Mailer() { return *mailer_; }

  QPushButton* btRecord;
  QPushButton* btStop;
  QPushButton* btPlay;
  QPushButton* btEdit;
  QPushButton* btOpen;
  QPushButton* btSave;
  QPushButton* btSaveAs;
  QPushButton* btSend;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void btRecordClick(bool down);
  void btPlayClick();
  void btEditClick();
  void btOpenClick();
  void btSendClick();
  // True when saved.
  bool Save();
  bool SaveAs();
  bool SaveTo(const std::string& path);
  // For a modified example asks "Example was modified. Save it?"; false when
  // the answer was Yes and the example was not saved (cancelled or failed):
  // the caller then keeps everything as it is.
  bool ConfirmDiscard();
  void ApplyLayout();
  void Replace();

  TShowList& example_;
  TProgramConfiguration& config_;
  TMessageBoxes& boxes_;
  TExampleMailer* mailer_;
  struct TPlacing {
    QRect MainClient;
    int LowPanelTop;
    QRect Available;
  };
  std::optional<TPlacing> placing_;  // shown by ShowMaster, frame not yet known
  QElapsedTimer placingClock_;
};
