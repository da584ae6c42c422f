/*
 * Draws the records on one document from the last to index 0, asking the surface and the progress
 * object before each image whether to stop, then finishes or discards the document.
 */
#include "printing/PrintJob.h"

TPrintResult RunPrintJob(const TPrintedImageList& list, const PrinterGeometry& g, TPrintSurface& surface,
                         TPrintProgress& progress) {
  if (!surface.BeginDocument()) return TPrintResult::Failed;
  if (surface.Aborted()) return TPrintResult::Aborted;
  bool cancelled = false;
  for (int i = list.Count() - 1; i >= 0; --i) {
    if (surface.Aborted()) break;
    if (progress.Cancelled()) {
      cancelled = true;
      break;
    }
    const TPrintedImage& item = *list.Items(i);
    progress.ImageStarted(item.Name);
    // Records are measured from the sheet's corner, the surface from the printable area's, hence
    // the subtraction.
    const int32_t x = SaturateInt32(int64_t{item.Left} - g.OffsetX);
    const int32_t y = SaturateInt32(int64_t{item.Top} - g.OffsetY);
    if (item.Image) surface.DrawImage(*item.Image, x, y, item.Width, item.Height);
    if (!item.Title.empty()) {
      const TPixelSize text = surface.MeasureText(item.Title);
      // A title wider than its image starts left of it: width 100 and text 140 shift x by -20.
      surface.DrawText(item.Title, SaturateInt32(int64_t{x} + (int64_t{item.Width} - text.Width) / 2),
                       SaturateInt32(int64_t{y} + item.Height));
    }
  }
  // A Cancel pressed while the last image was drawn still counts.
  if (!cancelled && !surface.Aborted()) cancelled = progress.Cancelled();
  // Tested before `cancelled`, so a document the system already dropped gets no AbortDocument
  // call.
  if (surface.Aborted()) return TPrintResult::Aborted;
  if (cancelled) {
    surface.AbortDocument();
    return TPrintResult::Cancelled;
  }
  return surface.EndDocument() ? TPrintResult::Printed : TPrintResult::Failed;
}
