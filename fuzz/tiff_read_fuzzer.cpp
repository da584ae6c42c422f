// libFuzzer target for ReadTIFF: every input is a file, read in each mode
// (query, whole, reduced, bottom-up bands, top-down bands, a window) into
// buffers of exactly the size the library is told, so that AddressSanitizer
// sees any write past them.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "image/DIBImage.h"
#include "tifflib/TiffLib.h"

extern "C" int32_t ReadTIFF(const char*, uint8_t, int32_t, int32_t*, TTIFFInfo*, BITMAPINFOHEADER*, void*,
                            TTIFFProgress);
extern "C" void SetTIFFWindow(uint16_t, uint16_t, uint16_t, uint16_t);

namespace {

constexpr int32_t kMaxBuffer = 4 << 20;

bool GoOn(float f) { return f >= 0.0f && f <= 1.0f; }

// Header with room for the largest palette.
struct THeaderBlock {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(40 + 4 * 256);
  BITMAPINFOHEADER* Get() { return reinterpret_cast<BITMAPINFOHEADER*>(bytes.data()); }
};

void ReadAll(const char* path, uint8_t mode, int32_t step, int32_t size) {
  if (size <= 0 || size > kMaxBuffer) return;
  std::vector<uint8_t> pixels(static_cast<size_t>(size));
  THeaderBlock header;
  TTIFFInfo info;
  int32_t code = ReadTIFF(path, mode, step, &size, &info, header.Get(), pixels.data(), GoOn);
  for (int calls = 0; code == 100 && calls < 4096; ++calls)
    code = ReadTIFF(path, rmContinue, 1, &size, &info, header.Get(), pixels.data(), GoOn);
  if (code == 100) ReadTIFF(nullptr, rmRead, 1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = InputAsFile(data, size);
  if (!path) return 0;

  int32_t full = 0;
  BITMAPINFOHEADER header;  // a query writes no palette: exactly 40 bytes
  TTIFFInfo info;
  if (ReadTIFF(path, rmQuery, 1, &full, &info, &header, nullptr, GoOn) != 0) return 0;
  const uint8_t knob = size ? data[size - 1] : 0;
  ReadAll(path, rmRead, 1, full);
  const int32_t step = 2 + knob % 5;
  int32_t reduced = 0;
  if (ReadTIFF(path, rmQuery, step, &reduced, &info, &header, nullptr, nullptr) == 0)
    ReadAll(path, rmRead, step, reduced);
  const int64_t stride = header.biHeight > 0 ? full / header.biHeight : 0;
  if (stride > 0) {
    ReadAll(path, rmReadBottomUp, 1, static_cast<int32_t>(stride * (1 + knob % 3)));
    ReadAll(path, rmRead, 1, static_cast<int32_t>(stride * (1 + knob % 4)));
  }
  SetTIFFWindow(knob % 7, knob % 5, static_cast<uint16_t>(knob % 7 + knob % 11),
                static_cast<uint16_t>(knob % 5 + knob % 13));
  ReadAll(path, rmWindow, 1, full);
  return 0;
}
