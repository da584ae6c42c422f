/*
 * Turns the geometry commands into work on the active picture; a command does nothing when there
 * is no active window or its window has no image. Rotate, Resize and Cut settle their parameters
 * first, then give Run a lambda that calls the image kernel, and Run shows the progress and
 * delivers the new image. Resolution takes another path: it edits the header of the open picture
 * in place and makes no new image.
 */
#include "app/ui/GeometryCommands.h"

#include <QGuiApplication>
#include <QPrinter>
#include <QScreen>
#include <algorithm>

#include "correction/ui/MDIChild.h"
#include "correction/ui/MainWindowInterface.h"
#include "base/ui/ModalRunner.h"
#include "image/Geometry.h"
#include "image/ui/ImageSizeForm.h"
#include "image/ui/ResolutionForm.h"

void TGeometryCommands::Run(TfrmMDIChild* w, const std::string& title, const TKernel& kernel) {
  // The kernels lend the source's header to the result for a moment.
  w->WaitForMeasurement();
  // The kernel fills this in and the source picture stays as it is, so a failed run has nothing to
  // undo.
  std::unique_ptr<TDIBImage> result;
  int code;
  {
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    main_.Progress().BeginProgress(title, true);
    code = kernel(*w->Image, result);
    main_.Progress().EndProgress();
    QGuiApplication::restoreOverrideCursor();
  }
  // Out of memory is the one code that gets a message here; any other failure, or a missing
  // result, ends the command silently.
  if (code == geoOutOfMemory) main_.Boxes().ShowError("Out of memory.");
  if (code != geoOk || !result) return;
  // Copied before delivery, because ReplaceImage below puts the result in the place of the image
  // this is read from.
  result->Processed = w->Image->Processed;
  if (main_.Config().CreateNewWindow) {
    w->Canvas()->viewport()->update();
    main_.CreateNewImageWindow(std::move(result), w->NaturalWhite(), w->NaturalBlack());
  } else {
    w->ReplaceImage(std::move(result), main_.NextNewName());
  }
}

// The angle is a code, not degrees: the main window passes 0, 1 and 2 for its 90, 180 and 270
// commands.
void TGeometryCommands::Rotate(int angle) {
  TfrmMDIChild* w = main_.ActiveImageWindow();
  if (!w || !w->Image) return;
  Run(w, "Rotating image", [this, angle](const TDIBImage& source, std::unique_ptr<TDIBImage>& result) {
    return RotateImage(source, angle, result, main_.ProgressCallback());
  });
}

void TGeometryCommands::Resize() {
  TfrmMDIChild* w = main_.ActiveImageWindow();
  if (!w || !w->Image) return;
  const BITMAPINFOHEADER& h = *w->Image->Header;
  TImageSizeForm dialog(main_.Config(), main_.Widget());
  dialog.Init(h.biWidth, h.biHeight, h.biXPelsPerMeter, h.biYPelsPerMeter);
  if (RunModal(dialog) != QDialog::Accepted) return;
  const int width = dialog.NewWidth(), height = dialog.NewHeight();
  Run(w, "Resizing image", [this, width, height](const TDIBImage& source, std::unique_ptr<TDIBImage>& result) {
    return ResizeImage(source, width, height, result, main_.ProgressCallback());
  });
}

void TGeometryCommands::Resolution() {
  TfrmMDIChild* w = main_.ActiveImageWindow();
  if (!w || !w->Image) return;
  // Without a printer Qt's PDF output is the printer, so the dialog always opens.
  QPrinter printer(QPrinter::HighResolution);
  const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  const QSize display(qRound(screen->logicalDotsPerInchX()), qRound(screen->logicalDotsPerInchY()));
  const int printerDpi = printer.resolution();
  const QString printerName = printer.printerName().isEmpty() ? QStringLiteral("PDF file") : printer.printerName();
  TResolutionForm dialog(main_.Config(), display, QSize(printerDpi, printerDpi), printerName, main_.Widget());
  w->WaitForMeasurement();  // the header changes below
  BITMAPINFOHEADER& h = *w->Image->Header;
  dialog.Init(DpiFromPelsPerMeter(h.biXPelsPerMeter), DpiFromPelsPerMeter(h.biYPelsPerMeter));
  // Cancelling leaves the header untouched; accepting changes the two density fields and no
  // pixels.
  if (RunModal(dialog) != QDialog::Accepted) return;
  h.biXPelsPerMeter = PelsPerMeterFromDpi(dialog.ChosenX());
  h.biYPelsPerMeter = PelsPerMeterFromDpi(dialog.ChosenY());
}

void TGeometryCommands::Cut() {
  TfrmMDIChild* w = main_.ActiveImageWindow();
  if (!w || !w->Image) return;
  // The rectangle comes from the mouse; only its part on the picture counts.
  TRect r = NormalizedRect(w->CutRect);
  // Clips to the picture: on one 80 pixels wide, a drag from -20 to 100 becomes 0 to 80.
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, w->ImageWidth);
  r.Bottom = std::min(r.Bottom, w->ImageHeight);
  if (r.IsEmpty()) {
    main_.Boxes().ShowWarning("No cut rectangle selected");
    return;
  }
  Run(w, "Cutting fragment", [this, r, w](const TDIBImage& source, std::unique_ptr<TDIBImage>& out) {
    const int code = CutImage(source, r, out, main_.ProgressCallback());
    // The selection is dropped after a successful cut; with any other code it stays, so the user
    // can start the cut again.
    if (code == geoOk) w->CutRect = {};
    return code;
  });
}
