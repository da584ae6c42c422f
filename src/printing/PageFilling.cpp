#include "printing/PageFilling.h"

#include "base/ProgramPaths.h"

void TPageFilling::DeletePage(int32_t page) {
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i)->Page == page) Delete(i);
}

void TPageFilling::DeleteLast(int count) {
  for (; count > 0 && Count() > 0; --count) Delete(Count() - 1);
}

std::unique_ptr<TFilledArea> TPageFilling::ReadItem(TStream& stream) {
  auto a = std::make_unique<TFilledArea>();
  if (!stream.ReadInt32(a->Left) || !stream.ReadInt32(a->Top) || !stream.ReadInt32(a->Right) ||
      !stream.ReadInt32(a->Bottom) || !stream.ReadInt32(a->Page))
    return nullptr;
  return a;
}

bool TPageFilling::WriteItem(TStream& stream, const TFilledArea& a) const {
  return stream.WriteInt32(a.Left) && stream.WriteInt32(a.Top) && stream.WriteInt32(a.Right) &&
         stream.WriteInt32(a.Bottom) && stream.WriteInt32(a.Page);
}

std::string PageFillingPath(const std::string& programFolder) {
  return WritableFolder(programFolder) + PageFillingFileName;
}

void LoadPageFilling(TPageFilling& list, const std::string& path) {
  list.Clear();
  auto file = TFileStream::OpenRead(path);
  if (!file) return;
  // A count larger than the file holds stops at the first incomplete record:
  // the areas are read one by one, nothing is reserved from the count.
  list.LoadFromStream(*file);
}

bool SavePageFilling(const TPageFilling& list, const std::string& path) { return list.SaveToFile(path); }
