#include "tifflib/Lzw.h"

#include <cstring>

namespace tifflib {

namespace {
constexpr uint32_t kClear = 256, kEnd = 257, kFirst = 258;
}

// ---------------------------------------------------------------- encoder

void TLzwEncoder::NewTable() {
  if (++current_ == 0) {  // stamps wrapped: forget every slot once
    std::memset(slots_, 0, sizeof slots_);
    current_ = 1;
  }
}

void TLzwEncoder::Begin(Sink sink, void* context) {
  sink_ = sink;
  context_ = context;
  written_ = 0;
  prefix_ = -1;
  width_ = 9;
  next_ = kFirst;
  NewTable();
  acc_ = (acc_ << 9) | kClear;
  accBits_ += 9;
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
  if (count == 0) return true;
  size_t i = 0;
  if (prefix_ < 0) prefix_ = data[i++];
  // The state lives in locals for the loop.
  uint32_t prefix = static_cast<uint32_t>(prefix_);
  uint64_t acc = acc_;
  int bits = accBits_;
  int width = width_;
  uint32_t next = next_;
  uint16_t stamp = current_;
  size_t oc = outCount_;
  auto put = [&](uint32_t code) {
    acc = (acc << width) | code;
    bits += width;
    while (bits >= 8) {
      bits -= 8;
      out_[oc++] = static_cast<uint8_t>(acc >> bits);
    }
  };
  for (; i < count; ++i) {
    const uint32_t b = data[i];
    const uint32_t key = prefix << 8 | b;
    uint32_t slot = (key * 2654435761u) >> 19;  // 13 bits
    bool found = false;
    for (;;) {
      const TSlot& s = slots_[slot];
      if (s.stamp != stamp) break;
      if (s.key == key) {
        prefix = s.code;
        found = true;
        break;
      }
      slot = (slot + 1) & (kSlots - 1);
    }
    if (found) continue;
    put(prefix);
    slots_[slot] = {key, static_cast<uint16_t>(next), stamp};
    ++next;
    if (next == (1u << width)) ++width;
    if (next == 4094) {
      put(kClear);
      NewTable();
      stamp = current_;
      width = 9;
      next = kFirst;
    }
    prefix = b;
    if (oc >= 8192) {
      outCount_ = oc;
      if (!Drain()) return false;
      oc = 0;
    }
  }
  prefix_ = static_cast<int32_t>(prefix);
  acc_ = acc;
  accBits_ = bits;
  width_ = width;
  next_ = next;
  outCount_ = oc;
  return true;
}

bool TLzwEncoder::End() {
  auto put = [&](uint32_t code) {
    acc_ = (acc_ << width_) | code;
    accBits_ += width_;
    while (accBits_ >= 8) {
      accBits_ -= 8;
      out_[outCount_++] = static_cast<uint8_t>(acc_ >> accBits_);
    }
  };
  if (prefix_ >= 0) {
    put(static_cast<uint32_t>(prefix_));
    ++next_;
    if (next_ == (1u << width_)) ++width_;
  }
  put(kEnd);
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
      at_[i] = 0;
    }
    initialised_ = true;
  }
  acc_ = 0;
  accBits_ = 0;
  width_ = 9;
  next_ = kFirst;
  prev_ = -1;
}

int TLzwDecoder::Decode(const uint8_t*& in, const uint8_t* end, uint8_t* out, size_t room, size_t& produced,
                        bool& finished) {
  size_t n = produced;
  const uint64_t base = total_ - n;  // position of out[0]
  const uint8_t* p = in;
  uint64_t acc = acc_;
  int bits = accBits_;
  int width = width_;
  uint32_t next = next_;
  int32_t prev = prev_;
  uint64_t prevAt = prevAt_;
  int result = 0;
  finished = false;
  while (n < room) {
    while (bits < width) {
      if (p == end) goto done;
      acc = (acc << 8) | *p++;
      bits += 8;
    }
    bits -= width;
    {
      const uint32_t code = static_cast<uint32_t>(acc >> bits) & ((1u << width) - 1);
      if (code == kEnd) {
        finished = true;
        break;
      }
      if (code == kClear) {
        width = 9;
        next = kFirst;
        prev = -1;
        continue;
      }
      const uint64_t now = base + n;
      if (prev < 0) {
        if (code >= 256) {
          result = 7;
          break;
        }
        out[n++] = static_cast<uint8_t>(code);
        prev = static_cast<int32_t>(code);
        prevAt = now;
        continue;
      }
      if (code > next || (code == next && next >= 4096)) {
        result = 7;
        break;
      }
      const bool repeat = code == next;  // the string just being made
      if (next < 4096) {
        const uint32_t q = static_cast<uint32_t>(prev);
        prefix_[next] = static_cast<uint16_t>(q);
        suffix_[next] = repeat ? first_[q] : first_[code];
        first_[next] = first_[q];
        length_[next] = static_cast<uint16_t>(length_[q] + 1);
        at_[next] = prevAt;  // the previous string, then this code's first byte
        ++next;
        if (next == (1u << width) - 1 && width < 12) ++width;
      }
      const uint32_t len = length_[code];
      if (code < 256) {
        out[n] = static_cast<uint8_t>(code);
      } else if (at_[code] >= base && at_[code] + len <= now + (repeat ? 1 : 0)) {
        // Copy from where the string was written before (forward, byte by
        // byte when it runs into the bytes being written).
        const uint8_t* src = out + (at_[code] - base);
        uint8_t* dst = out + n;
        if (repeat) {
          for (uint32_t k = 0; k < len; ++k) dst[k] = src[k];
        } else {
          std::memcpy(dst, src, len);
        }
      } else {
        uint8_t* q = out + n + len - 1;
        uint32_t c = code;
        while (c >= kFirst) {
          *q-- = suffix_[c];
          c = prefix_[c];
        }
        *q = static_cast<uint8_t>(c);
      }
      at_[code] = now;
      n += len;
      prev = static_cast<int32_t>(code);
      prevAt = now;
    }
  }
done:
  in = p;
  acc_ = acc;
  accBits_ = bits;
  width_ = width;
  next_ = next;
  prev_ = prev;
  prevAt_ = prevAt;
  total_ = base + n;
  produced = n;
  return result;
}

}  // namespace tifflib
