/*
 * Opens and saves pictures for the main window, choosing the route by the file's extension. TIFF
 * files are read and written through their own functions with progress and messages handled here,
 * while the other formats go to the global OpenImageFile and SaveImageFile with a host that
 * carries the message boxes and the progress. The dialog commands Open and SaveAs remember the
 * folder and filter, then call the members that take a file name, which can also be called
 * directly.
 */
#include "app/ui/ImageFileCommands.h"

#include <QGuiApplication>
#include <QFileInfo>
#include <filesystem>

#include "correction/ui/MDIChild.h"
#include "correction/ui/MainWindowInterface.h"
#include "base/ui/ModalRunner.h"
#include "image/Bitmap.h"
#include "image/ui/JPEGOptions.h"
#include "image/ui/PictureFileDialog.h"
#include "image/ImageFiles.h"
#include "image/TiffBinding.h"

namespace {
// Shows a cursor until the scope ends, restoring the previous one.
class TCursorScope {
 public:
  // Qt keeps override cursors on a stack, so each one set here needs exactly one restore, which
  // the destructor gives on early returns too.
  explicit TCursorScope(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(shape); }
  // Replaces the top cursor instead of adding one, so the single restore still balances.
  void Change(Qt::CursorShape shape) { QGuiApplication::changeOverrideCursor(shape); }
  ~TCursorScope() { QGuiApplication::restoreOverrideCursor(); }
};

std::string BaseName(const std::string& fileName) { return std::filesystem::path(fileName).filename().string(); }
// Keeps a trailing slash: "/home/a/b.jpg" gives "/home/a/", and a bare "b.jpg" gives an empty
// string.
std::string FolderOf(const std::string& fileName) {
  std::string folder = std::filesystem::path(fileName).parent_path().string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}
}  // namespace

std::string PictureExtension(const std::string& fileName) {
  switch (ImageFormatOf(fileName)) {
    case TImageFormat::Bitmap: return ".bmp";
    case TImageFormat::Jpeg: return ".jpg";
    case TImageFormat::Tiff: return ".tif";
    case TImageFormat::Png: return ".png";
    case TImageFormat::Unknown: break;
  }
  return std::string();
}

void TImageFileCommands::Open() {
  if (BeforeOpenDialog) BeforeOpenDialog();
  TProgramConfiguration& config = main_.Config();
  TPictureFileDialog dialog(TPictureFileDialog::Open, QString::fromStdString(config.Strings.ImagesFolder),
                            config.OpenFilterIndex, main_.Widget());
  if (RunModal(dialog) != QDialog::Accepted) return;
  const std::string file = dialog.ChosenFile().toStdString();
  if (file.empty()) return;
  // Folder and filter are remembered before the file is read, so they stay even when opening it
  // fails.
  config.Strings.ImagesFolder = FolderOf(file);
  config.OpenFilterIndex = dialog.FilterIndex();
  OpenImageFile(file);
}

std::unique_ptr<TDIBImage> TImageFileCommands::ReadImage(const std::string& fileName) {
  std::unique_ptr<TDIBImage> image;
  if (PictureExtension(fileName) == ".tif") {
    if (!std::filesystem::exists(fileName)) {
      main_.Boxes().ShowError("File " + fileName + " not found.");
      return nullptr;
    }
    int code;
    {
      main_.Progress().BeginProgress("Reading " + BaseName(fileName), true);
      code = ReadTiffFile(fileName, image, main_.ProgressCallback(), main_.ProgramFolder());
      main_.Progress().EndProgress();
    }
    if (code != 0) {
      // Drops whatever a failed read left behind, since callers take null as the sign of failure.
      // A code without a text ends quietly.
      image.reset();
      if (const char* text = TiffResultMessage(code); text && *text) main_.Boxes().ShowError(text);
    }
    return image;
  }
  TImageFileHost host{main_.Boxes(), &main_.Progress()};
  // The :: is needed: the member function of the same name would otherwise hide the global one.
  if (!::OpenImageFile(fileName, image, host)) return nullptr;
  return image;
}

bool TImageFileCommands::OpenImageFile(const std::string& fileName) {
  std::unique_ptr<TDIBImage> image;
  {
    TCursorScope cursor(Qt::BusyCursor);
    image = ReadImage(fileName);
    if (!image) return false;
    cursor.Change(Qt::WaitCursor);
    TfrmMDIChild* w = main_.ShowPicture(std::move(image), fileName);
    // The picture has just come from disk, so there is nothing to save yet.
    w->Saved = true;
  }
  // Both hooks are optional and run after a successful open, when the cursor is already restored.
  if (OnOpened) OnOpened(fileName);
  if (OnPictureOpened) OnPictureOpened(fileName);
  return true;
}

bool TImageFileCommands::SaveAs(TfrmMDIChild* window) {
  if (!window || !window->Image) return false;
  TProgramConfiguration& config = main_.Config();
  TPictureFileDialog dialog(TPictureFileDialog::Save, QString::fromStdString(config.Strings.ImagesFolder),
                            config.SaveFilterIndex, main_.Widget());
  if (RunModal(dialog) != QDialog::Accepted) return false;
  const std::string file = dialog.ChosenFile().toStdString();
  if (file.empty()) return false;
  config.Strings.ImagesFolder = FolderOf(file);
  config.SaveFilterIndex = dialog.FilterIndex();
  return SaveImageFile(window, file);
}

// The window's name, caption and Saved mark change only after the write succeeded; a failed or
// cancelled save leaves them as they were, so the picture does not pass for saved.
bool TImageFileCommands::SaveImageFile(TfrmMDIChild* window, const std::string& fileName) {
  if (!window || !window->Image) return false;
  window->WaitForMeasurement();  // writers may touch the header (the TIFF writer does)
  TDIBImage& image = *window->Image;
  bool ok = false;
  {
    TCursorScope cursor(Qt::BusyCursor);
    const std::string ext = PictureExtension(fileName);
    if (ext == ".jpg") {
      ok = WriteJpeg(fileName, image);
    } else if (ext == ".tif") {
      ok = WriteTiff(fileName, image);
    } else {
      // BMP, PNG, or a name the core refuses with the formats it can write.
      TImageFileHost host{main_.Boxes(), &main_.Progress()};
      ok = ::SaveImageFile(image, fileName, TSaveOptions{}, host);
    }
  }
  if (!ok) return false;
  main_.Config().Strings.ImagesFolder = FolderOf(fileName);
  window->FileName = fileName;
  window->UpdateCaption();
  window->Saved = true;
  return true;
}

bool TImageFileCommands::WriteJpeg(const std::string& fileName, TDIBImage& image) {
  TJPEGOptions options(main_.Widget());
  options.SetQuality(main_.Config().JpegQuality);
  // SaveImageFile has set the busy cursor; the arrow goes on top of it while the user works in the
  // dialog and comes off before writing starts.
  QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  const int answer = RunModal(options);
  QGuiApplication::restoreOverrideCursor();
  if (answer != QDialog::Accepted) return false;
  // The accepted quality becomes the dialog's next starting value, even if the write below fails.
  main_.Config().JpegQuality = static_cast<uint8_t>(options.Quality());
  TImageFileHost host{main_.Boxes(), &main_.Progress()};
  TSaveOptions saveOptions;
  saveOptions.JpegQuality = options.Quality();
  return ::SaveImageFile(image, fileName, saveOptions, host);
}

bool TImageFileCommands::WriteTiff(const std::string& fileName, TDIBImage& image) {
  main_.Progress().BeginProgress("Writing " + BaseName(fileName), true);
  const int code = WriteTiffFile(fileName, image, main_.ProgressCallback(), false, main_.ProgramFolder());
  // Ends the progress before a message can appear, so that the progress window is not left open
  // behind it.
  main_.Progress().EndProgress();
  if (code == 0) return true;
  if (const char* text = TiffResultMessage(code); text && *text) main_.Boxes().ShowError(text);
  return false;
}
