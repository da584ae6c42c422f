#pragma once
// "Open recent": the last pictures and collections the user opened, newest
// first, kept in a small file of their own beside Tintwell.cfg (whose block
// stays as it is).
//
// File layout (little-endian, as the program's other files): stream string
// "TWRECENT", int32 count (0..10), then count stream strings, each a full
// path.
#include <string>
#include <vector>

class TRecentFiles {
 public:
  static constexpr size_t MaxCount = 10;
  static constexpr const char* FileNameInFolder = "Tintwell.rcn";

  // Reads fileName; a missing or unreadable file gives an empty list.
  void Load(const std::string& fileName);
  // Writes the list (beside the old file, then renamed over it).
  bool Save(const std::string& fileName) const;

  // Puts path first; an entry already listed moves up; the oldest beyond
  // MaxCount drops out. Relative paths and names with a line break are
  // ignored: the menu could not show them honestly.
  void Add(const std::string& path);
  void Remove(const std::string& path);
  const std::vector<std::string>& Items() const { return items_; }

  // A collection file (".col") rather than a picture.
  static bool IsCollection(const std::string& path);

 private:
  std::vector<std::string> items_;
};
