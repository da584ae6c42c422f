// libFuzzer target for the BMP reader: every input is read as a file (probe,
// then the reader through the file path) and from a memory stream, and every
// pixel of a picture that is accepted is touched, so that AddressSanitizer
// sees a block smaller than the header says.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "base/Stream.h"
#include "image/Bitmap.h"

namespace {

void Touch(const TDIBImage& image) {
  const BITMAPINFOHEADER& h = *image.Header;
  if (h.biWidth <= 0 || h.biHeight <= 0) std::abort();  // the reader refuses these
  TouchRows(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = InputAsFile(data, size);
  if (!path) return 0;

  BITMAPINFOHEADER header;
  ProbeBitmapHeader(path, header);
  std::unique_ptr<TDIBImage> fromFile;
  const int fileCode = ReadBitmapFile(path, fromFile);
  if ((fileCode == bmpOk) != (fromFile != nullptr)) std::abort();
  if (fromFile) Touch(*fromFile);

  TMemoryStream stream(std::vector<uint8_t>(data, data + size));
  std::unique_ptr<TDIBImage> fromStream;
  const int streamCode = ReadBitmapStream(stream, fromStream);
  // The same bytes give the same answer however they arrive.
  if (streamCode != fileCode) std::abort();
  if (fromStream) Touch(*fromStream);
  return 0;
}
