#include "tifflib/Lzw.h"

#include <cstring>

namespace tifflib {

namespace {
constexpr uint32_t kClear = 256, kEnd = 257, kFirst = 258;
}

// ---------------------------------------------------------------- encoder

void TLzwEncoder::ResetTable() {
  if (++current_ == 0) {  // stamps wrapped: forget every slot once
    std::memset(stamp_, 0, sizeof stamp_);
    current_ = 1;
  }
  width_ = 9;
  next_ = kFirst;
}

void TLzwEncoder::Begin(Sink sink, void* context) {
  sink_ = sink;
  context_ = context;
  written_ = 0;
  prefix_ = -1;
  ResetTable();
  Put(kClear);
}

inline void TLzwEncoder::Put(uint32_t code) {
  acc_ = (acc_ << width_) | code;
  accBits_ += width_;
  while (accBits_ >= 8) {
    accBits_ -= 8;
    out_[outCount_++] = static_cast<uint8_t>(acc_ >> accBits_);
  }
}

bool TLzwEncoder::Drain() {
  if (outCount_ == 0) return true;
  const size_t n = outCount_;
  outCount_ = 0;
  written_ += n;
  return sink_(context_, out_, n);
}

bool TLzwEncoder::Encode(const uint8_t* data, size_t count) {
  size_t i = 0;
  if (count == 0) return true;
  if (prefix_ < 0) prefix_ = data[i++];
  uint32_t prefix = static_cast<uint32_t>(prefix_);
  for (; i < count; ++i) {
    const uint32_t b = data[i];
    const uint32_t key = (prefix << 8 | b) + 1;  // never 0
    uint32_t slot = (key * 2654435761u) >> 19;    // 13 bits
    for (;;) {
      if (stamp_[slot] != current_) break;
      if (key_[slot] == key) break;
      slot = (slot + 1) & (kSlots - 1);
    }
    if (stamp_[slot] == current_) {
      prefix = code_[slot];
      continue;
    }
    Put(prefix);
    stamp_[slot] = current_;
    key_[slot] = key;
    code_[slot] = static_cast<uint16_t>(next_);
    ++next_;
    if (next_ == (1u << width_)) ++width_;
    if (next_ == 4094) {
      Put(kClear);
      ResetTable();
    }
    prefix = b;
    if (outCount_ >= 8192) {
      prefix_ = static_cast<int32_t>(prefix);
      if (!Drain()) return false;
    }
  }
  prefix_ = static_cast<int32_t>(prefix);
  return true;
}

bool TLzwEncoder::End() {
  if (prefix_ >= 0) {
    Put(static_cast<uint32_t>(prefix_));
    ++next_;
    if (next_ == (1u << width_)) ++width_;
  }
  Put(kEnd);
  if (accBits_ > 0) {
    out_[outCount_++] = static_cast<uint8_t>(acc_ << (8 - accBits_));
    accBits_ = 0;
  }
  acc_ = 0;
  prefix_ = -1;
  width_ = 9;
  next_ = kFirst;
  return Drain();
}

// ---------------------------------------------------------------- decoder

void TLzwDecoder::Reset() {
  if (!initialised_) {
    for (uint32_t i = 0; i < 256; ++i) {
      prefix_[i] = 0;
      length_[i] = 1;
      suffix_[i] = first_[i] = static_cast<uint8_t>(i);
    }
    initialised_ = true;
  }
  acc_ = 0;
  accBits_ = 0;
  width_ = 9;
  next_ = kFirst;
  prev_ = -1;
}

int TLzwDecoder::Decode(int (*nextByte)(void*), void* context, uint8_t* out, size_t room, size_t& produced,
                        bool& finished) {
  size_t n = produced;
  finished = false;
  while (n < room) {
    while (accBits_ < width_) {
      const int c = nextByte(context);
      if (c < 0) {  // the strip ends without end of information
        finished = true;
        produced = n;
        return 0;
      }
      acc_ = (acc_ << 8) | static_cast<uint32_t>(c);
      accBits_ += 8;
    }
    accBits_ -= width_;
    const uint32_t code = static_cast<uint32_t>(acc_ >> accBits_) & ((1u << width_) - 1);
    if (code == kEnd) {
      finished = true;
      break;
    }
    if (code == kClear) {
      width_ = 9;
      next_ = kFirst;
      prev_ = -1;
      continue;
    }
    if (prev_ < 0) {
      if (code >= 256) return 7;
      out[n++] = static_cast<uint8_t>(code);
      prev_ = static_cast<int32_t>(code);
      continue;
    }
    if (code > next_ || (code == next_ && next_ >= 4096)) return 7;
    if (next_ < 4096) {
      const uint32_t p = static_cast<uint32_t>(prev_);
      prefix_[next_] = static_cast<uint16_t>(p);
      suffix_[next_] = code < next_ ? first_[code] : first_[p];
      first_[next_] = first_[p];
      length_[next_] = static_cast<uint16_t>(length_[p] + 1);
      ++next_;
      if (next_ == (1u << width_) - 1 && width_ < 12) ++width_;
    }
    // Write the string backwards from its last byte.
    const uint32_t len = length_[code];
    uint8_t* p = out + n + len - 1;
    uint32_t c = code;
    while (c >= kFirst) {
      *p-- = suffix_[c];
      c = prefix_[c];
    }
    *p = static_cast<uint8_t>(c);
    n += len;
    prev_ = static_cast<int32_t>(code);
  }
  produced = n;
  return 0;
}

}  // namespace tifflib
