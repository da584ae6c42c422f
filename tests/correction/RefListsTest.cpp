/*
 * Exercises the reference colour and region lists, and the length-prefixed strings stored with
 * them. The colour tests build a list, write it to a memory stream or a temporary file, and read
 * it back into another list, so the exact byte layout matters as much as the values. Damaged input
 * is produced by cutting or hand-writing those bytes. The region tests stay in memory: a list
 * takes each entry as a unique_ptr and hands out raw pointers, which the tests use to check
 * identity and order.
 */
#include "correction/RefLists.h"

#include <gtest/gtest.h>

#include "AddressCap.h"
#include "TestFiles.h"

namespace {

std::unique_ptr<TRefRegion> Region(uint8_t kind, TRect rect = {}, TColorRef colour = 0) {
  auto r = std::make_unique<TRefRegion>();
  r->Kind = kind;
  r->Rect = rect;
  r->Color = colour;
  return r;
}

std::unique_ptr<TRefColor> Colour(uint8_t r, uint8_t g, uint8_t b, std::string comment = {}, uint8_t selected = 0) {
  auto c = std::make_unique<TRefColor>();
  c->R = r, c->G = g, c->B = b, c->Selected = selected;
  c->Comment = std::move(comment);
  return c;
}

// Comments are "c0", "c1" and so on, so they take two bytes each while n is at most 10. The
// cut-stream test computes its offsets from that size.
TMemoryStream SavedCollection(int n) {
  TRefColorList list;
  for (int i = 0; i < n; ++i) list.Add(Colour(uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), "c" + std::to_string(i)));
  TMemoryStream s;
  EXPECT_TRUE(list.SaveToStream(s));
  return s;
}

}  // namespace

TEST(RefColorList, StreamRoundTripAndItemLayout) {
  TRefColorList list;
  list.Add(Colour(10, 20, 30, "", 1));
  list.Add(Colour(1, 2, 3, "line 1\r\nline 2"));
  TMemoryStream s;
  ASSERT_TRUE(list.SaveToStream(s));
  // The count comes first as a little-endian 32-bit 2. Each item is then the selected flag, R, G,
  // B, a 32-bit comment length and the comment bytes. The second comment has 6 + 2 + 6 = 14 bytes,
  // which follow this head, so the stream holds 34 bytes.
  const std::vector<uint8_t> head = {2, 0, 0, 0, 1, 10, 20, 30, 0, 0, 0, 0, 0, 1, 2, 3, 14, 0, 0, 0};
  ASSERT_EQ(s.Data().size(), head.size() + 14);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), s.Data().begin()));

  TRefColorList back;
  // Writing leaves the position at the end, so the stream has to be rewound before it is read.
  s.Seek(0);
  ASSERT_TRUE(back.LoadFromStream(s));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Items(0)->Selected, 0);  // selection is not taken from the file
  EXPECT_EQ(back.Items(0)->B, 30);
  EXPECT_EQ(back.Items(1)->Comment, "line 1\r\nline 2");
}

TEST(RefColorList, CountZeroOrNegativeLoadsEmpty) {
  for (int32_t count : {0, -5}) {
    TRefColorList list;
    // The item added beforehand shows that a load replaces the old contents instead of appending
    // to them.
    list.Add(Colour(1, 1, 1));
    TMemoryStream s;
    s.WriteInt32(count);
    s.Seek(0);
    EXPECT_TRUE(list.LoadFromStream(s));
    EXPECT_EQ(list.Count(), 0);
  }
}

TEST(RefColorList, CutStreamKeepsItemsReadSoFar) {
  TMemoryStream full = SavedCollection(5);
  // Cut in the middle of the third item: count + two items of 4 + 4 + 2 bytes, then 3 bytes.
  std::vector<uint8_t> cut(full.Data().begin(), full.Data().begin() + 4 + 2 * 10 + 3);
  // The three leftover bytes are the flag, R and G of the third item, so the read stops before B.
  // The header still promises five items, hence false, yet the two complete ones remain.
  TMemoryStream s(cut);
  TRefColorList list;
  EXPECT_FALSE(list.LoadFromStream(s));
  EXPECT_EQ(list.Count(), 2);
}

// Without the length check the 2 GB string would be allocated and filled
// (Linux over-commits) and the short read would give the same false. An
// address-space cap cannot tell either: the stream catches std::bad_alloc.
// So the read runs in a child that reports its peak resident growth.
TEST(RefColorList, HugeCommentLengthIsAReadErrorNotAnAllocation) {
  // The length bytes FF FF FF 7F are 2147483647 in little-endian order, with a single byte of text
  // behind them. The second input has all 32 bits set, which is -1 when read as signed, and no
  // text at all.
  std::vector<uint8_t> bytes = {1, 0, 0, 0, 0, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};
  for (auto b : {std::vector<uint8_t>(bytes), std::vector<uint8_t>{1, 0, 0, 0, 0, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF}}) {
    uint64_t peakGrowth;
    // The lambda runs in the child, so its outcome comes back only as this number: 0 means the
    // load failed and left the list empty. The growth limit below is 64 << 20 = 67108864 bytes,
    // far under the claimed 2 GB.
    const int result = RunMeasuringPeakResident(
        [&] {
          TMemoryStream s(b);
          TRefColorList list;
          const bool loaded = list.LoadFromStream(s);
          return loaded ? 1 : list.Count() == 0 ? 0 : 2;
        },
        peakGrowth);
    EXPECT_EQ(result, 0) << "1: loaded, 2: items kept";
    EXPECT_LT(peakGrowth, uint64_t{64} << 20);
  }
}

TEST(RefColorList, FailedWriteReachesSaveToStream) {
  TRefColorList list;
  list.Add(Colour(1, 2, 3, "some comment"));
  TMemoryStream s;
  // The whole collection needs 4 + 4 + 4 + 12 = 24 bytes. Ten bytes run out inside the comment
  // length, after the count and the colour were written.
  s.SetWriteLimit(10);
  EXPECT_FALSE(list.SaveToStream(s));
}

TEST(RefColorList, FileRoundTripAndFailures) {
  TempDir dir;
  TRefColorList list;
  list.Add(Colour(9, 8, 7, "x"));
  ASSERT_TRUE(list.SaveToFile(dir / "c.col"));
  TRefColorList back;
  ASSERT_TRUE(back.LoadFromFile(dir / "c.col"));
  EXPECT_EQ(back.Items(0)->R, 9);
  EXPECT_FALSE(back.LoadFromFile(dir / "missing.col"));
  // Saving does not create missing folders; it reports failure.
  EXPECT_FALSE(list.SaveToFile(dir / "no/such/folder.col"));
}

TEST(RefColorList, SelectionOperations) {
  TRefColorList list;
  // Items 2 and 5 are selected. The query below returns the first of them, while the deletion
  // removes both and leaves 7 - 2 = 5. With nothing selected, deletion answers -1 and the query
  // false.
  for (int i = 0; i < 7; ++i) list.Add(Colour(uint8_t(i), 0, 0, "", i == 2 || i == 5));
  uint8_t r, g, b;
  std::string comment;
  ASSERT_TRUE(list.GetSelectedColor(r, g, b, comment));
  EXPECT_EQ(r, 2);
  EXPECT_EQ(list.DeleteSelected(), 2);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.DeleteSelected(), -1);
  EXPECT_FALSE(list.GetSelectedColor(r, g, b, comment));
  list.Items(4)->Selected = 1;
  list.ClearSelection();
  EXPECT_EQ(list.FindSelected(), nullptr);
}

TEST(MyList, DeleteRemoveAndMoveIgnoreWhatIsNotThere) {
  TRefRegionList list;
  TRefRegion* a = list.Add(Region(rkColor));
  TRefRegion* b = list.Add(Region(rkColor));
  TRefRegion outsider;
  // With two entries the valid indexes are 0 and 1, so -1 and 2 are the nearest ones outside. A
  // null pointer and an entry the list does not own must likewise leave it unchanged.
  list.Delete(-1);
  list.Delete(2);
  list.Remove(nullptr);
  list.Remove(&outsider);
  EXPECT_EQ(list.Count(), 2);
  list.Move(0, 1);
  EXPECT_EQ(list.Items(0), b);
  EXPECT_EQ(list.Items(1), a);
  list.Remove(a);
  EXPECT_EQ(list.Count(), 1);
  // The list owned this entry, so after the removal the pointer serves only as a value to search
  // for and must not be dereferenced.
  EXPECT_EQ(list.IndexOf(a), -1);
}

TEST(RefRegionList, ReplaceKindFreesTheOldOneAndPutsTheNewFirst) {
  TRefRegionList list;
  list.Add(Region(rkBlack, {1, 1, 2, 2}));
  list.Add(Region(rkColor, {3, 3, 4, 4}));
  list.Add(Region(rkWhite, {5, 6, 7, 8}));
  TRect old{};
  auto white = Region(rkWhite, {10, 10, 20, 20});
  // Take the raw pointer before the move below, which leaves the unique_ptr null.
  TRefRegion* added = white.get();
  // True means an entry of the same kind was replaced, and its rectangle is handed back in old.
  // The white entry sat at index 2, but its successor goes to index 0, and the count stays 3.
  EXPECT_TRUE(list.ReplaceKind(std::move(white), old));
  EXPECT_EQ(old, (TRect{5, 6, 7, 8}));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(0), added);
  EXPECT_EQ(list.FindKind(rkWhite), added);
  // No gray entry exists yet, so the answer is false, but the new region is still inserted at the
  // front.
  EXPECT_FALSE(list.ReplaceKind(Region(rkGray), old));
  EXPECT_EQ(list.Items(0)->Kind, rkGray);
}

TEST(RefRegionList, ActiveRegion) {
  TRefRegionList list;
  TRefRegion* a = list.Add(Region(rkColor));
  TRefRegion* b = list.Add(Region(rkColor));
  // The result is the entry that lost its active state, which the caller has to repaint; null
  // means there is none.
  EXPECT_EQ(list.SetActive(a), nullptr);
  EXPECT_EQ(list.SetActive(a), nullptr);  // already active: nothing to repaint
  EXPECT_TRUE(a->Active);
  EXPECT_EQ(list.SetActive(b), a);
  EXPECT_FALSE(a->Active);
  EXPECT_EQ(list.FindActive(), b);
  EXPECT_EQ(list.ClearActive(), b);
  EXPECT_EQ(list.FindActive(), nullptr);
}

TEST(RefRegionList, NumberColorGroupsInOrderOfFirstAppearance) {
  const TColorRef A = MakeColorRef(1, 0, 0), B = MakeColorRef(0, 1, 0), C = MakeColorRef(0, 0, 1);
  TRefRegionList list;
  EXPECT_EQ(list.NumberColorGroups(rkColor), 0);
  // The preset 77 would be overwritten if numbering touched kinds other than the one asked for.
  list.Add(Region(rkWhite))->Group = 77;
  for (TColorRef c : {A, B, A, C}) list.Add(Region(rkColor, {}, c));
  EXPECT_EQ(list.NumberColorGroups(rkColor), 3);
  EXPECT_EQ(list.Items(0)->Group, 77);  // other kinds untouched
  // A opens group 0, B group 1, the second A rejoins group 0 and C opens group 2. The returned 3
  // is the number of distinct colours.
  const int expected[] = {0, 1, 0, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Items(i + 1)->Group, expected[i]);
}

TEST(StreamString, LayoutAndErrors) {
  TMemoryStream s;
  ASSERT_TRUE(WriteStreamString(s, "abc"));
  ASSERT_TRUE(WriteStreamString(s, ""));
  EXPECT_EQ(s.Data(), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0}));
  s.Seek(0);
  // Both strings start non-empty, so that reading the empty string proves the old text is
  // replaced.
  std::string a = "x", b = "y";
  ASSERT_TRUE(ReadStreamString(s, a));
  ASSERT_TRUE(ReadStreamString(s, b));
  EXPECT_EQ(a, "abc");
  EXPECT_EQ(b, "");
  EXPECT_FALSE(ReadStreamString(s, a));  // nothing left
  // The length promises five bytes, but only two follow.
  TMemoryStream longer(std::vector<uint8_t>{5, 0, 0, 0, 'a', 'b'});
  EXPECT_FALSE(ReadStreamString(longer, a));
  EXPECT_EQ(a, "abc");  // untouched on failure
}
