#include "base/ProgramPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "TestFiles.h"

namespace {
// Sets an environment variable for the scope of the object.
class TEnvScope {
 public:
  TEnvScope(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~TEnvScope() { had_ ? (void)setenv(name_, old_.c_str(), 1) : (void)unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

size_t Entries(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}
}  // namespace

// The program folder receives the writable files only when its mode lets
// this user write there, root included: an install folder of mode 0555 is
// read-only for everybody, and the files go to the XDG folder.
TEST(ProgramPaths, WritableFolderFollowsTheFoldersModeForEveryUser) {
  TempDir dir;
  const TEnvScope xdg("XDG_CONFIG_HOME", dir / "config");
  const std::string install = dir / "install/";
  std::filesystem::create_directory(install);

  struct Case { mode_t mode; bool programFolder; };
  for (const Case& c : {Case{0755, true}, Case{0555, false}, Case{0500, false}, Case{0700, true}}) {
    SCOPED_TRACE(std::to_string(c.mode));
    ASSERT_EQ(chmod(install.c_str(), c.mode), 0);
    const std::string folder = WritableFolder(install);
    EXPECT_EQ(folder, c.programFolder ? install : dir / "config/tintwell/");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    chmod(install.c_str(), 0755);
    EXPECT_EQ(Entries(install), 0u);  // the trial file is gone
  }
}
