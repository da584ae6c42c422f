#pragma once
// Byte streams for the program's binary files. A read either delivers every
// byte asked for or fails; a write either takes every byte or fails. The
// lists and the configuration block see both as errors.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/SafeSave.h"

class TStream {
 public:
  virtual ~TStream() = default;
  virtual bool Read(void* buffer, size_t count) = 0;
  virtual bool Write(const void* buffer, size_t count) = 0;
  // Bytes left to read, when the stream knows it.
  virtual std::optional<uint64_t> Remaining() const { return std::nullopt; }

  bool ReadInt32(int32_t& value);
  bool WriteInt32(int32_t value);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
  bool Read(void* buffer, size_t count) override;
  bool Write(const void* buffer, size_t count) override;
  std::optional<uint64_t> Remaining() const override { return data_.size() - position_; }

  const std::vector<uint8_t>& Data() const { return data_; }
  size_t Position() const { return position_; }
  void Seek(size_t position) { position_ = position < data_.size() ? position : data_.size(); }
  // Writes beyond this many bytes fail (for testing full disks).
  void SetWriteLimit(size_t limit) { writeLimit_ = limit; }

 private:
  std::vector<uint8_t> data_;
  size_t position_ = 0;
  size_t writeLimit_ = SIZE_MAX;
};

// A file opened for reading, or created for writing. A file created for
// writing is saved through SafeSave (base/SafeSave.h): Create() refuses what
// SafeSaveBegin refuses, and only Commit() replaces the target, so a failed
// or abandoned save leaves the previous file as it was.
class TFileStream : public TStream {
 public:
  ~TFileStream() override;
  static std::optional<TFileStream> OpenRead(const std::string& path);
  static std::optional<TFileStream> Create(const std::string& path);
  TFileStream(TFileStream&& other) noexcept;
  TFileStream& operator=(TFileStream&&) = delete;

  bool Read(void* buffer, size_t count) override;
  bool Write(const void* buffer, size_t count) override;
  std::optional<uint64_t> Remaining() const override;
  // Reads what the file still has, up to count bytes.
  size_t ReadUpTo(void* buffer, size_t count);

  // Flushes, closes and moves the file into place; false on any error so far.
  bool Commit();

 private:
  explicit TFileStream(std::FILE* file) : file_(file) {}
  std::FILE* file_ = nullptr;
  TSafeSave save_;  // idle for reading
  bool writing_ = false;
  bool failed_ = false;
};

// Stream string: int32 byte length, then the bytes, no terminator. A negative
// length or one longer than what the stream still holds is a read error.
bool ReadStreamString(TStream& stream, std::string& value);
bool WriteStreamString(TStream& stream, const std::string& value);

// Reads a whole file; nullopt when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);
