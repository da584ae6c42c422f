// The one save path: what a failed, refused or killed save leaves, the
// attributes a replaced file keeps, long names and links, through the
// streams, SafeSave itself and the TIFF library.
#include "base/SafeSave.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "base/BitmapHeader.h"
#include "base/Stream.h"
#include "tifflib/TiffLib.h"

namespace {

namespace fs = std::filesystem;

std::string Content(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return s;
}

std::string ReadText(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f) << path;
  EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
  std::fclose(f);
}

mode_t ModeOf(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// Every name in the folder, sorted.
std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool StreamSave(const std::string& path, const std::string& text) {
  auto f = TFileStream::Create(path);
  return f && f->Write(text.data(), text.size()) && f->Commit();
}

bool DirectSave(const std::string& path, const std::string& text, unsigned flags) {
  TSafeSave save;
  if (!SafeSaveBegin(save, path.c_str(), flags)) return false;
  if (::write(save.Fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    SafeSaveAbort(save);
    return false;
  }
  return SafeSaveCommit(save);
}

// The TIFF library as the program loads it.
struct TTiff {
  void* handle = dlopen(TINTWELL_BIN_DIR "/TIFF.so", RTLD_NOW | RTLD_LOCAL);
  TStoreTIFF store = handle ? reinterpret_cast<TStoreTIFF>(dlsym(handle, "StoreTIFF")) : nullptr;
  ~TTiff() {
    if (handle) dlclose(handle);
  }
  // A small grey 24-bit image.
  int Save(const std::string& path) const {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = 16;
    h.biHeight = 8;
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::vector<uint8_t> pixels(48 * 8, 0x80);
    return store(path.c_str(), smPlain, TTIFFInfo{}, &h, pixels.data(), nullptr);
  }
};

// Which ways to write a file a test covers.
enum class TWay { Stream, Unnamed, Named, Tiff };
const char* WayName(TWay way) {
  static const char* names[] = {"stream", "SafeSave unnamed", "SafeSave named", "TIFF library"};
  return names[static_cast<int>(way)];
}

// Saves `text` (the TIFF way saves its own image) and says whether the save
// reported success.
bool SaveBy(TWay way, const std::string& path, const std::string& text) {
  switch (way) {
    case TWay::Stream: return StreamSave(path, text);
    case TWay::Unnamed: return DirectSave(path, text, 0);
    case TWay::Named: return DirectSave(path, text, ssNamedTemporary);
    case TWay::Tiff: {
      TTiff tiff;
      return tiff.store && tiff.Save(path) == tiffOk;
    }
  }
  return false;
}

bool IsTiff(const std::string& path) { return ReadText(path).rfind("II*", 0) == 0; }

const TWay kAllWays[] = {TWay::Stream, TWay::Unnamed, TWay::Named, TWay::Tiff};

TEST(SafeSave, TiffLibraryLoads) {
  TTiff tiff;
  ASSERT_TRUE(tiff.store) << dlerror();
}

TEST(SafeSave, FailedOrAbandonedSaveKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir / "a.cfg", old = Content(1000, 1);
  WriteText(path, old);
  {  // abandoned: the stream goes without Commit
    auto f = TFileStream::Create(path);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->Write("new", 3));
  }
  EXPECT_EQ(ReadText(path), old);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"a.cfg"});
  {  // aborted after writing, both kinds of temporary
    for (unsigned flags : {0u, unsigned{ssNamedTemporary}}) {
      TSafeSave save;
      ASSERT_TRUE(SafeSaveBegin(save, path.c_str(), flags));
      ASSERT_EQ(::write(save.Fd, "new", 3), 3);
      SafeSaveAbort(save);
      EXPECT_EQ(save.Fd, -1);
      EXPECT_EQ(ReadText(path), old);
      EXPECT_EQ(Names(dir), std::vector<std::string>{"a.cfg"});
    }
  }
  {  // the disk takes no more (file size limit): Commit fails
    struct rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved1 = StreamSave(path, Content(1 << 20, 2));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, handler);
    EXPECT_FALSE(saved1);
    EXPECT_EQ(ReadText(path), old);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"a.cfg"});
  }
}

TEST(SafeSave, ReplacedFileKeepsModeAndOwnerNewFileGetsUmask) {
  const mode_t modes[] = {0600, 0640, 0604, 0755, 0660};
  for (TWay way : kAllWays) {
    for (mode_t mode : modes) {
      SCOPED_TRACE(std::string(WayName(way)) + " mode " + std::to_string(mode));
      TempDir dir;
      const std::string path = dir / "f";
      WriteText(path, "old");
      ASSERT_EQ(::chmod(path.c_str(), mode), 0);
      ASSERT_TRUE(SaveBy(way, path, "new"));
      EXPECT_EQ(ModeOf(path), mode);
    }
  }
  // A new file: 0666 less the umask.
  for (mode_t mask : {022, 077, 002}) {
    for (TWay way : kAllWays) {
      SCOPED_TRACE(std::string(WayName(way)) + " umask " + std::to_string(mask));
      TempDir dir;
      const mode_t before = ::umask(mask);
      const bool ok = SaveBy(way, dir / "n", "new");
      ::umask(before);
      ASSERT_TRUE(ok);
      EXPECT_EQ(ModeOf(dir / "n"), 0666 & ~mask);
    }
  }
  // Owner and group, where the process may set them (as root).
  if (::geteuid() != 0) GTEST_SKIP() << "owner kept: needs root";
  for (TWay way : kAllWays) {
    SCOPED_TRACE(WayName(way));
    TempDir dir;
    const std::string path = dir / "owned";
    WriteText(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(SaveBy(way, path, "new"));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

// Root may write any file; a file without a write bit is still refused.
TEST(SafeSave, ReadOnlyTargetIsRefusedAndUnchanged) {
  for (TWay way : kAllWays) {
    for (mode_t mode : {0444, 0400, 0555}) {
      SCOPED_TRACE(std::string(WayName(way)) + " mode " + std::to_string(mode));
      TempDir dir;
      const std::string path = dir / "ro";
      WriteText(path, "old");
      ASSERT_EQ(::chmod(path.c_str(), mode), 0);
      EXPECT_FALSE(SaveBy(way, path, "new"));
      EXPECT_EQ(ReadText(path), "old");
      EXPECT_EQ(ModeOf(path), mode);
      EXPECT_EQ(Names(dir), std::vector<std::string>{"ro"});
    }
  }
  TempDir dir;
  WriteText(dir / "ro", "old");
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0444), 0);
  TSafeSave save;
  EXPECT_FALSE(SafeSaveBegin(save, (dir / "ro").c_str()));
  EXPECT_EQ(save.Error, EACCES);
  EXPECT_EQ(save.Fd, -1);
}

TEST(SafeSave, LongestNamesSave) {
  for (TWay way : kAllWays) {
    for (size_t length : {250, NAME_MAX}) {
      SCOPED_TRACE(std::string(WayName(way)) + " length " + std::to_string(length));
      TempDir dir;
      const std::string name(length, 'n');
      ASSERT_TRUE(SaveBy(way, dir / name, "first"));
      ASSERT_TRUE(SaveBy(way, dir / name, "second"));  // over an existing file
      if (way == TWay::Tiff) {
        EXPECT_TRUE(IsTiff(dir / name));
      } else {
        EXPECT_EQ(ReadText(dir / name), "second");
      }
      EXPECT_EQ(Names(dir), std::vector<std::string>{name});
    }
  }
}

// real/file reached through two links; a dangling link gets its file made.
TEST(SafeSave, LinkIsFollowedAndKept) {
  for (TWay way : kAllWays) {
    SCOPED_TRACE(WayName(way));
    TempDir dir;
    fs::create_directory(dir / "real");
    WriteText(dir / "real/file", "old");
    ASSERT_EQ(::chmod((dir / "real/file").c_str(), 0640), 0);
    ASSERT_EQ(::symlink((dir / "real/file").c_str(), (dir / "abs").c_str()), 0);
    ASSERT_EQ(::symlink("abs", (dir / "rel").c_str()), 0);
    ASSERT_TRUE(SaveBy(way, dir / "rel", "new"));
    EXPECT_TRUE(fs::is_symlink(dir / "rel"));
    EXPECT_TRUE(fs::is_symlink(dir / "abs"));
    EXPECT_EQ(fs::read_symlink(dir / "rel"), "abs");
    if (way == TWay::Tiff) {
      EXPECT_TRUE(IsTiff(dir / "real/file"));
    } else {
      EXPECT_EQ(ReadText(dir / "real/file"), "new");
    }
    EXPECT_EQ(ModeOf(dir / "real/file"), 0640u);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"abs", "real", "rel"}));

    ASSERT_EQ(::symlink("real/made", (dir / "dangling").c_str()), 0);
    ASSERT_TRUE(SaveBy(way, dir / "dangling", "made"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_TRUE(fs::is_regular_file(dir / "real/made"));
  }
  // A loop of links is refused.
  TempDir dir;
  ASSERT_EQ(::symlink("b", (dir / "a").c_str()), 0);
  ASSERT_EQ(::symlink("a", (dir / "b").c_str()), 0);
  TSafeSave save;
  EXPECT_FALSE(SafeSaveBegin(save, (dir / "a").c_str()));
  EXPECT_EQ(save.Error, ELOOP);
}

// The rename fails after a complete write: a folder took the target's name
// meanwhile. Nothing of the save may stay.
TEST(SafeSave, FailedCommitLeavesNoTemporary) {
  for (unsigned flags : {0u, unsigned{ssNamedTemporary}}) {
    SCOPED_TRACE(flags);
    TempDir dir;
    const std::string path = dir / "t";
    TSafeSave save;
    ASSERT_TRUE(SafeSaveBegin(save, path.c_str(), flags));
    const std::string text = Content(100000, 3);
    ASSERT_EQ(::write(save.Fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    fs::create_directory(path);
    WriteText(path + "/inside", "kept");
    EXPECT_FALSE(SafeSaveCommit(save));
    EXPECT_EQ(save.Fd, -1);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"t"});
    EXPECT_EQ(ReadText(path + "/inside"), "kept");
  }
  // A folder as target is refused at once, by every writer.
  for (TWay way : kAllWays) {
    SCOPED_TRACE(WayName(way));
    TempDir dir;
    fs::create_directory(dir / "d");
    EXPECT_FALSE(SaveBy(way, dir / "d", "new"));
    EXPECT_EQ(Names(dir), std::vector<std::string>{"d"});
  }
}

// A save killed by SIGKILL at random moments over an existing file: the
// target is always the whole old or the whole new content, and no
// partial temporary stays under a name (with unnamed temporaries; named
// ones are counted and swept later, see below).
TEST(SafeSave, KilledSaveLeavesOldOrNewFile) {
  constexpr int kRounds = 50;
  constexpr size_t kSize = 4 << 20, kChunk = 64 << 10;
  const std::string oldText = Content(kSize, 11), newText = Content(kSize, 12);
  {
    TempDir probe;
    const int fd = ::open(probe.Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) GTEST_SKIP() << "the test folder's file system has no unnamed files";
    ::close(fd);
  }
  std::mt19937 random(20261217);
  for (unsigned flags : {0u, unsigned{ssNamedTemporary}}) {
    TempDir dir;
    const std::string path = dir / "big.bin";
    // The child: the save, in chunks with pauses, as a slow disk would; the
    // writers' stream (unnamed temporary) or SafeSave with a named one.
    auto start = [&] {
      const pid_t pid = ::fork();
      if (pid == 0) {
        if (!flags) {
          auto f = TFileStream::Create(path);
          bool ok = f.has_value();
          for (size_t at = 0; ok && at < kSize; at += kChunk) {
            ok = f->Write(newText.data() + at, kChunk);
            ::usleep(500);
          }
          ::_exit(ok && f->Commit() ? 0 : 1);
        }
        TSafeSave save;
        bool ok = SafeSaveBegin(save, path.c_str(), flags);
        for (size_t at = 0; ok && at < kSize; at += kChunk) {
          ok = ::write(save.Fd, newText.data() + at, kChunk) == static_cast<ssize_t>(kChunk);
          ::usleep(500);
        }
        ::_exit(ok && SafeSaveCommit(save) ? 0 : 1);
      }
      return pid;
    };
    WriteText(path, oldText);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t calibration = start();
    ASSERT_GT(calibration, 0);
    int status = 0;
    ::waitpid(calibration, &status, 0);
    const auto duration = std::chrono::steady_clock::now() - t0;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(ReadText(path), newText);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 5 / 4;

    int oldKept = 0, newComplete = 0, corrupted = 0, temporaries = 0, partialNamed = 0;
    for (int round = 0; round < kRounds; ++round) {
      WriteText(path, oldText);
      const pid_t pid = start();
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, span)(random)));
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      const std::string now = ReadText(path);
      (now == oldText ? oldKept : now == newText ? newComplete : corrupted)++;
      for (const auto& name : Names(dir)) {
        if (name == "big.bin") continue;
        ++temporaries;
        // An unnamed temporary gets its name only once it is complete: a
        // kill between that and the rename (a loaded machine can stop the
        // process there) leaves the whole new file, swept later, never part.
        if (!flags && ReadText(dir / name) != newText) ++partialNamed;
        fs::remove(dir / name);  // each round starts clean
      }
    }
    std::printf("killed saves (%s temporary, save %.0f ms): rounds %d, old kept %d, new complete %d, corrupted %d, "
                "temporaries left %d\n",
                flags ? "SafeSave, named" : "stream, unnamed", span / 1250.0, kRounds, oldKept, newComplete, corrupted, temporaries);
    EXPECT_EQ(corrupted, 0);
    EXPECT_EQ(oldKept + newComplete, kRounds);
    if (!flags) {
      EXPECT_EQ(partialNamed, 0);
    }
  }
}

// A named temporary left by a killed save goes with the next save into the
// folder once it is a few seconds old; one a live save holds stays.
TEST(SafeSave, NamedTemporaryOfKilledSaveIsSwept) {
  TempDir dir;
  const std::string path = dir / "t";
  WriteText(path, "old");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TSafeSave save;
    const bool ok = SafeSaveBegin(save, path.c_str(), ssNamedTemporary);
    ::write(ready[1], ok ? "1" : "0", 1);
    ::pause();
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_EQ(answer, '1');
  ASSERT_EQ(Names(dir).size(), 2u);  // the killed save's temporary

  TSafeSave live;
  ASSERT_TRUE(SafeSaveBegin(live, path.c_str(), ssNamedTemporary));
  ASSERT_EQ(Names(dir).size(), 3u);
  std::this_thread::sleep_for(std::chrono::seconds(6));
  ASSERT_TRUE(StreamSave(path, "other"));
  const auto names = Names(dir);
  ASSERT_EQ(names.size(), 2u) << "the killed save's temporary stays";
  EXPECT_EQ(names[0].rfind(".tw~", 0), 0u);  // the live save's
  ASSERT_EQ(::write(live.Fd, "live", 4), 4);
  EXPECT_TRUE(SafeSaveCommit(live));
  EXPECT_EQ(ReadText(path), "live");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"t"});
}

}  // namespace
