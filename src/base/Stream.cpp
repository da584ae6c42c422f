/*
 * Carries integers, strings and raw bytes to and from memory or files. The integer and string
 * helpers use only the virtual Read and Write, so they work on either kind of stream. Written
 * files pass through stdio into a SafeSave temporary: Create opens it, and destroying the stream
 * without Commit drops it. Once a file Read or Write fails, failed_ makes the later ones fail, and
 * Commit too.
 */
#include "base/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool TStream::ReadInt32(int32_t& value) {
  uint8_t b[4];
  if (!Read(b, 4)) return false;
  // Low byte first on any machine: 01 02 00 00 reads as 513.
  value = static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
  return true;
}

bool TStream::WriteInt32(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return Write(b, 4);
}

bool TMemoryStream::Read(void* buffer, size_t count) {
  // position_ never passes the end, so this subtraction cannot wrap, whereas adding a huge count
  // to position_ could.
  if (count > data_.size() - position_) {
    position_ = data_.size();
    return false;
  }
  if (count) std::memcpy(buffer, data_.data() + position_, count);
  position_ += count;
  return true;
}

bool TMemoryStream::Write(const void* buffer, size_t count) {
  if (position_ + count > writeLimit_) return false;
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  if (count) std::memcpy(data_.data() + position_, buffer, count);
  position_ += count;
  return true;
}

TFileStream::~TFileStream() {
  if (file_) std::fclose(file_);
  SafeSaveAbort(save_);
}

TFileStream::TFileStream(TFileStream&& other) noexcept
    : file_(other.file_), save_(other.save_), writing_(other.writing_), failed_(other.failed_) {
  // The source must end up idle, or its destructor would close the file and remove the temporary
  // now owned here.
  other.file_ = nullptr;
  other.save_ = TSafeSave{};
  other.writing_ = false;
}

std::optional<TFileStream> TFileStream::OpenRead(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  struct stat st;
  // fopen can open a folder for reading; only the reads would then fail.
  if (::fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return std::nullopt;
  }
  return TFileStream(f);
}

std::optional<TFileStream> TFileStream::Create(const std::string& path) {
  TSafeSave save;
  if (!SafeSaveBegin(save, path.c_str())) return std::nullopt;
  // The stdio buffer gets its own descriptor: the save's stays open until
  // Commit gives the file its name.
  const int fd = ::fcntl(save.Fd, F_DUPFD_CLOEXEC, 0);
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!f) {
    if (fd >= 0) ::close(fd);
    SafeSaveAbort(save);
    return std::nullopt;
  }
  TFileStream stream(f);
  // TSafeSave has no destructor, so this plain copy hands over its descriptors and the local one
  // needs no abort.
  stream.save_ = save;
  stream.writing_ = true;
  return stream;
}

bool TFileStream::Read(void* buffer, size_t count) {
  if (!file_ || failed_) return false;
  if (std::fread(buffer, 1, count, file_) != count) {
    failed_ = true;
    return false;
  }
  return true;
}

size_t TFileStream::ReadUpTo(void* buffer, size_t count) {
  if (!file_ || failed_) return 0;
  // A short count is a normal result here and leaves failed_ unset.
  return std::fread(buffer, 1, count, file_);
}

bool TFileStream::Write(const void* buffer, size_t count) {
  if (!file_ || failed_ || !writing_) return false;
  if (std::fwrite(buffer, 1, count, file_) != count) {
    failed_ = true;
    return false;
  }
  return true;
}

std::optional<uint64_t> TFileStream::Remaining() const {
  if (!file_) return 0;
  struct stat st;
  // ftell allows for what stdio has buffered, which the descriptor's own offset would not.
  long pos = std::ftell(file_);
  if (pos < 0 || ::fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_size > pos ? static_cast<uint64_t>(st.st_size - pos) : 0;
}

bool TFileStream::Commit() {
  if (!file_ || !writing_) return false;
  bool ok = !failed_ && std::fflush(file_) == 0;
  // fclose stands first so that it runs even after a failed flush; its own error also prevents the
  // rename.
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  writing_ = false;
  if (ok) return SafeSaveCommit(save_);
  SafeSaveAbort(save_);
  return false;
}

bool ReadStreamString(TStream& stream, std::string& value) {
  int32_t length;
  if (!stream.ReadInt32(length) || length < 0) return false;
  // Checked before allocating, so a damaged length cannot demand up to 2 GB. Where the stream
  // cannot tell, the catch below handles a failed allocation.
  if (auto left = stream.Remaining(); left && static_cast<uint64_t>(length) > *left) return false;
  std::string s;
  try {
    s.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!stream.Read(s.data(), s.size())) return false;
  // value changes only after a complete read.
  value = std::move(s);
  return true;
}

bool WriteStreamString(TStream& stream, const std::string& value) {
  if (value.size() > INT32_MAX) return false;
  return stream.WriteInt32(static_cast<int32_t>(value.size())) && stream.Write(value.data(), value.size());
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  auto f = TFileStream::OpenRead(path);
  if (!f) return std::nullopt;
  auto size = f->Remaining();
  // Only regular files have a known size, so a pipe ends here.
  if (!size) return std::nullopt;
  std::vector<uint8_t> bytes(*size);
  if (!f->Read(bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}
