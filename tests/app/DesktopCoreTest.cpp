// The program's command line, the recent files list and where an installed
// program finds its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestFiles.h"
#include "app/CommandLine.h"
#include "app/RecentFiles.h"
#include "base/ProgramPaths.h"
#include "base/Stream.h"

// Checks three things that need no window: how arguments are parsed, how the recent files list
// behaves in memory and on disk, and which folders follow from the program's own place. The
// argument cases run through one table. The list tests save and load in a temporary folder. The
// folder test changes environment variables of the whole process and builds its tree step by step,
// so its later checks depend on what the earlier ones set up.
TEST(CommandLine, Cases) {
  struct Case {
    std::vector<std::string> args;
    TCommandLine::TAction action;
    std::vector<std::string> files;
  };
  // The expected file list is filled for Run alone: "a.jpg" before "--version" is dropped, since
  // the option decides the result. A lone "-" and an empty argument count as errors, not as file
  // names.
  const Case cases[] = {
      {{}, TCommandLine::Run, {}},
      {{"a.jpg", "b dir/b.png"}, TCommandLine::Run, {"a.jpg", "b dir/b.png"}},
      {{"a.jpg", "--version"}, TCommandLine::Version, {}},
      {{"--help", "--bogus"}, TCommandLine::Help, {}},  // help wins over a wrong option
      {{"-h"}, TCommandLine::Help, {}},
      {{"--", "--help", "-x.bmp"}, TCommandLine::Run, {"--help", "-x.bmp"}},  // file names after --
      {{"--bogus", "a.jpg"}, TCommandLine::Error, {}},
      {{"-"}, TCommandLine::Error, {}},
      {{""}, TCommandLine::Error, {}},
  };
  for (const Case& c : cases) {
    const TCommandLine line = ParseCommandLine(c.args);
    // The arguments are printed on failure because the loop reports the same line for each case.
    EXPECT_EQ(line.Action, c.action) << ::testing::PrintToString(c.args);
    EXPECT_EQ(line.Files, c.files) << ::testing::PrintToString(c.args);
    EXPECT_EQ(line.ErrorText.empty(), c.action != TCommandLine::Error);
  }
  EXPECT_NE(CommandLineHelp().find("Usage: tintwell [FILE...]"), std::string::npos);
  EXPECT_EQ(CommandLineVersion(), "Tintwell 3.86\n");
}

TEST(RecentFiles, RoundTripOrderAndLimit) {
  TempDir dir;
  TRecentFiles list;
  // Twelve names overfill the list, which holds ten, newest first: p11 down to p2 remain.
  for (int i = 0; i < 12; ++i) list.Add("/pictures/p" + std::to_string(i) + ".jpg");
  list.Add("/pictures/p5.jpg");          // moves to the top, not a second entry
  list.Add("relative.jpg");              // not a path the menu can promise
  list.Add("/two\nlines.jpg");
  list.Add("/c/my colours.col");
  ASSERT_EQ(list.Items().size(), TRecentFiles::MaxCount);
  EXPECT_EQ(list.Items()[0], "/c/my colours.col");
  EXPECT_EQ(list.Items()[1], "/pictures/p5.jpg");
  EXPECT_EQ(list.Items()[2], "/pictures/p11.jpg");
  // Moving p5 up loses nothing, and the collection then pushes out p2. The ten are the collection,
  // p5, p11 to p6, p4 and p3, so p3 is last.
  EXPECT_EQ(list.Items().back(), "/pictures/p3.jpg");  // p0..p2 and p4 dropped out

  const std::string file = dir / TRecentFiles::FileNameInFolder;
  ASSERT_TRUE(list.Save(file));
  TRecentFiles back;
  back.Load(file);
  EXPECT_EQ(back.Items(), list.Items());
  back.Remove("/pictures/p5.jpg");
  EXPECT_EQ(back.Items().size(), 9u);
  // The extension is compared without regard to case, and it needs its dot: a file merely called
  // "col" is a picture path like another.
  EXPECT_TRUE(TRecentFiles::IsCollection("/c/A.COL"));
  EXPECT_FALSE(TRecentFiles::IsCollection("/c/col"));
}

TEST(RecentFiles, HostileFilesGiveAnEmptyList) {
  TempDir dir;
  // The count is a parameter of its own, so it can disagree with the entries that follow it. The
  // order written here, signature, count, entries, is the order Load expects.
  auto write = [&](int32_t count, const std::string& signature, const std::vector<std::string>& items) {
    auto s = TFileStream::Create(dir / "r");
    WriteStreamString(*s, signature);
    s->WriteInt32(count);
    for (const auto& i : items) WriteStreamString(*s, i);
    ASSERT_TRUE(s->Commit());
  };
  TRecentFiles list;
  list.Load(dir / "missing");
  EXPECT_TRUE(list.Items().empty());
  write(1000000, "TWRECENT", {});  // a count no list has: nothing allocated for it
  list.Load(dir / "r");
  EXPECT_TRUE(list.Items().empty());
  write(-1, "TWRECENT", {});
  list.Load(dir / "r");
  EXPECT_TRUE(list.Items().empty());
  write(1, "TWCONF", {"/a.jpg"});
  list.Load(dir / "r");
  EXPECT_TRUE(list.Items().empty());
  // A list cut short is dropped whole: the two entries that could be read are not kept.
  write(3, "TWRECENT", {"/a.jpg", "/b.jpg"});  // ends before its last entry
  list.Load(dir / "r");
  EXPECT_TRUE(list.Items().empty());
  write(2, "TWRECENT", {"/a.jpg", "no-slash.jpg"});  // an entry not to show is skipped
  list.Load(dir / "r");
  EXPECT_EQ(list.Items(), std::vector<std::string>{"/a.jpg"});
}

TEST(ProgramPaths, BuildAndInstalledLayouts) {
  TempDir dir;
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("XDG_PICTURES_DIR", (dir / "pictures").c_str(), 1);
  std::filesystem::create_directories(dir / "pictures");
  // A build: everything beside the program.
  std::filesystem::create_directories(dir / "build/bin");
  // The folder ends in a slash, so the expected paths below are made by plain joining.
  const std::string build = dir / "build/bin/";
  EXPECT_FALSE(IsInstalledLayout(build));
  EXPECT_EQ(LibraryFolder(build), build);
  EXPECT_EQ(ExamplesFolder(build), build + "Images/");
  EXPECT_EQ(WritableFolder(build), build);
  EXPECT_EQ(DefaultImagesFolder(build), build + "Images");
  // An installation, even a writable one (a DESTDIR): the prefix's folders
  // and the user's XDG folders.
  std::filesystem::create_directories(dir / "usr/bin");
  // The build tree above also ends in bin, so that name alone does not make an installation; this
  // prefix has share/tintwell next to it as well.
  std::filesystem::create_directories(dir / "usr/share/tintwell");
  const std::string bin = dir / "usr/bin/";
  EXPECT_TRUE(IsInstalledLayout(bin));
  EXPECT_EQ(LibraryFolder(bin), dir / "usr/lib/tintwell/");
  EXPECT_EQ(ExamplesFolder(bin), dir / "usr/share/tintwell/Images/");
  EXPECT_EQ(WritableFolder(bin), dir / "config/tintwell/");
  // Nothing in this test creates the folder: asking for the writable folder did.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "config/tintwell"));
  EXPECT_EQ(DefaultImagesFolder(bin), dir / "pictures");
  // Without $XDG_PICTURES_DIR: the folder user-dirs.dirs names, else home.
  ::unsetenv("XDG_PICTURES_DIR");
  std::filesystem::create_directories(dir / "Bilder");
  {
    // An ofstream creates no folders; config exists because WritableFolder(bin) made tintwell
    // inside it. The braces close the stream, so the text is on disk before PicturesFolder reads
    // it.
    std::ofstream out(dir / "config/user-dirs.dirs");
    out << "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  }
  // Copied into a string, because the pointer from getenv may not outlive the setenv that follows.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", dir.Path().substr(0, dir.Path().size() - 1).c_str(), 1);
  // $HOME inside the file is replaced by the HOME set just above, which gives the Bilder folder of
  // the temporary directory.
  EXPECT_EQ(PicturesFolder(), dir / "Bilder");
  EXPECT_EQ(DefaultImagesFolder(bin), dir / "Bilder");
  std::filesystem::remove(dir / "config/user-dirs.dirs");
  // HOME was set without the closing slash of dir.Path(), and it comes back in that form.
  EXPECT_EQ(PicturesFolder(), dir.Path().substr(0, dir.Path().size() - 1));
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
}
