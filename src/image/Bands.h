#pragma once
// A picture handed to a writer band by band, so that a result computed from
// another picture (rotated, cut, resized) never has to exist whole.
#include <cstdint>
#include <memory>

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

// A source read ahead, for a writer that encodes one band while the next
// could be made: once the writer has taken band k, band k + 1 is filled on a
// thread of its own (whose pool calls get the threads this thread may use,
// less the one that encodes), into a block of its own that the writer's
// request for it copies out. The writer's first request shows the order (from
// the top when it starts at row 0, from the bottom when it ends at the last
// row) and the band height; the source is asked for the same rows in the same
// order as without the read-ahead, one call at a time, some of them from the
// other thread. A refusal or an exception of the source reaches the writer
// when it asks for that band. A writer that asks for anything else gets it
// filled on its own thread, and no more read-ahead. The destructor waits for
// a fill under way: once it has returned, nothing writes into any band.
// Inside a band of the pool, or with one thread, it only passes calls on.
class TBandReadAhead final : public TBandSource {
 public:
  explicit TBandReadAhead(TBandSource& source);
  ~TBandReadAhead() override;
  TBandReadAhead(const TBandReadAhead&) = delete;
  TBandReadAhead& operator=(const TBandReadAhead&) = delete;

  const BITMAPINFOHEADER* Header() const override;
  bool Fill(int first, int count, uint8_t* bits) override;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};
