#pragma once
// Opening and saving pictures: the picture dialogs, the dispatch on the
// file's extension, the messages, cursors and progress of each format.
#include <functional>
#include <memory>
#include <string>

#include "image/DIBImage.h"

class TMainWindowInterface;
class TfrmMDIChild;

class TImageFileCommands {
 public:
  explicit TImageFileCommands(TMainWindowInterface& main) : main_(main) {}

  // "&Open image...": the open dialog, then OpenImageFile.
  void Open();
  // "&Save image as..." for window (also the close question's $049C):
  // true when the picture was saved.
  bool SaveAs(TfrmMDIChild* window);

  // Opens fileName into a new window; false (after a message where one is
  // due) when nothing was opened.
  bool OpenImageFile(const std::string& fileName);
  bool SaveImageFile(TfrmMDIChild* window, const std::string& fileName);

  // Reads a picture by extension, with its messages; null when nothing was read.
  std::unique_ptr<TDIBImage> ReadImage(const std::string& fileName);

  // Told of every file that opened in a window (the recent files list).
  std::function<void(const std::string&)> OnOpened;
  // The example recorder: before the open dialog (the click that invoked
  // the command goes), and every picture opened, by whatever way.
  std::function<void()> BeforeOpenDialog;
  std::function<void(const std::string&)> OnPictureOpened;

 private:
  bool WriteJpeg(const std::string& fileName, TDIBImage& image);
  bool WriteTiff(const std::string& fileName, TDIBImage& image);

  TMainWindowInterface& main_;
};

// The format of a file name as ".bmp", ".jpg", ".tif" or ".png" (".jpeg",
// ".jpe" and ".tiff" name the same formats, in any case); other endings give "".
std::string PictureExtension(const std::string& fileName);
