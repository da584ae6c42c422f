// libFuzzer target for the reader of Tintwell.prn: every input is a file of
// used sheet areas. What is read is drawn into the preview's coordinates (the
// 64-bit arithmetic UndefinedBehaviorSanitizer watches) and written back; the
// written bytes must be the read prefix of the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "printing/PageFilling.h"
#include "printing/PrintLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream in(std::vector<uint8_t>(data, data + size));
  TPageFilling list;
  list.LoadFromStream(in);

  PrinterGeometry g;
  g.DpiX = g.DpiY = 600;
  g.PhysicalWidth = 4960;
  g.PhysicalHeight = 7016;
  g.OffsetX = g.OffsetY = 100;
  for (int i = 0; i < list.Count(); ++i) {
    const TFilledArea& a = *list.Items(i);
    const TRect r = AreaPreviewRect(a.Left, a.Top, a.Right, a.Bottom, g, 210.0L / 4960, 297.0L / 7016);
    if (r.Left > r.Right && a.Left <= a.Right) std::abort();
  }
  list.DeletePage(2);

  TPageFilling again;
  TMemoryStream reread(std::vector<uint8_t>(data, data + size));
  again.LoadFromStream(reread);
  TMemoryStream out;
  if (!again.SaveToStream(out)) std::abort();
  const auto& bytes = out.Data();
  // The count may differ (a cut file keeps fewer records); the records are
  // the input's, byte for byte.
  if (bytes.size() != 4 + FilledAreaBytes * static_cast<size_t>(again.Count())) std::abort();
  if (bytes.size() > 4 && (size < bytes.size() || std::memcmp(bytes.data() + 4, data + 4, bytes.size() - 4) != 0))
    std::abort();
  return 0;
}
