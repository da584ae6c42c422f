// libFuzzer target for the JPEG reader: every input is read as a file, once
// whole and once cancelled part way, and every pixel of a picture that is
// accepted is touched.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "FuzzInput.h"
#include "image/Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = InputAsFile(data, size);
  if (!path) return 0;

  std::unique_ptr<TDIBImage> image;
  const int code = ReadJpegFile(path, image);
  if ((code == jpgOk) != (image != nullptr)) std::abort();
  if (image) TouchRows(*image);

  // Cancelled at the first report past a point the input chooses.
  const float stopAt = size ? static_cast<float>(data[size - 1]) / 255.0f : 0.5f;
  std::unique_ptr<TDIBImage> cancelled;
  const int cancelCode = ReadJpegFile(path, cancelled, [stopAt](float f) { return f < stopAt; });
  if ((cancelCode == jpgOk) != (cancelled != nullptr)) std::abort();
  return 0;
}
