#include "base/SafeSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Links followed from the target before giving up, as the kernel does.
constexpr int kMaxLinks = 40;
// A named temporary nobody holds that is at least this old was left by a
// killed save. The age covers the moment between its creation and its lock.
constexpr time_t kStaleSeconds = 5;
constexpr char kTempPrefix[] = ".tw~";
constexpr size_t kTempRandom = 8;
constexpr char kTempChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";

void RandomName(char* out) {
  uint8_t bytes[kTempRandom];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet: clock, process and a counter are still unique enough
    // for O_EXCL to settle the rest.
    static unsigned counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                 (static_cast<uint64_t>(::getpid()) << 20) ^ ++counter;
    for (auto& b : bytes) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      b = static_cast<uint8_t>(x >> 56);
    }
  }
  std::memcpy(out, kTempPrefix, sizeof kTempPrefix - 1);
  for (size_t i = 0; i < kTempRandom; ++i) out[sizeof kTempPrefix - 1 + i] = kTempChars[bytes[i] % 36];
  out[sizeof kTempPrefix - 1 + kTempRandom] = 0;
}

bool IsTempName(const char* name) {
  if (std::strncmp(name, kTempPrefix, sizeof kTempPrefix - 1) != 0) return false;
  name += sizeof kTempPrefix - 1;
  if (std::strlen(name) != kTempRandom) return false;
  for (; *name; ++name)
    if (!std::strchr(kTempChars, *name)) return false;
  return true;
}

// Removes the named temporaries of saves that were killed: a live save
// holds an exclusive lock on its temporary until it is renamed.
void SweepStale(int dir) {
  const int listFd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* list = ::fdopendir(listFd);
  if (!list) {
    ::close(listFd);
    return;
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  while (const dirent* e = ::readdir(list)) {
    if (!IsTempName(e->d_name)) continue;
    const int fd = ::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st, again;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now.tv_sec - st.st_ctim.tv_sec >= kStaleSeconds &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, e->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 &&
        again.st_ino == st.st_ino && again.st_dev == st.st_dev)
      ::unlinkat(dir, e->d_name, 0);
    ::close(fd);
  }
  ::closedir(list);
}

// The file a save to `target` replaces: `target` itself or, while that is a
// symbolic link, what the link leads to. A missing file is not an error.
bool FollowLinks(const char* target, char (&path)[PATH_MAX]) {
  const size_t n = std::strlen(target);
  if (n == 0) {
    errno = ENOENT;
    return false;
  }
  if (n >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(path, target, n + 1);
  for (int links = 0;; ++links) {
    struct stat st;
    if (::fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    if (links == kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    char link[PATH_MAX];
    const ssize_t k = ::readlink(path, link, sizeof link);
    if (k < 0) return false;
    if (k == 0 || k >= static_cast<ssize_t>(sizeof link)) {
      errno = k == 0 ? ENOENT : ENAMETOOLONG;
      return false;
    }
    link[k] = 0;
    // A relative link is relative to the folder holding it.
    const char* slash = std::strrchr(path, '/');
    const size_t keep = link[0] == '/' || !slash ? 0 : static_cast<size_t>(slash - path) + 1;
    if (keep + static_cast<size_t>(k) >= PATH_MAX) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::memcpy(path + keep, link, static_cast<size_t>(k) + 1);
  }
}

bool Fail(TSafeSave& save, int error) {
  SafeSaveAbort(save);
  save.Error = error;
  errno = error;
  return false;
}

}  // namespace

bool SafeSaveBegin(TSafeSave& save, const char* target, unsigned flags) {
  SafeSaveAbort(save);
  save.Error = 0;
  char path[PATH_MAX];
  if (!target || !FollowLinks(target, path)) return Fail(save, target ? errno : EINVAL);

  // Folder and name.
  char* slash = std::strrchr(path, '/');
  const char* base = slash ? slash + 1 : path;
  if (!*base || std::strcmp(base, ".") == 0 || std::strcmp(base, "..") == 0) return Fail(save, EISDIR);
  if (std::strlen(base) > NAME_MAX) return Fail(save, ENAMETOOLONG);
  std::memcpy(save.Base, base, std::strlen(base) + 1);
  const char* folder = ".";
  if (slash == path) {
    folder = "/";
  } else if (slash) {
    *slash = 0;
    folder = path;
  }
  save.Dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (save.Dir < 0) return Fail(save, errno);

  // An existing target must be a regular file the user may write.
  struct stat old;
  const bool existed = ::fstatat(save.Dir, save.Base, &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!existed && errno != ENOENT) return Fail(save, errno);
  if (existed) {
    if (S_ISDIR(old.st_mode)) return Fail(save, EISDIR);
    if (!S_ISREG(old.st_mode)) return Fail(save, EINVAL);
    if (::faccessat(save.Dir, save.Base, W_OK, AT_EACCESS) != 0) return Fail(save, errno);
    if ((old.st_mode & 0222) == 0) return Fail(save, EACCES);  // root passes the access check
  }

  SweepStale(save.Dir);

  // The temporary: unnamed where the file system has them (it is given a
  // name through /proc at the end), else a short random name.
  if (!(flags & ssNamedTemporary) && ::access("/proc/self/fd", X_OK) == 0) {
    save.Fd = ::openat(save.Dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    save.Unnamed = save.Fd >= 0;
  }
  for (int tries = 0; save.Fd < 0 && tries < 100; ++tries) {
    RandomName(save.Temp);
    save.Fd = ::openat(save.Dir, save.Temp, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (save.Fd < 0) {
      save.Temp[0] = 0;
      if (errno != EEXIST) break;
    }
  }
  if (save.Fd < 0) return Fail(save, errno);
  // Marks the temporary as in use for SweepStale; file systems without
  // locks simply never have their temporaries swept.
  ::flock(save.Fd, LOCK_EX | LOCK_NB);

  // The replaced file's owner, group and permissions. The owner first:
  // changing it clears set-id bits. A new file has 0666 less the umask from open.
  if (existed) {
    struct stat now;
    if (::fstat(save.Fd, &now) != 0) return Fail(save, errno);
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(save.Fd, old.st_uid, old.st_gid) != 0)
      (void)::fchown(save.Fd, static_cast<uid_t>(-1), old.st_gid);  // may keep the group only, or neither
    if (::fchmod(save.Fd, old.st_mode & 07777) != 0) return Fail(save, errno);
  }
  return true;
}

bool SafeSaveCommit(TSafeSave& save) {
  if (save.Fd < 0 || save.Dir < 0) return Fail(save, EBADF);
  if (::fsync(save.Fd) != 0) return Fail(save, errno);
  if (save.Unnamed) {
    // linkat cannot replace a file, so the unnamed file is linked under a
    // temporary name and that is renamed over the target.
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", save.Fd);
    for (int tries = 0;; ++tries) {
      RandomName(save.Temp);
      if (::linkat(AT_FDCWD, self, save.Dir, save.Temp, AT_SYMLINK_FOLLOW) == 0) break;
      // Without /proc's link the descriptor itself may do (this needs a
      // privilege most processes lack).
      if (errno != EEXIST && ::linkat(save.Fd, "", save.Dir, save.Temp, AT_EMPTY_PATH) == 0) break;
      save.Temp[0] = 0;
      if (errno != EEXIST || tries == 100) return Fail(save, errno);
    }
    save.Unnamed = false;
  }
  const int fd = save.Fd;
  save.Fd = -1;
  if (::close(fd) != 0) return Fail(save, errno);
  if (::renameat(save.Dir, save.Temp, save.Dir, save.Base) != 0) return Fail(save, errno);
  save.Temp[0] = 0;
  // The rename reaches the disk with the folder. Its failure is not the
  // save's: the complete file is in place.
  (void)::fsync(save.Dir);
  SafeSaveAbort(save);
  return true;
}

void SafeSaveAbort(TSafeSave& save) {
  const int error = errno;
  if (save.Fd >= 0) ::close(save.Fd);
  if (save.Temp[0] && save.Dir >= 0) ::unlinkat(save.Dir, save.Temp, 0);
  if (save.Dir >= 0) ::close(save.Dir);
  save.Fd = save.Dir = -1;
  save.Unnamed = false;
  save.Base[0] = save.Temp[0] = 0;
  errno = error;
}
