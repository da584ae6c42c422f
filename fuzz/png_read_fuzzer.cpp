// libFuzzer target for the PNG reader: every input is a file, read whole
// (with a progress callback that cancels now and then, so the cancel paths
// run too). The picture allocation is capped by the reader's own checks.

#include <cstdint>
#include <cstdio>

#include "FuzzInput.h"
#include "image/Png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = InputAsFile(data, size);
  if (!path) return 0;
  const uint8_t knob = size ? data[size - 1] : 0;
  int calls = 0;
  std::unique_ptr<TDIBImage> image;
  ReadPngFile(path, image, [&](float f) { return f >= 0.0f && f <= 1.0f && (knob % 8 != 0 || ++calls < 3); });
  if (image && image->Width() > 0) {
    // Every byte of the picture is read once: a size that disagrees with
    // the allocation shows here under AddressSanitizer.
    volatile uint8_t sum = 0;
    for (uint64_t i = 0; i < image->ImageBytes(); ++i) sum = sum + image->Bits[i];
  }
  return 0;
}
