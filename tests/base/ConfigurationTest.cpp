/*
 * Checks how the program's settings record is stored: a 404-byte binary block at fixed offsets,
 * framed in a stream by a signature and a length and optionally followed by two strings. The tests
 * build records from two fixtures, one all defaults and one changed, push them through encoding,
 * streams and files, and compare the encoded blocks. Damaged input comes in two tables: broken
 * files, which must give back the defaults as a whole, and single bad fields, which must be
 * replaced one by one while their neighbours stay. Reads from a memory stream need a seek to the
 * start first, because writing leaves the position at the end.
 */
#include "base/Configuration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "AddressCap.h"
#include "TestFiles.h"

namespace {
const std::string kFolder = "/opt/tintwell/";

TProgramConfiguration Defaults() {
  TProgramConfiguration c;
  SetConfigDefaults(c, kFolder);
  return c;
}

// Every field away from its default, so a field that is not read back shows.
TProgramConfiguration Changed() {
  TProgramConfiguration c = Defaults();
  c.CreateNewWindow = false;
  c.CurrentColor[0] = 11, c.CurrentColor[1] = 12, c.CurrentColor[2] = 13;
  c.ColorAndBrightness = 1;
  c.ImageOperation = 5;
  // Negative here and in ParamsWindowLeft, so a reader that lost the sign would show up.
  c.LayerRange = -7;
  c.Gamma = 2.25f;
  c.AutoCorrection = false;
  c.ParamsWindowVisible = true;
  c.ParamsWindowLeft = -30;
  c.ParamsWindowTop = 7000;
  c.WhiteLevel = 4, c.BlackLevel = 3, c.IncreaseContrastWhite = 0, c.IncreaseContrastBlack = 0;
  c.GetWhiteSheet = 0, c.GetBlackPaint = 0;
  c.FilterRange = 33;
  c.FilterPasses = 7;
  c.PrintFontCharset = 204;
  c.PrintFontColor = 0x00123456;
  c.PrintFontName = "DejaVu Sans";
  c.PrintFontPitch = 2;
  c.PrintFontSize = 12;
  c.PrintFontStyle = 3;
  c.PrintCopies = 4;
  c.PrintUnits = 1;
  // 0.1 has no exact binary form, so it fills the whole mantissa; a detour through double would
  // change the low bytes.
  c.BackgroundCoefficient = 0.1L;
  c.ResizeUnits = 2;
  c.ResizeKeepProportions = false;
  c.ResolutionSource = 1;
  c.PromptToSave = false, c.SaveCollectionOnExit = false, c.AdjustSizeAfterZoom = false;
  c.ProgressDelay = 59;
  c.OpenFilterIndex = 3, c.SaveFilterIndex = 4;
  c.JpegQuality = 100;
  c.ExampleSpeed = 20;
  c.NextTechnique = 15;
  c.ShowTipsAtStartup = false;
  c.MainWindowLeft = 5, c.MainWindowTop = 6, c.MainWindowState = 0;
  c.Strings = {"/home/u/pictures", "/home/u/c.col"};
  return c;
}

// Comparing encoded blocks covers each stored field without listing it, so a new field in the
// block is covered too. The two strings live outside the block and need their own checks.
void ExpectSameBlockAndStrings(const TProgramConfiguration& a, const TProgramConfiguration& b) {
  EXPECT_EQ(EncodeConfigBlock(a), EncodeConfigBlock(b));
  EXPECT_EQ(a.Strings.ImagesFolder, b.Strings.ImagesFolder);
  EXPECT_EQ(a.Strings.CollectionFile, b.Strings.CollectionFile);
}

// Each byte is widened to uint32_t before the shift: a plain uint8_t would be promoted to signed
// int, and 0x80 << 24 does not fit there. Bytes 08 00 00 80 give 0x80000008, the default at offset
// 56.
uint32_t Le32(const TConfigBlock& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
}  // namespace

TEST(Configuration, DefaultBlockBytes) {
  const TConfigBlock b = EncodeConfigBlock(Defaults());
  // Offset, expected value and width in bytes. The offsets are the file format itself, so moving
  // one makes existing configuration files unreadable. Floats are listed by bit pattern:
  // 0x3F800000 is 1.0f.
  struct { size_t at; uint32_t value; int width; } fields[] = {
      {0, 1, 1},   {16, 0x3F800000, 4}, {20, 1, 1},  {28, 400, 4}, {32, 400, 4}, {36, 2, 1},   {37, 2, 1},
      {38, 1, 1},  {41, 1, 1},          {44, 10, 4}, {48, 1, 2},   {52, 1, 1},   {56, 0x80000008, 4},
      {60, 15, 1}, {320, 8, 4},         {328, 1, 4}, {352, 1, 1},  {356, 2, 4},  {360, 1, 1},  {361, 1, 1},
      {362, 1, 1}, {368, 1, 4},         {372, 1, 4}, {376, 75, 1}, {380, 7, 4},  {384, 1, 4},  {388, 1, 1},
      {400, 2, 1}};
  for (auto f : fields) {
    uint32_t v = f.width == 1 ? b[f.at] : f.width == 2 ? (b[f.at] | b[f.at + 1] << 8) : Le32(b, f.at);
    EXPECT_EQ(v, f.value) << "offset " << f.at;
  }
  // The font name is a length byte at 60 (15 in the table above) followed by its characters from
  // 61 on.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 61), 15), "Times New Roman");
  // 1.0 as an x87 extended: mantissa 0x8000000000000000, exponent 0x3FFF
  const uint8_t one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(std::memcmp(b.data() + 336, one, 10), 0);
  // padding and the reserved bytes are zero
  for (size_t at : {1, 2, 3, 8, 10, 11, 21, 42, 43, 50, 51, 53, 317, 333, 346, 347, 353, 363, 377, 378, 389, 401, 403})
    EXPECT_EQ(b[at], 0) << "offset " << at;
  const TProgramConfiguration d = Defaults();
  EXPECT_EQ(d.Strings.ImagesFolder, "/opt/tintwell/Images");
  EXPECT_EQ(d.Strings.CollectionFile, "");
}

TEST(Configuration, ExtendedRealConversion) {
  // 1e4000 is far above the range of double, and 1e-4940 lies below the smallest normal extended
  // value, so it has a denormal mantissa without the leading one bit.
  for (long double v : {0.0L, -0.0L, 1.0L, 0.1L, -2.5L, 1e-300L, 3.4e38L, 1e4000L, 1e-4940L}) {
    uint8_t bytes[10];
    EncodeExtended(v, bytes);
    long double back = DecodeExtended(bytes);
    EXPECT_EQ(back, v);
    // -0.0 == 0.0 holds, so the comparison above cannot see a lost sign of zero.
    EXPECT_EQ(std::signbit(back), std::signbit(v));
    // On x86-64 long double is the same format: the bytes must agree.
    EXPECT_EQ(std::memcmp(bytes, &v, 10), 0) << static_cast<double>(v);
  }
}

TEST(Configuration, StreamRoundTripWithAndWithoutStrings) {
  const TProgramConfiguration changed = Changed();
  TMemoryStream s;
  ASSERT_TRUE(WriteConfigBlock(s, changed, true));
  const auto& d = s.Data();
  // Signature length and text, block length and block, then each string with its own 4-byte
  // length: 16 characters of folder and 13 of collection file, 455 bytes in all.
  ASSERT_EQ(d.size(), 4 + 6 + 4 + 404 + 4 + 16 + 4 + 13);
  // Lengths are little-endian: 6 for the signature, and 0x94, 1 is 0x194 = 404 for the block.
  const std::vector<uint8_t> head = {6, 0, 0, 0, 'T', 'W', 'C', 'O', 'N', 'F', 0x94, 1, 0, 0};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), d.begin()));

  // Starts from the defaults, which differ from the changed record, so a field the reader skips
  // keeps a visibly wrong value.
  TProgramConfiguration read = Defaults();
  s.Seek(0);
  ASSERT_TRUE(ReadConfigBlock(s, read, true, kFolder));
  ExpectSameBlockAndStrings(read, changed);

  // Without strings: the record's strings and its playback speed stay.
  TMemoryStream noStrings;
  ASSERT_TRUE(WriteConfigBlock(noStrings, changed, false));
  EXPECT_EQ(noStrings.Data().size(), 418u);
  TProgramConfiguration player = Defaults();
  player.ExampleSpeed = 3;
  noStrings.Seek(0);
  ASSERT_TRUE(ReadConfigBlock(noStrings, player, false, kFolder));
  // The block holds 20 here, yet the player's own 3 stays. JpegQuality below shows that the rest
  // of the block was taken.
  EXPECT_EQ(player.ExampleSpeed, 3);
  EXPECT_EQ(player.JpegQuality, 100);
  EXPECT_EQ(player.Strings.ImagesFolder, "/opt/tintwell/Images");
}

TEST(Configuration, ShortBlockLeavesTheRestAsItWas) {
  TMemoryStream s;
  WriteStreamString(s, "TWCONF");
  // A block may be shorter than 404 bytes. These 12 end just before LayerRange at offset 12, and
  // the strings follow directly after them.
  s.WriteInt32(12);
  const uint8_t first[12] = {0, 0, 0, 0, 1, 2, 3, 0, 0, 4, 0, 0};
  s.Write(first, 12);
  WriteStreamString(s, "img");
  WriteStreamString(s, "");
  s.Seek(0);
  TProgramConfiguration c = ZeroConfiguration();
  // FilterRange sits at offset 44, beyond the stored bytes. 42 is within its accepted range, so
  // the field check has no reason to replace it.
  c.FilterRange = 42;
  ASSERT_TRUE(ReadConfigBlock(s, c, true, kFolder));
  EXPECT_FALSE(c.CreateNewWindow);
  EXPECT_EQ(c.CurrentColor[2], 3);
  EXPECT_EQ(c.ImageOperation, 4);
  EXPECT_EQ(c.FilterRange, 42);
  EXPECT_EQ(c.Strings.ImagesFolder, "img");
}

// The name becomes part of the test's name, so it may hold just letters, digits and underscores
// and must be unique in the table.
struct BadConfigCase {
  const char* name;
  std::vector<uint8_t> bytes;
};

class BadConfigFiles : public ::testing::TestWithParam<BadConfigCase> {};

// Lengths the file cannot back must be refused before anything is allocated
// for them: each load runs under an address-space cap and again measuring
// its peak resident growth (the string reader catches std::bad_alloc).
TEST_P(BadConfigFiles, GiveAllDefaultsSilently) {
  TempDir dir;
  WriteBytes(dir / "Tintwell.cfg", GetParam().bytes);
  uint64_t peakGrowth = 0;
  const int result = RunCappedAndMeasured(
      [&] {
        // Starts from the changed record: a load that gave up without setting anything would leave
        // these values and return 0.
        TProgramConfiguration c = Changed();
        LoadConfiguration(dir / "Tintwell.cfg", c, kFolder);
        const TProgramConfiguration d = Defaults();
        return EncodeConfigBlock(c) == EncodeConfigBlock(d) && c.Strings.ImagesFolder == d.Strings.ImagesFolder &&
                       c.Strings.CollectionFile == d.Strings.CollectionFile
                   ? 1
                   : 0;
      },
      peakGrowth);
  EXPECT_EQ(result, 1) << "0: not the defaults";
  // 64 MiB is far below the 2 GB that the huge lengths claim, so reserving and touching memory for
  // them would show.
  EXPECT_LT(peakGrowth, uint64_t{64} << 20);
}

// Each case except the empty one is a copy of one valid file with a single defect, so a failure
// points at one check. Byte 4 is the first signature letter, and bytes 10 to 13 are the block
// length.
std::vector<BadConfigCase> BadConfigs() {
  TMemoryStream good;
  WriteConfigBlock(good, Changed(), true);
  auto valid = good.Data();
  std::vector<BadConfigCase> cases;
  cases.push_back({"empty", {}});
  auto foreign = valid;
  foreign[4] = 'X';
  cases.push_back({"foreign_signature", foreign});
  // 14 bytes of framing leave 186 of the 404 block bytes that the length promises.
  cases.push_back({"cut_in_block", std::vector<uint8_t>(valid.begin(), valid.begin() + 200)});
  // The last string still claims 13 characters but has 10. The block before it is complete, and
  // even so the whole file is given up for the defaults.
  cases.push_back({"cut_in_strings", std::vector<uint8_t>(valid.begin(), valid.end() - 3)});
  auto oversized = valid;
  oversized[10] = 0x95;  // 405: more than the block holds
  cases.push_back({"oversized_block", oversized});
  auto huge = valid;
  // 0x7FFFFFFF, the largest positive 32-bit length, so a test for negative lengths alone would let
  // it through.
  huge[0] = 0xFF, huge[1] = 0xFF, huge[2] = 0xFF, huge[3] = 0x7F;
  cases.push_back({"huge_signature_length", huge});
  // The folder's length (right after the block) claims 2 GB.
  auto hugeString = valid;
  const size_t folderLength = 4 + 6 + 4 + ConfigBlockSize;
  hugeString[folderLength] = 0xF0, hugeString[folderLength + 1] = 0xFF;
  hugeString[folderLength + 2] = 0xFF, hugeString[folderLength + 3] = 0x7F;
  cases.push_back({"huge_string_length", hugeString});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, BadConfigFiles, ::testing::ValuesIn(BadConfigs()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Configuration, MissingFileGivesDefaults) {
  TProgramConfiguration c = Changed();
  LoadConfiguration("/nonexistent/Tintwell.cfg", c, kFolder);
  ExpectSameBlockAndStrings(c, Defaults());
}

TEST(Configuration, SaveAndLoadFile) {
  TempDir dir;
  const TProgramConfiguration changed = Changed();
  ASSERT_EQ(SaveConfiguration(dir / "Tintwell.cfg", changed), TSaveConfigResult::Saved);
  TProgramConfiguration c = Defaults();
  LoadConfiguration(dir / "Tintwell.cfg", c, kFolder);
  ExpectSameBlockAndStrings(c, changed);
  // The missing parent folder is not created; the caller gets a distinct result instead.
  EXPECT_EQ(SaveConfiguration(dir / "missing/Tintwell.cfg", changed), TSaveConfigResult::NotCreated);
}

// One bad field: it takes its default, every other field keeps what the file
// says. Values at both ends of each range are kept.
struct BadFieldCase {
  // Must match the name CheckConfigFields reports, since the test compares the two; it also goes
  // into the test's name.
  const char* field;
  size_t at;
  std::vector<uint8_t> bytes;  // stored little-endian at `at`
};

// Takes the low `width` bytes, lowest first: 500 in 4 bytes is F4 01 00 00, and -100 is 9C FF FF
// FF.
std::vector<uint8_t> LeBytes(uint64_t v, int width) {
  std::vector<uint8_t> b;
  for (int i = 0; i < width; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return b;
}
// Copies the bit pattern rather than converting the value, so NaN and infinity reach the block
// intact.
std::vector<uint8_t> FloatBytes(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return LeBytes(bits, 4);
}
std::vector<uint8_t> ExtendedBytes(long double v) {
  std::vector<uint8_t> b(10);
  EncodeExtended(v, b.data());
  return b;
}

class BadConfigFields : public ::testing::TestWithParam<BadFieldCase> {};

TEST_P(BadConfigFields, TakeTheirDefaultAndKeepTheRest) {
  const BadFieldCase& bad = GetParam();
  TConfigBlock block = EncodeConfigBlock(Changed());
  std::copy(bad.bytes.begin(), bad.bytes.end(), block.begin() + static_cast<ptrdiff_t>(bad.at));
  TMemoryStream s;
  WriteStreamString(s, "TWCONF");
  s.WriteInt32(ConfigBlockSize);
  s.Write(block.data(), block.size());
  WriteStreamString(s, Changed().Strings.ImagesFolder);
  WriteStreamString(s, Changed().Strings.CollectionFile);
  s.Seek(0);
  // The target already holds the changed values, so a default found in it afterwards can come only
  // from the field check.
  TProgramConfiguration read = Changed();
  ASSERT_TRUE(ReadConfigBlock(s, read, true, kFolder));

  // Expected: the changed record with this one field's bytes from the defaults.
  TConfigBlock expect = EncodeConfigBlock(Changed());
  const TConfigBlock defaults = EncodeConfigBlock(Defaults());
  // A bad font name is replaced as a whole, length byte plus 255 characters, however few bytes the
  // case overwrites. Other cases list their field's full width.
  const size_t width = bad.at == 60 ? 256 : bad.bytes.size();
  std::copy_n(defaults.begin() + static_cast<ptrdiff_t>(bad.at), width, expect.begin() + static_cast<ptrdiff_t>(bad.at));
  EXPECT_EQ(EncodeConfigBlock(read), expect);
  EXPECT_EQ(read.Strings.ImagesFolder, Changed().Strings.ImagesFolder);

  TConfigStrings strings = Changed().Strings;
  // Exactly one name is expected: a second entry would mean that a good field was reported as
  // well.
  EXPECT_EQ(CheckConfigFields(block, strings, kFolder), std::vector<std::string>{bad.field});
}

// Many cases lie one step outside a value that is kept elsewhere: LayerRange -100 against -99,
// JpegQuality 0 and 101 against 1 and 100, ExampleSpeed 21 against 20. Flags accept 0 and 1 alone,
// and reserved bytes must be zero. A font name is refused when empty or when a zero byte lies
// within its length.
std::vector<BadFieldCase> BadFields() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  return {
      {"Gamma", 16, FloatBytes(0.0f)},
      {"Gamma", 16, FloatBytes(nan)},
      {"Gamma", 16, FloatBytes(-1.0f)},
      {"Gamma", 16, FloatBytes(std::numeric_limits<float>::infinity())},
      {"Gamma", 16, FloatBytes(10.0f)},
      {"Gamma", 16, FloatBytes(0.0099f)},
      {"LayerRange", 12, LeBytes(500, 4)},
      {"LayerRange", 12, LeBytes(static_cast<uint32_t>(-100), 4)},
      {"FilterRange", 44, LeBytes(101, 4)},
      {"FilterPasses", 48, LeBytes(0, 2)},
      {"FilterPasses", 48, LeBytes(11, 2)},
      {"ColorAndBrightness", 7, {2}},
      {"ImageOperation", 9, {6}},
      {"Reserved1", 8, {1}},
      {"CreateNewWindow", 0, {2}},
      {"ShowTipsAtStartup", 388, {0xFF}},
      {"WhiteLevel", 36, {5}},
      {"BlackLevel", 37, {200}},
      {"GetBlackPaint", 41, {3}},
      {"ParamsWindowLeft", 28, LeBytes(0x7FFFFFFF, 4)},
      {"ParamsWindowTop", 32, LeBytes(0x80000000u, 4)},
      {"MainWindowLeft", 392, LeBytes(40000, 4)},
      {"MainWindowTop", 396, LeBytes(static_cast<uint32_t>(-40000), 4)},
      {"MainWindowState", 400, {3}},
      {"PrintFontColor", 56, LeBytes(0x12345678, 4)},
      {"PrintFontName", 60, {0}},
      {"PrintFontName", 60, {3, 'a', 0, 'b'}},
      {"PrintFontPitch", 316, {3}},
      {"PrintFontSize", 320, LeBytes(0, 4)},
      {"PrintFontStyle", 324, {16}},
      {"PrintCopies", 328, LeBytes(0, 4)},
      {"PrintCopies", 328, LeBytes(10001, 4)},
      {"PrintUnits", 332, {2}},
      {"BackgroundCoefficient", 336, ExtendedBytes(0.0L)},
      {"BackgroundCoefficient", 336, ExtendedBytes(std::numeric_limits<long double>::quiet_NaN())},
      {"BackgroundCoefficient", 336, ExtendedBytes(10.0L)},
      {"ResizeUnits", 348, LeBytes(3, 4)},
      {"ResolutionSource", 356, LeBytes(static_cast<uint32_t>(-1), 4)},
      {"ProgressDelay", 364, LeBytes(60, 4)},
      {"OpenFilterIndex", 368, LeBytes(0, 4)},
      {"SaveFilterIndex", 372, LeBytes(99, 4)},
      {"JpegQuality", 376, {0}},
      {"JpegQuality", 376, {101}},
      {"Reserved2", 377, {7}},
      {"ExampleSpeed", 380, LeBytes(21, 4)},
      {"NextTechnique", 384, LeBytes(16, 4)},
  };
}

// The index keeps names unique, as fields such as Gamma appear several times and the test library
// rejects duplicates.
INSTANTIATE_TEST_SUITE_P(Table, BadConfigFields, ::testing::ValuesIn(BadFields()), [](const auto& info) {
  return std::string(info.param.field) + "_" + std::to_string(info.index);
});

TEST(Configuration, RangeEndsAreKept) {
  TProgramConfiguration c = Changed();
  c.Gamma = 0.01f;
  c.BackgroundCoefficient = 9.99L;
  c.LayerRange = -99;
  c.FilterRange = 100;
  c.FilterPasses = 10;
  c.ParamsWindowLeft = -32768;
  c.MainWindowTop = 32767;
  // A system colour with the top bit set is valid, although 0x12345678 in the table above is not.
  c.PrintFontColor = clWindowText;
  c.PrintCopies = 10000;
  c.JpegQuality = 1;
  TConfigBlock block = EncodeConfigBlock(c);
  TConfigStrings strings = c.Strings;
  EXPECT_TRUE(CheckConfigFields(block, strings, kFolder).empty());
  // CheckConfigFields repairs the block in place, so an empty report is not enough: the bytes must
  // be unchanged too.
  EXPECT_EQ(block, EncodeConfigBlock(c));
}

TEST(Configuration, UnusableFoldersTakeTheirDefaults) {
  TConfigBlock block = EncodeConfigBlock(Changed());
  // The explicit length 3 keeps the zero byte inside the string; without it the text would end
  // after "a". An empty collection file is its own default, so an embedded zero is used to make
  // that one bad.
  TConfigStrings strings{"", std::string("a\0b", 3)};
  EXPECT_EQ(CheckConfigFields(block, strings, kFolder), (std::vector<std::string>{"ImagesFolder", "CollectionFile"}));
  EXPECT_EQ(strings.ImagesFolder, "/opt/tintwell/Images");
  EXPECT_EQ(strings.CollectionFile, "");
}

// The example player reads a block without strings: a bad field there is
// replaced the same way.
TEST(Configuration, ExampleBlockIsCheckedToo) {
  TProgramConfiguration bad = Changed();
  bad.Gamma = 0;
  TMemoryStream s;
  // Writing does not check values: the zero Gamma goes into the stream and is caught on reading.
  ASSERT_TRUE(WriteConfigBlock(s, bad, false));
  s.Seek(0);
  TProgramConfiguration player = Changed();
  ASSERT_TRUE(ReadConfigBlock(s, player, false, kFolder));
  // 1.0 is the default, not the 2.25 the player held before, so a bad field does not fall back to
  // the record's earlier value.
  EXPECT_EQ(player.Gamma, 1.0f);
  EXPECT_EQ(player.LayerRange, -7);
}
