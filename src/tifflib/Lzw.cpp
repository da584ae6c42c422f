#include "tifflib/Lzw.h"

#include <algorithm>
#include <cstring>

namespace tifflib {

namespace {
constexpr uint32_t kClear = 256, kEnd = 257, kFirst = 258;
}

// ---------------------------------------------------------------- encoder

void TLzwEncoder::NewTable() { std::memset(slots_, 0xFF, sizeof slots_); }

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
      const uint32_t e = slots_[slot];
      if (e == kEmpty) break;
      if (e >> 12 == key) {
        prefix = e & 0xFFF;
        found = true;
        break;
      }
      slot = (slot + 1) & (kSlots - 1);
    }
    if (found) continue;
    put(prefix);
    slots_[slot] = key << 12 | next;
    ++next;
    if (next == (1u << width)) ++width;
    if (next == 4094) {
      put(kClear);
      NewTable();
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
    for (uint32_t i = 0; i < 256; ++i) codes_[i] = {0, 0, 1, static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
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
  const uint32_t base = total_ - static_cast<uint32_t>(n);  // position of out[0]
  const uint8_t* p = in;
  uint64_t acc = acc_;
  int bits = accBits_;
  int width = width_;
  uint32_t next = next_;
  int32_t prev = prev_;
  uint32_t prevAt = prevAt_;
  uint32_t prevLength = prev >= 0 ? codes_[prev].length : 0;
  uint8_t prevFirst = prev >= 0 ? codes_[prev].first : 0;
  int result = 0;
  finished = false;
  while (n < room) {
    if (bits < width) {
      if (end - p >= 4) {
        acc = (acc << 32) | (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
        p += 4;
        bits += 32;
      } else {
        while (bits < width) {
          if (p == end) goto done;
          acc = (acc << 8) | *p++;
          bits += 8;
        }
      }
    }
    bits -= width;
    const uint32_t code = static_cast<uint32_t>(acc >> bits) & ((1u << width) - 1);
    const uint32_t now = base + static_cast<uint32_t>(n);
    if (code >= 256 && code <= kEnd) {
      if (code == kEnd) {
        finished = true;
        break;
      }
      width = 9;
      next = kFirst;
      prev = -1;
      continue;
    }
    if (prev < 0) {  // the first code after Clear is a byte
      if (code >= 256) {
        result = 7;
        break;
      }
      out[n++] = static_cast<uint8_t>(code);
      prev = static_cast<int32_t>(code);
      prevAt = now;
      prevLength = 1;
      prevFirst = static_cast<uint8_t>(code);
      continue;
    }
    // The string's length, where it was written and its first byte. The
    // previous string's are at hand, so a new entry needs no table read.
    uint32_t len, at;
    uint8_t first;
    if (code < next) {
      const TCode& c = codes_[code];
      len = c.length;
      at = c.at;
      first = c.first;
    } else if (code == next && next < 4096) {
      // The string just being made: the previous one and its own first byte.
      len = prevLength + 1;
      at = prevAt;
      first = prevFirst;
    } else {
      result = 7;
      break;
    }
    if (next < 4096) {
      codes_[next] = {prevAt, static_cast<uint16_t>(prev), static_cast<uint16_t>(prevLength + 1), first, prevFirst};
      ++next;
      if (next == (1u << width) - 1 && width < 12) ++width;
    }
    uint8_t* dst = out + n;
    const uint32_t back = now - at;  // how far back it was written
    if (len == 1) {
      *dst = first;
    } else if (back <= n && (back >= len || back >= 16)) {
      // From where it was written, 16 bytes at a time: each step reads
      // before it writes, the bytes needed lie before dst (16 or more back,
      // also where the string runs into itself), and the excess lands in
      // the slack behind `room` to be overwritten.
      const uint8_t* src = dst - back;
      for (uint32_t k = 0; k < len; k += 16) {
        uint8_t chunk[16];
        std::memcpy(chunk, src + k, 16);
        std::memcpy(dst + k, chunk, 16);
      }
    } else if (back <= n) {
      // The string runs into itself less than 16 back: it repeats with
      // period `back`, so its first period, then doubling copies.
      std::memcpy(dst, dst - back, back);
      for (uint32_t k = back; k < len; k *= 2) std::memcpy(dst + k, dst, std::min(k, len - k));
    } else {  // written before this buffer: along the prefixes, backwards
      uint8_t* q = dst + len - 1;
      uint32_t k = code;
      while (k >= kFirst) {
        *q-- = codes_[k].suffix;
        k = codes_[k].prefix;
      }
      *q = static_cast<uint8_t>(k);
    }
    n += len;
    prev = static_cast<int32_t>(code);
    prevAt = now;
    prevLength = len;
    prevFirst = first;
  }
done:
  in = p;
  acc_ = acc;
  accBits_ = bits;
  width_ = width;
  next_ = next;
  prev_ = prev;
  prevAt_ = prevAt;
  total_ = base + static_cast<uint32_t>(n);
  produced = n;
  return result;
}

}  // namespace tifflib
