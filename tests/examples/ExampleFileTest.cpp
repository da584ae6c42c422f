/*
 * Checks how TShowList reads and writes example files, using files put together byte by byte, so
 * that a mistake shared by its reader and writer cannot hide. Bytes appends raw fields, Head and
 * Mouse build the larger records from it, and the loading tests write the result to a TempDir,
 * load it and compare the list, the saved bytes or the result code. FakeMessageBoxes collects what
 * would have been shown, which separates a silent failure from a reported one. The later tests
 * cover saving, titles, Reset and the name tables.
 */
#include "examples/ShowCom.h"

#include <gtest/gtest.h>

#include <cstring>

#include "FakeMessageBoxes.h"
#include "TestFiles.h"

namespace {

// Example files written from the byte layout, independent of the reader.
struct Bytes {
  // The file image so far; the tests also change or cut it directly to damage a file.
  std::vector<uint8_t> v;
  // The comma expression appends first and then yields *this, so that fields can be chained in
  // file order.
  Bytes& u8(uint8_t x) { return v.push_back(x), *this; }
  Bytes& i32(int32_t x) {
    // Low byte first whatever the host's byte order: 1000 becomes E8 03 00 00. The cast to
    // unsigned makes the shift well defined for negative values such as -7.
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i)));
    return *this;
  }
  Bytes& raw(const std::string& s) { return v.insert(v.end(), s.begin(), s.end()), *this; }
  // A string is a four-byte length followed by its characters, with no terminating zero.
  Bytes& str(const std::string& s) { return i32(static_cast<int32_t>(s.size())).raw(s); }
  Bytes& fill(size_t n, uint8_t x) { return v.insert(v.end(), n, x), *this; }
};

// Signature and an 80-byte header, version as given; every padding and
// reserved byte non-zero so that a writer that zeros them shows.
Bytes Head(int32_t version = 4, const std::string& title = "") {
  Bytes b;
  // The version begins at offset 6, right behind the six signature letters; the bad-version cases
  // patch that byte.
  b.raw("TWSHOW").i32(version).i32(1920).i32(1080).i32(541).i32(97).u8(2);
  b.u8(0xA1).u8(0xA2).u8(0xA3);  // padding
  b.i32(0x12345678);             // reserved
  std::string t = title;
  // Pads the title with zeros to 51 bytes, or cuts a longer one, so the header keeps its 80 bytes:
  // 20 for five integers, 1 + 3 + 4, then 51 + 1.
  t.resize(51, '\0');
  b.raw(t).u8(0xEE);  // title, padding
  return b;
}

// Appends one mouse command of 40 bytes: kind 0, action, anchor and a filler byte, three integers,
// the two scale flags, 20 bytes of anchor data and two filler bytes. The filler is non-zero for
// the same reason as in Head.
Bytes& Mouse(Bytes& b, uint8_t action, uint8_t anchor, int32_t x, int32_t y, int32_t window = -1) {
  b.u8(0).u8(action).u8(anchor).u8(0x5A).i32(x).i32(y).i32(window).u8(1).u8(0);
  for (int i = 0; i < 20; ++i) b.u8(static_cast<uint8_t>(0x30 + i));
  return b.u8(0xC1).u8(0xC2);
}

// The longest title that fits: 50 characters leave one byte of the 51-byte field for the
// terminating zero.
const std::string Title50 = "Portrait correction with a reference white, fifty!";

}  // namespace

// One file with all four command kinds, a full-length title and trailing settings goes through
// load and save. Comparing whole files also covers padding and reserved bytes that no field check
// below looks at.
TEST(ExampleFile, EveryKindLoadsAndSavesBackByteForByte) {
  ASSERT_EQ(Title50.size(), 50u);
  TempDir dir;
  Bytes b = Head(4, Title50);
  b.i32(5);
  Mouse(b, saMouseMove, snChildImage, -7, 300, 3);
  b.u8(1).u8(0x11).u8(0x12).u8(0x13).i32(2000).str("First line\r\nsecond line");
  b.u8(2).u8(0x21).u8(0x22).u8(0x23).i32(1000);
  // Only the bare name is stored. Loading puts the example's folder in front, and saving has to
  // strip it again for the bytes to match.
  b.u8(3).u8(0x31).u8(0x32).u8(0x33).str("coffee.jpg");
  Mouse(b, saLButtonClick, snStart, 12, 9);
  // Whatever follows the last command is the settings block, which has no length field here and is
  // kept as it stands.
  b.raw("settings: opaque \x01\x02\x03 bytes");
  WriteBytes(dir / "a.shw", b.v);

  TShowList list;
  ASSERT_EQ(list.LoadExampleFile(dir / "a.shw"), exOk);
  EXPECT_EQ(list.FileName, dir / "a.shw");
  EXPECT_EQ(list.Header.RecordedToolbarX, 541);
  EXPECT_EQ(list.Header.RecordedPanelHeight, 97);
  EXPECT_EQ(list.Header.RecordedWindowState, 2);
  EXPECT_EQ(ExampleTitle(list.Header), Title50);
  EXPECT_EQ(list.Header.Title[50], 0);
  ASSERT_EQ(list.Count(), 5);
  // std::get throws if the command is of another kind, so these lines check the kind as well as
  // the fields.
  const auto& m = std::get<TShowCmdMouse>(*list.Items(0));
  EXPECT_EQ(m.Action, saMouseMove);
  EXPECT_EQ(m.Anchor, snChildImage);
  EXPECT_EQ(m.X, -7);
  EXPECT_EQ(m.Y, 300);
  EXPECT_EQ(m.WindowNumber, 3);
  EXPECT_EQ(m.ScaleX, 1);
  EXPECT_EQ(m.AnchorData[19], 0x30 + 19);
  const auto& note = std::get<TShowCmdNote>(*list.Items(1));
  EXPECT_EQ(note.DisplayTime, 2000);
  EXPECT_EQ(note.Text, "First line\r\nsecond line");
  EXPECT_EQ(std::get<TShowCmdDelay>(*list.Items(2)).Duration, 1000);
  EXPECT_EQ(std::get<TShowCmdOpenFile>(*list.Items(3)).Path, dir / "coffee.jpg");
  EXPECT_EQ(std::string(list.Settings.begin(), list.Settings.end()), "settings: opaque \x01\x02\x03 bytes");

  ASSERT_EQ(list.SaveExampleFile(dir / "b.shw"), exOk);
  EXPECT_EQ(ReadBytes(dir / "b.shw"), b.v);
  // and once more through a second load
  TShowList again;
  ASSERT_EQ(again.LoadExampleFile(dir / "b.shw"), exOk);
  ASSERT_EQ(again.SaveExampleFile(dir / "c.shw"), exOk);
  EXPECT_EQ(ReadBytes(dir / "c.shw"), b.v);
}

TEST(ExampleFile, EmptyExampleAndHeaderOnly) {
  TempDir dir;
  Bytes empty = Head();
  empty.i32(0);
  WriteBytes(dir / "empty.shw", empty.v);
  TShowList list;
  ASSERT_EQ(list.LoadExampleFile(dir / "empty.shw"), exOk);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.Settings.empty());

  // A damaged command list still checks; nothing but the header is read.
  Bytes damaged = Head(4, "Portrait correction");
  // The count promises three commands, but only two bytes follow.
  damaged.i32(3).u8(9).u8(9);
  WriteBytes(dir / "damaged.shw", damaged.v);
  // Gives the list old contents, so that the zero count and empty settings below show that
  // CheckExample clears them.
  list.AddDelay(5);
  list.Settings = {1, 2, 3};
  FakeMessageBoxes boxes;
  EXPECT_TRUE(list.CheckExample(dir / "damaged.shw", &boxes));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.Settings.empty());
  EXPECT_EQ(ExampleTitle(list.Header), "Portrait correction");
  // The flag must be off again after the check; the full load that follows has to reach the
  // damaged commands and fail there.
  EXPECT_FALSE(list.HeaderOnly);
  EXPECT_EQ(list.LoadExampleFile(dir / "damaged.shw"), exReadError);
}

TEST(ExampleFile, BadFilesGiveTheirMessageAndLeaveNothingLoaded) {
  auto withCount = [](int32_t n) {
    Bytes b = Head();
    b.i32(n);
    return b;
  };
  Bytes good = withCount(1);
  Mouse(good, saLButtonClick, snOpen, 1, 2);
  // Keeps the first n bytes of the good file, which holds one mouse command and is 90 + 40 = 130
  // bytes long.
  auto cut = [&](size_t n) {
    Bytes b = good;
    b.v.resize(n);
    return b;
  };
  // Offset of the first command, 90: signature, header and command count. The count itself starts
  // at 86.
  const size_t commands = 6 + 80 + 4;
  struct Case {
    const char* what;
    Bytes bytes;
    int code;
  };
  Bytes lower = good;
  std::memcpy(lower.v.data(), "twshow", 6);
  Bytes v3 = good, v5 = good;
  v3.v[6] = 3, v5.v[6] = 5;
  Bytes noteShort = withCount(1), noteBeyond = withCount(1), delayShort = withCount(1), openShort = withCount(1),
        kind4 = withCount(1), afterGood = good, negative = withCount(-1), huge = withCount(0x7fffffff),
        dotdot = withCount(1), dot = withCount(1), trailing = withCount(1), empty = withCount(1), nul = withCount(1);
  noteShort.u8(1).u8(0).u8(0).u8(0).u8(0xD0);
  // The text length says 50, but ten characters follow.
  noteBeyond.u8(1).fill(3, 0).i32(100).i32(50).raw("only ten..");
  delayShort.u8(2).fill(3, 0).u8(0xE8).u8(3);
  openShort.u8(3).fill(3, 0).u8(5);
  // Filled up to the 40 bytes of a mouse command, so the unknown kind is the reason for the
  // failure and not a lack of data.
  kind4.u8(4).fill(39, 0);
  afterGood.v[commands - 4] = 2;  // a second command that is not there
  dotdot.u8(3).fill(3, 0).str("..");
  dot.u8(3).fill(3, 0).str(".");
  trailing.u8(3).fill(3, 0).str("../");
  empty.u8(3).fill(3, 0).str("");
  // The explicit length is needed because a plain literal would end at the first zero. It takes in
  // the eight characters and the literal's own terminator.
  nul.u8(3).fill(3, 0).str(std::string("a/x\0.bmp", 9));
  const std::vector<Case> cases = {
      {"empty file", Bytes{}, exNotExample},
      {"five bytes", cut(5), exNotExample},
      {"lower-case signature", lower, exNotExample},
      {"version 3", v3, exBadVersion},
      {"version 5", v5, exBadVersion},
      {"header cut short", cut(6 + 40), exReadError},
      {"no command count", cut(6 + 80 + 2), exReadError},
      {"mouse cut short", cut(commands + 39), exReadError},
      {"note cut short", noteShort, exReadError},
      {"note text beyond the end", noteBeyond, exReadError},
      {"delay cut short", delayShort, exReadError},
      {"open-file cut short", openShort, exReadError},
      {"kind 4", kind4, exReadError},
      {"count above what is there", afterGood, exReadError},
      {"negative count", negative, exReadError},
      {"huge count", huge, exReadError},
      {"picture named ..", dotdot, exReadError},
      {"picture named .", dot, exReadError},
      {"picture named ../", trailing, exReadError},
      {"picture with no name", empty, exReadError},
      {"picture name with a zero byte", nul, exReadError},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "bad.shw";
    WriteBytes(path, c.bytes.v);
    TShowList list;
    // A command from before, so that a failed load has something to clear.
    list.AddDelay(1);
    FakeMessageBoxes boxes;
    EXPECT_FALSE(list.LoadExample(path, &boxes));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.Settings.empty());
    EXPECT_TRUE(list.FileName.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Error");
    const char* expected = c.code == exNotExample   ? "File %s is not a Tintwell Example file."
                           : c.code == exBadVersion ? "Incorrect Example version of %s."
                                                    : "Example file %s read error.";
    std::string text = expected;
    text.replace(text.find("%s"), 2, path);
    EXPECT_EQ(boxes.shown[0].text, text);
    // LoadExample returns only true or false, so the exact code is taken from a second, direct
    // load.
    EXPECT_EQ(list.LoadExampleFile(path), c.code);
  }
  // A file that cannot be opened: false and no message.
  TShowList list;
  FakeMessageBoxes boxes;
  EXPECT_FALSE(list.LoadExample(dir / "missing.shw", &boxes));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(list.LoadExampleFile(dir / "missing.shw"), exNotOpened);
}

// Whatever folder is stored, only the part after the last slash or backslash counts, and it is
// joined to the example's folder. The pictures do not exist here, so loading does not depend on
// finding them.
TEST(ExampleFile, PicturesAreLookedForBesideTheExampleOnly) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pic.bmp", "pic.bmp"},
      {"../pic.bmp", "pic.bmp"},
      {"/etc/passwd", "passwd"},
      {"sub/../../secret.tif", "secret.tif"},
      {"C:\\Images\\grass.jpg", "grass.jpg"},
      {"..\\..\\x.bmp", "x.bmp"},
  };
  for (const auto& [stored, name] : cases) {
    SCOPED_TRACE(stored);
    Bytes b = Head();
    b.i32(1).u8(3).fill(3, 0).str(stored);
    WriteBytes(dir / "e.shw", b.v);
    TShowList list;
    ASSERT_EQ(list.LoadExampleFile(dir / "e.shw"), exOk);
    EXPECT_EQ(std::get<TShowCmdOpenFile>(*list.Items(0)).Path, dir / name);
  }
}

// The picture is in folder a and the example is saved in b. Since only the name is written, the
// path read back points into b.
TEST(ExampleFile, OpenFileCommandsFollowTheExampleToItsNewFolder) {
  TempDir a, b;
  TShowList list;
  list.AddOpenFile(a / "grass.jpg");
  list.AddNote(1500, "Line one\r\nLine two");
  ASSERT_TRUE(list.SaveExample(b / "moved.shw", nullptr));
  EXPECT_EQ(list.FileName, b / "moved.shw");
  TShowList back;
  ASSERT_TRUE(back.LoadExample(b / "moved.shw", nullptr));
  EXPECT_EQ(std::get<TShowCmdOpenFile>(*back.Items(0)).Path, b / "grass.jpg");
  EXPECT_EQ(std::get<TShowCmdNote>(*back.Items(1)).Text, "Line one\r\nLine two");
}

TEST(ExampleFile, SaveFailures) {
  TShowList list;
  list.AddDelay(1000);
  FakeMessageBoxes boxes;
  EXPECT_FALSE(list.SaveExample("/nonexistent-folder/x.shw", &boxes));
  EXPECT_TRUE(boxes.shown.empty());  // not created: the caller speaks
  EXPECT_TRUE(list.FileName.empty());
  // With one delay the file has 90 + 8 = 98 bytes. The limits stop the writing at the start,
  // inside the signature, inside the header, just before the command and inside it.
  for (size_t limit : {0u, 5u, 50u, 90u, 95u}) {
    TMemoryStream s;
    s.SetWriteLimit(limit);
    EXPECT_EQ(list.WriteExample(s), exWriteError) << limit;
  }
  EXPECT_EQ(ExampleResultMessage(exWriteError, "/x/y.shw"), "Example file /x/y.shw write error.");
  EXPECT_EQ(ExampleResultMessage(exNotOpened, "/x/y.shw"), "");
  EXPECT_EQ(ExampleResultMessage(exNotCreated, "/x/y.shw"), "");
}

TEST(ExampleFile, TitleStaysInsideItsField) {
  ExampleHeader h;
  // Fills the field to its last byte, leaving no terminating zero; reading must still stop after
  // 50 characters.
  std::memset(h.Title, 'x', sizeof h.Title);
  h.Padding2 = 'y';
  EXPECT_EQ(ExampleTitle(h), std::string(50, 'x'));
  SetExampleTitle(h, std::string(70, 'z'));
  EXPECT_EQ(ExampleTitle(h), std::string(50, 'z'));
  EXPECT_EQ(h.Title[50], 0);
  EXPECT_EQ(h.Padding2, 'y');
  SetExampleTitle(h, "Short");
  EXPECT_EQ(ExampleTitle(h), "Short");
  // The terminator of "Short" is at index 5. A zero at index 6 shows that the rest of the older,
  // longer title was wiped too.
  EXPECT_EQ(h.Title[6], 0);
}

TEST(ExampleFile, ResetKeepsTheHeaderButItsTitle) {
  TShowList list;
  list.Header.RecordedToolbarX = 541;
  SetExampleTitle(list.Header, "Title");
  list.FileName = "/a/b.shw";
  list.Settings = {1};
  list.AddDelay(2);
  list.Reset();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.Settings.empty());
  EXPECT_TRUE(list.FileName.empty());
  EXPECT_EQ(ExampleTitle(list.Header), "");
  EXPECT_EQ(list.Header.RecordedToolbarX, 541);
}

// Checks the first and last entry of each name table and the codes just outside, which give an
// empty string instead of reading past the table.
TEST(ExampleFile, NamesOfActionsAndAnchors) {
  EXPECT_EQ(ActionName(0), "LBUTTONDOWN");
  EXPECT_EQ(ActionName(3), "LBUTTONDBLCLK");
  EXPECT_EQ(ActionName(9), "MOVEWINDOW");
  EXPECT_EQ(ActionName(10), "");
  EXPECT_EQ(ActionName(-1), "");
  EXPECT_EQ(AnchorName(0), "snNone");
  EXPECT_EQ(AnchorName(8), "snPanorama");
  EXPECT_EQ(AnchorName(30), "snCreateNewImage");
  EXPECT_EQ(AnchorName(43), "snParameters");
  EXPECT_EQ(AnchorName(44), "");
  EXPECT_EQ(AnchorName(255), "");
  EXPECT_EQ(AnchorControlName(snOpen), "tbOpen");
  EXPECT_EQ(AnchorControlName(snCreateNewImage), "cmbCreateNewImage");
  EXPECT_EQ(AnchorControlName(snGrboxLayerPasses), "grboxLayerPasses");
  EXPECT_EQ(AnchorControlName(snParameters), "btParameters");
  // An anchor can have a name and still no control, as here; a code beyond the table gives the
  // same empty answer.
  EXPECT_EQ(AnchorControlName(snPanorama), "");
  EXPECT_EQ(AnchorControlName(44), "");
}
