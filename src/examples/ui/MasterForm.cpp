/*
 * Runs a small tool window that records, plays, edits, opens, saves and mails one shared example,
 * with the recording and playing left to callbacks the owner sets. Button handlers change the
 * example, Modified or RecordingActive, and UpdateStates() turns these into enabled buttons and a
 * caption. Opening, recording and closing go through ConfirmDiscard() first and stop if it returns
 * false. Showing has its own path: ShowMaster() stores the wanted place, and Replace(), called
 * from move and resize events, corrects the position until the window has its frame.
 */
#include "examples/ui/MasterForm.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "base/ui/ModalRunner.h"
#include "examples/ui/ExampleMailer.h"
#include "examples/ui/MasterEditForm.h"

namespace {
// Unlike the edit dialog's function of this name, it has no Latin-1 fallback: invalid bytes show
// as replacement characters.
QString FromBytes(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

// The three references are kept, so their objects must outlive the window. The flags give a title
// bar with a close button and nothing else.
TMasterForm::TMasterForm(TShowList& example, TProgramConfiguration& config, TMessageBoxes& boxes,
                         QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      example_(example), config_(config), boxes_(boxes) {
  setObjectName(QStringLiteral("MasterForm"));
  mailer_ = new TExampleMailer(boxes_, this);
  auto button = [this](const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };
  btRecord = button("Record", "btRecord");
  btRecord->setCheckable(true);
  btStop = button("Stop", "btStop");
  btPlay = button("Play", "btPlay");
  btEdit = button("Edit...", "btEdit");
  btOpen = button("Open...", "btOpen");
  btSave = button("Save", "btSave");
  btSaveAs = button("Save as...", "btSaveAs");
  btSend = button("Send...", "btSend");

  // clicked, not toggled: the setChecked() calls in this class must not start a recording.
  connect(btRecord, &QPushButton::clicked, this, &TMasterForm::btRecordClick);
  connect(btStop, &QPushButton::clicked, this, [this] {
    ClickStop();
    UpdateStates();
  });
  connect(btPlay, &QPushButton::clicked, this, &TMasterForm::btPlayClick);
  connect(btEdit, &QPushButton::clicked, this, &TMasterForm::btEditClick);
  connect(btOpen, &QPushButton::clicked, this, &TMasterForm::btOpenClick);
  connect(btSave, &QPushButton::clicked, this, [this] {
    Save();
    UpdateStates();
  });
  connect(btSaveAs, &QPushButton::clicked, this, [this] {
    SaveAs();
    UpdateStates();
  });
  connect(btSend, &QPushButton::clicked, this, &TMasterForm::btSendClick);

  AskFileName = [this](bool save, const std::string& folder) {
    QFileDialog dialog(this, save ? QStringLiteral("Save Example") : QStringLiteral("Open Example"),
                       QString::fromStdString(folder), QStringLiteral("Example files (*.shw)"));
    // A name typed without a suffix gets one: "demo" becomes "demo.shw".
    dialog.setDefaultSuffix(QStringLiteral("shw"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // Cancelling gives an empty path, which SaveAs() and btOpenClick() take as "do nothing".
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return dialog.selectedFiles().first().toStdString();
  };

  ApplyLayout();
  UpdateStates();
}

// With a client area at 100, 50 of width 800, lowPanelTop 500 and a frame of 520 x 60, x is 100 +
// 800 - 520 + 2 = 382 and y is 50 + 500 - 60 - 2 = 488. left() + width() is used because
// QRect::right() is one pixel less.
QPoint TMasterForm::Placement(const QRect& mainClient, int lowPanelTop, const QSize& frame, const QRect& available) {
  int x = mainClient.left() + mainClient.width() - frame.width() + 2;
  int y = mainClient.top() + lowPanelTop - frame.height() - 2;
  if (available.isValid()) {
    // max is applied last, so a frame wider than the screen keeps its left edge visible; the same
    // holds for the top below.
    x = std::max(available.left(), std::min(x, available.left() + available.width() - frame.width()));
    y = std::max(available.top(), std::min(y, available.top() + available.height() - frame.height()));
  }
  return {x, y};
}

void TMasterForm::ShowMaster(bool compact, const QRect& mainClient, int lowPanelTop) {
  if (isVisible()) return;
  SetCompact(compact);
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect();
  move(Placement(mainClient, lowPanelTop, frameGeometry().size(), available));
  // The frame is known only once the window manager has framed the window:
  // the window is placed again as it moves there, until it is framed and in
  // place (on a loaded machine the frame may come late, or settle in two
  // steps), for three seconds at most, so that the user can move it after.
  placing_ = {mainClient, lowPanelTop, available};
  // Clock and placing_ are set before show(), since showing can already send the move and resize
  // events that call Replace().
  placingClock_.start();
  show();
  Replace();
}

// Does nothing unless a placement is pending. move() can lead back here through moveEvent(); that
// ends once the frame stands where Placement() wants it.
void TMasterForm::Replace() {
  if (!placing_) return;
  // The limit is checked when an event arrives: the first move or resize after three seconds drops
  // the pending placement and leaves the window where it is.
  if (placingClock_.elapsed() > 3000) {
    placing_.reset();
    return;
  }
  const TPlacing p = *placing_;
  const QRect frame = frameGeometry();
  const QPoint placed = Placement(p.MainClient, p.LowPanelTop, frame.size(), p.Available);
  if (placed != frame.topLeft())
    move(placed);
  else if (frame != geometry())
    placing_.reset();  // framed and in place
}

void TMasterForm::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  Replace();
}

// A new size matters as much as a move, because Placement() works back from the frame's right and
// bottom edges.
void TMasterForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Replace();
}

// One row of buttons without gaps; the client area ends at Send...'s right
// edge. The compact layout leaves out Edit... and Open..., so Save takes
// Edit...'s place.
void TMasterForm::ApplyLayout() {
  btEdit->setVisible(!Compact);
  btOpen->setVisible(!Compact);
  // The tallest of all eight buttons, the hidden ones included, so both layouts have the same
  // height.
  int height = 0;
  for (QPushButton* b : {btRecord, btStop, btPlay, btEdit, btOpen, btSave, btSaveAs, btSend})
    height = std::max(height, b->sizeHint().height());
  int x = 0;
  for (QPushButton* b : {btRecord, btStop, btPlay, btEdit, btOpen, btSave, btSaveAs, btSend}) {
    if (Compact && (b == btEdit || b == btOpen)) continue;
    // No button is narrower than 64: hints of 50 and 80 give widths 64 and 80, and the third
    // button starts at x = 144.
    const int width = std::max(b->sizeHint().width(), 64);
    b->setGeometry(x, 0, width, height);
    x += width;
  }
  setFixedSize(x, height);
}

void TMasterForm::SetCompact(bool compact) {
  Compact = compact;
  ApplyLayout();
}

// An example without commands never counts as modified, so the user is not asked to save nothing.
void TMasterForm::SetModified(bool modified) {
  Modified = modified && example_.Count() > 0;
  UpdateStates();
}

// RecordDown comes from RecordingActive, not from the button: a click has already pressed the
// button before the recording is accepted.
TMasterButtonStates TMasterForm::States() const {
  TMasterStateInput in;
  in.RecordDown = RecordingActive;
  in.HasCommands = example_.Count() > 0;
  in.Modified = Modified;
  in.HasFileName = !example_.FileName.empty();
  return MasterButtonStates(in);
}

void TMasterForm::UpdateStates() {
  const TMasterButtonStates s = States();
  btRecord->setEnabled(s.Record);
  btStop->setEnabled(s.Stop);
  btPlay->setEnabled(s.Play);
  btEdit->setEnabled(s.Edit);
  btOpen->setEnabled(s.Open);
  btSave->setEnabled(s.Save);
  btSaveAs->setEnabled(s.SaveAs);
  btSend->setEnabled(s.Send);
  setWindowTitle(FromBytes(MasterCaption(example_)));
}

// A spontaneous event comes from the window system, such as restoring a minimised window, and must
// not release Record during a recording. A show by the program starts with Record up.
void TMasterForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (e->spontaneous()) return;
  btRecord->setChecked(false);
  UpdateStates();
}

void TMasterForm::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (!e->spontaneous()) RecordingActive = false;
}

// Qt has already toggled the button when this runs, so down is its new state and each refusal has
// to put it back with setChecked().
void TMasterForm::btRecordClick(bool down) {
  if (RecordingActive) {
    // Record stays down until Stop.
    btRecord->setChecked(true);
    return;
  }
  if (!down) return;
  // A modified example is not thrown away unasked.
  if (!ConfirmDiscard()) {
    btRecord->setChecked(false);
    UpdateStates();
    return;
  }
  // Kept for the case that OnRecord refuses, since name and flag are changed before it is asked.
  const std::string oldName = example_.FileName;
  const bool oldModified = Modified;
  example_.FileName.clear();
  SetModified(true);
  // Set before OnRecord() is called, so the callback finds the window already in its recording
  // state and ClickStop() works from within it.
  RecordingActive = true;
  UpdateStates();
  // A callback that is not set counts as a refusal.
  if (!OnRecord || !OnRecord()) {
    // Refused before anything was recorded: the example is as it was.
    RecordingActive = false;
    btRecord->setChecked(false);
    example_.FileName = oldName;
    SetModified(oldModified);
  }
  UpdateStates();
}

// OnStop runs while RecordingActive is still true; the flag and the button change after it.
// SetModified() comes last, when the recorder has finished, as it counts the commands.
void TMasterForm::ClickStop() {
  if (!RecordingActive) return;
  if (OnStop) OnStop();
  RecordingActive = false;
  btRecord->setChecked(false);
  SetModified(true);
}

void TMasterForm::btPlayClick() {
  // Set before OnPlay(), so that an AfterPlay() arriving during that call already brings the
  // window back. A second AfterPlay() then does nothing.
  HiddenForPlay = true;
  hide();
  if (!OnPlay || !OnPlay()) AfterPlay();  // declined: nothing plays
}

void TMasterForm::AfterPlay() {
  // The end of a playback that this window did not hide for leaves it as it is.
  if (!HiddenForPlay) return;
  HiddenForPlay = false;
  show();
  UpdateStates();
}

void TMasterForm::btEditClick() {
  // Remembered once, so that a pause is followed by its resume whatever happens to RecordingActive
  // while the dialog is open.
  const bool recording = RecordingActive;
  if (recording && OnEdit) OnEdit(true);
  bool ok = false;
  {
    // The inner block destroys the dialog before recording resumes.
    TMasterEditForm dialog(example_, parentWidget() ? parentWidget() : this);
    ok = RunModal(dialog) == QDialog::Accepted;
  }
  if (recording && OnEdit) OnEdit(false);
  // OK counts as a change even if nothing was edited; Cancel keeps the earlier flag. If OK left no
  // commands, SetModified() makes it false.
  SetModified(ok || Modified);
}

// Only a successful save clears Modified; after a failure the user sees a message and the example
// still counts as unsaved.
bool TMasterForm::SaveTo(const std::string& path) {
  const int code = example_.SaveExampleFile(path);
  if (code == exOk) {
    SetModified(false);
    return true;
  }
  // A file that cannot be created is a failed save too.
  boxes_.ShowError(ExampleResultMessage(code == exNotCreated ? exWriteError : code, path));
  UpdateStates();
  return false;
}

bool TMasterForm::Save() {
  if (example_.FileName.empty()) return SaveAs();
  return SaveTo(example_.FileName);
}

// A cancelled dialog returns false without a message, which ConfirmDiscard() passes on as "not
// saved".
bool TMasterForm::SaveAs() {
  const std::string path = AskFileName ? AskFileName(true, config_.Strings.ImagesFolder) : std::string();
  if (path.empty()) return false;
  return SaveTo(path);
}

bool TMasterForm::ConfirmDiscard() {
  if (!Modified) return true;
  // Answering No leaves Modified set; the caller clears or replaces it once it really drops the
  // example.
  if (!boxes_.AskYesNo("Example was modified. Save it?")) return true;
  return Save();
}

void TMasterForm::btOpenClick() {
  // Asked before the file dialog, so unsaved work is settled first; cancelling the file dialog
  // afterwards still keeps the current example.
  if (!ConfirmDiscard()) {
    UpdateStates();
    return;
  }
  const std::string path = AskFileName ? AskFileName(false, config_.Strings.ImagesFolder) : std::string();
  if (!path.empty()) {
    // Read beside the example: a file that does not load leaves the current
    // one as it was.
    TShowList loaded;
    const int code = loaded.LoadExampleFile(path);
    if (code == exOk) {
      CopyExample(loaded, example_);
      SetModified(false);
    } else {
      boxes_.ShowError(ExampleResultMessage(code == exNotOpened ? exReadError : code, path));
    }
  }
  UpdateStates();
}

void TMasterForm::btSendClick() {
  mailer_->Send(example_);
  UpdateStates();
}

void TMasterForm::closeEvent(QCloseEvent* e) {
  if (!isVisible()) {
    // Hidden (never shown, or playing): nothing of the example to close.
    e->accept();
    return;
  }
  // Recording ends first, so that the question is not recorded; what was
  // recorded counts as modified, as after Stop.
  if (RecordingActive)
    ClickStop();
  else if (OnStop)
    OnStop();
  if (!ConfirmDiscard()) {
    // An ignored event makes close() return false, which tells the main window to stay open.
    e->ignore();
    UpdateStates();
    return;
  }
  RecordingActive = false;
  // Only after the question, because a save made there still needs the commands and the file name.
  example_.Reset();
  SetModified(false);
  e->accept();
}
