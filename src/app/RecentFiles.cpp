/*
 * Keeps the list of recent paths in memory, newest first, and moves it to and from its file. Load
 * and Add pass each path through the same test and keep out duplicates, so the list holds distinct
 * absolute paths, at most MaxCount of them.
 */
#include "app/RecentFiles.h"

#include <algorithm>
#include <cctype>

#include "base/Stream.h"

namespace {
constexpr const char* Signature = "TWRECENT";

bool Acceptable(const std::string& path) {
  return !path.empty() && path[0] == '/' && path.find_first_of("\n\r") == std::string::npos;
}
}  // namespace

void TRecentFiles::Load(const std::string& fileName) {
  items_.clear();
  auto stream = TFileStream::OpenRead(fileName);
  if (!stream) return;
  std::string signature;
  int32_t count = 0;
  if (!ReadStreamString(*stream, signature) || signature != Signature || !stream->ReadInt32(count) || count < 0 ||
      count > static_cast<int32_t>(MaxCount))
    return;
  // Filled aside and moved in at the end: a file cut off in its third path gives an empty list,
  // not two entries.
  std::vector<std::string> items;
  for (int32_t i = 0; i < count; ++i) {
    std::string path;
    if (!ReadStreamString(*stream, path)) return;
    if (Acceptable(path) && std::find(items.begin(), items.end(), path) == items.end()) items.push_back(path);
  }
  items_ = std::move(items);
}

bool TRecentFiles::Save(const std::string& fileName) const {
  auto stream = TFileStream::Create(fileName);
  if (!stream) return false;
  bool ok = WriteStreamString(*stream, Signature) && stream->WriteInt32(static_cast<int32_t>(items_.size()));
  for (const auto& path : items_) ok = ok && WriteStreamString(*stream, path);
  // Commit is reached when every write has succeeded; after a failed one the function returns
  // false without it.
  return ok && stream->Commit();
}

void TRecentFiles::Add(const std::string& path) {
  if (!Acceptable(path)) return;
  Remove(path);
  items_.insert(items_.begin(), path);
  if (items_.size() > MaxCount) items_.resize(MaxCount);
}

void TRecentFiles::Remove(const std::string& path) { items_.erase(std::remove(items_.begin(), items_.end(), path), items_.end()); }

bool TRecentFiles::IsCollection(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  // Taken as unsigned char because tolower is undefined for negative values, which bytes of a
  // UTF-8 name can be.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".col";
}
