// Drives the TIFF library through the program's binding for the comparison
// with libtiff's tiffcp (bench/tiff_vs_tiffcp.sh):
//   tiff_tool make OUT WIDTH HEIGHT   a 24-bit photo-like test image, uncompressed
//   tiff_tool read IN                 whole-image read; prints seconds
//   tiff_tool copy IN OUT [lzw]       read, then write (LZW when asked); prints seconds per phase
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "image/TiffBinding.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int Fail(const char* what, int code) {
  std::fprintf(stderr, "%s failed: code %d %s\n", what, code, TiffResultMessage(code));
  return 1;
}

// Smooth colour fields with a little noise: compresses like a scan, not
// like noise or a flat colour.
std::unique_ptr<TDIBImage> MakeImage(int width, int height) {
  auto image = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER h = MakeHeader24(width, height);
  h.biXPelsPerMeter = h.biYPelsPerMeter = 11811;
  if (!image->CreateFromHeader(&h)) return nullptr;
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image->Row(y);
    const double fy = y / static_cast<double>(height);
    for (int x = 0; x < width; ++x) {
      const double fx = x / static_cast<double>(width);
      noise = noise * 1103515245u + 12345u;
      const int n = static_cast<int>((noise >> 16) & 3);
      row[3 * x] = static_cast<uint8_t>(128 + 100 * std::sin(6 * fx + 3 * fy) + n);
      row[3 * x + 1] = static_cast<uint8_t>(128 + 90 * std::cos(4 * fy - 2 * fx) + n);
      row[3 * x + 2] = static_cast<uint8_t>(120 + 80 * std::sin(9 * fx * fy + 1) + n);
    }
    std::memset(row + 3 * width, 0, static_cast<size_t>(image->RowBytes() - 3 * width));
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "make" && argc == 5) {
    auto image = MakeImage(std::atoi(argv[3]), std::atoi(argv[4]));
    if (!image) return Fail("allocation", 3);
    if (int code = WriteTiffFile(argv[2], *image)) return Fail("write", code);
    return 0;
  }
  if (command == "read" && argc == 3) {
    std::unique_ptr<TDIBImage> image;
    const double t0 = Now();
    if (int code = ReadTiffFile(argv[2], image)) return Fail("read", code);
    std::printf("read %.3f s, %llu image bytes\n", Now() - t0, static_cast<unsigned long long>(image->ImageBytes()));
    return 0;
  }
  if (command == "copy" && (argc == 4 || argc == 5)) {
    const bool lzw = argc == 5 && std::strcmp(argv[4], "lzw") == 0;
    std::unique_ptr<TDIBImage> image;
    const double t0 = Now();
    if (int code = ReadTiffFile(argv[2], image)) return Fail("read", code);
    const double t1 = Now();
    if (int code = WriteTiffFile(argv[3], *image, {}, lzw)) return Fail("write", code);
    const double t2 = Now();
    std::printf("read %.3f s, write %.3f s\n", t1 - t0, t2 - t1);
    return 0;
  }
  std::fprintf(stderr, "usage: tiff_tool make OUT W H | read IN | copy IN OUT [lzw]\n");
  return 2;
}
