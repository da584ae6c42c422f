#include "app/ui/MDIParent.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QMdiSubWindow>
#include <QScreen>
#include <filesystem>

#include "app/ProgramPaths.h"
#include "app/ui/MainWindowMessages.h"
#include "app/ui/QtMessageBoxes.h"

namespace {
const char* kLowColorWarning =
    "Your monitor displays less than 65K colors. Images opened in Tintwell will be wrong displayed.\n"
    "Please set the color palette of your monitor to the value no less than 65K colors (Control panel | Screen).";
}

TfrmMDIParent::TfrmMDIParent(const std::string& programFolder, TMessageBoxes* boxes, QWidget* parent)
    : QMainWindow(parent), ProgramFolderPath(programFolder), config_(ZeroConfiguration()) {
  if (ProgramFolderPath.empty() || ProgramFolderPath.back() != '/') ProgramFolderPath += '/';
  if (!boxes) {
    ownBoxes_ = std::make_unique<TQtMessageBoxes>(this);
    boxes = ownBoxes_.get();
  }
  boxes_ = boxes;
  FormCreate();
}

TfrmMDIParent::~TfrmMDIParent() { FormClose(); }

void TfrmMDIParent::FormCreate() {
  StartupComplete = false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  LowColorDisplay = screen && screen->depth() < 16;
  RecordingExample = RecordingSuspended = PlayingExample = false;

  mdiArea_ = new QMdiArea(this);
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdiArea_);
  CreateCommands();
  statusBar();

  QApplication::setApplicationName(QString::fromLatin1(Title));
  // Files the user writes go beside the program, or to the XDG config
  // folder when the program folder is read-only.
  const std::string writable = WritableFolder(ProgramFolderPath);
  TiffLibraryPath = ProgramFolderPath + "TIFF.so";
  ConfigFileName = writable + "Tintwell.cfg";
  LoadConfiguration(ConfigFileName, config_, ProgramFolderPath);
  CollectionFolder = writable + "Collection";
  std::error_code ignored;
  std::filesystem::create_directory(CollectionFolder, ignored);
  setWindowTitle(QString::fromLatin1(Title));
  resize(1024, 768);

  collection_ = std::make_unique<TRefColorList>();
  ApplyConfiguration();
  SwitchToolMode(0);
  Busy = false;
  StartupComplete = true;
  UpdateCommandStates();
  QCoreApplication::postEvent(this, new TMainWindowMessage(msgStartupChecks));
}

void TfrmMDIParent::CreateCommands() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  mnExit = file->addAction(QStringLiteral("E&xit"), this, &TfrmMDIParent::mnExitClick);
}

void TfrmMDIParent::mnExitClick() { close(); }

void TfrmMDIParent::ApplyConfiguration() {
  // Window state is applied when the window is shown (ShowAsConfigured);
  // the position is taken now so that a normal window opens where it was.
  move(config_.MainWindowLeft, config_.MainWindowTop);
}

void TfrmMDIParent::ShowAsConfigured() {
  switch (config_.MainWindowState) {
    case 1: showMinimized(); break;
    case 2: showMaximized(); break;
    default: showNormal(); break;
  }
}

void TfrmMDIParent::SwitchToolMode(int mode) { ToolMode = mode; }

void TfrmMDIParent::UpdateCommandStates() {}

void TfrmMDIParent::StartupChecks() {
  if (LowColorDisplay) boxes_->ShowWarning(kLowColorWarning);
}

bool TfrmMDIParent::event(QEvent* e) {
  switch (e->type()) {
    case msgStartupChecks:
      StartupChecks();
      return true;
    case msgSwitchToolMode: {
      const int mode = static_cast<int>(static_cast<TMainWindowMessage*>(e)->LParam & 0xFF);
      if (mode != ToolMode) SwitchToolMode(mode);
      return true;
    }
    default:
      return QMainWindow::event(e);
  }
}

void TfrmMDIParent::closeEvent(QCloseEvent* e) {
  // Every image window is asked first; one that refuses keeps the program running.
  mdiArea_->closeAllSubWindows();
  if (!mdiArea_->subWindowList().isEmpty()) {
    e->ignore();
    return;
  }
  FormClose();
  e->accept();
}

void TfrmMDIParent::FormClose() {
  if (closed_) return;
  closed_ = true;
  RecordingExample = false;
  // Remember where the window was; a maximized or minimized window keeps
  // the position it had when normal.
  config_.MainWindowState = isMinimized() ? 1 : isMaximized() ? 2 : 0;
  const QRect normal = (isMaximized() || isMinimized()) ? normalGeometry() : frameGeometry();
  config_.MainWindowLeft = normal.x();
  config_.MainWindowTop = normal.y();
  config_.Strings.CollectionFile = CollectionFileName;
  collection_.reset();
  if (SaveConfiguration(ConfigFileName, config_) == TSaveConfigResult::WriteError) boxes_->ShowError("Write error.");
}
