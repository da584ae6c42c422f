/*
 * Checks the helpers behind the selection tools: the table of tool modes, the conversion of mouse
 * points and bands to picture pixels, and the labels and deletion of region entries. The geometry
 * tests pass plain points and rectangles and compare the results. The list tests first fill a
 * region list with known kinds at known places, then look at labels, hits or the active entry.
 * Labels are derived from the current list contents, so they change when an entry is deleted.
 */
#include "correction/SelectionTools.h"

#include <gtest/gtest.h>

namespace {
// Regions of the given kinds, 5 x 5 each, 10 pixels apart along the top.
void Fill(TRefRegionList& list, std::initializer_list<uint8_t> kinds) {
  int i = 0;
  for (uint8_t k : kinds) {
    auto r = std::make_unique<TRefRegion>();
    r->Kind = k;
    // The entry at index 1 gets {10, 0, 15, 5}; the gaps let a test tell neighbours apart by their
    // x position.
    r->Rect = {10 * i, 0, 10 * i + 5, 5};
    list.Add(std::move(r));
    ++i;
  }
}

std::vector<std::string> Labels(const TRefRegionList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(RegionLabel(list, i));
  return out;
}
}  // namespace

TEST(SelectionTools, ModeTable) {
  EXPECT_STREQ(ToolModeInfo(3).Cursor, "CROSSW");
  EXPECT_EQ(ToolModeInfo(3).Kind, rkWhite);
  EXPECT_EQ(ToolModeInfo(4).Kind, rkBlack);
  EXPECT_EQ(ToolModeInfo(5).Kind, rkGray);
  EXPECT_EQ(ToolModeInfo(6).Kind, rkColor);
  EXPECT_EQ(ToolModeInfo(8).Kind, rkInternalArea);
  EXPECT_EQ(ToolModeInfo(9).Kind, rkExternalArea);
  EXPECT_STREQ(ToolModeInfo(8).Cursor, ToolModeInfo(9).Cursor);
  // Bands: zoom and areas 2 wide; regions, colour pick, cut 1; zoom out,
  // eyedropper and the arrow none.
  const int widths[ToolModeCount] = {0, 2, 0, 1, 1, 1, 1, 1, 2, 2, 1, 0};
  for (int m = 0; m < ToolModeCount; ++m) EXPECT_EQ(ToolModeInfo(m).PenWidth, widths[m]) << m;
  EXPECT_STREQ(ToolModeInfo(10).Hint,
               "Click and drag to select a region to cut; click the left mouse button to delete the region.");
  EXPECT_STREQ(ToolModeInfo(11).Hint, "");
  // Unknown modes behave as the arrow.
  EXPECT_EQ(&ToolModeInfo(12), &ToolModeInfo(0));
  // Comparing addresses proves that such a mode yields the very entry of mode 0, not a copy with
  // equal fields.
  EXPECT_EQ(&ToolModeInfo(-1), &ToolModeInfo(0));
}

TEST(SelectionTools, SnapToPixel) {
  struct Case {
    TPoint client;
    int sx, sy, zoom;
    bool moving;
    TPoint want;
  } cases[] = {
      {{13, 7}, 0, 0, 4, false, {12, 4}},   // 4:1: the pixel's top-left
      {{13, 7}, 0, 0, 4, true, {16, 8}},    // moving corner: its far side
      {{13, 7}, 2, 1, 4, false, {10, 7}},   // scrolled by (2, 1): display (15, 8)
      {{13, 7}, 0, 0, 1, true, {13, 7}},    // 1:1 unchanged, no growth
      {{13, 7}, 0, 0, -2, true, {13, 7}},   // 1:2: every screen pixel is a picture pixel pair
  };
  for (const Case& c : cases) {
    // The scroll offset is added before snapping and taken off afterwards. In the scrolled case x
    // is 13 + 2 = 15, snapped to 12, then 12 - 2 = 10; y is 7 + 1 = 8, already on a boundary, then
    // 8 - 1 = 7. A moving corner gains one more zoomed pixel: 12 + 4 = 16.
    const TPoint p = SnapToPixel(c.client, c.sx, c.sy, c.zoom, c.moving);
    EXPECT_EQ(p.X, c.want.X) << c.zoom << " " << c.moving;
    EXPECT_EQ(p.Y, c.want.Y) << c.zoom << " " << c.moving;
  }
}

TEST(SelectionTools, ZoomBandClickOrMarquee) {
  // At 4:1 a band of up to 8 screen pixels, or two picture pixels, on both sides is a click. One
  // longer side is enough to make it a marquee. At 1:1 the limit is 2.
  EXPECT_TRUE(ZoomBandIsClick({0, 0, 8, 8}, 4));
  EXPECT_FALSE(ZoomBandIsClick({0, 0, 9, 8}, 4));
  EXPECT_FALSE(ZoomBandIsClick({0, 0, 1, 9}, 4));
  EXPECT_TRUE(ZoomBandIsClick({0, 0, 2, 2}, 1));
  EXPECT_FALSE(ZoomBandIsClick({0, 0, 3, 0}, 1));
  EXPECT_TRUE(ZoomBandIsClick({0, 0, 2, 2}, -4));
}

TEST(SelectionTools, EmptyBandBecomesOnePixel) {
  // Right and bottom are exclusive, so equal edges mean an empty side, which grows by one. A side
  // that already has an extent is kept, and a band dragged backwards gets its corners put in
  // order.
  EXPECT_EQ(AtLeastOnePixel({5, 6, 5, 6}), (TRect{5, 6, 6, 7}));
  EXPECT_EQ(AtLeastOnePixel({5, 6, 5, 9}), (TRect{5, 6, 6, 9}));
  EXPECT_EQ(AtLeastOnePixel({8, 9, 5, 6}), (TRect{5, 6, 8, 9}));
}

TEST(SelectionTools, LabelsCountColourRegionsOnly) {
  TRefRegionList list;
  Fill(list, {rkWhite, rkColor, rkBlack, rkColor, rkGray, rkColor});
  // Only colour regions advance the number, so the one at index 3 is labelled 2.
  EXPECT_EQ(Labels(list), (std::vector<std::string>{"W", "1", "B", "2", "G", "3"}));
  TRefRegionList areas;
  Fill(areas, {rkInternalArea, rkExternalArea});
  EXPECT_EQ(Labels(areas), (std::vector<std::string>{"A", "A"}));
}

TEST(SelectionTools, LabelHitTestPrefersTheLastEntry) {
  TRefRegionList list;
  Fill(list, {rkColor, rkColor, rkColor});
  list.Items(2)->Rect = list.Items(0)->Rect;  // the third lies on the first
  // The hit test asks this callback for each label's size: 6 pixels per character and 10 high. A
  // one-digit label of the first entry covers x 0 to 5 and y 0 to 9, so x = 6 and y = 10 already
  // miss.
  auto rect = [](const TRefRegion& r, const std::string& text) {
    return TRect{r.Rect.Left, r.Rect.Top, r.Rect.Left + 6 * static_cast<int>(text.size()), r.Rect.Top + 10};
  };
  // Entries 0 and 2 both cover this point, and the later one wins.
  EXPECT_EQ(LabelAt(list, 2, 3, rect), 2);
  EXPECT_EQ(LabelAt(list, 12, 3, rect), 1);
  EXPECT_EQ(LabelAt(list, 6, 3, rect), -1);  // just right of a one-digit label
  EXPECT_EQ(LabelAt(list, 2, 10, rect), -1);
  EXPECT_EQ(LabelAt(TRefRegionList{}, 0, 0, rect), -1);
}

TEST(SelectionTools, DeleteActiveRenumbersAndActivatesThePrevious) {
  TRefRegionList list;
  Fill(list, {rkColor, rkColor, rkColor});
  list.SetActive(list.Items(1));
  const TRefRegion* first = list.Items(0);
  TRefRegion removed;
  // The result is the index of the entry made active, here the one before the deleted entry. The
  // deleted entry's data is handed back in removed, and the remaining labels close the gap.
  EXPECT_EQ(DeleteActiveEntry(list, removed), 0);
  EXPECT_EQ(removed.Rect, (TRect{10, 0, 15, 5}));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.FindActive(), first);
  EXPECT_EQ(Labels(list), (std::vector<std::string>{"1", "2"}));

  // The first deleted: the new first becomes active.
  EXPECT_EQ(DeleteActiveEntry(list, removed), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.Items(0)->Active);
  // Deleting the last remaining entry also answers 0, so 0 does not prove that an entry is active;
  // -1 is the answer when nothing was active to delete.
  EXPECT_EQ(DeleteActiveEntry(list, removed), 0);
  EXPECT_EQ(list.Count(), 0);
  // Nothing active: nothing deleted.
  TRefRegionList inactive;
  Fill(inactive, {rkWhite});
  EXPECT_EQ(DeleteActiveEntry(inactive, removed), -1);
  EXPECT_EQ(inactive.Count(), 1);
}
