/*
 * Opens and saves pictures as BMP, JPEG or TIFF, choosing the format by the file's extension. The
 * dialog commands ask for a name, remember the folder and filter, and hand over to functions that
 * take a file name. The format readers and writers show their own error boxes and report failure
 * as null or false, so their callers just stop. JPEG and TIFF are built in when their headers
 * exist; otherwise these formats end in an error box.
 */
#include "image/ui/ImageFileCommands.h"

#include <QGuiApplication>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>

#include "app/ui/MDIParent.h"
#include "app/ui/ModalRunner.h"
#include "image/Bitmap.h"
#include "image/ui/JPEGOptions.h"
#include "image/ui/PictureFileDialog.h"
#if __has_include("image/Jpeg.h")
#include "image/Jpeg.h"
#define TINTWELL_HAVE_JPEG 1
#endif
#if __has_include("image/TiffBinding.h")
#include "image/TiffBinding.h"
#define TINTWELL_HAVE_TIFF 1
#endif

namespace {
// Shows a cursor until the scope ends, restoring the previous one.
class TCursorScope {
 public:
  // Qt keeps override cursors on a stack. Change replaces the top entry instead of adding one, so
  // the single restore in the destructor is enough, also on an early return.
  explicit TCursorScope(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(shape); }
  void Change(Qt::CursorShape shape) { QGuiApplication::changeOverrideCursor(shape); }
  ~TCursorScope() { QGuiApplication::restoreOverrideCursor(); }
};

std::string BaseName(const std::string& fileName) { return std::filesystem::path(fileName).filename().string(); }
// The result ends with a slash unless it is empty: "/pics/a.bmp" gives "/pics/", "/a.bmp" gives
// "/", and a bare "a.bmp" gives an empty string.
std::string FolderOf(const std::string& fileName) {
  std::string folder = std::filesystem::path(fileName).parent_path().string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}
}  // namespace

// Returns the extension in lower case if it is one of the three handled, else an empty string:
// "A.JPG" gives ".jpg", while "a.jpeg" and "a.tiff" give nothing. The cast to unsigned char is
// needed because tolower is undefined for negative values.
std::string PictureExtension(const std::string& fileName) {
  std::string ext = std::filesystem::path(fileName).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".bmp" || ext == ".jpg" || ext == ".tif" ? ext : std::string();
}

void TImageFileCommands::Open() {
  TProgramConfiguration& config = main_.Config();
  TPictureFileDialog dialog(TPictureFileDialog::Open, QString::fromStdString(config.Strings.ImagesFolder),
                            config.OpenFilterIndex, &main_);
  if (RunModal(dialog) != QDialog::Accepted) return;
  const std::string file = dialog.ChosenFile().toStdString();
  if (file.empty()) return;
  // The folder and filter are remembered before reading, so they are kept even when the file turns
  // out to be unreadable.
  config.Strings.ImagesFolder = FolderOf(file);
  config.OpenFilterIndex = dialog.FilterIndex();
  OpenImageFile(file);
}

std::unique_ptr<TDIBImage> TImageFileCommands::ReadImage(const std::string& fileName) {
  const std::string ext = PictureExtension(fileName);
  if (ext == ".bmp") return ReadBmp(fileName);
  if (ext == ".jpg") return ReadJpeg(fileName);
  if (ext == ".tif") return ReadTiff(fileName);
  return nullptr;
}

// Reads the file and gives the picture a window of its own. Null from the reader means the attempt
// is over, and no window is created.
bool TImageFileCommands::OpenImageFile(const std::string& fileName) {
  if (!std::filesystem::is_regular_file(fileName)) {
    main_.Boxes().ShowError("File " + fileName + " not found.");
    return false;
  }
  std::unique_ptr<TDIBImage> image;
  {
    TCursorScope cursor(Qt::BusyCursor);
    image = ReadImage(fileName);
    if (!image) return false;
    cursor.Change(Qt::WaitCursor);
    // The natural white and black points are measured by the engine's
    // measurement routine when it is present; until then the defaults.
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    // The window receives the image by move, so the local pointer must not be used afterwards. The
    // picture matches its file at this point, hence the Saved flag.
    TfrmMDIChild* w = main_.Windows().CreateImageWindow(std::move(image), fileName, white, black);
    w->Saved = true;
  }
  return true;
}

// The header is checked first, so a picture that is not 24-bit is refused before its pixels are
// loaded.
std::unique_ptr<TDIBImage> TImageFileCommands::ReadBmp(const std::string& fileName) {
  BITMAPINFOHEADER header{};
  int code = ProbeBitmapHeader(fileName, header);
  if (code == bmpOk && header.biBitCount != 24) code = bmpBadBitDepth;
  // Replaces the cursor that OpenImageFile has set; its scope restores the earlier one.
  QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
  std::unique_ptr<TDIBImage> image;
  if (code == bmpOk) code = ReadBitmapFile(fileName, image);
  if (code != bmpOk) {
    main_.Boxes().ShowError(BitmapResultMessage(code));
    return nullptr;
  }
  return image;
}

std::unique_ptr<TDIBImage> TImageFileCommands::ReadJpeg(const std::string& fileName) {
#ifdef TINTWELL_HAVE_JPEG
  std::unique_ptr<TDIBImage> image;
  main_.BeginProgress("Reading " + BaseName(fileName), true);
  const int code = ::ReadJpegFile(fileName, image, main_.ProgressCallback());
  // Progress is ended before the result is looked at, so it is closed on failure too and does not
  // run on behind the error box.
  main_.EndProgress();
  if (code != jpgOk) {
    main_.Boxes().ShowError(JpegResultMessage(code, fileName));
    return nullptr;
  }
  return image;
#else
  main_.Boxes().ShowError("File " + BaseName(fileName) + " read error");
  return nullptr;
#endif
}

std::unique_ptr<TDIBImage> TImageFileCommands::ReadTiff(const std::string& fileName) {
#ifdef TINTWELL_HAVE_TIFF
  return ReadTiffImage(main_, fileName);
#else
  main_.Boxes().ShowError("File " + BaseName(fileName) + " read error");
  return nullptr;
#endif
}

bool TImageFileCommands::SaveAs(TfrmMDIChild* window) {
  // A false result covers a missing picture, a cancelled dialog and a failed write alike.
  if (!window || !window->Image) return false;
  TProgramConfiguration& config = main_.Config();
  TPictureFileDialog dialog(TPictureFileDialog::Save, QString::fromStdString(config.Strings.ImagesFolder),
                            config.SaveFilterIndex, &main_);
  if (RunModal(dialog) != QDialog::Accepted) return false;
  const std::string file = dialog.ChosenFile().toStdString();
  if (file.empty()) return false;
  config.Strings.ImagesFolder = FolderOf(file);
  config.SaveFilterIndex = dialog.FilterIndex();
  return SaveImageFile(window, file);
}

// Writes first and changes the window afterwards: name, caption and Saved flag are touched only
// after success, so a failed or cancelled save leaves the picture under its old name and still
// marked as before.
bool TImageFileCommands::SaveImageFile(TfrmMDIChild* window, const std::string& fileName) {
  if (!window || !window->Image) return false;
  const TDIBImage& image = *window->Image;
  bool ok = false;
  {
    TCursorScope cursor(Qt::BusyCursor);
    const std::string ext = PictureExtension(fileName);
    if (ext == ".bmp") {
      ok = WriteBitmapFile(fileName, image.Header, image.Bits) == 0;
      if (!ok) main_.Boxes().ShowError("Write error.");
    } else if (ext == ".jpg") {
      ok = WriteJpeg(fileName, image);
    } else if (ext == ".tif") {
      ok = WriteTiff(fileName, image);
    }
  }
  if (!ok) return false;
  main_.Config().Strings.ImagesFolder = FolderOf(fileName);
  window->FileName = fileName;
  window->UpdateCaption();
  window->Saved = true;
  return true;
}

bool TImageFileCommands::WriteJpeg(const std::string& fileName, const TDIBImage& image) {
  TJPEGOptions options(&main_);
  options.SetQuality(main_.Config().JpegQuality);
  // SaveImageFile has set a busy cursor; an arrow is put on top while the user works in the
  // quality dialog and is taken off again before writing. The two calls must stay paired.
  QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  const int answer = RunModal(options);
  QGuiApplication::restoreOverrideCursor();
  if (answer != QDialog::Accepted) return false;
  // The chosen quality becomes the next default once the dialog is accepted, whether or not the
  // write succeeds.
  main_.Config().JpegQuality = static_cast<uint8_t>(options.Quality());
#ifdef TINTWELL_HAVE_JPEG
  main_.BeginProgress("Writing " + BaseName(fileName), true);
  const int code = ::WriteJpegFile(fileName, image, options.Quality(), main_.ProgressCallback());
  main_.EndProgress();
  if (code != jpgOk) {
    main_.Boxes().ShowError(JpegResultMessage(code, fileName));
    return false;
  }
  return true;
#else
  main_.Boxes().ShowError("File " + BaseName(fileName) + " write error");
  return false;
#endif
}

bool TImageFileCommands::WriteTiff(const std::string& fileName, const TDIBImage& image) {
#ifdef TINTWELL_HAVE_TIFF
  return WriteTiffImage(main_, fileName, image);
#else
  main_.Boxes().ShowError("File " + BaseName(fileName) + " write error");
  return false;
#endif
}
