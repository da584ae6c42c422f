#include "app/ui/MDIParent.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <filesystem>
#include <utility>

#include "base/ProgramPaths.h"
#include "app/ui/AboutBox.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/ImageInformationForm.h"
#include "base/ui/HelpKey.h"
#include "base/ui/MainWindowMessages.h"
#include "base/ui/ModalRunner.h"
#include "app/ui/OptionsForm.h"
#include "base/ui/ProgressForm.h"
#include "base/ui/QtMessageBoxes.h"
#include "base/ui/ScreenPlacement.h"
#include "app/ui/TipBox.h"
#include "base/ui/ToolIcons.h"
#include "correction/SelectionTools.h"
#include "base/ui/ToolCursors.h"
#include "correction/ui/CollectionStrip.h"
#include "correction/ui/LowerPanel.h"
#include "app/ui/MainWindowCorrection.h"
#include "correction/ui/OperationPanel.h"
#include "correction/ui/ProcessingRunner.h"
#include "image/TwainLib.h"
#include "app/ui/ClipboardCommands.h"
#include "app/ui/ExampleCommands.h"
#include "examples/ui/ExampleRecorder.h"
#include "app/ui/DesktopCommands.h"
#include "app/ui/GeometryCommands.h"
#include "panorama/ui/PanoramaCommand.h"
#include "app/ui/ImageFileCommands.h"
#include "app/ui/ScannerCommands.h"
#include "printing/ui/PrintJobUi.h"

namespace {
const char* kLowColorWarning =
    "Your monitor displays less than 65K colors. Images opened in Tintwell will be wrong displayed.\n"
    "Please set the color palette of your monitor to the value no less than 65K colors (Control panel | Screen).";

// Help context numbers of the help commands.
constexpr int HelpYourFirstStep = 7, HelpDevelopments = 8, HelpDealers = 9, HelpOrdering = 10, HelpSupport = 13;
}  // namespace

TfrmMDIParent::TfrmMDIParent(const std::string& programFolder, TMessageBoxes* boxes, QWidget* parent)
    : QMainWindow(parent), ProgramFolderPath(programFolder), config_(ZeroConfiguration()), windows_(*this) {
  if (ProgramFolderPath.empty() || ProgramFolderPath.back() != '/') ProgramFolderPath += '/';
  if (!boxes) {
    ownBoxes_ = std::make_unique<TQtMessageBoxes>(this);
    boxes = ownBoxes_.get();
  }
  boxes_ = boxes;
  FormCreate();
}

TfrmMDIParent::~TfrmMDIParent() {
  qApp->removeEventFilter(this);
  FormClose();
  examples_.reset();
  // Image windows go before the objects they may call back into.
  for (TfrmMDIChild* w : windows_.List()) delete w;
}

void TfrmMDIParent::FormCreate() {
  StartupComplete = false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  LowColorDisplay = screen && screen->depth() < 16;
  RecordingExample = RecordingSuspended = PlayingExample = false;

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  mdiArea_ = new QMdiArea(central);
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  layout->addWidget(mdiArea_, 1);
  lowerPanel_ = new QVBoxLayout;
  lowerPanel_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(lowerPanel_);
  setCentralWidget(central);
  CreateMainCommands(*this, commands_);
  connect(commands_.mmnWindows, &QMenu::aboutToShow, this, &TfrmMDIParent::UpdateWindowMenu);
  setWindowIcon(ProgramIcon());

  QApplication::setApplicationName(QString::fromLatin1(Title));
  // Files the user writes go beside the program, or to the XDG config
  // folder when the program folder is read-only.
  const std::string writable = WritableFolder(ProgramFolderPath);
  TiffLibraryPath = LibraryFolder(ProgramFolderPath) + "TIFF.so";
  ConfigFileName = writable + "Tintwell.cfg";
  LoadConfiguration(ConfigFileName, config_, ProgramFolderPath);
  // The picture dialogs must not start in a folder the user cannot write
  // (an installed program's folder): the default moves to their pictures.
  if (config_.Strings.ImagesFolder == ProgramFolderPath + "Images")
    config_.Strings.ImagesFolder = DefaultImagesFolder(ProgramFolderPath);
  CollectionFolder = writable + "Collection";
  std::error_code ignored;
  std::filesystem::create_directory(CollectionFolder, ignored);
  setWindowTitle(QString::fromLatin1(Title));
  resize(1024, 768);

  collection_ = std::make_unique<TRefColorList>();
  progressForm_ = std::make_unique<TProgressForm>();
  fileCommands_ = std::make_unique<TImageFileCommands>(*this);
  clipboardCommands_ = std::make_unique<TClipboardCommands>(*this);
  scannerCommands_ = std::make_unique<TScannerCommands>(*this);
  geometryCommands_ = std::make_unique<TGeometryCommands>(*this);
  for (QAction* a : {commands_.mnPrintImage, commands_.tbPrint})
    connect(a, &QAction::triggered, this, &TfrmMDIParent::mnPrintImageClick);
  for (QAction* a : {commands_.mnPrintAllImages, commands_.tbPrintAll})
    connect(a, &QAction::triggered, this, &TfrmMDIParent::mnPrintAllImagesClick);
  // The panorama command is a child of the window and goes with it.
  connect(commands_.mnPanorama, &QAction::triggered, new TPanoramaCommand(*this, this), &TPanoramaCommand::Execute);
  lower_ = new TLowerPanel(config_, *collection_, CollectionFileName, CollectionModified, *boxes_, CollectionFolder);
  lowerPanel_->addWidget(lower_);
  processing_ = std::make_unique<TProcessingRunner>(config_, *boxes_, *this, windows_, Busy, this);
  ConnectCorrectionControls(*this, *lower_, *processing_);
  examples_ = std::make_unique<TExampleCommands>(*this);
  desktopCommands_ = new TDesktopCommands(*this, writable + TRecentFiles::FileNameInFolder);
  ApplyConfiguration();
  SetToolMode(0);

  // The clipboard is asked once per change, not at every event.
  QClipboard* clipboard = QGuiApplication::clipboard();
  auto clipboardChanged = [this, clipboard] { clipboardHasImage_ = ClipboardOffersImage(clipboard->mimeData()); };
  connect(clipboard, &QClipboard::dataChanged, this, clipboardChanged);
  clipboardChanged();
  qApp->installEventFilter(this);

  Busy = false;
  StartupComplete = true;
  UpdateCommandStates();
  QCoreApplication::postEvent(this, new TMainWindowMessage(msgStartupChecks));
}

void TfrmMDIParent::ApplyConfiguration() {
  lower_->ApplyConfiguration();
  commands_.cmbCreateNewImage->setChecked(config_.CreateNewWindow);
  // Window state is applied when the window is shown (ShowAsConfigured);
  // the position is taken now so that a normal window opens where it was.
  const QPoint corner = CornerOnSomeScreen(QPoint(config_.MainWindowLeft, config_.MainWindowTop));
  config_.MainWindowLeft = corner.x();
  config_.MainWindowTop = corner.y();
  move(corner);
}

void TfrmMDIParent::ShowAsConfigured() {
  switch (config_.MainWindowState) {
    case 1: showMinimized(); break;
    case 2: showMaximized(); break;
    default: showNormal(); break;
  }
}

void TfrmMDIParent::SetToolMode(int mode) {
  ToolMode = mode;
  lower_->Operations->ShowToolMode(mode);  // the reference group: down for 3..7, else released
  // The tool-bar group shows the mode's button down and every other one up
  // (all up for the reference modes 3..7, whose buttons belong to the lower
  // panel, which releases its own group).
  static const std::pair<int, QAction* TMainCommands::*> kButtons[] = {
      {1, &TMainCommands::tbZoomIn},      {2, &TMainCommands::tbZoomOut},
      {8, &TMainCommands::tbInternalArea}, {9, &TMainCommands::tbExternalArea},
      {10, &TMainCommands::tbCutFragment}, {11, &TMainCommands::tbEyedropper}};
  for (const auto& [m, button] : kButtons) (commands_.*button)->setChecked(m == mode);
  if (windows_.Active()) {
    // One cursor for every image window, as a window class has one.
    TfrmMDIChild::SetClassCursor(ToolCursor(QString::fromLatin1(ToolModeInfo(mode).Cursor)));
    for (TfrmMDIChild* w : windows_.List()) w->ShowClassCursor();
    commands_.statusPanel1->setText(QString::fromLatin1(ToolModeInfo(mode).Hint));
  }
}

void TfrmMDIParent::UpdateCommandStates() {
  if (updatingStates_) return;
  updatingStates_ = true;
  TMainCommands& c = commands_;
  TfrmMDIChild* active = windows_.Active();
  const bool a = active != nullptr;
  // Nothing is saved while an example is recorded or played: a played
  // example could click through a save dialog over a user's file.
  const bool save = a && !RecordingExample && !RecordingSuspended && !PlayingExample;
  c.tbSaveAs->setEnabled(save);
  c.mnSaveAs->setEnabled(save);
  c.mnCopyImage->setEnabled(a);
  c.mnPasteImage->setEnabled(clipboardHasImage_);
  c.mn_SavePaletteAs->setEnabled(!PlayingExample && !RecordingExample && !RecordingSuspended);
  for (QAction* x : {c.tbZoomIn, c.tbPrint, c.mnPrintImage, c.tbPrintAll, c.mnPrintAllImages, c.tbZoom1to1,
                     c.tbZoomOut, c.tbEyedropper, c.tbAdjustWindowSize, c.tbZoomToFitWindow, c.tbCutFragment,
                     c.tbInternalArea, c.tbExternalArea})
    x->setEnabled(a);
  c.btDeleteAreas->setEnabled(a && active->Areas.Count() > 0);
  c.btStart->setEnabled(a);
  c.btNextWindow->setEnabled(windows_.Count() > 1);
  for (QAction* x : {c.btTile, c.btCloseAll, c.tbInformation, c.mmnImage->menuAction(), c.mmnWindows->menuAction()})
    x->setEnabled(a);
  for (QAction* x : {c.mnShowPlayer, c.mnShowMaker, c.tbMakeExample}) x->setEnabled(!a);
  // Keys without a menu command or button would be steps a recording
  // silently misses.
  for (QAction* x : {c.acZoomInStep, c.acZoomOutStep, c.acPreviousWindow})
    if (x) x->setEnabled(!RecordingExample && !RecordingSuspended);
  c.btRepeat->setEnabled(a && ToolMode != 10 && processing_->HasLastRun(config_.ImageOperation));
  lower_->Operations->UpdateCommandStates(a, AutoCorrectionAllowed(active));
  updatingStates_ = false;
}

void TfrmMDIParent::ShowPointerStatus(int x, int y, int blue, int green, int red) {
  commands_.statusPanel0->setText(
      QString::asprintf("(%d,%d)   R:%d,G:%d,B:%d", x, y, red, green, blue));
}

void TfrmMDIParent::UpdateWindowMenu() {
  // The window list follows the separator, as the MDI window list does.
  QMenu* menu = commands_.mmnWindows;
  const auto actions = menu->actions();
  bool after = false;
  for (QAction* a : actions) {
    if (after) {
      menu->removeAction(a);
      a->deleteLater();
    }
    if (a == commands_.windowListSeparator) after = true;
  }
  TfrmMDIChild* active = windows_.Active();
  int n = 1;
  for (TfrmMDIChild* w : windows_.List()) {
    QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(w->windowTitle()));
    a->setCheckable(true);
    a->setChecked(w == active);
    connect(a, &QAction::triggered, this, [this, w] {
      if (windows_.List().contains(w)) mdiArea_->setActiveSubWindow(w);
    });
  }
}

// --- progress ------------------------------------------------------------

// While an operation runs, the main window and its tool windows take no
// input (see IsBlockedInput); only the progress dialog does. Disabling the
// window instead would repaint all of it greyed, twice per operation.
void TfrmMDIParent::BeginProgress(const std::string& caption, bool cancellable) {
  Busy = true;
  progressForm_->StartProgress(caption, cancellable, config_.ProgressDelay);
}

bool TfrmMDIParent::ReportProgress(float fraction) { return progressForm_->ReportProgress(fraction); }

void TfrmMDIParent::EndProgress() {
  progressForm_->hide();
  Busy = false;
}

bool TfrmMDIParent::IsBlockedInput(QObject* receiver, QEvent* e) const {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      break;
    case QEvent::Shortcut:
      return true;  // menu accelerators and tool shortcuts belong to the main window
    default:
      return false;
  }
  const auto* widget = qobject_cast<const QWidget*>(receiver);
  if (!widget) return false;
  const QWidget* top = widget->window();
  // The main window itself and the tool windows that float above it.
  return top == this || (top->windowType() == Qt::Tool && top != progressForm_.get());
}

TProgress TfrmMDIParent::ProgressCallback() {
  return [this](float fraction) { return ReportProgress(fraction); };
}

// --- start-up checks and messages -------------------------------------------

void TfrmMDIParent::OpenFilesAfterStartup(const std::vector<std::string>& files) { startupFiles_ = files; }

void TfrmMDIParent::StartupChecks() {
  if (LowColorDisplay) boxes_->ShowWarning(kLowColorWarning);
  if (!startupFiles_.empty()) {
    // The user came with pictures: no techniques dialog in their way.
    desktopCommands_->OpenFiles(std::exchange(startupFiles_, {}));
    return;
  }
  if (config_.ShowTipsAtStartup) {
    TTipBox tips(config_, this);
    if (RunModal(tips) == QDialog::Accepted) {
      const int n = config_.NextTechnique;
      TechniqueToPlay = n == 1 ? 15 : n - 1;
    }
  }
  if (TechniqueToPlay) examples_->PlayTechnique(TechniqueToPlay);
}

bool TfrmMDIParent::event(QEvent* e) {
  switch (static_cast<int>(e->type())) {
    case msgStartupChecks:
      StartupChecks();
      return true;
    case msgSwitchToolMode: {
      const int mode = static_cast<int>(static_cast<TMainWindowMessage*>(e)->LParam & 0xFF);
      if (mode != ToolMode) {
        for (QAction* a : commands_.toolGroup) a->setChecked(false);
        SetToolMode(mode);
      }
      return true;
    }
    case msgAddColor:
      lower_->Strip->AddColorRef(static_cast<uint32_t>(static_cast<TMainWindowMessage*>(e)->LParam));
      return true;
    case msgSaveImageWindow: {
      auto* m = static_cast<TMainWindowMessage*>(e);
      auto* w = reinterpret_cast<TfrmMDIChild*>(m->LParam);
      m->Result = w && fileCommands_->SaveAs(w) ? 1 : 0;
      return true;
    }
    default:
      return QMainWindow::event(e);
  }
}

bool TfrmMDIParent::eventFilter(QObject* watched, QEvent* e) {
  // The scanner sees every event first, as its message hook would.
  if (TWAIN_MessageHook(e)) return true;
  // While an example plays, only its own pointer input and its keys pass.
  if (examples_ && examples_->FilterEvent(watched, e)) return true;
  if (Busy && IsBlockedInput(watched, e)) return true;
  // F1 that no part of a dialog took, in a dialog without help of its own:
  // the contents (the main window's F1 does not reach a modal dialog).
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->matches(QKeySequence::HelpContents)) {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog && dialog->isWindow() && !HasHelpKey(*dialog)) {
      mnContentsClick();
      return true;
    }
  }
  switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::NonClientAreaMouseMove:
      break;
    default:
      if (StartupComplete && !closed_) UpdateCommandStates();
  }
  return QMainWindow::eventFilter(watched, e);
}

void TfrmMDIParent::closeEvent(QCloseEvent* e) {
  if (Busy) {  // an operation is running; its window must stay
    e->ignore();
    return;
  }
  // The Example Master first: an unsaved example the user keeps keeps the
  // program running.
  if (!examples_->CloseMaster()) {
    e->ignore();
    return;
  }
  // Every image window is asked first; one that refuses keeps the program running.
  if (!windows_.CloseAll()) {
    e->ignore();
    return;
  }
  mdiArea_->closeAllSubWindows();
  if (!mdiArea_->subWindowList().isEmpty()) {
    bool refused = false;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList())
      if (sub->isVisible() && !qobject_cast<TfrmMDIChild*>(sub)) refused = true;
    if (refused) {
      e->ignore();
      return;
    }
  }
  FormClose();
  e->accept();
}

void TfrmMDIParent::FormClose() {
  if (closed_) return;
  closed_ = true;
  RecordingExample = false;
  UpdateConfigurationFromWindows();
  lower_->Shutdown();
  config_.Strings.CollectionFile = CollectionFileName;  // the strip may have saved it under a new name
  collection_.reset();
  if (SaveConfiguration(ConfigFileName, config_) == TSaveConfigResult::WriteError) boxes_->ShowError("Write error.");
  if (helpWindow_) helpWindow_->close();
}

void TfrmMDIParent::UpdateConfigurationFromWindows() {
  // Remember where the window was; a maximized or minimized window keeps
  // the position it had when normal.
  config_.MainWindowState = isMinimized() ? 1 : isMaximized() ? 2 : 0;
  const QRect normal = (isMaximized() || isMinimized()) ? normalGeometry() : frameGeometry();
  config_.MainWindowLeft = normal.x();
  config_.MainWindowTop = normal.y();
  lower_->Operations->StoreParamsWindowState();
  config_.Strings.CollectionFile = CollectionFileName;
}

void TfrmMDIParent::RecordPopupCommand() { examples_->Recorder().PopupCommand(); }

// --- command handlers: each hands over to the class that does the work -------

void TfrmMDIParent::mnOpenClick() { fileCommands_->Open(); }
void TfrmMDIParent::mnSaveAsClick() {
  if (TfrmMDIChild* w = windows_.Active()) fileCommands_->SaveAs(w);
}
void TfrmMDIParent::mnAcquireClick() { scannerCommands_->Acquire(); }
void TfrmMDIParent::mnSelectSourceClick() { scannerCommands_->SelectSource(); }
void TfrmMDIParent::mnCopyImageClick() { clipboardCommands_->Copy(); }
void TfrmMDIParent::mnPasteImageClick() { clipboardCommands_->Paste(); }
void TfrmMDIParent::mnExitClick() { close(); }
void TfrmMDIParent::mnPrintImageClick() { TPrintCommands(*this).PrintImage(); }
void TfrmMDIParent::mnPrintAllImagesClick() { TPrintCommands(*this).PrintAllImages(); }
void TfrmMDIParent::mnImageResizeClick() { geometryCommands_->Resize(); }
void TfrmMDIParent::mnResolutionClick() { geometryCommands_->Resolution(); }
void TfrmMDIParent::mnRotate90Click() { geometryCommands_->Rotate(0); }
void TfrmMDIParent::mnRotate180Click() { geometryCommands_->Rotate(1); }
void TfrmMDIParent::mnRotate270Click() { geometryCommands_->Rotate(2); }

void TfrmMDIParent::mmnOptionsClick() {
  TOptionsForm options(config_, [this](int context) { ShowHelpContext(context); }, this);
  RunModal(options);
}

void TfrmMDIParent::mnTileClick() { windows_.Tile(); }
void TfrmMDIParent::mnCascadeClick() { windows_.Cascade(); }
void TfrmMDIParent::mnCloseAllClick() { windows_.CloseAll(); }
void TfrmMDIParent::btNextWindowClick() { windows_.ActivateNext(); }
void TfrmMDIParent::mnAdustWindowSizeClick() {
  if (TfrmMDIChild* w = windows_.Active()) w->AdjustWindowSize();
}
void TfrmMDIParent::tbZoomToFitWindowClick() {
  if (TfrmMDIChild* w = windows_.Active()) w->ZoomToFit();
}
void TfrmMDIParent::tbZoom1to1Click() {
  if (TfrmMDIChild* w = windows_.Active()) w->SetZoom(1);
}

THelpWindow& TfrmMDIParent::HelpWindow() {
  if (!helpWindow_) helpWindow_ = std::make_unique<THelpWindow>();
  return *helpWindow_;
}
void TfrmMDIParent::ShowHelpContext(int context) { HelpWindow().ShowContext(context); }

QList<TfrmMDIChild*> TfrmMDIParent::ImageWindowsFrontToBack() const {
  QList<TfrmMDIChild*> result;
  const auto stack = mdiArea_->subWindowList(QMdiArea::StackingOrder);
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (auto* w = qobject_cast<TfrmMDIChild*>(*it); w && !w->Closing) result.append(w);
  return result;
}
void TfrmMDIParent::mnContentsClick() { HelpWindow().ShowContents(); }
void TfrmMDIParent::mnYourfirststepClick() { ShowHelpContext(HelpYourFirstStep); }
void TfrmMDIParent::mnNewDevelopmentsClick() { ShowHelpContext(HelpDevelopments); }
void TfrmMDIParent::mnOurDealersClick() { ShowHelpContext(HelpDealers); }
void TfrmMDIParent::mnOrderingInformationClick() { ShowHelpContext(HelpOrdering); }
void TfrmMDIParent::mnTechnicalSupportClick() { ShowHelpContext(HelpSupport); }

void TfrmMDIParent::mnAboutClick() {
  TAboutBox about(this);
  RunModal(about);
}

void TfrmMDIParent::tbInformationClick() {
  TfrmMDIChild* w = windows_.Active();
  if (!w || !w->Image) return;
  TImageInformationForm info(*w->Image, this);
  RunModal(info);
}

void TfrmMDIParent::tbZoomInClick() { SetToolMode(1); }
void TfrmMDIParent::tbZoomOutClick() { SetToolMode(2); }
void TfrmMDIParent::tbEyedropperClick() { SetToolMode(11); }
void TfrmMDIParent::tbCutFragmentClick() { SetToolMode(10); }
void TfrmMDIParent::tbInternalAreaClick() { SetToolMode(8); }
void TfrmMDIParent::tbExternalAreaClick() { SetToolMode(9); }

void TfrmMDIParent::btDelAreasClick() {
  if (TfrmMDIChild* w = windows_.Active()) w->DeleteAllAreas();
}

void TfrmMDIParent::btStartClick() {
  // The image operations join here with processing control; the cut is ours.
  if (ToolMode == 10)
    geometryCommands_->Cut();
  else
    processing_->RunOperation(config_.ImageOperation, false);
}

void TfrmMDIParent::cmbCreateNewImageClick() { config_.CreateNewWindow = commands_.cmbCreateNewImage->isChecked(); }
