// Reads or writes one BMP file, for timing against plain file copies.
//   bmp_io write FILE WIDTH HEIGHT   writes a pattern image
//   bmp_io read FILE                 reads it into memory
//   bmp_io copy IN OUT               reads IN and writes it to OUT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/Bitmap.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bmp_io write FILE W H | read FILE | copy IN OUT\n");
    return 2;
  }
  const std::string mode = argv[1];
  const auto start = std::chrono::steady_clock::now();
  int code = 0;
  if (mode == "write" && argc == 5) {
    TDIBImage image;
    BITMAPINFOHEADER h = MakeHeader24(std::atoi(argv[3]), std::atoi(argv[4]));
    if (!image.CreateFromHeader(&h)) return 1;
    image.Header->biSizeImage = static_cast<uint32_t>(image.ImageBytes());
    for (int y = 0; y < image.Height(); ++y) std::memset(image.Row(y), y & 0xFF, static_cast<size_t>(image.RowBytes()));
    code = WriteBitmapFile(argv[2], image.Header, image.Bits);
  } else if (mode == "read") {
    std::unique_ptr<TDIBImage> image;
    code = ReadBitmapFile(argv[2], image);
  } else if (mode == "copy" && argc == 4) {
    std::unique_ptr<TDIBImage> image;
    code = ReadBitmapFile(argv[2], image);
    if (code == 0) code = WriteBitmapFile(argv[3], image->Header, image->Bits);
  } else {
    return 2;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%s: %.1f ms, code %d\n", mode.c_str(), ms, code);
  return code == 0 ? 0 : 1;
}
