// Batches on several workers: the same output bytes as one file at a time,
// each failing file reported on its own line, the exit status telling.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestFiles.h"
#include "image/Bitmap.h"
#include "image/Jpeg.h"

namespace {

struct TBatchRun {
  int status;
  std::string err;
};

TBatchRun Batch(const TempDir& dir, const std::string& arguments) {
  const std::string cmd = "cd '" + dir.Path() + "' && '" + std::string(TINTWELL_BIN_DIR) + "/tintwell-cli' " +
                          arguments + " 2>'" + (dir / ".err") + "'";
  TBatchRun run{RunCommand(cmd), {}};
  const auto err = ReadBytes(dir / ".err");
  run.err.assign(err.begin(), err.end());
  return run;
}

// A directory iterator gives no fixed order, so the names are sorted to make two folders
// comparable.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// 20 scans, JPEG and BMP, one of them broken (not the first, which defines
// the correction).
void WriteScans(const TempDir& dir) {
  std::filesystem::create_directory(dir / "in");
  for (int i = 0; i < 20; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "in/scan%02d.%s", i, i % 3 == 2 ? "bmp" : "jpg");
    // Size and pattern seed change with i, so output written under the wrong name would not go
    // unnoticed.
    auto image = PatternImage(160 + i, 90 + 2 * i, static_cast<uint32_t>(i + 1));
    if (i == 7) {
      // Only the opening of a JPEG, cut off inside its header, so the file exists but cannot be
      // read. As 7 % 3 is 1, its name ends in jpg.
      WriteBytes(dir / name, {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});
    } else if (i % 3 == 2) {
      // Clears the padding after the pixels of each row, which would otherwise go into the file as
      // it happens to be. For i = 2 the width is 162: 486 bytes of pixels in a row of 488.
      for (int y = 0; y < image->Height(); ++y) std::memset(image->Row(y) + 3 * image->Width(), 0, image->RowBytes() - 3 * image->Width());
      ASSERT_EQ(WriteBitmapFile(dir / name, image->Header, image->Bits), 0);
    } else {
      ASSERT_EQ(WriteJpegFile(dir / name, *image, 85), jpgOk);
    }
  }
}

}  // namespace

TEST(CliBatch, ParallelOutputIsByteIdenticalAndFailuresAreReported) {
  TempDir dir;
  WriteScans(dir);
  struct Command {
    const char* name;
    std::string arguments;
  };
  const Command commands[] = {
      {"correct", "correct --white 2,2,40,30 --black 100,40,140,70 --gamma 1.3 --ext jpg --quality 90"},
      {"filter", "filter --color-region 10,10,30,30=808080 --filter-passes 2 --ext png"},
      {"rotate", "rotate 90 --ext tif"},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> outputs[2];
    std::string folders[2];
    // The run with one job is the reference for the run with four.
    const int jobs[2] = {1, 4};
    for (int k = 0; k < 2; ++k) {
      folders[k] = dir / (std::string(c.name) + "-jobs" + std::to_string(jobs[k]));
      std::filesystem::create_directory(folders[k]);
      const TBatchRun run =
          Batch(dir, c.arguments + " --quiet --jobs " + std::to_string(jobs[k]) + " in/* --out-dir '" + folders[k] + "'");
      EXPECT_EQ(run.status, 1) << run.err;  // one file failed
      EXPECT_NE(run.err.find("in/scan07.jpg: Error: File scan07.jpg read error"), std::string::npos) << run.err;
      // A single line break means a single message, so the other 19 files passed silently.
      EXPECT_EQ(Count(run.err, "\n"), 1u) << run.err;  // and nothing else was said
      outputs[k] = Names(folders[k]);
    }
    ASSERT_EQ(outputs[0].size(), 19u);
    // Both lists must agree before the loop below opens each name in both folders.
    ASSERT_EQ(outputs[0], outputs[1]);
    for (const std::string& name : outputs[0])
      EXPECT_EQ(ReadBytes(folders[0] + "/" + name), ReadBytes(folders[1] + "/" + name)) << name;
  }
  // All well: status 0.
  std::filesystem::remove(dir / "in/scan07.jpg");
  std::filesystem::create_directory(dir / "ok");
  const TBatchRun run = Batch(dir, "rotate 180 --quiet --jobs 3 in/* --out-dir ok");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Names(dir / "ok").size(), 19u);
  // A job count of 0 is refused as a usage error, with status 2 rather than the 1 of a failed
  // file.
  EXPECT_EQ(Batch(dir, "rotate 180 --jobs 0 in/scan00.jpg --out-dir ok").status, 2);
}
