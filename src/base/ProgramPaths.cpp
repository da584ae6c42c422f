#include "base/ProgramPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {
// Whether the folder's own mode lets this process's user write in it. Root
// may write anywhere, but a folder installed read-only (0555) is not meant
// to receive files, so root is judged by the mode like everyone else.
bool ModeAllowsWriting(const struct stat& st) {
  const uid_t uid = geteuid();
  if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
  bool member = st.st_gid == getegid();
  if (!member) {
    const int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
    if (n > 0 && getgroups(n, groups.data()) == n)
      for (gid_t g : groups) member = member || g == st.st_gid;
  }
  return (st.st_mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

// Writable when the mode allows it and a file can really be created there
// (a read-only mount, an ACL or a full quota say no only when one tries).
bool CanCreateFileIn(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !ModeAllowsWriting(st)) return false;
  std::string probe = folder;
  if (probe.empty() || probe.back() != '/') probe += '/';
  probe += ".tintwell-write-test-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}
}  // namespace

std::string ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  std::string folder = exe.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string WritableFolder(const std::string& programFolder) {
  if (CanCreateFileIn(programFolder)) return programFolder;
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.config";
  else
    return programFolder;
  std::string folder = base + "/tintwell/";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}
