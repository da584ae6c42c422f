/*
 * Checks how pictures are opened and saved by file name: the format the extension selects, the
 * messages shown, the progress captions and the bytes left on disk. Each test that opens or saves
 * works in its own temporary directory and passes a host made of fake message boxes and a
 * recording progress sink, then compares what these two collected with the expected lists. Both
 * keep collecting for as long as they live, so a test that makes several calls must either clear
 * them between steps or expect the sum.
 */
#include "image/ImageFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "FakeMessageBoxes.h"
#include "TestFiles.h"
#include "image/Bitmap.h"
#include "image/Jpeg.h"

namespace {

// Stands in for the progress display. It records rather than draws, so a test can check which
// operations announced themselves, whether each start got its end, and what happens when the user
// cancels.
class RecordingProgress : public TProgressSink {
 public:
  std::vector<std::string> captions;
  int reports = 0, ends = 0;
  int cancelAfter = -1;  // answer "cancel" from this report on
  void BeginProgress(const std::string& caption, bool cancellable) override {
    // The suffix puts the cancellable flag into the caption, so a plain caption comparison also
    // fails when an operation stops being cancellable.
    captions.push_back(caption + (cancellable ? "" : " (not cancellable)"));
  }
  // While cancelAfter is negative the test short-circuits and reports is not counted, so counting
  // starts only once a limit is set. With a limit of 5, reports 1 to 5 return true and the sixth
  // is the first to return false.
  bool ReportProgress(float) override { return cancelAfter < 0 || ++reports <= cancelAfter; }
  void EndProgress() override { ++ends; }
};

// For paths put into a shell command. The path itself must hold no single quote.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Joins caption and text so that one vector comparison checks the number, order and wording of the
// messages.
std::vector<std::string> Texts(const FakeMessageBoxes& boxes) {
  std::vector<std::string> texts;
  for (const auto& s : boxes.shown) texts.push_back(s.caption + ": " + s.text);
  return texts;
}

}  // namespace

TEST(ImageFiles, ExtensionsAreExactAndCaseBlind) {
  struct Case { const char* name; TImageFormat format; };
  // Only what follows the last dot of the file name counts: dir.bmp/noext has no extension
  // although its directory has one, and a.bmp.PNG is a PNG.
  for (const Case& c : {Case{"a.bmp", TImageFormat::Bitmap}, Case{"dir.jpg/photo.JPG", TImageFormat::Jpeg},
                        Case{"x.Tif", TImageFormat::Tiff}, Case{"photo.jpeg", TImageFormat::Jpeg},
                        Case{"photo.JPE", TImageFormat::Jpeg}, Case{"scan.tiff", TImageFormat::Tiff},
                        Case{"x.jp", TImageFormat::Unknown}, Case{"x.tiffs", TImageFormat::Unknown},
                        Case{"x.gif", TImageFormat::Unknown}, Case{"noext", TImageFormat::Unknown},
                        Case{"dir.bmp/noext", TImageFormat::Unknown}, Case{"a.bmp.gif", TImageFormat::Unknown},
                        Case{"a.bmp.PNG", TImageFormat::Png}})
    EXPECT_EQ(ImageFormatOf(c.name), c.format) << c.name;
}

TEST(ImageFiles, OpenDispatchesAndReportsWithTheProgramsTexts) {
  TempDir dir;
  auto image = PatternImage(10, 6);
  ASSERT_EQ(WriteBitmapFile(dir / "a.bmp", image->Header, image->Bits), 0);
  ASSERT_EQ(WriteJpegFile(dir / "Photo.JPG", *image, 80), jpgOk);
  // Both copies hold the same valid JPEG data, so photo.gif can be refused only for its name.
  std::filesystem::copy_file(dir / "Photo.JPG", dir / "photo.jpeg");
  std::filesystem::copy_file(dir / "Photo.JPG", dir / "photo.gif");
  // 1024 bytes are 256 table entries of 4 bytes. The 24-bit pixels are enough for the 8-bit
  // picture: its rows take 12 bytes against 32.
  std::vector<uint8_t> eight(40 + 1024);  // 8-bit header with its colour table
  std::memcpy(eight.data(), image->Header, 40);
  reinterpret_cast<BITMAPINFOHEADER*>(eight.data())->biBitCount = 8;
  ASSERT_EQ(WriteBitmapFile(dir / "eight.bmp", reinterpret_cast<BITMAPINFOHEADER*>(eight.data()), image->Bits), 0);
  WriteBytes(dir / "bad.jpg", {1, 2, 3});

  struct Case { std::string file; bool ok; std::vector<std::string> messages; std::vector<std::string> captions; };
  for (const Case& c : {
           // An empty caption list means that progress never began: so for BMP, and for a missing
           // file, which is reported before reading starts. The damaged JPEG does begin.
           Case{"a.bmp", true, {}, {}},
           Case{"Photo.JPG", true, {}, {"Reading Photo.JPG"}},
           Case{"photo.jpeg", true, {}, {"Reading photo.jpeg"}},
           Case{"photo.gif", false,
                {"Error: Can't open photo.gif: pictures can be read from BMP (.bmp), JPEG (.jpg, .jpeg, .jpe), "
                 "TIFF (.tif, .tiff) or PNG (.png) files."},
                {}},
           Case{"eight.bmp", false, {"Error: Unsupported bit depth (not 24 bits)."}, {}},
           Case{"bad.jpg", false, {"Error: File bad.jpg read error"}, {"Reading bad.jpg"}},
           Case{"gone.jpg", false, {"Error: File " + dir / "gone.jpg" + " not found."}, {}},
       }) {
    SCOPED_TRACE(c.file);
    FakeMessageBoxes boxes;
    RecordingProgress progress;
    TImageFileHost host{boxes, &progress};
    std::unique_ptr<TDIBImage> opened;
    EXPECT_EQ(OpenImageFile(dir / c.file, opened, host), c.ok);
    EXPECT_EQ(opened != nullptr, c.ok);
    EXPECT_EQ(Texts(boxes), c.messages);
    EXPECT_EQ(progress.captions, c.captions);
    // Each begin needs its end, also when the read fails, as with bad.jpg.
    EXPECT_EQ(progress.ends, static_cast<int>(c.captions.size()));
  }
}

TEST(ImageFiles, SaveDispatchesAndAFailedSaveKeepsTheOldFile) {
  TempDir dir;
  auto image = PatternImage(300, 200);
  FakeMessageBoxes boxes;
  RecordingProgress progress;
  TImageFileHost host{boxes, &progress};
  TSaveOptions options;
  options.JpegQuality = 30;

  ASSERT_TRUE(SaveImageFile(*image, dir / "a.bmp", options, host));
  ASSERT_TRUE(SaveImageFile(*image, dir / "a.jpg", options, host));
  EXPECT_EQ(progress.captions, std::vector<std::string>{"Writing a.jpg"});
  ASSERT_EQ(WriteJpegFile(dir / "q30.jpg", *image, 30), jpgOk);
  EXPECT_EQ(ReadBytes(dir / "a.jpg"), ReadBytes(dir / "q30.jpg"));  // the quality reached the writer
  EXPECT_TRUE(boxes.shown.empty());

  // An unknown extension writes nothing and says which formats can be written.
  EXPECT_FALSE(SaveImageFile(*image, dir / "a.gif", options, host));
  EXPECT_FALSE(std::filesystem::exists(dir / "a.gif"));
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Error: Can't save a.gif: pictures can be written as BMP (.bmp), "
                                                   "JPEG (.jpg, .jpeg, .jpe), TIFF (.tif, .tiff) or PNG (.png); give the file "
                                                   "one of these extensions."});
  boxes.shown.clear();
  // The long JPEG name writes the same file as .jpg.
  ASSERT_TRUE(SaveImageFile(*image, dir / "a.jpeg", options, host));
  EXPECT_EQ(ReadBytes(dir / "a.jpeg"), ReadBytes(dir / "a.jpg"));
  progress.captions.clear();

  // Cancelled JPEG save: the message, and a.jpg as it was.
  const auto before = ReadBytes(dir / "a.jpg");
  progress.cancelAfter = 5;
  // A quality other than the 30 used before, so a file wrongly replaced would differ from the old
  // bytes.
  options.JpegQuality = 90;
  EXPECT_FALSE(SaveImageFile(*image, dir / "a.jpg", options, host));
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Error: File a.jpg write error"});
  EXPECT_EQ(ReadBytes(dir / "a.jpg"), before);

  // A BMP that cannot be written says "Write error.".
  boxes.shown.clear();
  // The directory none does not exist, so the file cannot be created.
  EXPECT_FALSE(SaveImageFile(*image, dir / "none/a.bmp", options, host));
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Error: Write error."});
}

// TIFF goes through the program's TIFF library: uncompressed as the program
// saves it, LZW on request, and the library's messages for what it refuses.
TEST(ImageFiles, TiffThroughTheLibrary) {
  TempDir dir;
  auto image = PatternImage(31, 17);
  // Rows are 31 * 3 = 93 bytes padded to 96. The comparison below covers the whole block, so the 3
  // padding bytes must match too.
  for (int y = 0; y < 17; ++y) std::memset(image->Row(y) + 93, 0, 3);  // padding as read back
  image->Header->biXPelsPerMeter = 11811;
  image->Header->biYPelsPerMeter = 11811;
  FakeMessageBoxes boxes;
  RecordingProgress progress;
  TImageFileHost host{boxes, &progress};
  TSaveOptions plain, lzw;
  lzw.TiffLzw = true;
  ASSERT_TRUE(SaveImageFile(*image, dir / "plain.tif", plain, host));
  ASSERT_TRUE(SaveImageFile(*image, dir / "lzw.TIF", lzw, host));
  EXPECT_NE(CommandOutput("tiffinfo " + Quote(dir / "plain.tif")).find("Compression Scheme: None"), std::string::npos);
  EXPECT_NE(CommandOutput("tiffinfo " + Quote(dir / "lzw.TIF")).find("Compression Scheme: LZW"), std::string::npos);
  EXPECT_EQ(image->Header->biSizeImage, 0u);  // the save sets it to 0, as the program does
  for (const char* name : {"plain.tif", "lzw.TIF"}) {
    std::unique_ptr<TDIBImage> back;
    ASSERT_TRUE(OpenImageFile(dir / name, back, host)) << name;
    ASSERT_EQ(back->ImageBytes(), image->ImageBytes());
    EXPECT_EQ(std::memcmp(back->Bits, image->Bits, image->ImageBytes()), 0) << name;
  }
  EXPECT_EQ(progress.captions, (std::vector<std::string>{"Writing plain.tif", "Writing lzw.TIF", "Reading plain.tif",
                                                         "Reading lzw.TIF"}));
  EXPECT_TRUE(boxes.shown.empty());

  // A valid TIFF with palette pixels, so the refusal comes from its pixel format and not from
  // damage.
  ASSERT_EQ(RunCommand("convert-im6.q16 -size 8x8 xc:red -type Palette " + Quote(dir / "palette.tif")), 0);
  std::unique_ptr<TDIBImage> palette;
  EXPECT_FALSE(OpenImageFile(dir / "palette.tif", palette, host));
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Error: Unsupported bit depth (not 24 bits)."});
}
