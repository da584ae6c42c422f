/*
 * Runs the panorama command from start to end: it lists the pictures of the open image windows,
 * lets the user place them in a modal form, composes the form's model into a new image and hands
 * that to a new window. Nothing is composed unless the form is accepted.
 */
#include "panorama/ui/PanoramaCommand.h"

#include <QGuiApplication>
#include <filesystem>

#include "base/ui/ModalRunner.h"
#include "correction/ui/MDIChild.h"
#include "correction/ui/MainWindowInterface.h"
#include "panorama/PanoramaModel.h"
#include "panorama/ui/Panorama.h"

void TPanoramaCommand::Execute() {
  if (main_.IsBusy()) return;
  // Front window first, so that it lies on top at (0, 0).
  std::vector<TPanoramaItem> items;
  for (TfrmMDIChild* w : main_.ImageWindowsFrontToBack()) {
    if (!w || !w->Image || !w->Image->Header) continue;
    // No pixels are copied here: Header and Bits point into the window's own image.
    items.push_back({std::filesystem::path(w->FileName).filename().string(), w->Image->Header, w->Image->Bits});
  }
  if (items.empty()) return;

  TPanoramaForm form(main_.Widget());
  connect(&form, &TPanoramaForm::HelpRequested, this, [this](int context) { main_.ShowHelpContext(context); });
  form.Fill(items);
  if (RunModal(form) != QDialog::Accepted) return;

  std::unique_ptr<TDIBImage> result;
  int code;
  {
    main_.SetBusy(true);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    main_.Progress().BeginProgress(ComposeCaption, true);
    code = ComposePanorama(form.Model(), result, main_.ProgressCallback());
    main_.Progress().EndProgress();
    QGuiApplication::restoreOverrideCursor();
    main_.SetBusy(false);
  }
  if (code == panOutOfMemory) main_.Boxes().ShowError("Out of memory.");
  // Codes other than panOk end here, and just panOutOfMemory has shown a message.
  if (code != panOk || !result) return;
  static const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
  if (!main_.CreateNewImageWindow(std::move(result), white, black)) main_.Boxes().ShowError("Out of memory.");
}
