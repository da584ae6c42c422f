// Collection files and the behaviour of the collection behind the strip.
#include <gtest/gtest.h>

#include <filesystem>

#include "AddressCap.h"
#include "FakeMessageBoxes.h"
#include "TestFiles.h"
#include "correction/CollectionFile.h"
#include "correction/ColorCollection.h"

namespace {

// Low byte first, whatever the byte order of the host. The cast to unsigned keeps the bit pattern
// of negative lengths: -5 becomes FB FF FF FF.
std::vector<uint8_t> Le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The bare characters, without length or terminator, so each caller puts a matching Le32 in front
// or a deliberately wrong one.
std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// The main window's side of the collection, as the strip sees it.
struct Collection {
  TRefColorList list;
  std::string fileName;
  bool modified = false;
  TProgramConfiguration config = ZeroConfiguration();
  FakeMessageBoxes boxes;
  // Must stay the last member: members are initialised in order of declaration, and this one is
  // constructed from the five above. The tests see what it does through them, for example AddColor
  // fills list and sets modified.
  TColorCollection c{list, fileName, modified, config, boxes};

  // Red is ten times the index, so a colour can still be told by its red after moves and
  // deletions; this holds up to 26 colours, then uint8_t wraps. As it goes through AddColor, it
  // also sets modified and leaves the last colour selected.
  void Fill(int n) {
    for (int i = 0; i < n; ++i) c.AddColor(uint8_t(10 * i), uint8_t(10 * i + 1), uint8_t(10 * i + 2), "c" + std::to_string(i));
  }
  std::vector<int> Reds() const {
    std::vector<int> r;
    for (int i = 0; i < list.Count(); ++i) r.push_back(list.Items(i)->R);
    return r;
  }
};

}  // namespace

TEST(CollectionFile, SavedLayoutAndReopenSelectsTheFirstColour) {
  TempDir dir;
  Collection a;
  a.c.AddColor(1, 2, 3, "");
  a.c.AddColor(4, 5, 6, "two\r\nlines");
  a.c.AddColor(7, 8, 9, "x");  // the current colour is written with 1
  ASSERT_TRUE(a.modified);
  a.c.SaveCollection(dir / "a.col");
  EXPECT_FALSE(a.modified);
  EXPECT_EQ(a.fileName, dir / "a.col");
  EXPECT_EQ(a.c.Hint(), "a.col");
  EXPECT_TRUE(a.boxes.shown.empty());
  // The layout is a signature with its length, the number of colours, then for each colour a
  // selection byte, R, G, B, the comment length and the comment. The line break counts as two
  // bytes: 3 + 2 + 5 = 10.
  const auto expected = Concat({Le32(7), Text("MTW0001"), Le32(3),                 //
                                {0, 1, 2, 3}, Le32(0),                             //
                                {0, 4, 5, 6}, Le32(10), Text("two\r\nlines"),      //
                                {1, 7, 8, 9}, Le32(1), Text("x")});
  EXPECT_EQ(ReadBytes(dir / "a.col"), expected);

  Collection b;
  // Two colours and a set flag beforehand show that opening replaces the list instead of appending
  // to it, and clears the flag.
  b.Fill(2);
  b.modified = true;
  b.c.OpenCollection(dir / "a.col");
  EXPECT_TRUE(b.boxes.shown.empty());
  EXPECT_FALSE(b.modified);
  ASSERT_EQ(b.list.Count(), 3);
  EXPECT_EQ(b.c.SelectedIndex(), 0);
  // The file marks the third colour as selected, but opening selects the first, so the stored mark
  // has to be dropped or two colours would be selected at once.
  EXPECT_EQ(b.list.Items(2)->Selected, 0);
  EXPECT_EQ(b.list.Items(1)->Comment, "two\r\nlines");
  EXPECT_EQ(b.c.ScrollPosition(), 0);
  EXPECT_EQ(b.c.RGBLabel(), "R:1, G:2, B:3");
  EXPECT_EQ((std::array{b.config.CurrentColor[0], b.config.CurrentColor[1], b.config.CurrentColor[2]}),
            (std::array<uint8_t, 3>{1, 2, 3}));
}

TEST(CollectionFile, EmptyCollectionIsFifteenBytesAndReopensEmpty) {
  TempDir dir;
  Collection a;
  a.c.SaveCollection(dir / "e.col");
  // 4 bytes of length, 7 of signature and 4 for the count of zero make the fifteen.
  EXPECT_EQ(ReadBytes(dir / "e.col"), Concat({Le32(7), Text("MTW0001"), Le32(0)}));
  Collection b;
  b.Fill(1);
  b.c.OpenCollection(dir / "e.col");
  EXPECT_TRUE(b.boxes.shown.empty());
  EXPECT_EQ(b.list.Count(), 0);
  EXPECT_EQ(b.fileName, dir / "e.col");
  EXPECT_EQ(b.c.RGBLabel(), "");
  EXPECT_FALSE(b.c.CanEdit());
}

TEST(CollectionFile, BadFilesEmptyTheCollectionWithAReadError) {
  // 15 bytes of header, 10 for the first colour and 8 for the second make 33. Cutting 3 off leaves
  // a single byte of the second comment's length.
  const auto good = Concat({Le32(7), Text("MTW0001"), Le32(2), {0, 1, 2, 3}, Le32(2), Text("ab"), {0, 4, 5, 6}, Le32(0)});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty file", {}},
      {"other signature", Concat({Le32(7), Text("MTW0002"), Le32(0)})},
      {"signature longer than the file", Concat({Le32(0x7fffffff), Text("MTW0001")})},
      {"cut in the second item", std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"comment longer than the file", Concat({Le32(7), Text("MTW0001"), Le32(1), {0, 1, 2, 3}, Le32(1000), Text("ab")})},
      {"comment length of 2 GB", Concat({Le32(7), Text("MTW0001"), Le32(1), {0, 1, 2, 3}, Le32(0x7ffffff0), Text("ab")})},
      {"negative comment length", Concat({Le32(7), Text("MTW0001"), Le32(1), {0, 1, 2, 3}, Le32(-5)})},
      {"huge count, no items", Concat({Le32(7), Text("MTW0001"), Le32(0x7fffffff)})},
  };
  TempDir dir;
  // Each open runs in a child under an address-space cap and again measuring
  // its peak resident growth: lengths and counts the file cannot back must be
  // refused before anything is allocated for them.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    WriteBytes(dir / "bad.col", k.bytes);
    uint64_t peakGrowth = 0;
    // The verdict travels back from the child as a number, because a failed gtest check inside the
    // child would not be counted in this process.
    const int result = RunCappedAndMeasured(
        [&] {
          Collection c;
          // Fill sets modified and the next line sets a name, so the final check proves that the
          // failed open cleared list, name and flag, not that they were empty from the start.
          c.Fill(3);
          c.fileName = "old.col";
          c.c.OpenCollection(dir / "bad.col");
          // The size is tested first, so shown[0] is not read when no message came.
          if (c.boxes.shown.size() != 1 || c.boxes.shown[0].caption != "Error" ||
              c.boxes.shown[0].text != "Collection file read error.")
            return 2;
          return c.list.Count() == 0 && c.fileName.empty() && !c.modified && !c.c.CanEdit() ? 1 : 3;
        },
        peakGrowth);
    EXPECT_EQ(result, 1) << "2: not the one read-error message, 3: the collection was not emptied";
    // The limit is 64 MiB, far below the 2 GB that the largest lengths and counts claim.
    EXPECT_LT(peakGrowth, uint64_t{64} << 20);
  }
  // The good file itself loads.
  WriteBytes(dir / "good.col", good);
  Collection ok;
  ok.c.OpenCollection(dir / "good.col");
  EXPECT_TRUE(ok.boxes.shown.empty());
  EXPECT_EQ(ok.Reds(), (std::vector<int>{1, 4}));
}

TEST(CollectionFile, MissingFileKeepsTheCollectionAndForgetsTheName) {
  Collection c;
  c.Fill(2);
  c.c.OpenCollection("/nonexistent/x.col");
  ASSERT_EQ(c.boxes.shown.size(), 1u);
  EXPECT_EQ(c.boxes.shown[0].text, "Collection file /nonexistent/x.col not found.");
  EXPECT_EQ(c.list.Count(), 2);
  // Fill had set the flag; a missing file leaves it alone, while a damaged one clears it along
  // with the list.
  EXPECT_TRUE(c.modified);
  EXPECT_EQ(c.fileName, "");

  Collection none;  // no name: nothing at all
  none.c.OpenCollection("");
  EXPECT_TRUE(none.boxes.shown.empty());
}

TEST(CollectionFile, FailedSavesKeepNameFlagAndPreviousFile) {
  // A write error on the stream is reported by WriteCollection.
  TRefColorList list;
  list.Add(std::make_unique<TRefColor>(TRefColor{1, 1, 2, 3, "comment"}));
  TMemoryStream full;
  // This colour needs 15 + 4 + 4 + 7 = 30 bytes, so the limit of 20 is reached inside the record,
  // after the header has gone through.
  full.SetWriteLimit(20);
  EXPECT_FALSE(WriteCollection(full, list));

  // A file that cannot be created: the user is told, the name and the flag stay.
  TempDir dir;
  Collection c;
  c.Fill(1);
  c.c.SaveCollection(dir / "a.col");
  // The successful save cleared the flag and this sets it again, so the check below can tell
  // whether the failed save wrongly clears it.
  c.c.AddColor(9, 9, 9, "");
  c.c.SaveCollection(dir / "missing-folder/b.col");
  EXPECT_TRUE(c.modified);
  EXPECT_EQ(c.fileName, dir / "a.col");
  ASSERT_EQ(c.boxes.shown.size(), 1u);
  EXPECT_EQ(c.boxes.shown[0].text, "Collection file write error.");
  // The earlier file is untouched and no temporary file is left behind.
  Collection again;
  again.c.OpenCollection(dir / "a.col");
  // One colour, not two: the second was added after the save that succeeded.
  EXPECT_EQ(again.list.Count(), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST(ColorCollection, AddSelectsTheNewColourAndScrollsToIt) {
  Collection c;
  c.c.SetVisibleCells(3);
  c.Fill(5);
  EXPECT_EQ(c.c.SelectedIndex(), 4);
  // Five colours less three visible cells leave two scroll steps, so position 2 shows colours 2 to
  // 4 with the new one last.
  EXPECT_EQ(c.c.ScrollMax(), 2);
  EXPECT_EQ(c.c.ScrollPosition(), 2);
  EXPECT_TRUE(c.modified);
  EXPECT_EQ(c.c.RGBLabel(), "R:40, G:41, B:42");
  EXPECT_EQ(c.config.CurrentColor[0], 40);
  EXPECT_EQ(c.c.MoveMax(), 4);
  EXPECT_TRUE(c.c.MoveEnabled());
  EXPECT_EQ(c.c.MovePosition(), 4);
  int selected = 0;
  for (int i = 0; i < c.list.Count(); ++i) selected += c.list.Items(i)->Selected;
  // Selected is summed as 0 or 1, so this also finds an earlier colour that kept its mark.
  EXPECT_EQ(selected, 1);
}

TEST(ColorCollection, ClicksSelectOnlyCellsThatHoldAColour) {
  Collection c;
  c.c.SetVisibleCells(4);
  c.Fill(6);  // scrolled to 2: cells show colours 2..5
  // Cell numbers count from the scroll position: cell 1 at position 2 is colour 3.
  EXPECT_TRUE(c.c.ClickCell(1));
  EXPECT_EQ(c.c.SelectedIndex(), 3);
  EXPECT_EQ(c.c.CommentLabel(), "c3");
  c.c.SetScrollPosition(0);
  c.c.SetVisibleCells(10);  // a wider strip than the collection
  // Cell 7 would be colour 7, but the last is 5, so the click is refused and the selection stays.
  EXPECT_FALSE(c.c.ClickCell(7));
  EXPECT_EQ(c.c.SelectedIndex(), 3);
  c.c.SetScrollPosition(99);
  // Six colours fit into ten cells, so the largest position is 0 and 99 is limited to it.
  EXPECT_EQ(c.c.ScrollPosition(), 0);
}

TEST(ColorCollection, DeleteSelectsThePreviousColour) {
  Collection c;
  c.c.SetVisibleCells(2);
  c.Fill(3);
  c.c.SetScrollPosition(0);
  c.c.ClickCell(0);
  ASSERT_EQ(c.c.SelectedIndex(), 0);
  c.modified = false;
  c.c.DeleteSelected();
  EXPECT_EQ(c.Reds(), (std::vector<int>{10, 20}));
  EXPECT_EQ(c.c.SelectedIndex(), 0);  // the new first colour
  EXPECT_TRUE(c.modified);
  c.c.ClickCell(1);
  c.c.DeleteSelected();
  // Deleting the colour at index 1 selects the one before it, red 10.
  EXPECT_EQ(c.c.SelectedIndex(), 0);
  EXPECT_FALSE(c.c.MoveEnabled());  // one colour left
  c.c.DeleteSelected();
  EXPECT_EQ(c.list.Count(), 0);
  EXPECT_EQ(c.c.RGBLabel(), "");
  EXPECT_EQ(c.c.CommentLabel(), "");
  EXPECT_FALSE(c.c.CanEdit());
  EXPECT_EQ(c.config.CurrentColor[0], 10);  // keeps the last current colour
  c.modified = false;
  c.c.DeleteSelected();  // nothing selected: still counts as a change
  EXPECT_TRUE(c.modified);
}

TEST(ColorCollection, MoveKeepsTheColourVisibleAndTheFlagClear) {
  Collection c;
  c.c.SetVisibleCells(3);
  c.Fill(8);
  c.modified = false;
  c.c.SetScrollPosition(2);
  c.c.ClickCell(1);  // colour 3
  c.c.MoveSelectedTo(0);
  // The colour is taken out and inserted at the target index, and the others keep their order.
  EXPECT_EQ(c.Reds(), (std::vector<int>{30, 0, 10, 20, 40, 50, 60, 70}));
  EXPECT_EQ(c.c.ScrollPosition(), 0);  // before the first visible cell
  EXPECT_EQ(c.c.SelectedIndex(), 0);
  c.c.MoveSelectedTo(6);
  EXPECT_EQ(c.c.ScrollPosition(), 4);  // 6 - 3 + 1
  EXPECT_EQ(c.c.MovePosition(), 6);
  // Position 4 with three cells shows indices 4 to 6, so index 5 needs no scrolling.
  c.c.MoveSelectedTo(5);  // still visible: no scrolling
  EXPECT_EQ(c.c.ScrollPosition(), 4);
  EXPECT_EQ(c.Reds(), (std::vector<int>{0, 10, 20, 40, 50, 30, 60, 70}));
  // Unlike adding, editing and deleting, a move does not mark the collection as modified.
  EXPECT_FALSE(c.modified);
}

TEST(ColorCollection, EditAndCommentLabel) {
  Collection c;
  // With nothing selected there is no colour to edit, and the call reports this by returning
  // false.
  EXPECT_FALSE(c.c.EditSelected(1, 2, 3, "x"));
  c.c.AddColor(0, 0, 0, "");
  c.modified = false;
  EXPECT_TRUE(c.c.EditSelected(200, 100, 50, "first line\r\nsecond"));
  EXPECT_TRUE(c.modified);
  EXPECT_EQ(c.c.RGBLabel(), "R:200, G:100, B:50");
  // The label stops at the first line break.
  EXPECT_EQ(c.c.CommentLabel(), "first line");
  EXPECT_EQ(c.config.CurrentColor[2], 50);
}

TEST(CollectionFile, EveryTruncationIsAReadError) {
  TempDir dir;
  Collection a;
  a.c.AddColor(1, 2, 3, "one");
  a.c.AddColor(4, 5, 6, "");
  a.c.AddColor(7, 8, 9, "three\r\n3");
  a.c.SaveCollection(dir / "full.col");
  const auto full = ReadBytes(dir / "full.col");
  // The full file has 15 + 11 + 8 + 16 = 50 bytes, so lengths 0 to 49 are tried. A cut at 26 ends
  // exactly after the first colour and must still fail, because the header promises three.
  for (size_t n = 0; n < full.size(); ++n) {
    WriteBytes(dir / "cut.col", std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
    Collection c;
    c.c.OpenCollection(dir / "cut.col");
    // ASSERT rather than EXPECT, since the next line reads shown[0].
    ASSERT_EQ(c.boxes.shown.size(), 1u) << n;
    EXPECT_EQ(c.boxes.shown[0].text, "Collection file read error.") << n;
    EXPECT_EQ(c.list.Count(), 0) << n;
  }
  // The uncut file must load, or the errors above would prove nothing about the cuts.
  Collection c;
  c.c.OpenCollection(dir / "full.col");
  EXPECT_TRUE(c.boxes.shown.empty());
  EXPECT_EQ(c.Reds(), (std::vector<int>{1, 4, 7}));
}
