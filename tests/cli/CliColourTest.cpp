// The colour commands of tintwell-cli, run as a user runs them, against the
// same engine driven directly: the tool must hand it the marks and settings
// the options say, and repeat the first image's correction on the others.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "EngineTestSupport.h"
#include "TestFiles.h"
#include "base/Configuration.h"
#include "correction/Measurements.h"
#include "correction/ProcessingControl.h"
#include "image/Bitmap.h"
#include "image/Jpeg.h"

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct TRun {
  int status;
  std::string err;
};

TRun Tool(const TempDir& dir, const std::string& arguments) {
  const std::string cmd = "cd " + Quote(dir.Path()) + " && " + Quote(std::string(TINTWELL_BIN_DIR) + "/tintwell-cli") +
                          " " + arguments + " --config " + Quote(dir / "none.cfg") + " >/dev/null 2>" +
                          Quote(dir / ".err");
  TRun run;
  // No settings file: a missing --config file is an error, so make one with the defaults.
  if (!std::filesystem::exists(dir / "none.cfg")) {
    TProgramConfiguration c;
    SetConfigDefaults(c, dir.Path());
    EXPECT_EQ(SaveConfiguration(dir / "none.cfg", c), TSaveConfigResult::Saved);
  }
  run.status = RunCommand(cmd);
  const auto err = ReadBytes(dir / ".err");
  run.err.assign(err.begin(), err.end());
  return run;
}

// A scan with a cast: yellowish paper, a dark patch, a red disc, a grey field.
std::unique_ptr<TDIBImage> CastScan(int darken = 0) {
  auto image = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER h = MakeHeader24(80, 60);
  EXPECT_TRUE(image->CreateFromHeader(&h));
  std::memset(image->Bits, 0, image->ImageBytes());
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) {
      uint8_t* p = image->Row(y) + 3 * x;
      int b = 190, g = 220, r = 230;  // paper
      if (x >= 60 && y < 15) b = 50, g = 30, r = 40;                                   // dark patch
      else if ((x - 30) * (x - 30) + (y - 30) * (y - 30) < 100) b = 50, g = 60, r = 180;  // red disc
      else if (x < 15 && y > 40) b = 100 + x, g = 130 + y, r = 120;                      // grey field
      p[0] = uint8_t(b - darken), p[1] = uint8_t(g - darken), p[2] = uint8_t(r - darken);
    }
  return image;
}

void Save(const TDIBImage& image, const std::string& file) {
  ASSERT_EQ(WriteBitmapFile(file, image.Header, image.Bits), 0);
}

std::unique_ptr<TDIBImage> Load(const std::string& file) {
  std::unique_ptr<TDIBImage> image;
  EXPECT_EQ(ReadBitmapFile(file, image), 0) << file;
  return image;
}

// The engine on its own, as the program's window would run it.
struct TDirectEngine {
  TProgramConfiguration config;
  TScriptedPrompts prompts;  // Yes, and the usual background
  TRecordingProgress progress;
  std::unique_ptr<TProcessingControl> control;
  TRefRegionList regions, areas;
  TDirectEngine() {
    SetConfigDefaults(config, "/nonexistent/");
    config.CreateNewWindow = false;
    control = std::make_unique<TProcessingControl>(config, prompts, progress);
  }
  void Mark(uint8_t kind, TRect rect, TColorRef colour = 0) {
    auto r = std::make_unique<TRefRegion>();
    r->Kind = kind;
    r->Rect = rect;
    r->Color = colour;
    (kind >= rkInternalArea ? areas : regions).Add(std::move(r));
  }
  bool Run(int op, TDIBImage& image, bool repeat) {
    TImageWindowData window{&image, &regions, &areas, {}, {}};
    NaturalWhiteBlack(image, window.NaturalWhite, window.NaturalBlack);
    return control->RunOperation(op, window, repeat).Success;
  }
};

}  // namespace

TEST(CliColour, CommandsGiveWhatTheEngineGivesForTheSameMarksAndSettings) {
  TempDir dir;
  auto scan = CastScan();
  Save(*scan, dir / "scan.bmp");
  struct Case {
    std::string args;
    int op;
    std::function<void(TDirectEngine&)> setUp;
  };
  const std::vector<Case> cases = {
      {"correct --white 2,2,20,12 --black 62,2,78,12", opCorrectImage,
       [](TDirectEngine& e) {
         e.Mark(rkWhite, {2, 2, 20, 12});
         e.Mark(rkBlack, {62, 2, 78, 12});
       }},
      {"correct --white 2,2,20,12 --white-level deep --gamma 1.5 --contrast-white off --external-area 20,20,40,40",
       opCorrectImage,
       [](TDirectEngine& e) {
         e.Mark(rkWhite, {2, 2, 20, 12});
         e.Mark(rkExternalArea, {20, 20, 40, 40});
         e.config.WhiteLevel = 4;
         e.config.Gamma = 1.5f;
         e.config.IncreaseContrastWhite = 0;
       }},
      {"correct --gray 1,45,14,58 --white 2,2,20,12 --yes", opCorrectImage,
       [](TDirectEngine& e) {
         e.Mark(rkGray, {1, 45, 14, 58});
         e.Mark(rkWhite, {2, 2, 20, 12});
       }},
      {"fill-layer --color-region 27,27,33,33=B43C32 --color 00FF00 --layer-range 20", opFillLayer,
       [](TDirectEngine& e) {
         e.Mark(rkColor, {27, 27, 33, 33}, MakeColorRef(0xB4, 0x3C, 0x32));
         e.config.CurrentColor[0] = 0, e.config.CurrentColor[1] = 255, e.config.CurrentColor[2] = 0;
         e.config.LayerRange = 20;
       }},
      {"filter --color-region 27,27,33,33=B43C32 --filter-passes 2 --filter-range 30", opFilter,
       [](TDirectEngine& e) {
         e.Mark(rkColor, {27, 27, 33, 33}, MakeColorRef(0xB4, 0x3C, 0x32));
         e.config.FilterPasses = 2;
         e.config.FilterRange = 30;
       }},
      {"gray", opConvertToGray, [](TDirectEngine&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const TRun run = Tool(dir, c.args + " scan.bmp -o out.bmp");
    ASSERT_EQ(run.status, 0) << run.err;
    TDirectEngine engine;
    c.setUp(engine);
    auto expected = CastScan();
    ASSERT_TRUE(engine.Run(c.op, *expected, false));
    auto got = Load(dir / "out.bmp");
    EXPECT_TRUE(SamePicturePixels(*got, *expected));
    EXPECT_FALSE(SamePicturePixels(*got, *scan));  // something happened
  }
}

// Several inputs: the first defines the correction, the others get it as
// Repeat gives it, even though their own colours differ.
TEST(CliColour, BatchRepeatsTheFirstCorrection) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  Save(*CastScan(), dir / "a.bmp");
  Save(*CastScan(25), dir / "b.bmp");
  const TRun run = Tool(dir, "correct --white 2,2,20,12 --black 62,2,78,12 a.bmp b.bmp --out-dir out");
  ASSERT_EQ(run.status, 0) << run.err;
  TDirectEngine engine;
  engine.Mark(rkWhite, {2, 2, 20, 12});
  engine.Mark(rkBlack, {62, 2, 78, 12});
  auto a = CastScan(), b = CastScan(25);
  ASSERT_TRUE(engine.Run(opCorrectImage, *a, false));
  ASSERT_TRUE(engine.Run(opCorrectImage, *b, true));
  EXPECT_TRUE(SamePicturePixels(*Load(dir / "out/a.bmp"), *a));
  EXPECT_TRUE(SamePicturePixels(*Load(dir / "out/b.bmp"), *b));
  // b was not measured on its own: its paper is not made white.
  EXPECT_NE(Load(dir / "out/b.bmp")->Row(5)[30], 255);
}

// A question nobody answered stops the run with its text and status 3; the
// output stays as it was. The settings come from the file, options win.
TEST(CliColour, QuestionsSettingsAndBadMarks) {
  TempDir dir;
  Save(*CastScan(), dir / "scan.bmp");
  WriteBytes(dir / "out.bmp", {'o', 'l', 'd'});
  // White and black on the same paper: "practically congruent".
  TRun run = Tool(dir, "correct --white 2,2,20,12 --black 22,2,40,12 scan.bmp -o out.bmp");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("Brightnesses of reference white and reference black are practically congruent."),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("--yes"), std::string::npos);
  EXPECT_EQ(ReadBytes(dir / "out.bmp"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // Answered No: stopped as asked (status 1), nothing written.
  run = Tool(dir, "correct --white 2,2,20,12 --black 22,2,40,12 --no scan.bmp -o out.bmp");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("stopped"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(dir / "out.bmp"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  // Yes: the next question, the background one, also wants its answer.
  run = Tool(dir, "correct --white 2,2,20,12 --black 22,2,40,12 --yes scan.bmp -o out.bmp");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("Image has a great background."), std::string::npos) << run.err;
  EXPECT_EQ(Tool(dir, "correct --white 2,2,20,12 --black 22,2,40,12 --yes --background usual scan.bmp -o out.bmp").status, 0);
  EXPECT_NE(ReadBytes(dir / "out.bmp"), (std::vector<uint8_t>{'o', 'l', 'd'}));

  // Gamma from a settings file, or from the option: the same picture.
  TProgramConfiguration c;
  SetConfigDefaults(c, dir.Path());
  c.Gamma = 1.7f;
  ASSERT_EQ(SaveConfiguration(dir / "gamma.cfg", c), TSaveConfigResult::Saved);
  ASSERT_EQ(RunCommand("cd " + Quote(dir.Path()) + " && " + Quote(std::string(TINTWELL_BIN_DIR) + "/tintwell-cli") +
                       " correct --white 2,2,20,12 scan.bmp -o fromfile.bmp --config gamma.cfg"),
            0);
  ASSERT_EQ(Tool(dir, "correct --white 2,2,20,12 --gamma 1.7 scan.bmp -o fromoption.bmp").status, 0);
  ASSERT_EQ(Tool(dir, "correct --white 2,2,20,12 scan.bmp -o plain.bmp").status, 0);
  EXPECT_TRUE(SamePicturePixels(*Load(dir / "fromfile.bmp"), *Load(dir / "fromoption.bmp")));
  EXPECT_FALSE(SamePicturePixels(*Load(dir / "fromfile.bmp"), *Load(dir / "plain.bmp")));

  struct Bad { std::string args; int status; std::string message; };
  for (const Bad& b : {Bad{"correct --white 70,50,90,70 scan.bmp -o out.bmp", 1, "is not inside the picture"},
                       Bad{"correct --white 2,2,20 scan.bmp -o out.bmp", 2, "is not L,T,R,B"},
                       Bad{"correct --color-region 2,2,20,12 scan.bmp -o out.bmp", 2, "L,T,R,B=RRGGBB"},
                       Bad{"correct --gamma 12 scan.bmp -o out.bmp", 2, "--gamma takes 0.01 to 9.99"},
                       Bad{"rotate 90 --white 2,2,20,12 scan.bmp -o out.bmp", 2, "does not apply to rotate"}}) {
    SCOPED_TRACE(b.args);
    WriteBytes(dir / "out.bmp", {'o', 'l', 'd'});
    run = Tool(dir, b.args);
    EXPECT_EQ(run.status, b.status);
    EXPECT_NE(run.err.find(b.message), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(dir / "out.bmp"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
}

namespace {

// Wide enough for bands of 16 rows (BandRowsFor), an odd width (row
// padding) and a height that is no multiple of the decoder's 16: paper with
// a cast at the top, darker bands below, a dark strip on the last rows.
std::unique_ptr<TDIBImage> WideScan(int darken = 0) {
  auto image = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER h = MakeHeader24(11001, 101);
  EXPECT_TRUE(image->CreateFromHeader(&h));
  std::memset(image->Bits, 0, image->ImageBytes());
  for (int y = 0; y < 101; ++y)
    for (int x = 0; x < 11001; ++x) {
      uint8_t* p = image->Row(y) + 3 * x;
      int b = 185, g = 215, r = 228;  // paper
      if (y >= 10 && y < 96) b = 60 + (x * 7 + y) % 120, g = 80 + (x + 3 * y) % 110, r = 90 + (x / 40 + y) % 100;
      if (y >= 96) b = 40, g = 25, r = 35 + x % 3;
      p[0] = uint8_t(b - darken), p[1] = uint8_t(g - darken), p[2] = uint8_t(r - darken);
    }
  return image;
}

}  // namespace

// correct or gray from a JPEG to a file written from the top overlaps
// decoding and encoding; its files are those of the picture read whole (here: the same
// pixels given as a BMP, which is read whole), wherever the marks lie, the
// last one on the last row included, and for the files of a batch.
TEST(CliColour, CorrectFromAJpegWhileDecodingGivesTheWholePicturesFiles) {
  TempDir dir;
  ASSERT_EQ(WriteJpegFile(dir / "in.jpg", *WideScan(), 90), jpgOk);
  std::unique_ptr<TDIBImage> decoded;
  ASSERT_EQ(ReadJpegFile(dir / "in.jpg", decoded), jpgOk);
  Save(*decoded, dir / "in.bmp");
  ASSERT_EQ(WriteJpegFile(dir / "b.jpg", *WideScan(30), 80), jpgOk);
  ASSERT_EQ(ReadJpegFile(dir / "b.jpg", decoded), jpgOk);
  Save(*decoded, dir / "b.bmp");
  const std::string answers = " --yes --background usual";
  struct TCase {  // the command with its marks; the output's extension and options
    std::string marks, ext;
  };
  const std::vector<TCase> cases = {
      {"correct --white 0,0,200,8 --black 5000,50,5200,60", "jpg"},                   // top and middle
      {"correct --white 0,0,200,8 --black 100,100,300,101", "jpg"},                   // the last row
      {"correct --white 0,0,200,8 --black 100,100,300,101 --gamma 1.4", "tif --lzw"}, // TIFF, gamma
      {"correct --white 0,0,200,8 --black 7000,97,7100,101 --color-region 10,40,90,52=8C6A50", "jpg"},
      {"correct --white 0,2,200,8 --black 100,100,300,101 --quality 95", "tif"},
      {"gray", "jpg --quality 60"},
      {"gray", "tif"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.marks + " to " + c.ext);
    const std::string ext = c.ext.substr(0, 3), rest = c.ext.substr(3);
    const std::string command = c.marks + (c.marks == "gray" ? "" : answers);
    TRun run = Tool(dir, command + " in.jpg -o overlap." + ext + rest);
    ASSERT_EQ(run.status, 0) << run.err;
    run = Tool(dir, command + " in.bmp -o whole." + ext + rest);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(ReadBytes(dir / ("overlap." + ext)) == ReadBytes(dir / ("whole." + ext)));
    ASSERT_EQ(Tool(dir, "convert in.jpg -o plain." + ext + rest).status, 0);
    EXPECT_FALSE(ReadBytes(dir / ("overlap." + ext)) == ReadBytes(dir / ("plain." + ext)));  // corrected
  }
  // A batch one file after the other: the second repeats the first's correction.
  for (const char* sub : {"overlap", "whole"}) std::filesystem::create_directory(dir / sub);
  const std::string marks = "correct --jobs 1 --white 0,0,200,8 --black 100,100,300,101" + answers;
  ASSERT_EQ(Tool(dir, marks + " in.jpg b.jpg --out-dir overlap").status, 0);
  ASSERT_EQ(Tool(dir, marks + " in.bmp b.bmp --out-dir whole --ext jpg").status, 0);
  for (const char* name : {"in.jpg", "b.jpg"})
    EXPECT_TRUE(ReadBytes(dir / (std::string("overlap/") + name)) == ReadBytes(dir / (std::string("whole/") + name)))
        << name;
}

// A JPEG that fails to decode part way (cut in the middle, its end marker
// missing or wrong) says what reading it whole says, and the output is not
// touched, even though the writer had begun; so for a run the engine
// stopped. The way that reads the picture whole is the one a BMP output
// takes.
TEST(CliColour, CorrectFromAJpegWhileDecodingFailsAsTheWholeReadFails) {
  TempDir dir;
  ASSERT_EQ(WriteJpegFile(dir / "in.jpg", *WideScan(), 90), jpgOk);
  const std::vector<uint8_t> bytes = ReadBytes(dir / "in.jpg");
  WriteBytes(dir / "half.jpg", {bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)});
  WriteBytes(dir / "noend.jpg", {bytes.begin(), bytes.end() - 2});
  // Every row decodes; the end marker, read after the last row, is wrong.
  std::vector<uint8_t> badEnd = bytes;
  badEnd.back() = 0xD8;
  WriteBytes(dir / "badend.jpg", badEnd);
  struct TCase {
    std::string arguments;
    int status;
  };
  const std::vector<TCase> cases = {
      {"--white 0,0,200,8 --black 0,9,100,10 --yes --background usual half.jpg", 1},
      {"--white 0,0,200,8 --black 0,9,100,10 --yes --background usual noend.jpg", 1},
      {"--white 0,0,200,8 --black 0,9,100,10 --yes --background usual badend.jpg", 1},
      {"--white 0,0,200,8 --black 0,90,100,200 --yes --background usual half.jpg", 1},  // outside, and cut
      {"--white 0,0,200,8 --black 0,90,100,200 --yes --background usual in.jpg", 1},    // outside
      {"--white 0,0,200,8 --black 0,9,100,10 half.jpg", 1},                            // a question, and cut
      {"--white 0,0,200,8 --black 0,9,100,10 --yes in.jpg", 3},                        // a question
      {"--white 0,0,200,8 --black 20,2,30,6 --no in.jpg", 1},                          // stopped
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    WriteBytes(dir / "out.jpg", {'o', 'l', 'd'});
    const TRun overlap = Tool(dir, "correct " + c.arguments + " -o out.jpg --quiet");
    const TRun whole = Tool(dir, "correct " + c.arguments + " -o out.bmp --quiet");
    EXPECT_EQ(overlap.status, c.status) << overlap.err;
    EXPECT_EQ(whole.status, c.status) << whole.err;
    EXPECT_EQ(overlap.err, whole.err);
    EXPECT_FALSE(overlap.err.empty());
    EXPECT_EQ(ReadBytes(dir / "out.jpg"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bmp"));
  }
  // Nothing left beside the output either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 7);
}
