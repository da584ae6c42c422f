#pragma once
// TLayerRange: the tolerance box of one colour region (or one pixel, for the
// Filter) in the space of 100 x red/green, 100 x blue/green and brightness.
// A list of boxes defines a layer: a pixel belongs to it when its colour
// falls into at least one box.
#include <cstdint>
#include <memory>

#include "base/MyList.h"

struct TLayerRange {
  uint16_t LoRG = 0, HiRG = 0;
  uint16_t LoBG = 0, HiBG = 0;
  uint16_t LoV = 0, HiV = 0;
  bool operator==(const TLayerRange&) const = default;
};

// Stored as six little-endian 16-bit values, in field order.
class TLayerRangeList : public TMyList<TLayerRange> {
 public:
  std::unique_ptr<TLayerRange> ReadItem(TStream& stream) override;
  bool WriteItem(TStream& stream, const TLayerRange& range) const override;
  std::unique_ptr<TLayerRangeList> Clone() const;
};
