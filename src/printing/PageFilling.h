#pragma once
// The used areas of the four remembered sheets and their file Tintwell.prn:
// the list's stream, an int32 count then 20-byte records, little-endian.
#include <cstdint>
#include <memory>
#include <string>

#include "base/MyList.h"

struct TFilledArea {
  int32_t Left = 0;    // page coordinates of the printer that printed it
  int32_t Top = 0;
  int32_t Right = 0;   // Left + the printed width
  int32_t Bottom = 0;  // Top + the printed height (not the title)
  int32_t Page = 0;    // 0..3: "Page 1" to "Page 4"
  bool operator==(const TFilledArea&) const = default;
};
constexpr size_t FilledAreaBytes = 20;

class TPageFilling : public TMyList<TFilledArea> {
 public:
  // Deletes every area of the page.
  void DeletePage(int32_t page);
  // Deletes the last `count` areas (those the latest Start appended).
  void DeleteLast(int count);

  std::unique_ptr<TFilledArea> ReadItem(TStream& stream) override;
  bool WriteItem(TStream& stream, const TFilledArea& item) const override;
};

constexpr const char* PageFillingFileName = "Tintwell.prn";
constexpr const char* PageFillingSaveFailedText = "The used areas of the sheets could not be saved.";

// Tintwell.prn beside Tintwell.cfg: in the program folder, or in the
// writable folder when the program folder is read-only.
std::string PageFillingPath(const std::string& programFolder);
// Reads the file into `list`: a missing file gives an empty list, a damaged
// one the areas read before the damage. Never reports anything.
void LoadPageFilling(TPageFilling& list, const std::string& path);
// Writes the whole list; false leaves the previous file as it was.
bool SavePageFilling(const TPageFilling& list, const std::string& path);
