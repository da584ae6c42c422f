// libFuzzer target for the JPEG reader: every input is read as a file, once
// whole and once cancelled part way, and every pixel of a picture that is
// accepted is touched.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "image/Jpeg.h"

namespace {

void Touch(const TDIBImage& image) {
  volatile uint8_t sum = 0;
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = image.Row(y);
    for (int64_t i = 0; i < image.RowBytes(); ++i) sum = static_cast<uint8_t>(sum + row[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = memfd_create("jpeg-fuzz", 0);
  static char path[64];
  if (fd < 0) return 0;
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) return 0;

  std::unique_ptr<TDIBImage> image;
  const int code = ReadJpegFile(path, image);
  if ((code == jpgOk) != (image != nullptr)) std::abort();
  if (image) Touch(*image);

  // Cancelled at the first report past a point the input chooses.
  const float stopAt = size ? static_cast<float>(data[size - 1]) / 255.0f : 0.5f;
  std::unique_ptr<TDIBImage> cancelled;
  const int cancelCode = ReadJpegFile(path, cancelled, [stopAt](float f) { return f < stopAt; });
  if ((cancelCode == jpgOk) != (cancelled != nullptr)) std::abort();
  return 0;
}
