// Geometry in tintwell-cli without a second picture: rotate, cut and resize
// write their result band by band (the same files as the whole kernels
// give), peak memory stays near the picture, and a batch's files lend each
// other their pixel blocks without mixing their pixels.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "image/Bitmap.h"
#include "image/Geometry.h"
#include "image/Jpeg.h"
#include "image/Png.h"
#include "image/TiffBinding.h"

namespace {

const std::string kTool = std::string(TINTWELL_BIN_DIR) + "/tintwell-cli";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

int Tool(const TempDir& dir, const std::string& arguments) {
  return RunCommand("cd " + Quote(dir.Path()) + " && " + Quote(kTool) + " " + arguments + " --quiet >/dev/null 2>&1");
}

// Runs the tool directly (no shell between) and returns its peak resident
// size in bytes, or 0 when it failed.
uint64_t PeakResident(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kTool.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    execv(kTool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

// A smooth picture (a JPEG of it stays small and quick) with some texture.
std::unique_ptr<TDIBImage> SmoothImage(int w, int h) {
  auto image = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER hdr = MakeHeader24(w, h);
  if (!image->CreateFromHeader(&hdr)) return nullptr;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = image->Row(y);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = static_cast<uint8_t>(x * 255 / w);
      row[3 * x + 1] = static_cast<uint8_t>(y * 255 / h);
      row[3 * x + 2] = static_cast<uint8_t>((x ^ y) & 0x3F);
    }
    std::memset(row + 3 * w, 0, static_cast<size_t>(image->RowBytes() - 3 * w));
  }
  return image;
}

}  // namespace

// The regression guard of the streamed commands' memory: at most the
// picture + 10 % beyond what the same command costs on a 16 x 16 picture
// (the program, its libraries, the codec's tables). The whole-picture way
// held the source and the result: 2 x for rotations and the cut below, 1.25 x
// for the resize to half.
TEST(CliStream, PeakMemoryIsThePicturePlusTenPercent) {
  TempDir dir;
  constexpr int W = 4000, H = 3000;
  const uint64_t picture = uint64_t{W} * 3 * H;
  auto big = SmoothImage(W, H);
  auto tiny = SmoothImage(16, 16);
  ASSERT_EQ(WriteBitmapFile(dir / "big.bmp", big->Header, big->Bits), bmpOk);
  ASSERT_EQ(WriteJpegFile(dir / "big.jpg", *big, 90), jpgOk);
  ASSERT_EQ(WriteBitmapFile(dir / "tiny.bmp", tiny->Header, tiny->Bits), bmpOk);
  ASSERT_EQ(WriteJpegFile(dir / "tiny.jpg", *tiny, 90), jpgOk);
  ASSERT_EQ(WritePngFile(dir / "big.png", *big), pngOk);
  ASSERT_EQ(WritePngFile(dir / "tiny.png", *tiny), pngOk);
  big.reset();
  struct TCommand {
    std::vector<std::string> big, tiny;
  };
  const std::vector<TCommand> commands = {
      {{"rotate", "90"}, {"rotate", "90"}},
      {{"rotate", "180"}, {"rotate", "180"}},
      {{"cut", "400,300,3999,2999"}, {"cut", "1,1,15,15"}},
      {{"resize", "2000x1500"}, {"resize", "8x8"}},
  };
  for (const char* ext : {"bmp", "jpg", "png"})
    for (const auto& c : commands) {
      SCOPED_TRACE(c.big[0] + " " + c.big[1] + " " + ext);
      auto with = [&](std::vector<std::string> a, const std::string& in) {
        for (const std::string& s :
             std::vector<std::string>{"--quiet", dir / (in + "." + ext), "-o", dir / (std::string("out.") + ext)})
          a.push_back(s);
        return a;
      };
      const uint64_t fixed = PeakResident(with(c.tiny, "tiny"));
      const uint64_t peak = PeakResident(with(c.big, "big"));
      ASSERT_GT(fixed, 0u);
      ASSERT_GT(peak, 0u);
      EXPECT_LE(peak, fixed + picture + picture / 10)
          << "peak " << peak / 1024 << " KB, fixed " << fixed / 1024 << " KB, picture " << picture / 1024 << " KB";
    }
}

// The tool's streamed files are the files of the whole kernels, with the
// options (quality, LZW) reaching the writer.
TEST(CliStream, OutputsAreTheWholeKernelsFiles) {
  TempDir dir;
  auto source = PatternImage(65, 63, 4);
  source->Header->biXPelsPerMeter = 3780;
  source->Header->biYPelsPerMeter = 2835;
  ASSERT_EQ(WriteBitmapFile(dir / "in.bmp", source->Header, source->Bits), bmpOk);
  std::unique_ptr<TDIBImage> read;
  ASSERT_EQ(ReadBitmapFile(dir / "in.bmp", read), bmpOk);  // the padding as the tool reads it
  struct TCase {
    std::string arguments;
    std::function<int(std::unique_ptr<TDIBImage>&)> kernel;
  };
  const std::vector<TCase> cases = {
      {"rotate 90", [&](auto& r) { return RotateImage(*read, rot90, r); }},
      {"rotate 180", [&](auto& r) { return RotateImage(*read, rot180, r); }},
      {"rotate 270", [&](auto& r) { return RotateImage(*read, rot270, r); }},
      {"cut 3,1,64,62", [&](auto& r) { return CutImage(*read, {3, 1, 64, 62}, r); }},
      {"resize 33x", [&](auto& r) { return ResizeImage(*read, 33, 32, r); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::unique_ptr<TDIBImage> whole;
    ASSERT_EQ(c.kernel(whole), geoOk);
    ASSERT_EQ(WriteBitmapFile(dir / "w.bmp", whole->Header, whole->Bits), bmpOk);
    ASSERT_EQ(WriteJpegFile(dir / "w.jpg", *whole, 93), jpgOk);
    ASSERT_EQ(WriteTiffFile(dir / "w.tif", *whole, {}, true, std::string(TINTWELL_BIN_DIR) + "/"), 0);
    ASSERT_EQ(WritePngFile(dir / "w.png", *whole), pngOk);
    ASSERT_EQ(Tool(dir, c.arguments + " in.bmp -o s.bmp"), 0);
    ASSERT_EQ(Tool(dir, c.arguments + " in.bmp -o s.jpg --quality 93"), 0);
    ASSERT_EQ(Tool(dir, c.arguments + " in.bmp -o s.tif --lzw"), 0);
    ASSERT_EQ(Tool(dir, c.arguments + " in.bmp -o s.png"), 0);
    EXPECT_TRUE(ReadBytes(dir / "w.bmp") == ReadBytes(dir / "s.bmp"));
    EXPECT_TRUE(ReadBytes(dir / "w.jpg") == ReadBytes(dir / "s.jpg"));
    EXPECT_TRUE(ReadBytes(dir / "w.tif") == ReadBytes(dir / "s.tif"));
    EXPECT_TRUE(ReadBytes(dir / "w.png") == ReadBytes(dir / "s.png"));
  }
}

// Files of a batch in a row (BMP, JPEG, PNG and TIFF), larger after smaller and
// smaller after larger, one after the other and on several jobs: each
// output is the file that input gives alone.
TEST(CliStream, BatchFilesLendTheirBlocksWithoutMixingPixels) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in");
  const std::vector<std::pair<int, int>> sizes = {{40, 30}, {90, 70}, {17, 9}, {90, 70}, {91, 71},
                                                  {5, 3},   {92, 70}, {33, 21}, {9, 5}};
  std::vector<std::string> names;
  for (size_t i = 0; i < sizes.size(); ++i) {
    auto image = PatternImage(sizes[i].first, sizes[i].second, static_cast<uint32_t>(i + 1));
    const char* const ext[] = {".bmp", ".jpg", ".png", ".tif"};
    const std::string name = "p" + std::to_string(i) + ext[i % 4];
    if (i % 4 == 0) {
      ASSERT_EQ(WriteBitmapFile(dir / ("in/" + name), image->Header, image->Bits), bmpOk);
    } else if (i % 4 == 1) {
      ASSERT_EQ(WriteJpegFile(dir / ("in/" + name), *image, 80), jpgOk);
    } else if (i % 4 == 2) {
      ASSERT_EQ(WritePngFile(dir / ("in/" + name), *image), pngOk);
    } else {
      ASSERT_EQ(WriteTiffFile(dir / ("in/" + name), *image, {}, true, std::string(TINTWELL_BIN_DIR) + "/"), 0);
    }
    names.push_back(name);
  }
  std::string all;
  for (const auto& n : names) all += " in/" + n;
  for (const char* command : {"convert", "rotate 90", "gray"})
    for (const char* ext : {"bmp", "png"}) {
      SCOPED_TRACE(std::string(command) + " to " + ext);
      std::filesystem::create_directories(dir / "alone");
      for (const auto& n : names) {
        const std::string out = n.substr(0, n.find('.')) + "." + ext;
        ASSERT_EQ(Tool(dir, std::string(command) + " in/" + n + " -o alone/" + out), 0) << n;
      }
      for (const char* jobs : {"1", "3"}) {
        std::filesystem::remove_all(dir / "batch");
        std::filesystem::create_directories(dir / "batch");
        ASSERT_EQ(Tool(dir, std::string(command) + " --jobs " + jobs + all + " --out-dir batch --ext " + ext), 0);
        for (const auto& n : names) {
          const std::string out = n.substr(0, n.find('.')) + "." + ext;
          EXPECT_TRUE(ReadBytes(dir / ("alone/" + out)) == ReadBytes(dir / ("batch/" + out)))
              << out << " jobs " << jobs;
        }
      }
      std::filesystem::remove_all(dir / "alone");
    }
}

// A streamed write that cannot be made fails as the whole write does: the
// same message, status 1, nothing left behind.
TEST(CliStream, AFailedWriteSaysWhatTheWholeWriteSays) {
  TempDir dir;
  auto image = PatternImage(20, 10);
  ASSERT_EQ(WriteBitmapFile(dir / "in.bmp", image->Header, image->Bits), bmpOk);
  auto errors = [&](const std::string& arguments) {
    const int status = RunCommand("cd " + Quote(dir.Path()) + " && " + Quote(kTool) + " " + arguments +
                                  " --quiet 2>" + Quote(dir / "err.txt"));
    const auto bytes = ReadBytes(dir / "err.txt");
    std::filesystem::remove(dir / "err.txt");
    return std::to_string(status) + ": " + std::string(bytes.begin(), bytes.end());
  };
  for (const char* ext : {"bmp", "jpg", "tif", "png"}) {
    const std::string out = std::string(" -o missing/out.") + ext;
    const std::string whole = errors("convert in.bmp" + out);
    EXPECT_NE(whole.find("Error"), std::string::npos) << whole;
    EXPECT_EQ(errors("rotate 90 in.bmp" + out), whole);
    EXPECT_EQ(errors("cut 1,1,5,5 in.bmp" + out), whole);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}
