// tintwell-cli run as a user runs it: files in, files out, exit status and
// messages on stderr.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>
#include <sys/wait.h>

#include "TestFiles.h"
#include "image/Bitmap.h"
#include "image/Jpeg.h"

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct TRun {
  int status;
  std::string out, err;
};

// Runs the tool in dir with a shell command line; stdout and stderr kept apart.
TRun Tool(const TempDir& dir, const std::string& arguments) {
  const std::string cmd = "cd " + Quote(dir.Path()) + " && " + Quote(std::string(TINTWELL_BIN_DIR) + "/tintwell-cli") +
                          " " + arguments + " >" + Quote(dir / ".out") + " 2>" + Quote(dir / ".err");
  TRun run;
  run.status = RunCommand(cmd);
  const auto out = ReadBytes(dir / ".out"), err = ReadBytes(dir / ".err");
  run.out.assign(out.begin(), out.end());
  run.err.assign(err.begin(), err.end());
  std::filesystem::remove(dir / ".out");
  std::filesystem::remove(dir / ".err");
  return run;
}

void WriteBmp(const std::string& file, int w, int h, uint32_t seed = 1) {
  auto image = PatternImage(w, h, seed);
  // Zero padding so that files written by other tools compare byte for byte.
  for (int y = 0; y < h; ++y) std::memset(image->Row(y) + 3 * w, 0, image->RowBytes() - 3 * w);
  image->Header->biXPelsPerMeter = 11811;
  image->Header->biYPelsPerMeter = 11811;
  ASSERT_EQ(WriteBitmapFile(file, image->Header, image->Bits), 0);
}

std::unique_ptr<TDIBImage> ReadBmp(const std::string& file) {
  std::unique_ptr<TDIBImage> image;
  EXPECT_EQ(ReadBitmapFile(file, image), 0) << file;
  return image;
}

size_t FilesIn(const TempDir& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.Path()), {}));
}

}  // namespace

// Geometry through the tool gives what ImageMagick gives for the same request.
TEST(Cli, RotateAndCutMatchImageMagick) {
  TempDir dir;
  WriteBmp(dir / "a.bmp", 37, 21);
  struct Case { std::string ours, theirs; };
  for (const Case& c : {Case{"rotate 90", "-rotate 90"}, Case{"rotate 180", "-rotate 180"},
                        Case{"rotate 270", "-rotate 270"}, Case{"cut 5,3,30,20", "-crop 25x17+5+3 +repage"}}) {
    SCOPED_TRACE(c.ours);
    const TRun run = Tool(dir, c.ours + " a.bmp -o ours.bmp");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(RunCommand("convert-im6.q16 " + Quote(dir / "a.bmp") + " " + c.theirs + " " +
                         Quote("bmp3:" + dir / "theirs.bmp")),
              0);
    EXPECT_TRUE(SamePicturePixels(*ReadBmp(dir / "ours.bmp"), *ReadBmp(dir / "theirs.bmp")));
  }
}

TEST(Cli, ConvertToJpegIsCjpegsFileAndInfoReadsItBack) {
  TempDir dir;
  WriteBmp(dir / "scan.bmp", 64, 48);
  TRun run = Tool(dir, "convert --quality 90 scan.bmp -o scan.jpg");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(RunCommand("cjpeg -quality 90 -dct int -baseline -outfile " + Quote(dir / "ref.jpg") + " " +
                       Quote(dir / "scan.bmp")),
            0);
  EXPECT_EQ(ReadBytes(dir / "scan.jpg"), ReadBytes(dir / "ref.jpg"));
  run = Tool(dir, "info scan.jpg scan.bmp");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "scan.jpg: JPEG, 64 x 48 pixels, 24 bits per pixel, 11800 x 11800 pixels per metre (300 x 300 dpi)\n"
            "scan.bmp: BMP, 64 x 48 pixels, 24 bits per pixel, 11811 x 11811 pixels per metre (300 x 300 dpi)\n");
  // resize with one side keeps the proportions; resolution changes no pixel
  run = Tool(dir, "resize x24 scan.bmp -o half.bmp");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBmp(dir / "half.bmp")->Width(), 32);
  // 2 cm at 11811 pixels per metre: round(236.22) = 236 wide, 177 high by the proportions.
  run = Tool(dir, "resize 2x --units cm scan.bmp -o cm.bmp");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadBmp(dir / "cm.bmp")->Width(), 236);
  EXPECT_EQ(ReadBmp(dir / "cm.bmp")->Height(), 177);
  run = Tool(dir, "resolution 150x72 scan.bmp -o dpi.bmp");
  ASSERT_EQ(run.status, 0) << run.err;
  auto dpi = ReadBmp(dir / "dpi.bmp");
  EXPECT_EQ(dpi->Header->biXPelsPerMeter, 5906);
  EXPECT_EQ(dpi->Header->biYPelsPerMeter, 2835);
  EXPECT_TRUE(SamePicturePixels(*dpi, *ReadBmp(dir / "scan.bmp")));
}

// Cameras and scanners name JPEG and TIFF files .jpeg, .jpe and .tiff: the
// tool reads and writes them under those names as under .jpg and .tif.
TEST(Cli, LongAndShortExtensionsNameTheSameFormats) {
  TempDir dir;
  WriteBmp(dir / "a.bmp", 12, 7);
  for (const char* ext : {"jpeg", "JPE", "tiff"}) {
    SCOPED_TRACE(ext);
    const std::string out = std::string("b.") + ext;
    TRun run = Tool(dir, "convert a.bmp -o " + out);
    ASSERT_EQ(run.status, 0) << run.err;
    run = Tool(dir, "convert " + out + " -o back.bmp");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBmp(dir / "back.bmp")->Width(), 12);
    run = Tool(dir, "info " + out);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string(ext[0] == 't' ? ": TIFF," : ": JPEG,")), std::string::npos) << run.out;
  }
  EXPECT_EQ(RunCommand("tiffinfo " + Quote(dir / "b.tiff") + " >/dev/null 2>&1"), 0);
}

// Several inputs: each is processed, a bad one is reported and skipped, and
// the status says that something failed.
TEST(Cli, BatchGoesOnPastABadFileAndFailsAtTheEnd) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  WriteBmp(dir / "one.bmp", 8, 6, 1);
  WriteBmp(dir / "three.bmp", 9, 5, 3);
  WriteBytes(dir / "two.bmp", {'B', 'M', 1, 2, 3});
  const TRun run = Tool(dir, "rotate 90 one.bmp two.bmp three.bmp --out-dir out --ext jpg");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("two.bmp: Error: Bitmap read error."), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "out/one.jpg"));
  EXPECT_TRUE(std::filesystem::exists(dir / "out/three.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/two.jpg"));
  std::unique_ptr<TDIBImage> three;
  ASSERT_EQ(ReadJpegFile(dir / "out/three.jpg", three), jpgOk);
  EXPECT_EQ(three->Width(), 5);
  EXPECT_EQ(three->Height(), 9);
}

// Bad input gives the program's message and a non-zero status, and the
// output file that was there before is left exactly as it was.
TEST(Cli, BadInputNeverReplacesTheOutput) {
  TempDir dir;
  WriteBmp(dir / "a.bmp", 20, 10);
  WriteBytes(dir / "broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});
  WriteBytes(dir / "grey8.bmp", [] {
    std::vector<uint8_t> v(54 + 1024 + 4, 0);
    v[0] = 'B', v[1] = 'M', v[14] = 40, v[18] = 1, v[22] = 1, v[26] = 1, v[28] = 8;
    return v;
  }());
  const std::vector<uint8_t> previous = {'o', 'l', 'd'};
  struct Case { std::string args; int status; std::string message; };
  for (const Case& c : {Case{"convert missing.bmp -o out.jpg", 1, "File missing.bmp not found."},
                        Case{"convert a.gif -o out.jpg", 1, "Can't open a.gif: pictures can be read from BMP"},
                        Case{"convert broken.jpg -o out.jpg", 1, "File broken.jpg read error"},
                        Case{"convert grey8.bmp -o out.jpg", 1, "Unsupported bit depth (not 24 bits)."},
                        Case{"cut 0,0,21,10 a.bmp -o out.jpg", 1, "is not inside the picture (20 x 10 pixels)"},
                        Case{"cut 5,5,5,9 a.bmp -o out.jpg", 2, "is not L,T,R,B"},
                        Case{"rotate 45 a.bmp -o out.jpg", 2, "'45' is not 90|180|270"},
                        Case{"resize 0x0 a.bmp -o out.jpg", 1, "gives no pixels"},
                        Case{"convert a.bmp -o out.gif", 2, "no known extension (BMP (.bmp), JPEG (.jpg, .jpeg"},
                        Case{"convert a.bmp a.bmp -o out.jpg", 2, "-o takes one input"},
                        Case{"convert a.bmp", 2, "give either -o OUTPUT or --out-dir DIR"},
                        Case{"convert a.bmp ./a.bmp --out-dir . --ext jpg", 2, "would both be written to"},
                        Case{"convert --quality 0 a.bmp -o out.jpg", 2, "--quality"},
                        Case{"convert --frobnicate a.bmp -o out.jpg", 2, "unknown option"},
                        Case{"frobnicate a.bmp -o out.jpg", 2, "unknown command"},
                        Case{"convert a.bmp -o nofolder/out.jpg", 1, "Can't create file nofolder/out.jpg"}}) {
    SCOPED_TRACE(c.args);
    WriteBytes(dir / "out.jpg", previous);
    const TRun run = Tool(dir, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(dir / "out.jpg"), previous);
  }
  EXPECT_EQ(FilesIn(dir), 4u);  // no temporary file left behind
}

TEST(Cli, HelpForEveryCommand) {
  TempDir dir;
  const TRun main = Tool(dir, "--help");
  ASSERT_EQ(main.status, 0);
  for (const char* command : {"info", "convert", "rotate", "resize", "resolution", "cut", "gray", "correct",
                              "correct-layer", "replace-layer-color", "fill-layer", "transfer-layer", "filter"}) {
    EXPECT_NE(main.out.find(std::string("  ") + command), std::string::npos) << command;
    const TRun run = Tool(dir, std::string(command) + " --help");
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(run.out.rfind(std::string("Usage: tintwell-cli ") + command, 0), 0u) << run.out;
  }
}

// Ctrl-C while the output is being written: the run stops with status 130
// and says so, the previous output stays, and no temporary file is left.
// The tool runs on a terminal (script) so that its progress shows when the
// write has begun; the interrupt is sent then, not after a guessed delay.
TEST(Cli, InterruptDuringTheWriteLeavesNothingBehind) {
  TempDir dir;
  WriteBmp(dir / "big.bmp", 4000, 3000);  // a noise picture: its JPEG takes a while to compress
  // A rotation to JPEG is written while its rows are made, under its own bar.
  for (const auto& [arguments, bar] : {std::pair<std::string, std::string>{"convert", "Writing out.jpg"},
                                       {"rotate 90", "Rotating image"}}) {
    SCOPED_TRACE(arguments);
    WriteBytes(dir / "out.jpg", {'o', 'l', 'd'});
    const std::string tool = Quote(std::string(TINTWELL_BIN_DIR) + "/tintwell-cli");
    const std::string command = "cd " + Quote(dir.Path()) + " && script -qfec \"echo PID=\\$\\$; exec " + tool + " " +
                                arguments + " --quality 95 big.bmp -o out.jpg\" /dev/null 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    pid_t pid = 0;
    size_t interruptedAt = std::string::npos;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
      output += static_cast<char>(c);
      if (pid == 0) {
        const auto at = output.find("PID="), end = output.find_first_of("\r\n", at);
        if (at != std::string::npos && end != std::string::npos) pid = std::atoi(output.c_str() + at + 4);
      }
      const auto writing = output.find(bar);
      if (pid > 0 && interruptedAt == std::string::npos && writing != std::string::npos &&
          output.find('%', writing) != std::string::npos) {
        interruptedAt = output.size();
        kill(pid, SIGINT);
      }
    }
    const int status = pclose(pipe);
    ASSERT_NE(interruptedAt, std::string::npos) << "the write never began: " << output;
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 130) << output;
    // The tool's own handler ran: it says so (a process killed by the signal
    // would exit with 130 too, but silently).
    EXPECT_NE(output.find("tintwell-cli: interrupted", interruptedAt > 0 ? interruptedAt - 1 : 0), std::string::npos)
        << output;
    EXPECT_EQ(output.find("100%", output.find(bar)), std::string::npos) << "the write had ended";
    EXPECT_EQ(ReadBytes(dir / "out.jpg"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(FilesIn(dir), 2u);  // big.bmp and out.jpg: no temporary file
  }
}

// On a terminal a bar shows each step up to 100 %; not on a terminal, or
// with --quiet, stderr stays empty.
TEST(Cli, ProgressBarOnlyOnATerminal) {
  TempDir dir;
  auto image = PatternImage(300, 200);
  ASSERT_EQ(WriteJpegFile(dir / "a.jpg", *image, 75), jpgOk);
  const std::string tool = Quote(std::string(TINTWELL_BIN_DIR) + "/tintwell-cli");
  // A rotated result is made while it is written, under the rotation's bar
  // (JPEG and PNG alike); a converted one is written under a bar of its own.
  struct TCase {
    std::string arguments;
    std::vector<const char*> steps;
    const char* absent;
  };
  for (const TCase& c : {TCase{"rotate 90 a.jpg -o b.jpg", {"Reading a.jpg", "Rotating image"}, "Writing"},
                         TCase{"rotate 90 a.jpg -o b.png", {"Reading a.jpg", "Rotating image"}, "Writing"},
                         TCase{"convert a.jpg -o c.png", {"Reading a.jpg", "Writing c.png"}, "Rotating"}}) {
    SCOPED_TRACE(c.arguments);
    const std::string onTerminal =
        CommandOutput("cd " + Quote(dir.Path()) + " && script -qec \"" + tool + " " + c.arguments + "\" /dev/null");
    for (const char* step : c.steps) {
      const auto at = onTerminal.find(step);
      ASSERT_NE(at, std::string::npos) << step << " in " << onTerminal;
      EXPECT_NE(onTerminal.find("100%", at), std::string::npos) << step;
    }
    EXPECT_EQ(onTerminal.find(c.absent), std::string::npos);
  }
  EXPECT_EQ(Tool(dir, "rotate 90 a.jpg -o c.jpg").err, "");
  EXPECT_EQ(CommandOutput("cd " + Quote(dir.Path()) + " && script -qec \"" + tool +
                          " rotate 90 a.jpg -o d.jpg --quiet\" /dev/null"),
            "");
}

// TIFF written by the tool reads the same in ImageMagick and in libtiff's
// own checker, uncompressed by default and LZW on request.
TEST(Cli, TiffOutputReadsTheSameElsewhere) {
  TempDir dir;
  WriteBmp(dir / "a.bmp", 45, 31);
  for (const char* lzw : {"", " --lzw"}) {
    SCOPED_TRACE(lzw);
    const TRun run = Tool(dir, std::string("convert a.bmp -o a.tif") + lzw);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(RunCommand("convert-im6.q16 " + Quote(dir / "a.tif") + " " + Quote("bmp3:" + dir / "im.bmp")), 0);
    EXPECT_TRUE(SamePicturePixels(*ReadBmp(dir / "im.bmp"), *ReadBmp(dir / "a.bmp")));
    EXPECT_NE(CommandOutput("tiffinfo " + Quote(dir / "a.tif")).find(*lzw ? "LZW" : "Compression Scheme: None"),
              std::string::npos);
  }
  EXPECT_EQ(Tool(dir, "info a.tif").out,
            "a.tif: TIFF, 45 x 31 pixels, 24 bits per pixel, 11811 x 11811 pixels per metre (300 x 300 dpi)\n");
}
