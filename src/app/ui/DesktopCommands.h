#pragma once
// What a Linux desktop expects of the main window beyond its menus: files
// given on the command line or dropped on the window open each in a window,
// image data dropped from another program opens as a new picture, and
// File > "Open recent" lists the last pictures and collections.
#include <QObject>
#include <string>
#include <vector>

#include "app/RecentFiles.h"

class QMenu;
class QMimeData;
class TfrmMDIParent;

class TDesktopCommands : public QObject {
  Q_OBJECT

 public:
  // recentFile: the list's file (beside Tintwell.cfg). The submenu is put
  // into the File menu after "Open image...".
  TDesktopCommands(TfrmMDIParent& window, std::string recentFile);

  // Opens each picture in its own window, in order, and collection files
  // (.col) into the collection strip. Each failure has its message.
  void OpenFiles(const std::vector<std::string>& files);
  // A menu entry of "Open recent": a file that is gone is taken off the
  // list, with a message.
  void OpenRecent(const std::string& path);
  // Puts a file that was opened at the top of the list and keeps the list.
  void NoteOpened(const std::string& path);

  const TRecentFiles& Recent() const { return recent_; }
  QMenu* RecentMenu() const { return recentMenu_; }
  // The local files a drop carries (empty when it carries none).
  static std::vector<std::string> DroppedFiles(const QMimeData* data);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  bool AcceptsDrops(bool files) const;
  void FillRecentMenu();
  void SaveRecent();

  TfrmMDIParent& window_;
  std::string recentFile_;
  TRecentFiles recent_;
  QMenu* recentMenu_ = nullptr;
};
