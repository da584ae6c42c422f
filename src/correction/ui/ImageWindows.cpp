/*
 * Opens, arranges and closes the picture windows of the MDI area. Both ways of creating a window
 * end in Place, which builds it, positions it, fits its zoom and activates it. No list of windows
 * is kept here: List and Active ask the MDI area afresh and skip windows marked Closing, so the
 * other methods work on what is really open. Naming holds the running names and positions and is
 * reset when a window is created while none is open.
 */
#include "correction/ui/ImageWindows.h"

#include <QMdiArea>


QList<TfrmMDIChild*> TImageWindows::List() const {
  QList<TfrmMDIChild*> result;
  for (QMdiSubWindow* sub : host_.MdiArea()->subWindowList(QMdiArea::CreationOrder))
    if (auto* w = qobject_cast<TfrmMDIChild*>(sub); w && !w->Closing) result.append(w);
  return result;
}

TfrmMDIChild* TImageWindows::Active() const {
  // QMdiArea forgets its active window while the main window is inactive;
  // the current one, else the last activated, is what the user sees in front.
  auto* current = qobject_cast<TfrmMDIChild*>(host_.MdiArea()->currentSubWindow());
  if (current && !current->Closing) return current;
  // ActivationHistoryOrder puts the latest activated window last, hence the backward walk.
  const auto history = host_.MdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder);
  for (auto it = history.rbegin(); it != history.rend(); ++it)
    if (auto* w = qobject_cast<TfrmMDIChild*>(*it); w && !w->Closing) return w;
  return nullptr;
}

TfrmMDIChild* TImageWindows::CreateImageWindow(std::unique_ptr<TDIBImage>&& image, const std::string& name,
                                               const uint8_t naturalWhite[3], const uint8_t naturalBlack[3]) {
  if (!Active()) Naming.Reset();
  return Place(std::move(image), name, naturalWhite, naturalBlack);
}

TfrmMDIChild* TImageWindows::Place(std::unique_ptr<TDIBImage>&& image, const std::string& name,
                                   const uint8_t naturalWhite[3], const uint8_t naturalBlack[3]) {
  auto* w = new TfrmMDIChild(host_, std::move(image), name);
  int id = 0;
  const TPoint pos = Naming.TakePosition(id);
  host_.MdiArea()->addSubWindow(w);
  w->move(pos.X, pos.Y);
  w->show();
  // The frame is measured once the window is shown, and before ZoomToFit, which subtracts it from
  // the room the picture may take.
  w->MeasureFrame();
  w->ZoomToFit();
  w->UpdateCaption();
  w->SetNaturalPoints(naturalWhite, naturalBlack);
  w->WindowId = id;
  host_.MdiArea()->setActiveSubWindow(w);
  if (Count() == 1) host_.FirstImageWindowOpened();
  return w;
}

TfrmMDIChild* TImageWindows::CreateNewImageWindow(std::unique_ptr<TDIBImage>&& image, const uint8_t naturalWhite[3],
                                                  const uint8_t naturalBlack[3]) {
  // The reset must come before the name is taken. Going through CreateImageWindow instead would
  // reset Naming after NextNewName.
  if (!Active()) Naming.Reset();
  const std::string name = NextNewName();
  return Place(std::move(image), name, naturalWhite, naturalBlack);
}

namespace {
const uint8_t kDefaultWhite[3] = {255, 255, 255}, kDefaultBlack[3] = {0, 0, 0};
}  // namespace

TfrmMDIChild* TImageWindows::ShowPicture(std::unique_ptr<TDIBImage> image, const std::string& fileName) {
  TfrmMDIChild* w = CreateImageWindow(std::move(image), fileName, kDefaultWhite, kDefaultBlack);
  // Started only after the default points are set: SetNaturalPoints waits for a running
  // measurement and then overwrites its result.
  w->MeasureNaturalPoints();
  return w;
}

TfrmMDIChild* TImageWindows::ShowNewPicture(std::unique_ptr<TDIBImage> image) {
  TfrmMDIChild* w = CreateNewImageWindow(std::move(image), kDefaultWhite, kDefaultBlack);
  w->MeasureNaturalPoints();
  return w;
}

void TImageWindows::Tile() {
  // Side by side: equal columns over the whole height of the MDI area.
  const auto windows = List();
  if (windows.isEmpty()) return;
  const QSize area = host_.MdiArea()->viewport()->size();
  const int n = static_cast<int>(windows.size());
  const int width = area.width() / n;
  for (int i = 0; i < n; ++i) {
    TfrmMDIChild* w = windows[i];
    if (w->isMaximized() || w->isMinimized()) w->showNormal();
    // The last column takes the rounding rest: three windows in 1000 pixels get 333, 333 and 334.
    const int right = i == n - 1 ? area.width() : (i + 1) * width;
    w->setGeometry(i * width, 0, right - i * width, area.height());
  }
}

void TImageWindows::Cascade() {
  // Overlapping at the steps of new windows, each keeping its size as far
  // as the area allows.
  const QSize area = host_.MdiArea()->viewport()->size();
  int i = 0;
  for (TfrmMDIChild* w : List()) {
    if (w->isMaximized() || w->isMinimized()) w->showNormal();
    // The offsets run 0, 22 and so on up to 154; the ninth window starts at 0 again.
    const int pos = 22 * (i++ % 8);
    w->move(pos, pos);
    w->resize(std::min(w->width(), std::max(area.width() - pos, 1)), std::min(w->height(), std::max(area.height() - pos, 1)));
    w->raise();
  }
  if (TfrmMDIChild* last = List().isEmpty() ? nullptr : List().last()) host_.MdiArea()->setActiveSubWindow(last);
}

void TImageWindows::ActivateNext() { host_.MdiArea()->activateNextSubWindow(); }

bool TImageWindows::CloseAll() {
  while (TfrmMDIChild* w = Active()) {
    if (!w->close()) return false;
    // With WA_DeleteOnClose, close() only schedules the deletion; deleting here frees the window
    // and its picture before the next round.
    delete w;
  }
  return true;
}
