#pragma once
// TIFF LZW: codes most significant bit first, 256 Clear, 257 end of
// information, 258 the first string code, the code width growing one code
// early (the convention every TIFF reader expects).
#include <cstddef>
#include <cstdint>

namespace tifflib {

// Encodes byte runs into one code stream per Begin/End. Full output bytes go
// to a sink; the bits of an unfinished byte wait for the next code.
class TLzwEncoder {
 public:
  // Receives encoded bytes; returns false when they could not be stored.
  using Sink = bool (*)(void* context, const uint8_t* data, size_t count);

  void Begin(Sink sink, void* context);
  bool Encode(const uint8_t* data, size_t count);
  // Writes the pending prefix, end of information and the last partial byte.
  bool End();
  // Bytes handed to the sink since Begin (valid after End).
  uint64_t Written() const { return written_; }

 private:
  void NewTable();
  bool Drain();

  Sink sink_ = nullptr;
  void* context_ = nullptr;
  uint64_t written_ = 0;
  uint64_t acc_ = 0;
  int accBits_ = 0;
  int width_ = 9;
  uint32_t next_ = 258;
  int32_t prefix_ = -1;
  // Open-addressed dictionary of (prefix, byte) -> code, small enough for the
  // first-level cache: each slot holds key << 12 | code, all ones when empty
  // (code 4095 is never given).
  static constexpr uint32_t kSlots = 8192;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  uint32_t slots_[kSlots];
  // Per prefix, the child found or made last: generation << 20 | byte << 12
  // | code. Runs of similar bytes take the same paths again, and this look-up
  // has no hash on the way from one byte to the next. A new table is a new
  // generation (12 bits; the array is cleared when they wrap).
  uint32_t recent_[4096] = {};
  uint32_t generation_ = 0;
  // Where it rarely answers (noise) asking it first only costs: it is asked
  // while it answered for half of the last block of bytes or more, and
  // otherwise tried again every sixteenth block.
  static constexpr uint32_t kBlock = 4096;
  bool recentFirst_ = true;
  uint32_t hits_ = 0, left_ = kBlock, blocks_ = 0;
  uint8_t out_[8192 + 16];
  size_t outCount_ = 0;
};

// Decodes one strip's code stream at a time into bytes.
class TLzwDecoder {
 public:
  // Before each strip.
  void Reset();
  // Decodes the input [in, end) into out[produced..] until `room` bytes are
  // there (out must hold room + 4096 + 16), the input runs out (in == end, more
  // may follow) or end of information comes (finished). out[0..produced)
  // must be the bytes this decoder produced last: strings are copied from
  // there. Returns 0, or 7 for a broken code stream.
  int Decode(const uint8_t*& in, const uint8_t* end, uint8_t* out, size_t room, size_t& produced, bool& finished);

 private:
  // A string is its prefix's string and one more byte (suffix); it was
  // written out in full at `at` (counted like total_), where it can be
  // copied from. Entry 4096 takes what would follow a full table, 257 what
  // follows Clear.
  struct TCode {
    uint32_t at;
    uint16_t length;
    uint8_t suffix;
    uint8_t first;
  };
  static_assert(sizeof(TCode) == 8);

  int Step(uint32_t code, uint8_t* out, size_t& n, uint32_t& next, uint32_t base, uint32_t& grow);
  struct TRare {
    size_t n;
    uint32_t next;
    int status;
  };
  TRare Rare(uint32_t code, uint8_t* out, size_t n, uint32_t next, uint32_t base);
  void Grow(uint32_t code, TCode c, uint32_t now, uint32_t& next);
  // Bytes as strings at out[0], Clear and End just before it.
  void Place(uint32_t base);

  uint64_t acc_ = 0;  // bits not yet used, from the top
  int accBits_ = 0;
  uint32_t next_ = 257;  // 257 right after Clear: no string precedes
  uint32_t total_ = 0;   // bytes produced so far, modulo 2^32
  uint32_t placed_ = 1;  // the base the bytes' entries are placed for
  TCode codes_[4097];
  uint16_t prefixes_[4097];
  bool initialised_ = false;
};

}  // namespace tifflib
