// JPEG decode and encode through the program's codec, for timing against
// djpeg and cjpeg in bench/compare.sh.
//   jpeg_io decode FILE.jpg            decodes into a DIB
//   jpeg_io encode IN.bmp OUT.jpg Q    reads the BMP, encodes it
//   jpeg_io hold W H                   what holding a decoded picture costs
//                                      alone: the block a reader gets, every
//                                      row written once, nothing decoded
// Prints the milliseconds of the codec call alone on stderr.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/Bitmap.h"
#include "image/Jpeg.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: jpeg_io decode FILE | encode IN.bmp OUT.jpg QUALITY | hold WIDTH HEIGHT\n");
    return 2;
  }
  const std::string mode = argv[1];
  std::unique_ptr<TDIBImage> image;
  int code;
  auto start = std::chrono::steady_clock::now();
  if (mode == "decode") {
    code = ReadJpegFile(argv[2], image);
  } else if (mode == "encode" && argc == 5) {
    if (ReadBitmapFile(argv[2], image) != 0) return 1;
    start = std::chrono::steady_clock::now();
    code = WriteJpegFile(argv[3], *image, std::atoi(argv[4]));
  } else if (mode == "hold" && argc == 4) {
    image = std::make_unique<TDIBImage>();
    BITMAPINFOHEADER h = MakeHeader24(std::atoi(argv[2]), std::atoi(argv[3]));
    if (!image->CreateReusing(&h)) return 1;
    for (int y = 0; y < image->Height(); ++y) std::memset(image->Row(y), y & 255, image->RowBytes());
    code = 0;
  } else {
    return 2;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "%s: %.1f ms, code %d\n", mode.c_str(), ms, code);
  return code == 0 ? 0 : 1;
}
