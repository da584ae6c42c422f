#pragma once
// What the subsystems' commands and windows need of the main window: its
// image windows, the settings, the message boxes, progress, Busy and help.
// The main window implements it; tests fake it. It lives with the image
// windows it hands out, below every subsystem that uses it.
#include <QList>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Configuration.h"
#include "base/MessageBoxes.h"
#include "base/Progress.h"

class QWidget;
class TDIBImage;
class TfrmMDIChild;

class TMainWindowInterface {
 public:
  virtual ~TMainWindowInterface() = default;

  // The main window itself: the parent of dialogs.
  virtual QWidget* Widget() = 0;
  virtual TProgramConfiguration& Config() = 0;
  virtual TMessageBoxes& Boxes() = 0;
  // The program's folder (the TIFF library, help and examples are there).
  virtual const std::string& ProgramFolder() const = 0;

  // The window commands act on; null when no image window is open.
  virtual TfrmMDIChild* ActiveImageWindow() const = 0;
  // Open image windows from the front to the back: index 0 is the active
  // one; windows on their way out are left out.
  virtual QList<TfrmMDIChild*> ImageWindowsFrontToBack() const = 0;
  // A new picture in a new window named "New %d"; the window owns it from
  // then on. Until it has taken it, image stays with the caller (also when
  // creating the window fails, which returns null).
  virtual TfrmMDIChild* CreateNewImageWindow(std::unique_ptr<TDIBImage>&& image, const uint8_t naturalWhite[3],
                                             const uint8_t naturalBlack[3]) = 0;
  // A picture from a file or from elsewhere in a new window, with its
  // natural white and black points measured.
  virtual TfrmMDIChild* ShowPicture(std::unique_ptr<TDIBImage> image, const std::string& fileName) = 0;
  virtual TfrmMDIChild* ShowNewPicture(std::unique_ptr<TDIBImage> image) = 0;
  // The next "New %d" name, for a result that replaces a window's picture.
  virtual std::string NextNewName() = 0;

  // An operation is running: input to the program's windows is held back.
  virtual bool IsBusy() const = 0;
  virtual void SetBusy(bool busy) = 0;
  // The progress dialog, and its ReportProgress as a kernel's callback.
  virtual TProgressSink& Progress() = 0;
  virtual TProgress ProgressCallback() = 0;

  virtual void ShowHelpContext(int context) = 0;
  virtual void UpdateCommandStates() = 0;
};
