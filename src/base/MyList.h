#pragma once
// TMyList: an ordered list of heap items that the list owns, stored on a
// stream as an int32 count followed by the items. Derived lists say how one
// item is read and written.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/Stream.h"

template <class T>
class TMyList {
 public:
  virtual ~TMyList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  T* Items(int index) const { return items_[static_cast<size_t>(index)].get(); }
  T* Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
  }
  T* Insert(int index, std::unique_ptr<T> item) {
    index = std::clamp(index, 0, Count());
    return items_.insert(items_.begin() + index, std::move(item))->get();
  }
  int IndexOf(const T* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].get() == item) return static_cast<int>(i);
    return -1;
  }
  // Moves the item at `from` so that it stands at `to`.
  void Move(int from, int to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
    auto item = std::move(items_[static_cast<size_t>(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(item));
  }
  // Out-of-range indexes do nothing.
  void Delete(int index) {
    if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
  }
  // Null or an item not in the list: nothing.
  void Remove(const T* item) {
    if (item) Delete(IndexOf(item));
  }
  void Clear() {
    while (!items_.empty()) items_.pop_back();
  }

  // Replaces the contents; on an error the items read so far stay.
  virtual bool LoadFromStream(TStream& stream) {
    Clear();
    int32_t count;
    if (!stream.ReadInt32(count)) return false;
    for (int32_t i = 0; i < count; ++i) {
      auto item = ReadItem(stream);
      if (!item) return false;
      Add(std::move(item));
    }
    return true;
  }
  virtual bool SaveToStream(TStream& stream) const {
    if (!stream.WriteInt32(Count())) return false;
    for (const auto& item : items_)
      if (!WriteItem(stream, *item)) return false;
    return true;
  }
  virtual std::unique_ptr<T> ReadItem(TStream& stream) = 0;
  virtual bool WriteItem(TStream& stream, const T& item) const = 0;

  bool LoadFromFile(const std::string& fileName) {
    auto f = TFileStream::OpenRead(fileName);
    return f && LoadFromStream(*f);
  }
  // The previous file stays as it was when saving fails.
  bool SaveToFile(const std::string& fileName) const {
    auto f = TFileStream::Create(fileName);
    return f && SaveToStream(*f) && f->Commit();
  }

  static bool ReadString(TStream& stream, std::string& s) { return ReadStreamString(stream, s); }
  static bool WriteString(TStream& stream, const std::string& s) { return WriteStreamString(stream, s); }

 private:
  std::vector<std::unique_ptr<T>> items_;
};
