#include "base/ProgramPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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


std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home == '/' ? std::string(home) : std::string();
}

std::string ConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

// The prefix of an installation: programFolder without its last "bin/".
std::string PrefixOf(const std::string& programFolder) {
  return WithSlash(std::filesystem::path(programFolder + "..").lexically_normal().string());
}

// XDG_PICTURES_DIR="$HOME/Pictures" as xdg-user-dirs writes it: a quoted
// value, either absolute or starting with $HOME/.
std::string PicturesFromUserDirs(const std::string& home) {
  const std::string config = ConfigHome();
  if (config.empty()) return {};
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_PICTURES_DIR=\"";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) return {};
      value = home + value.substr(5);
    }
    return value.empty() || value[0] != '/' ? std::string() : value;
  }
  return {};
}

}  // namespace

std::string ProgramFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return WithSlash(exe.parent_path().string());
}

bool IsInstalledLayout(const std::string& programFolder) {
  const std::string folder = WithSlash(programFolder);
  if (folder.size() < 4 || folder.compare(folder.size() - 4, 4, "bin/") != 0) return false;
  return IsFolder(PrefixOf(folder) + "share/tintwell");
}

std::string WritableFolder(const std::string& programFolder) {
  if (!IsInstalledLayout(programFolder) && CanCreateFileIn(programFolder)) return programFolder;
  const std::string base = ConfigHome();
  if (base.empty()) return programFolder;
  std::string folder = base + "/tintwell/";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

std::string LibraryFolder(const std::string& programFolder) {
  const std::string folder = WithSlash(programFolder);
  return IsInstalledLayout(folder) ? PrefixOf(folder) + "lib/tintwell/" : folder;
}

std::string ExamplesFolder(const std::string& programFolder) {
  const std::string folder = WithSlash(programFolder);
  return IsInstalledLayout(folder) ? PrefixOf(folder) + "share/tintwell/Images/" : folder + "Images/";
}

std::string PicturesFolder() {
  const std::string home = HomeFolder();
  if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && *xdg == '/' && IsFolder(xdg)) return xdg;
  if (std::string fromFile = PicturesFromUserDirs(home); !fromFile.empty() && IsFolder(fromFile)) return fromFile;
  return home.empty() ? std::string("/") : home;
}

std::string DefaultImagesFolder(const std::string& programFolder) {
  if (!IsInstalledLayout(programFolder) && CanCreateFileIn(programFolder)) return programFolder + "Images";
  return PicturesFolder();
}
