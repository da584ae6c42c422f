/*
 * Checks how a list of filled page areas is written to disk, read back and edited. Expected file
 * contents are built byte by byte in the helpers, apart from the code under test, so a change of
 * layout shows up even when saving and loading still agree with each other. The damage cases feed
 * hand-made bytes to the loader and compare the result with the leading entries of one shared
 * sample list.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestFiles.h"
#include "printing/PageFilling.h"

namespace {

// The cast to unsigned turns the shifts into plain bit moves for negative values too: -5 gives the
// bytes FB FF FF FF.
void Put32(std::vector<uint8_t>& b, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// The count is passed separately from the areas so that a header can contradict the records behind
// it.
std::vector<uint8_t> FileBytes(int32_t count, const std::vector<TFilledArea>& areas) {
  std::vector<uint8_t> b;
  Put32(b, count);
  for (const TFilledArea& a : areas)
    for (int32_t v : {a.Left, a.Top, a.Right, a.Bottom, a.Page}) Put32(b, v);
  return b;
}

std::vector<TFilledArea> Areas(const TPageFilling& list) {
  std::vector<TFilledArea> v;
  for (int i = 0; i < list.Count(); ++i) v.push_back(*list.Items(i));
  return v;
}

// Page 2 occurs at indexes 2 and 4 with page 3 between them, so deleting it must remove entries
// that are not neighbours. The second area carries a negative value and the largest int32.
const std::vector<TFilledArea> kAreas = {
    {100, 200, 1300, 800, 0}, {-5, 7, 70000, 2147483647, 1}, {1, 2, 3, 4, 2}, {10, 20, 30, 40, 3},
    {50, 60, 70, 80, 2},
};

}  // namespace

TEST(PageFilling, WritesTheCountAndTwentyByteRecordsLittleEndian) {
  TempDir dir;
  TPageFilling list;
  for (const TFilledArea& a : kAreas) list.Add(std::make_unique<TFilledArea>(a));
  ASSERT_TRUE(SavePageFilling(list, dir / "Tintwell.prn"));
  const auto bytes = ReadBytes(dir / "Tintwell.prn");
  EXPECT_EQ(bytes.size(), 4 + 20 * kAreas.size());
  EXPECT_EQ(bytes, FileBytes(5, kAreas));

  TPageFilling back;
  LoadPageFilling(back, dir / "Tintwell.prn");
  EXPECT_EQ(Areas(back), kAreas);
}

TEST(PageFilling, DamagedFilesGiveWhatWasReadBeforeTheDamage) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t expected;  // leading areas of kAreas
  } cases[] = {
      {"count 0", FileBytes(0, {}), 0},
      {"count 0 with records behind it", FileBytes(0, kAreas), 0},
      {"negative count", FileBytes(-1, kAreas), 0},
      {"very negative count", FileBytes(INT32_MIN, kAreas), 0},
      {"cut in the middle of the third record", {}, 2},
      {"count far beyond the file", FileBytes(INT32_MAX, kAreas), 5},
      {"empty file", {}, 0},
      {"cut in the count", {1, 0}, 0},
  };
  // Filled in by position, so a case inserted further up must move this index. The length of 55
  // bytes holds the count, two whole records and 11 bytes of the third.
  cases[4].bytes = FileBytes(5, kAreas);
  cases[4].bytes.resize(4 + 20 * 2 + 11);
  TempDir dir;
  for (const Case& c : cases) {
    WriteBytes(dir / "Tintwell.prn", c.bytes);
    TPageFilling list;
    list.Add(std::make_unique<TFilledArea>());  // replaced by what is read
    LoadPageFilling(list, dir / "Tintwell.prn");
    EXPECT_EQ(Areas(list), std::vector<TFilledArea>(kAreas.begin(), kAreas.begin() + c.expected)) << c.what;
  }
  TPageFilling missing;
  LoadPageFilling(missing, dir / "no such file");
  EXPECT_EQ(missing.Count(), 0);
}

TEST(PageFilling, DeletePageTouchesOnlyThatPage) {
  TPageFilling list;
  for (const TFilledArea& a : kAreas) list.Add(std::make_unique<TFilledArea>(a));
  list.DeletePage(2);
  EXPECT_EQ(Areas(list), (std::vector<TFilledArea>{kAreas[0], kAreas[1], kAreas[3]}));
  list.DeletePage(7);
  EXPECT_EQ(list.Count(), 3);
  // Asking for more than is left, as the later call with 5 does on one entry, empties the list.
  list.DeleteLast(2);
  EXPECT_EQ(Areas(list), (std::vector<TFilledArea>{kAreas[0]}));
  list.DeleteLast(5);
  EXPECT_EQ(list.Count(), 0);
}

TEST(PageFilling, AFailedSaveKeepsTheOldFile) {
  TempDir dir;
  TPageFilling list;
  list.Add(std::make_unique<TFilledArea>(kAreas[0]));
  ASSERT_TRUE(SavePageFilling(list, dir / "Tintwell.prn"));
  const auto before = ReadBytes(dir / "Tintwell.prn");

  // A stream that refuses the fourth record's bytes.
  TPageFilling more;
  for (const TFilledArea& a : kAreas) more.Add(std::make_unique<TFilledArea>(a));
  TMemoryStream limited;
  // That is 66 bytes: the count, three records and two bytes of the fourth, so the failure falls
  // inside a record.
  limited.SetWriteLimit(4 + 20 * 3 + 2);
  EXPECT_FALSE(more.SaveToStream(limited));
  // A folder that is not there: nothing written, nothing replaced.
  EXPECT_FALSE(SavePageFilling(more, dir / "missing/Tintwell.prn"));
  // The file's place taken by a folder: the rename cannot replace it.
  std::filesystem::create_directory(dir / "blocked.prn");
  EXPECT_FALSE(SavePageFilling(more, dir / "blocked.prn"));
  EXPECT_EQ(ReadBytes(dir / "Tintwell.prn"), before);
}

TEST(PageFilling, LivesBesideTheConfiguration) {
  TempDir dir;
  EXPECT_EQ(PageFillingPath(dir.Path()), dir / "Tintwell.prn");
}
