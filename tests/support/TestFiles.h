#pragma once
// Helpers shared by the tests: a scratch folder per test and small images.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image/DIBImage.h"

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tintwell-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::string Path() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 24-bit image whose every byte (padding included) follows a pattern
// that differs per pixel and channel, so swapped or shifted bytes show.
inline std::unique_ptr<TDIBImage> PatternImage(int width, int height, uint32_t seed = 1) {
  auto image = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER h = MakeHeader24(width, height);
  if (!image->CreateFromHeader(&h)) return nullptr;
  uint32_t x = seed;
  for (uint64_t i = 0; i < image->ImageBytes(); ++i) {
    x = x * 1103515245u + 12345u;
    image->Bits[i] = static_cast<uint8_t>(x >> 16);
  }
  return image;
}

// The pictures are equal pixel for pixel (row padding aside).
inline bool SamePicturePixels(const TDIBImage& a, const TDIBImage& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Row(y), b.Row(y), 3 * static_cast<size_t>(a.Width())) != 0) return false;
  return true;
}

// Runs a shell command; returns its exit status (-1 when it could not run).
inline int RunCommand(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Output of a shell command.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}
