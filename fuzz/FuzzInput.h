#pragma once
// Shared by the fuzz targets whose readers open a file by name: the input
// goes into one memory file per process, rewritten for every input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The input as a path the readers can open; null when it cannot be written.
inline const char* InputAsFile(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("fuzz-input", 0);
  static char path[64];
  if (fd < 0) return nullptr;
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) return nullptr;
  return path;
}

// Reads every byte of every row, so that a row the reader left outside its
// block shows up under AddressSanitizer.
template <class TImage>
void TouchRows(const TImage& image) {
  volatile uint8_t sum = 0;
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = image.Row(y);
    for (int64_t i = 0; i < image.RowBytes(); ++i) sum = static_cast<uint8_t>(sum + row[i]);
  }
}
