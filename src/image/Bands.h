#pragma once
// A picture handed to a writer band by band, so that a result computed from
// another picture (rotated, cut, resized) never has to exist whole.
#include <cstdint>

#include "base/BitmapHeader.h"

class TBandSource {
 public:
  virtual ~TBandSource() = default;
  // The whole picture's header, with its colour table behind it; biHeight
  // counts every row.
  virtual const BITMAPINFOHEADER* Header() const = 0;
  // Fills picture rows first .. first + count - 1 (y = 0 at the top) into
  // bits as a bottom-up block: row first + k starts at
  // bits + (count - 1 - k) * RowBytes, its padding zero. A writer asks for
  // every row exactly once, in the order its file wants. False cancels the
  // write.
  virtual bool Fill(int first, int count, uint8_t* bits) = 0;
};

// Rows per band for a picture with rows of rowBytes bytes: a multiple of 16
// (the JPEG encoder takes 16 rows at a time) of about 1 MB, at least 16.
inline int BandRowsFor(int64_t rowBytes) {
  const int64_t rows = (int64_t{1} << 20) / (rowBytes > 0 ? rowBytes : 1) / 16 * 16;
  return rows < 16 ? 16 : rows > 4096 ? 4096 : static_cast<int>(rows);
}
