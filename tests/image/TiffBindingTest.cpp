// The program's binding to the TIFF library: loading it from the program
// folder, reading and writing 24-bit images, predictor 2, messages.
#include "image/TiffBinding.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "AddressCap.h"
#include "TiffTestFiles.h"

namespace {

// Folder from which the read and write calls load the TIFF library. The build must define the
// macro as a string.
const std::string kBin = std::string(TINTWELL_BIN_DIR) + "/";

// The picture bytes of every row, without the padding.
std::vector<uint8_t> PictureBytes(const TDIBImage& image) {
  // Padding is left out so that two images compare equal by their pixels alone: a row 5 pixels
  // wide contributes 15 of its 16 bytes. Rows go in Row(y) order and keep their blue, green, red
  // bytes.
  std::vector<uint8_t> out;
  for (int y = 0; y < image.Height(); ++y) out.insert(out.end(), image.Row(y), image.Row(y) + 3 * image.Width());
  return out;
}

TEST(TiffBinding, MissingLibraryIsReportedAndNothingHappens) {
  TempDir empty;
  auto image = PatternImage(4, 3);
  // A marker value. A successful write sets this field to 0, as the next test shows, so finding 48
  // afterwards proves that the writer gave up before touching the header.
  image->Header->biSizeImage = 48;
  EXPECT_EQ(WriteTiffFile(empty / "a.tif", *image, {}, false, empty.Path()), tiffLoadError);
  EXPECT_FALSE(std::filesystem::exists(empty / "a.tif"));
  EXPECT_EQ(image->Header->biSizeImage, 48u);
  std::unique_ptr<TDIBImage> read;
  // The file does not exist either, yet the load error is what comes back: the library is looked
  // for before the file.
  EXPECT_EQ(ReadTiffFile(empty / "a.tif", read, {}, empty.Path()), tiffLoadError);
  EXPECT_EQ(read, nullptr);
  EXPECT_STREQ(TiffResultMessage(tiffLoadError), "Error of loading TIFF.DLL.");
}

TEST(TiffBinding, WriteThenReadGivesTheImageBack) {
  TempDir dir;
  for (bool lzw : {false, true})
    for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {1000, 7}, {3001, 2}}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << (lzw ? " lzw" : ""));
      // The widths cover rows with and without padding: 5 pixels are 15 bytes plus 1, 1000 pixels
      // are 3000 bytes with none, and 3001 pixels are 9003 plus 1.
      auto image = PatternImage(w, h, static_cast<uint32_t>(w * h));
      image->Header->biXPelsPerMeter = 11811;
      image->Header->biYPelsPerMeter = 3937;
      // A deliberately wrong size. The write must succeed regardless and leave 0 here, so callers
      // cannot count on the field surviving a save.
      image->Header->biSizeImage = 12345;
      ASSERT_EQ(WriteTiffFile(dir / "a.tif", *image, {}, lzw, kBin), 0);
      EXPECT_EQ(image->Header->biSizeImage, 0u);
      std::unique_ptr<TDIBImage> read;
      ASSERT_EQ(ReadTiffFile(dir / "a.tif", read, {}, kBin), 0);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->Width(), w);
      EXPECT_EQ(read->Height(), h);
      EXPECT_EQ(read->Header->biXPelsPerMeter, 11811);
      EXPECT_EQ(read->Header->biYPelsPerMeter, 3937);
      EXPECT_EQ(PictureBytes(*read), PictureBytes(*image));
    }
}

// A 1 KB file declaring 60000 x 60000: refused by its strips before the
// image block is allocated (under the cap an allocation would be "out of
// memory", code 3).
TEST(TiffBinding, HugeClaimInASmallFileIsRefusedBeforeAllocating) {
  TempDir dir;
  TTiffBuilder t(false);
  // Data returns the offset of the bytes in the file, which tag 273 (strip offsets) needs below.
  const uint32_t at = t.Data(std::vector<uint8_t>(1000, 0x80));
  t.Tag(256, 4, {60000}).Tag(257, 4, {60000}).Tag(258, 3, {8, 8, 8}).Tag(259, 3, {1}).Tag(262, 3, {2});
  // One strip is declared to hold all 60000 rows (tag 278) in 1000 bytes (tag 279). Uncompressed,
  // the picture needs 60000 * 60000 * 3 bytes, about 10.8 GB, so the strip sizes alone disprove
  // the claim.
  t.Tag(273, 4, {at}).Tag(277, 3, {3}).Tag(278, 4, {60000}).Tag(279, 4, {1000});
  WriteBytes(dir / "huge.tif", t.Build());
  EXPECT_EQ(RunUnderAddressCap([&] {
              std::unique_ptr<TDIBImage> image;
              const int code = ReadTiffFile(dir / "huge.tif", image, {}, kBin);
              // 99 marks a picture that was delivered after all, so that this cannot pass for the
              // expected code.
              return image ? 99 : code;
            }),
            tiffStrips);
}

TEST(TiffBinding, PaletteAndCmykFilesAreRefused) {
  TempDir dir;
  TTiffLib lib;
  // Shared by the three refused reads below and checked once at the end: none of them may leave a
  // picture in it.
  std::unique_ptr<TDIBImage> image;
  ASSERT_EQ(StoreBitmap(lib, dir / "p.tif", RandomBitmap(5, 5, 8), false), 0);
  EXPECT_EQ(ReadTiffFile(dir / "p.tif", image, {}, kBin), tiffNot24Bits);
  EXPECT_STREQ(TiffResultMessage(tiffNot24Bits), "Unsupported bit depth (not 24 bits).");
  ASSERT_EQ(StoreBitmap(lib, dir / "c.tif", RandomBitmap(5, 5, 32), false), 0);
  EXPECT_EQ(ReadTiffFile(dir / "c.tif", image, {}, kBin), tiffCMYKRefused);
  EXPECT_STREQ(TiffResultMessage(tiffCMYKRefused), "CMYK is not supported.");
  // A file that cannot be opened gives code 10, which has the same text as code 2 in the message
  // table.
  EXPECT_EQ(ReadTiffFile(dir / "none.tif", image, {}, kBin), 10);
  EXPECT_STREQ(TiffResultMessage(10), "File access denied.");
  EXPECT_EQ(image, nullptr);
}

TEST(TiffBinding, PredictorTwoIsUndone) {
  TempDir dir;
  auto image = PatternImage(31, 9, 4);
  // Saved without compression or predictor, so the tools below do the differencing and the reader
  // alone has to undo it.
  ASSERT_EQ(WriteTiffFile(dir / "src.tif", *image, {}, false, kBin), 0);
  // ImageMagick's and libtiff's LZW with horizontal differencing.
  for (std::string command : {"convert-im6.q16 {in} -compress lzw -define tiff:predictor=2 {out}",
                              "tiffcp -c lzw:2 -r 4 {in} {out}"}) {
    SCOPED_TRACE(command);
    // 4 and 5 are the lengths of the placeholders. `-r 4` asks tiffcp for 4 rows per strip, so the
    // 9 rows are split into strips of 4, 4 and 1.
    command.replace(command.find("{in}"), 4, dir / "src.tif");
    command.replace(command.find("{out}"), 5, dir / "p.tif");
    ASSERT_EQ(RunCommand(command), 0);
    std::unique_ptr<TDIBImage> read;
    ASSERT_EQ(ReadTiffFile(dir / "p.tif", read, {}, kBin), 0);
    EXPECT_EQ(PictureBytes(*read), PictureBytes(*image));
  }
  // An uncompressed file holding differences: each pixel is the sum of the
  // differences from the row's first pixel, per byte modulo 256.
  const std::vector<uint8_t> diffs = {10, 20, 30, 250, 1, 2, 7, 255, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  TTiffBuilder t = StripFile(3, 2, 2, {8, 8, 8}, diffs, 2);
  // Tag 317 with value 2 declares horizontal differencing. Without it the differences would be
  // taken for the pixels themselves.
  t.Tag(317, 3, {2});
  WriteBytes(dir / "d.tif", t.Build());
  std::unique_ptr<TDIBImage> read;
  ASSERT_EQ(ReadTiffFile(dir / "d.tif", read, {}, kBin), 0);
  const uint8_t* top = read->Row(0);
  // Red runs 10, 10 + 250 = 260 -> 4, 4 + 7 = 11; green runs 20, 21, 21 + 255 = 276 -> 20; blue
  // runs 30, 32, 32. The result is listed in blue, green, red order.
  EXPECT_EQ(std::vector<uint8_t>(top, top + 9), (std::vector<uint8_t>{30, 20, 10, 32, 21, 4, 32, 20, 11}));
  const uint8_t* bottom = read->Row(1);
  // The sums start afresh in each row: 1, 1 + 2 = 3, 3 + 3 = 6, with nothing carried over from the
  // row above.
  EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 9), (std::vector<uint8_t>{1, 1, 1, 3, 3, 3, 6, 6, 6}));
}

TEST(TiffBinding, ProgressAndCancel) {
  TempDir dir;
  auto image = PatternImage(20, 10);
  std::vector<float> seen;
  // The comma expression records the progress and then returns true, which means go on.
  ASSERT_EQ(WriteTiffFile(dir / "a.tif", *image, [&](float f) { return seen.push_back(f), true; }, false, kBin), 0);
  // Ten rows give eleven calls, the last of them at 1.0.
  ASSERT_EQ(seen.size(), 11u);
  EXPECT_EQ(seen.back(), 1.0f);
  seen.clear();
  std::unique_ptr<TDIBImage> read;
  ASSERT_EQ(ReadTiffFile(dir / "a.tif", read, [&](float f) { return seen.push_back(f), true; }, kBin), 0);
  EXPECT_EQ(seen.size(), 11u);
  // Cancelled: code 30, no message, no image, no file.
  EXPECT_EQ(ReadTiffFile(dir / "a.tif", read, [](float f) { return f < 0.5f; }, kBin), 30);
  // The earlier successful read had left a picture here, so null shows that a cancelled read also
  // drops what the caller's pointer held.
  EXPECT_EQ(read, nullptr);
  EXPECT_STREQ(TiffResultMessage(30), "");
  EXPECT_EQ(WriteTiffFile(dir / "b.tif", *image, [](float f) { return f < 0.5f; }, false, kBin), 30);
  EXPECT_FALSE(std::filesystem::exists(dir / "b.tif"));
  // An exception from the callback does not cross the library.
  auto thrower = [](float f) -> bool {
    // Throwing only past 0.3 lets some progress go by first. The result is a fault code with a
    // message, unlike a cancel, which stays silent.
    if (f > 0.3f) throw std::runtime_error("x");
    return true;
  };
  EXPECT_EQ(WriteTiffFile(dir / "c.tif", *image, thrower, false, kBin), tiffLibraryFault);
  EXPECT_FALSE(std::filesystem::exists(dir / "c.tif"));
  EXPECT_STRNE(TiffResultMessage(tiffLibraryFault), "");
}

TEST(TiffBinding, LargeImagesAreReadInBandsInPlace) {
  TempDir dir;
  // 33 pixels are 99 bytes, padded to 100, so a limit of 750 bytes holds 7 whole rows. The 50 rows
  // then need seven full bands and a last one of a single row, which tests the short remainder.
  auto image = PatternImage(33, 50, 8);
  ASSERT_EQ(WriteTiffFile(dir / "a.tif", *image, {}, true, kBin), 0);
  std::vector<float> seen;
  std::unique_ptr<TDIBImage> read;
  // 7 rows of 100 bytes per call.
  ASSERT_EQ(ReadTiffFileInBands(dir / "a.tif", read, [&](float f) { return seen.push_back(f), true; }, kBin, 750), 0);
  EXPECT_EQ(read->Height(), 50);
  EXPECT_EQ(PictureBytes(*read), PictureBytes(*image));
  // Progress has to cover the whole picture: if it started again with each band, the values would
  // not be sorted.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 1.0f);
}

TEST(TiffBinding, MessagesOfTheCodeTable) {
  // Codes without a message must give an empty string and not null, because EXPECT_STREQ treats
  // the two as different. Codes 4 and 5 share one text.
  const std::pair<int, const char*> table[] = {
      {0, ""},
      {1, "Error in TIFF tags."},
      {2, "File access denied."},
      {3, "Out of memory."},
      {4, "Unsupported TIFF format."},
      {5, "Unsupported TIFF format."},
      {6, "Error of partitioning data strips in TIFF file."},
      {7, "LZW code error in TIFF file."},
      {8, ""},
      {9, ""},
      {11, "Program error. Code 10. Please, inform us about this error by our e-mail."},
      {16, "Program error. Code 10. Please, inform us about this error by our e-mail."},
      {17, "CCITT T.4 (Group III) compression is not supported."},
      {18, "CCITT T.6 (Group IV) compression is not supported."},
      {19, "Unsupported type of LZW-compression."},
      {20, "LZW-compression is not supported."},
      {21, ""},
      {100, ""},
  };
  for (auto [code, text] : table) EXPECT_STREQ(TiffResultMessage(code), text) << code;
}

}  // namespace
