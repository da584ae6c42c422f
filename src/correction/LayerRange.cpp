/*
 * Converts boxes to and from 12-byte records and deep-copies lists; the field arrays in ReadItem
 * and WriteItem must keep the same order, or stored boxes load with their limits swapped.
 */
#include "correction/LayerRange.h"

std::unique_ptr<TLayerRange> TLayerRangeList::ReadItem(TStream& stream) {
  uint8_t b[12];
  if (!stream.Read(b, sizeof b)) return nullptr;
  auto r = std::make_unique<TLayerRange>();
  uint16_t* f[6] = {&r->LoRG, &r->HiRG, &r->LoBG, &r->HiBG, &r->LoV, &r->HiV};
  // The shift binds tighter than the or: bytes 44 and 1 give 44 | 256 = 300, whatever the
  // machine's byte order.
  for (int i = 0; i < 6; ++i) *f[i] = static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
  return r;
}

bool TLayerRangeList::WriteItem(TStream& stream, const TLayerRange& r) const {
  const uint16_t f[6] = {r.LoRG, r.HiRG, r.LoBG, r.HiBG, r.LoV, r.HiV};
  uint8_t b[12];
  for (int i = 0; i < 6; ++i) {
    b[2 * i] = static_cast<uint8_t>(f[i]);
    b[2 * i + 1] = static_cast<uint8_t>(f[i] >> 8);
  }
  return stream.Write(b, sizeof b);
}

std::unique_ptr<TLayerRangeList> TLayerRangeList::Clone() const {
  auto copy = std::make_unique<TLayerRangeList>();
  for (int i = 0; i < Count(); ++i) copy->Add(std::make_unique<TLayerRange>(*Items(i)));
  return copy;
}
