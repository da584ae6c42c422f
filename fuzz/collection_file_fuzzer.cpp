// libFuzzer target for collection files: every input is read as one; what
// is read is written again and read back to the same colours and comments.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "correction/CollectionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(std::vector<uint8_t>(data, data + size));
  TRefColorList list;
  if (!ReadCollection(stream, list)) return 0;
  for (int i = 0; i < list.Count(); ++i)
    if (list.Items(i)->Selected != 0) std::abort();  // the file never chooses the current colour
  TMemoryStream out;
  if (!WriteCollection(out, list)) std::abort();
  out.Seek(0);
  TRefColorList back;
  if (!ReadCollection(out, back) || back.Count() != list.Count()) std::abort();
  for (int i = 0; i < list.Count(); ++i) {
    const TRefColor& a = *list.Items(i);
    const TRefColor& b = *back.Items(i);
    if (a.R != b.R || a.G != b.G || a.B != b.B || a.Comment != b.Comment) std::abort();
  }
  return 0;
}
