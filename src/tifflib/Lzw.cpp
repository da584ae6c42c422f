#include "tifflib/Lzw.h"

#include <algorithm>
#include <type_traits>
#include <cstring>

namespace tifflib {

namespace {
constexpr uint32_t kClear = 256, kEnd = 257, kFirst = 258;
}

// ---------------------------------------------------------------- encoder

void TLzwEncoder::NewTable() {
  std::memset(slots_, 0xFF, sizeof slots_);
  generation_ = (generation_ + 1) & 0xFFF;
  if (generation_ == 0) {
    std::memset(recent_, 0, sizeof recent_);
    generation_ = 1;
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
  size_t oc = outCount_;
  auto put = [&](uint32_t code) {
    acc = (acc << width) | code;
    bits += width;
    while (bits >= 8) {
      bits -= 8;
      out_[oc++] = static_cast<uint8_t>(acc >> bits);
    }
  };
  uint32_t generation = generation_ << 8;
  uint32_t hits = hits_;
  bool failed = false;
  // The bytes up to `end`, with the recent children asked first or not: two
  // copies of the loop, so that the one without them is the plain one.
  auto run = [&](auto recentTag, size_t end) {
    constexpr bool kRecent = decltype(recentTag)::value;
    for (; i < end; ++i) {
      const uint32_t b = data[i];
      if constexpr (kRecent) {
        const uint32_t recent = recent_[prefix];
        if (recent >> 12 == (generation | b)) {
          prefix = recent & 0xFFF;
          ++hits;
          continue;
        }
      }
      const uint32_t key = prefix << 8 | b;
      uint32_t slot = (key * 2654435761u) >> 19;  // 13 bits
      bool found = false;
      for (;;) {
        const uint32_t e = slots_[slot];
        if (e == kEmpty) break;
        if (e >> 12 == key) {
          if constexpr (kRecent) recent_[prefix] = (generation | b) << 12 | (e & 0xFFF);
          prefix = e & 0xFFF;
          found = true;
          break;
        }
        slot = (slot + 1) & (kSlots - 1);
      }
      if (found) continue;
      put(prefix);
      if constexpr (kRecent) recent_[prefix] = (generation | b) << 12 | next;
      slots_[slot] = key << 12 | next;
      ++next;
      if (next == (1u << width)) ++width;
      if (next == 4094) {
        put(kClear);
        NewTable();
        generation = generation_ << 8;
        width = 9;
        next = kFirst;
      }
      prefix = b;
      if (oc >= 8192) {
        outCount_ = oc;
        if (!Drain()) {
          failed = true;
          return;
        }
        oc = 0;
      }
    }
  };
  while (i < count) {
    const size_t start = i, end = std::min(count, i + left_);
    if (recentFirst_)
      run(std::true_type{}, end);
    else
      run(std::false_type{}, end);
    if (failed) return false;
    left_ -= static_cast<uint32_t>(i - start);
    if (left_ == 0) {
      recentFirst_ = 2 * hits >= kBlock || ++blocks_ % 16 == 0;
      hits = 0;
      left_ = kBlock;
    }
  }
  prefix_ = static_cast<int32_t>(prefix);
  acc_ = acc;
  accBits_ = bits;
  width_ = width;
  next_ = next;
  outCount_ = oc;
  hits_ = hits;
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
//
// Each string is copied from where it was last written, 16 bytes at a time
// and its last byte on its own, so that no branch depends on its length up
// to 16 (bytes and short strings come in no order in noisy pictures), and
// the checks of the common case are two predictable ones. Bytes count as
// strings written at out[0] (their entries are kept so); Clear and End as
// written just before it, so they leave the common way too.
//
// The table's entry `next` always holds the previous string and its own
// first byte: what the code `next` means should it come (the string runs
// into itself); any other code completes it with its own first byte. Right
// after Clear `next` is 257, so that the byte that must follow goes the
// common way and makes no entry (only the last byte of entry 257 is touched).

namespace {
constexpr uint32_t kAfterClear = kEnd;

uint64_t Load64Big(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// 64 less the code width for a table whose next entry is `next` (the width
// grows one code early: 9 bits up to 510, 12 from 2047).
inline uint32_t ShiftFor(uint32_t next) {
  const uint32_t s = static_cast<uint32_t>(__builtin_clzll(uint64_t{next} + 1));
  return s < 52 ? 52 : s;
}
}  // namespace

void TLzwDecoder::Reset() {
  if (!initialised_) {
    for (uint32_t i = 0; i < 256; ++i) codes_[i] = {0, 1, static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
    codes_[kClear] = codes_[kEnd] = {0, 0, 0, 0};
    initialised_ = true;
  }
  acc_ = 0;
  accBits_ = 0;
  next_ = kAfterClear;
}

void TLzwDecoder::Place(uint32_t base) {
  for (uint32_t i = 0; i < 256; ++i) codes_[i].at = base;
  codes_[kClear].at = codes_[kEnd].at = base - 1;
  placed_ = base;
}

// One code: its string to out + n, the table's entries. 0 to go on, 1 at End,
// 7 for a broken stream. The common case inline, the rest out of line.
inline int TLzwDecoder::Step(uint32_t code, uint8_t* out, size_t& n, uint32_t& next, uint32_t base, uint32_t& grow) {
  const TCode c = codes_[code];
  const uint32_t from = c.at - base;  // where it was written, from out[0]
  if (code > next || from > n) [[unlikely]] {
    // By value, so that n and next stay in registers on the common way.
    const TRare r = Rare(code, out, n, next, base);
    n = r.n;
    next = r.next;
    grow = 0;  // the width may have changed either way
    return r.status;
  }
  // 16 bytes at a time from where it was written: each step reads before it
  // writes, the bytes needed lie before dst (16 or more back when the string
  // is longer than 16, also when it runs into itself), and the excess lands
  // in the slack behind `room`. The last byte is set apart: a string that
  // runs into itself reads it before it is written, and a byte's 16 bytes
  // from out[0] are only a stand-in.
  uint8_t* dst = out + n;
  const uint8_t* src = out + from;
  uint32_t k = 0;
  do {
    uint8_t chunk[16];
    std::memcpy(chunk, src + k, 16);
    std::memcpy(dst + k, chunk, 16);
    k += 16;
  } while (k < c.length);
  dst[c.length - 1] = c.suffix;
  Grow(code, c, base + static_cast<uint32_t>(n), next);
  n += c.length;
  return 0;
}

inline void TLzwDecoder::Grow(uint32_t code, TCode c, uint32_t now, uint32_t& next) {
  // Complete the entry with this string's first byte and prepare the next
  // (past a full table the spare entry 4096 takes it).
  codes_[next].suffix = c.first;
  next += next < 4096;
  codes_[next] = {now, static_cast<uint16_t>(c.length + 1), c.first, c.first};
  prefixes_[next] = static_cast<uint16_t>(code);
}

TLzwDecoder::TRare TLzwDecoder::Rare(uint32_t code, uint8_t* out, size_t n, uint32_t next, uint32_t base) {
  if (code == kClear) return {n, kAfterClear, 0};
  if (code == kEnd) return {n, next, 1};
  if (code > next) return {n, next, 7};  // unknown; right after Clear only a byte may come
  // Written before this buffer: along the prefixes, backwards.
  const TCode c = codes_[code];
  uint8_t* q = out + n + c.length - 1;
  uint32_t k = code;
  while (k >= kFirst) {
    *q-- = codes_[k].suffix;
    k = prefixes_[k];
  }
  *q = static_cast<uint8_t>(k);
  Grow(code, c, base + static_cast<uint32_t>(n), next);
  return {n + c.length, next, 0};
}

int TLzwDecoder::Decode(const uint8_t*& in, const uint8_t* end, uint8_t* out, size_t room, size_t& produced,
                        bool& finished) {
  size_t n = produced;
  const uint32_t base = total_ - static_cast<uint32_t>(n);  // position of out[0]
  if (base != placed_) Place(base);
  const uint8_t* const start = in;
  const uint8_t* p = in;
  // Bits not yet used, from the top of acc down (fewer than a code, or than
  // 8 and then the last bits of p[-1]); those below are zero.
  uint64_t acc = acc_;
  int bits = accBits_;
  uint32_t next = next_;
  int status = 0;
  while (n < room && status == 0) {
    // Away from the input's end, codes are read straight from it at a bit
    // position, 8 bytes at a time, with no refill.
    if (bits < 8 && (bits == 0 || p > start) && end - p >= 16) {
      const uint8_t* const q = bits ? p - 1 : p;
      const uint64_t last = static_cast<uint64_t>(end - q - 8) * 8;  // the last start of an 8-byte load
      uint64_t pos = bits ? 8 - bits : 0;
      // The width, until `next` reaches `grow`.
      uint32_t shift = 0, width = 0, grow = 0;
      do {
        if (next >= grow) [[unlikely]] {
          shift = ShiftFor(next);
          width = 64 - shift;
          grow = next < 511 ? 511 : next < 1023 ? 1023 : next < 2047 ? 2047 : 0xFFFFFFFF;
        }
        const uint32_t code = static_cast<uint32_t>((Load64Big(q + (pos >> 3)) << (pos & 7)) >> shift);
        pos += width;
        status = Step(code, out, n, next, base, grow);
      } while (status == 0 && n < room && pos <= last);
      p = q + (pos >> 3);
      bits = 0;
      acc = 0;
      if (pos & 7) {
        bits = 8 - static_cast<int>(pos & 7);
        acc = uint64_t{*p++} << (56 + (pos & 7));
      }
      continue;
    }
    // Near the end, and for a code begun in the previous input: byte by byte.
    const int width = 64 - static_cast<int>(ShiftFor(next));
    while (bits < width) {
      if (p == end) goto done;
      acc |= uint64_t{*p++} << (56 - bits);
      bits += 8;
    }
    const uint32_t code = static_cast<uint32_t>(acc >> (64 - width));
    acc <<= width;
    bits -= width;
    uint32_t grow = 0;
    status = Step(code, out, n, next, base, grow);
  }
done:
  in = p;
  acc_ = acc;
  accBits_ = bits;
  next_ = next;
  total_ = base + static_cast<uint32_t>(n);
  produced = n;
  finished = status == 1;
  return status == 7 ? 7 : 0;
}

}  // namespace tifflib
