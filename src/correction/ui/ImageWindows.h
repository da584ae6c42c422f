#pragma once
// Creation, naming and arrangement of the image windows in the MDI area.
#include <QList>
#include <memory>
#include <string>

#include "base/WindowNaming.h"
#include "correction/ui/MDIChild.h"

class TImageWindows {
 public:
  explicit TImageWindows(TImageWindowHost& host) : host_(host) {}

  TWindowNaming Naming;

  // The window that commands act on; null when no image window is open.
  TfrmMDIChild* Active() const;
  // Open image windows in creation order (windows being closed excluded).
  QList<TfrmMDIChild*> List() const;
  int Count() const { return static_cast<int>(List().size()); }

  std::string NextNewName() { return Naming.NextNewName(); }
  // Shows image in a new window; the window owns it from then on. Until the
  // window has taken it, image stays with the caller, also when creating
  // the window fails.
  TfrmMDIChild* CreateImageWindow(std::unique_ptr<TDIBImage>&& image, const std::string& name,
                                  const uint8_t naturalWhite[3], const uint8_t naturalBlack[3]);
  // The same with a "New %d" name.
  TfrmMDIChild* CreateNewImageWindow(std::unique_ptr<TDIBImage>&& image, const uint8_t naturalWhite[3],
                                     const uint8_t naturalBlack[3]);

  // A picture from a file (ShowPicture) or from elsewhere (ShowNewPicture)
  // in a new window, with its natural white and black points measured.
  TfrmMDIChild* ShowPicture(std::unique_ptr<TDIBImage> image, const std::string& fileName);
  TfrmMDIChild* ShowNewPicture(std::unique_ptr<TDIBImage> image);

  void Tile();
  void Cascade();
  void ActivateNext();
  // Closes windows one at a time, the active one first; false when one of
  // them refused (its close question was cancelled).
  bool CloseAll();

 private:
  TfrmMDIChild* Place(std::unique_ptr<TDIBImage>&& image, const std::string& name, const uint8_t naturalWhite[3],
                      const uint8_t naturalBlack[3]);
  TImageWindowHost& host_;
};
