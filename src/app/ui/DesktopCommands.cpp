#include "app/ui/DesktopCommands.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <filesystem>

#include "app/ui/ClipboardCommands.h"
#include "app/ui/ImageFileCommands.h"
#include "app/ui/MDIParent.h"
#include "correction/ui/CollectionStrip.h"
#include "correction/ui/LowerPanel.h"

namespace {
std::string Absolute(const std::string& path) {
  std::error_code ec;
  auto full = std::filesystem::absolute(path, ec);
  return ec ? path : full.lexically_normal().string();
}
}  // namespace

TDesktopCommands::TDesktopCommands(TfrmMDIParent& window, std::string recentFile)
    : QObject(&window), window_(window), recentFile_(std::move(recentFile)) {
  recent_.Load(recentFile_);
  const TMainCommands& c = window_.Commands();
  // After "Open image...": the next action in the File menu.
  const auto actions = c.mmnFile->actions();
  const int at = actions.indexOf(c.mnOpen);
  QAction* before = at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
  recentMenu_ = new QMenu(QStringLiteral("Ope&n recent"), c.mmnFile);
  c.mmnFile->insertMenu(before, recentMenu_);
  connect(recentMenu_, &QMenu::aboutToShow, this, &TDesktopCommands::FillRecentMenu);
  FillRecentMenu();
  // Collections join the list as they are opened.
  window_.LowerPanel().Strip->OnOpened = [this](const std::string& path) { NoteOpened(path); };
  window_.FileCommands().OnOpened = [this](const std::string& path) { NoteOpened(path); };
  window_.setAcceptDrops(true);
  window_.installEventFilter(this);
}

void TDesktopCommands::OpenFiles(const std::vector<std::string>& files) {
  for (const std::string& given : files) {
    const std::string file = Absolute(given);
    if (TRecentFiles::IsCollection(file)) {
      window_.LowerPanel().Strip->OpenCollectionFile(file);  // says why when it fails; notes the file when it opens
      continue;
    }
    if (PictureExtension(file).empty()) {
      window_.Boxes().ShowError("File " + file + " is not a picture Tintwell opens (BMP, JPEG, TIFF, PNG).");
      continue;
    }
    window_.FileCommands().OpenImageFile(file);  // says why when it fails; notes the file when it opens
  }
}

void TDesktopCommands::OpenRecent(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    recent_.Remove(path);
    SaveRecent();
    window_.Boxes().ShowError("File " + path + " not found.\nIt was removed from the recent files.");
    return;
  }
  // A recorded example opens the picture itself, not through the list.
  if (!TRecentFiles::IsCollection(path) && window_.FileCommands().BeforeOpenDialog)
    window_.FileCommands().BeforeOpenDialog();
  OpenFiles({path});
}

void TDesktopCommands::NoteOpened(const std::string& path) {
  recent_.Add(Absolute(path));
  SaveRecent();
}

void TDesktopCommands::SaveRecent() {
  // A list that cannot be written costs nothing but the list: no message.
  recent_.Save(recentFile_);
  FillRecentMenu();
}

void TDesktopCommands::FillRecentMenu() {
  recentMenu_->clear();
  int n = 1;
  for (const std::string& path : recent_.Items()) {
    // &1 .. &9, then 1&0: each entry has its own access key.
    const QString key = n < 10 ? QStringLiteral("&%1").arg(n) : QStringLiteral("1&0");
    QString shown = QString::fromStdString(path);
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* a = recentMenu_->addAction(key + QLatin1Char(' ') + shown);
    connect(a, &QAction::triggered, this, [this, path] { OpenRecent(path); });
    ++n;
  }
  recentMenu_->setEnabled(!recent_.Items().empty());
}

std::vector<std::string> TDesktopCommands::DroppedFiles(const QMimeData* data) {
  std::vector<std::string> files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

bool TDesktopCommands::AcceptsDrops(bool files) const {
  // While recording, dropped files open as the example will open them; a
  // picture's data is no file the example could open.
  return !window_.IsBusy() && !window_.PlayingExample && !window_.RecordingSuspended &&
         (files || !window_.RecordingExample);
}

bool TDesktopCommands::eventFilter(QObject* watched, QEvent* e) {
  if (watched != &window_) return false;
  switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(e);
      const QMimeData* data = drag->mimeData();
      const bool files = !DroppedFiles(data).empty();
      if (AcceptsDrops(files) && (files || ClipboardOffersImage(data)))
        drag->acceptProposedAction();
      else
        drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(e);
      const std::vector<std::string> files = DroppedFiles(drop->mimeData());
      if (!AcceptsDrops(!files.empty())) {
        drop->ignore();
        return true;
      }
      if (!files.empty()) {
        drop->acceptProposedAction();
        // Opened after the drop has finished: the other program is not kept
        // waiting while pictures load or a message box waits for an answer.
        QTimer::singleShot(0, this, [this, files] { OpenFiles(files); });
      } else if (ClipboardOffersImage(drop->mimeData())) {
        drop->acceptProposedAction();
        window_.ClipboardCommands().PasteFrom(drop->mimeData());
      }
      return true;
    }
    default:
      return false;
  }
}
