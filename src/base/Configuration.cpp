/*
 * Converts the program configuration to and from a block of bytes at fixed offsets, and stores
 * that block in a stream behind a signature and a size, optionally followed by two strings. Saving
 * encodes the record and writes it; loading reads the bytes over an encoding of the current
 * record, resets unusable fields to their defaults, and only then decodes. EncodeConfigBlock,
 * DecodeConfigBlock and kFieldRules each repeat the offsets and must agree. A load that fails part
 * way leaves the full defaults, not a half-read record.
 */
#include "base/Configuration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Little-endian field access into the block.
struct BlockWriter {
  TConfigBlock& b;
  void u8(size_t at, uint8_t v) { b[at] = v; }
  // The cast to the unsigned type of the same width keeps the two's complement bits: -2 becomes
  // 0xFFFE and is stored as FE FF.
  void i16(size_t at, int16_t v) { u32n(at, static_cast<uint16_t>(v), 2); }
  void i32(size_t at, int32_t v) { u32n(at, static_cast<uint32_t>(v), 4); }
  void f32(size_t at, float v) {
    uint32_t bits;
    // Copies the bit pattern, not the number: 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
    std::memcpy(&bits, &v, 4);
    u32n(at, bits, 4);
  }
  // Writes the low n bytes of v, lowest first, whatever the byte order of the machine. The caller
  // must keep at + n within the block.
  void u32n(size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

struct BlockReader {
  const TConfigBlock& b;
  uint8_t u8(size_t at) const { return b[at]; }
  // Any byte other than 0 counts as true here; the stricter 0 or 1 is demanded by kFieldRules.
  bool flag(size_t at) const { return b[at] != 0; }
  uint32_t u32n(size_t at, int n) const {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t{b[at + i]} << (8 * i);
    return v;
  }
  // The narrowing cast brings the sign back: FE FF is read as 0xFFFE and becomes -2.
  int16_t i16(size_t at) const { return static_cast<int16_t>(u32n(at, 2)); }
  int32_t i32(size_t at) const { return static_cast<int32_t>(u32n(at, 4)); }
  float f32(size_t at) const {
    uint32_t bits = u32n(at, 4);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
};

}  // namespace

// Writes the x87 80-bit format by arithmetic, so it does not depend on how the compiler lays out
// long double: eight mantissa bytes with an explicit integer bit, then a 15-bit exponent biased by
// 16383 with the sign on top. For 1.0, frexp gives m = 0.5 and e = 1, so the exponent is 16383
// (0x3FFF), the mantissa 0x8000000000000000, and the bytes are seven times 00, then 80 FF 3F.
void EncodeExtended(long double value, uint8_t out[10]) {
  uint64_t mantissa = 0;
  uint16_t exponent = 0;
  // signbit also sees the sign of -0.0, which a comparison with 0 would lose.
  const bool negative = std::signbit(value);
  const long double a = std::fabs(value);
  if (std::isnan(value)) {
    exponent = 0x7FFF;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(value)) {
    exponent = 0x7FFF;
    mantissa = 0x8000000000000000ull;
  } else if (a != 0) {
    int e;
    const long double m = std::frexp(a, &e);  // a = m * 2^e, m in [0.5, 1)
    int biased = e - 1 + 16383;
    // Too large for the exponent field, so the value is stored as infinity.
    if (biased >= 0x7FFF) {
      exponent = 0x7FFF;
      mantissa = 0x8000000000000000ull;
    } else if (biased <= 0) {
      // Denormal: the explicit integer bit is 0 and the exponent field 0.
      mantissa = static_cast<uint64_t>(std::ldexp(m, 64 + biased - 1));
      // At biased = 0 the mantissa is scaled by 2^63 instead of 2^64, and each step below that
      // loses another bit, until the value fades to 0.
      exponent = 0;
    } else {
      // m is below 1, so the product stays below 2^64 and fits; m is at least 0.5, so the top bit
      // is set, as the format requires of a normal number.
      mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
      exponent = static_cast<uint16_t>(biased);
    }
  }
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  const uint16_t se = static_cast<uint16_t>(exponent | (negative ? 0x8000 : 0));
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
}

// The reverse of EncodeExtended. The mantissa is taken as a whole number, so the exponent is
// lowered by a further 63: for 1.0 that is 2^63 * 2^(16383 - 16383 - 63) = 1. An exponent field of
// 0 scales like 1, which matches the denormal case of the encoder.
long double DecodeExtended(const uint8_t in[10]) {
  uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa |= uint64_t{in[i]} << (8 * i);
  const uint16_t se = static_cast<uint16_t>(in[8] | in[9] << 8);
  const bool negative = se & 0x8000;
  const int exponent = se & 0x7FFF;
  long double v;
  // The shift drops the explicit integer bit; if nothing is left the value is infinity, otherwise
  // NaN.
  if (exponent == 0x7FFF)
    v = (mantissa << 1) == 0 ? HUGE_VALL : NAN;
  else
    v = std::ldexp(static_cast<long double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
  return negative ? -v : v;
}

// Decoding a block of zeros sets each field the block carries to 0, false or empty. The strings
// are not part of the block and are cleared separately.
TProgramConfiguration ZeroConfiguration() {
  TProgramConfiguration c;
  DecodeConfigBlock(TConfigBlock{}, c);
  c.Strings = {};
  return c;
}

// Starts from zeros, so a field that is not assigned below, such as LayerRange or ProgressDelay,
// has the default 0. Each default has to satisfy its entry in kFieldRules, since CheckConfigFields
// uses these values as replacements.
void SetConfigDefaults(TProgramConfiguration& c, const std::string& programFolder) {
  c = ZeroConfiguration();
  c.CreateNewWindow = true;
  c.Gamma = 1.0f;
  c.AutoCorrection = true;
  c.ParamsWindowLeft = 400;
  c.ParamsWindowTop = 400;
  c.WhiteLevel = 2;
  c.BlackLevel = 2;
  c.IncreaseContrastWhite = 1;
  c.IncreaseContrastBlack = 1;
  c.GetWhiteSheet = 1;
  c.GetBlackPaint = 1;
  c.FilterRange = 10;
  c.FilterPasses = 1;
  c.PrintFontCharset = 1;
  c.PrintFontColor = clWindowText;
  c.PrintFontName = "Times New Roman";
  c.PrintFontSize = 8;
  c.PrintCopies = 1;
  c.BackgroundCoefficient = 1.0L;
  c.ResizeKeepProportions = true;
  c.ResolutionSource = 2;
  c.PromptToSave = true;
  c.SaveCollectionOnExit = true;
  c.AdjustSizeAfterZoom = true;
  c.OpenFilterIndex = 1;
  c.SaveFilterIndex = 1;
  c.JpegQuality = 75;
  c.ExampleSpeed = 7;
  c.NextTechnique = 1;
  c.ShowTipsAtStartup = true;
  c.MainWindowState = 2;
  // Joined without a separator, so programFolder must end with one: "/opt/app/" gives
  // "/opt/app/Images".
  c.Strings.ImagesFolder = programFolder + "Images";
  c.Strings.CollectionFile.clear();
}

// Offsets that no field uses stay 0 because the block starts zeroed, so equal configurations give
// equal bytes. A new or moved field needs the same change in DecodeConfigBlock and in kFieldRules.
TConfigBlock EncodeConfigBlock(const TProgramConfiguration& c) {
  TConfigBlock block{};
  BlockWriter w{block};
  w.u8(0, c.CreateNewWindow);
  w.u8(4, c.CurrentColor[0]);
  w.u8(5, c.CurrentColor[1]);
  w.u8(6, c.CurrentColor[2]);
  w.u8(7, c.ColorAndBrightness);
  w.u8(8, c.Reserved1);
  w.u8(9, c.ImageOperation);
  w.i32(12, c.LayerRange);
  w.f32(16, c.Gamma);
  w.u8(20, c.AutoCorrection);
  w.u8(24, c.ParamsWindowVisible);
  w.i32(28, c.ParamsWindowLeft);
  w.i32(32, c.ParamsWindowTop);
  w.u8(36, c.WhiteLevel);
  w.u8(37, c.BlackLevel);
  w.u8(38, c.IncreaseContrastWhite);
  w.u8(39, c.IncreaseContrastBlack);
  w.u8(40, c.GetWhiteSheet);
  w.u8(41, c.GetBlackPaint);
  w.i32(44, c.FilterRange);
  w.i16(48, c.FilterPasses);
  w.u8(52, c.PrintFontCharset);
  w.i32(56, c.PrintFontColor);
  // The name is stored as a length byte and up to 255 characters. They fill offsets 61 to 315 at
  // most, which ends just before the pitch at 316; a longer name is cut.
  const size_t nameLength = std::min<size_t>(c.PrintFontName.size(), 255);
  w.u8(60, static_cast<uint8_t>(nameLength));
  std::memcpy(block.data() + 61, c.PrintFontName.data(), nameLength);
  w.u8(316, c.PrintFontPitch);
  w.i32(320, c.PrintFontSize);
  w.u8(324, c.PrintFontStyle);
  w.i32(328, c.PrintCopies);
  w.u8(332, c.PrintUnits);
  EncodeExtended(c.BackgroundCoefficient, block.data() + 336);
  w.i32(348, c.ResizeUnits);
  w.u8(352, c.ResizeKeepProportions);
  w.i32(356, c.ResolutionSource);
  w.u8(360, c.PromptToSave);
  w.u8(361, c.SaveCollectionOnExit);
  w.u8(362, c.AdjustSizeAfterZoom);
  w.i32(364, c.ProgressDelay);
  w.i32(368, c.OpenFilterIndex);
  w.i32(372, c.SaveFilterIndex);
  w.u8(376, c.JpegQuality);
  w.u8(377, c.Reserved2);
  w.i32(380, c.ExampleSpeed);
  w.i32(384, c.NextTechnique);
  w.u8(388, c.ShowTipsAtStartup);
  w.i32(392, c.MainWindowLeft);
  w.i32(396, c.MainWindowTop);
  w.u8(400, c.MainWindowState);
  return block;
}

// Takes the bytes as they are, with no range checks, so a block from a file has to pass
// CheckConfigFields first. The strings of c are left untouched.
void DecodeConfigBlock(const TConfigBlock& block, TProgramConfiguration& c) {
  BlockReader r{block};
  c.CreateNewWindow = r.flag(0);
  c.CurrentColor[0] = r.u8(4);
  c.CurrentColor[1] = r.u8(5);
  c.CurrentColor[2] = r.u8(6);
  c.ColorAndBrightness = r.u8(7);
  c.Reserved1 = r.u8(8);
  c.ImageOperation = r.u8(9);
  c.LayerRange = r.i32(12);
  c.Gamma = r.f32(16);
  c.AutoCorrection = r.flag(20);
  c.ParamsWindowVisible = r.flag(24);
  c.ParamsWindowLeft = r.i32(28);
  c.ParamsWindowTop = r.i32(32);
  c.WhiteLevel = r.u8(36);
  c.BlackLevel = r.u8(37);
  c.IncreaseContrastWhite = r.u8(38);
  c.IncreaseContrastBlack = r.u8(39);
  c.GetWhiteSheet = r.u8(40);
  c.GetBlackPaint = r.u8(41);
  c.FilterRange = r.i32(44);
  c.FilterPasses = r.i16(48);
  c.PrintFontCharset = r.u8(52);
  c.PrintFontColor = r.i32(56);
  c.PrintFontName.assign(reinterpret_cast<const char*>(block.data() + 61), r.u8(60));
  c.PrintFontPitch = r.u8(316);
  c.PrintFontSize = r.i32(320);
  c.PrintFontStyle = r.u8(324);
  c.PrintCopies = r.i32(328);
  c.PrintUnits = r.u8(332);
  c.BackgroundCoefficient = DecodeExtended(block.data() + 336);
  c.ResizeUnits = r.i32(348);
  c.ResizeKeepProportions = r.flag(352);
  c.ResolutionSource = r.i32(356);
  c.PromptToSave = r.flag(360);
  c.SaveCollectionOnExit = r.flag(361);
  c.AdjustSizeAfterZoom = r.flag(362);
  c.ProgressDelay = r.i32(364);
  c.OpenFilterIndex = r.i32(368);
  c.SaveFilterIndex = r.i32(372);
  c.JpegQuality = r.u8(376);
  c.Reserved2 = r.u8(377);
  c.ExampleSpeed = r.i32(380);
  c.NextTechnique = r.i32(384);
  c.ShowTipsAtStartup = r.flag(388);
  c.MainWindowLeft = r.i32(392);
  c.MainWindowTop = r.i32(396);
  c.MainWindowState = r.u8(400);
}

namespace {

enum class TFieldKind { U8, I16, I32, F32, Extended, Colour, FontName };

// Both bounds are inclusive, and Colour and FontName ignore them. Gamma's bounds are float
// literals because the stored value is a float: a stored 9.99f then equals its bound, instead of
// being compared with 9.99L, which is rounded differently.
struct TFieldRule {
  const char* name;
  size_t at;
  TFieldKind kind;
  long double low, high;
};

// X11 keeps window positions in 16 bits; anything beyond is off every screen.
constexpr long double kLowestPosition = -32768, kHighestPosition = 32767;

// Every field of the block with the values the program can use. Colour
// bytes and the font's character set take any value and are not listed.
constexpr TFieldRule kFieldRules[] = {
    {"CreateNewWindow", 0, TFieldKind::U8, 0, 1},
    {"ColorAndBrightness", 7, TFieldKind::U8, 0, 1},
    {"Reserved1", 8, TFieldKind::U8, 0, 0},
    {"ImageOperation", 9, TFieldKind::U8, 0, 5},
    {"LayerRange", 12, TFieldKind::I32, -99, 100},
    {"Gamma", 16, TFieldKind::F32, 0.01f, 9.99f},
    {"AutoCorrection", 20, TFieldKind::U8, 0, 1},
    {"ParamsWindowVisible", 24, TFieldKind::U8, 0, 1},
    {"ParamsWindowLeft", 28, TFieldKind::I32, kLowestPosition, kHighestPosition},
    {"ParamsWindowTop", 32, TFieldKind::I32, kLowestPosition, kHighestPosition},
    {"WhiteLevel", 36, TFieldKind::U8, 0, 4},
    {"BlackLevel", 37, TFieldKind::U8, 0, 4},
    {"IncreaseContrastWhite", 38, TFieldKind::U8, 0, 1},
    {"IncreaseContrastBlack", 39, TFieldKind::U8, 0, 1},
    {"GetWhiteSheet", 40, TFieldKind::U8, 0, 1},
    {"GetBlackPaint", 41, TFieldKind::U8, 0, 1},
    {"FilterRange", 44, TFieldKind::I32, -99, 100},
    {"FilterPasses", 48, TFieldKind::I16, 1, 10},
    {"PrintFontColor", 56, TFieldKind::Colour, 0, 0},
    {"PrintFontName", 60, TFieldKind::FontName, 0, 0},
    {"PrintFontPitch", 316, TFieldKind::U8, 0, 2},
    {"PrintFontSize", 320, TFieldKind::I32, 1, 1000},
    {"PrintFontStyle", 324, TFieldKind::U8, 0, 15},
    {"PrintCopies", 328, TFieldKind::I32, 1, 10000},
    {"PrintUnits", 332, TFieldKind::U8, 0, 1},
    {"BackgroundCoefficient", 336, TFieldKind::Extended, 0.01L, 9.99L},
    {"ResizeUnits", 348, TFieldKind::I32, 0, 2},
    {"ResizeKeepProportions", 352, TFieldKind::U8, 0, 1},
    {"ResolutionSource", 356, TFieldKind::I32, 0, 2},
    {"PromptToSave", 360, TFieldKind::U8, 0, 1},
    {"SaveCollectionOnExit", 361, TFieldKind::U8, 0, 1},
    {"AdjustSizeAfterZoom", 362, TFieldKind::U8, 0, 1},
    {"ProgressDelay", 364, TFieldKind::I32, 0, 59},
    {"OpenFilterIndex", 368, TFieldKind::I32, 1, PictureFilterCount},
    {"SaveFilterIndex", 372, TFieldKind::I32, 1, PictureFilterCount},
    {"JpegQuality", 376, TFieldKind::U8, 1, 100},
    {"Reserved2", 377, TFieldKind::U8, 0, 0},
    {"ExampleSpeed", 380, TFieldKind::I32, 1, 20},
    {"NextTechnique", 384, TFieldKind::I32, 1, 15},
    {"ShowTipsAtStartup", 388, TFieldKind::U8, 0, 1},
    {"MainWindowLeft", 392, TFieldKind::I32, kLowestPosition, kHighestPosition},
    {"MainWindowTop", 396, TFieldKind::I32, kLowestPosition, kHighestPosition},
    {"MainWindowState", 400, TFieldKind::U8, 0, 2},
};

size_t FieldWidth(const TFieldRule& rule, const TConfigBlock& block) {
  switch (rule.kind) {
    case TFieldKind::U8: return 1;
    case TFieldKind::I16: return 2;
    case TFieldKind::I32:
    case TFieldKind::F32:
    case TFieldKind::Colour: return 4;
    case TFieldKind::Extended: return 10;
    case TFieldKind::FontName: return 1 + size_t{block[rule.at]};
  }
  return 0;
}

// NaN and the infinities are refused, which matters for the float and extended fields, where the
// file can hold such bit patterns.
bool InRange(long double v, const TFieldRule& rule) { return std::isfinite(v) && v >= rule.low && v <= rule.high; }

bool FieldValid(const TFieldRule& rule, const TConfigBlock& block) {
  const BlockReader r{block};
  switch (rule.kind) {
    case TFieldKind::U8: return InRange(r.u8(rule.at), rule);
    case TFieldKind::I16: return InRange(r.i16(rule.at), rule);
    case TFieldKind::I32: return InRange(r.i32(rule.at), rule);
    case TFieldKind::F32: return InRange(r.f32(rule.at), rule);
    case TFieldKind::Extended: return InRange(DecodeExtended(block.data() + rule.at), rule);
    case TFieldKind::Colour: {
      // An RGB value, or one of the system colours (0x80000000 + index).
      const uint32_t v = r.u32n(rule.at, 4);
      // For example 0x8000001E, index 30, passes and 0x8000001F does not.
      return (v >> 24) == 0 || ((v >> 24) == 0x80 && (v & 0xFFFFFF) <= 30);
    }
    // An empty name or one with a control character is refused. Bytes from 0x80 up pass, so names
    // outside ASCII are kept.
    case TFieldKind::FontName: {
      const uint8_t length = r.u8(rule.at);
      if (length == 0) return false;
      for (size_t i = 0; i < length; ++i)
        if (block[rule.at + 1 + i] < 0x20) return false;
      return true;
    }
  }
  return false;
}

// Tests the form only, not whether the path exists. An embedded NUL would cut the path short in a
// C call. An empty path passes, so the images folder needs its own test for that, while the
// collection file may be empty.
bool PathValid(const std::string& path) {
  return path.size() < 4096 && path.find('\0') == std::string::npos;
}

}  // namespace

// Repairs block and strings in place and returns the names of the fields that were reset, in table
// order; an empty result means that nothing was changed.
std::vector<std::string> CheckConfigFields(TConfigBlock& block, TConfigStrings& strings,
                                           const std::string& programFolder) {
  TProgramConfiguration defaults;
  SetConfigDefaults(defaults, programFolder);
  // The defaults are encoded in the same layout, so a field is reset by copying its bytes from the
  // same offset.
  const TConfigBlock d = EncodeConfigBlock(defaults);
  std::vector<std::string> reset;
  for (const TFieldRule& rule : kFieldRules) {
    if (FieldValid(rule, block)) continue;
    // The font name is replaced over its whole 256 bytes, length byte included, so no rest of a
    // longer refused name stays behind the default.
    const size_t width = rule.kind == TFieldKind::FontName ? 256 : FieldWidth(rule, d);
    std::copy_n(d.begin() + static_cast<ptrdiff_t>(rule.at), width, block.begin() + static_cast<ptrdiff_t>(rule.at));
    reset.emplace_back(rule.name);
  }
  if (strings.ImagesFolder.empty() || !PathValid(strings.ImagesFolder)) {
    strings.ImagesFolder = defaults.Strings.ImagesFolder;
    reset.emplace_back("ImagesFolder");
  }
  if (!PathValid(strings.CollectionFile)) {
    strings.CollectionFile.clear();
    reset.emplace_back("CollectionFile");
  }
  return reset;
}

// The order of signature, size, block and strings is the one ReadConfigBlock expects. The first
// failed write stops the rest, and committing the file is left to the caller.
bool WriteConfigBlock(TStream& stream, const TProgramConfiguration& config, bool withStrings) {
  const TConfigBlock block = EncodeConfigBlock(config);
  bool ok = WriteStreamString(stream, ConfigSignature) && stream.WriteInt32(ConfigBlockSize) &&
            stream.Write(block.data(), block.size());
  if (ok && withStrings)
    ok = WriteStreamString(stream, config.Strings.ImagesFolder) &&
         WriteStreamString(stream, config.Strings.CollectionFile);
  return ok;
}

bool ReadConfigBlock(TStream& stream, TProgramConfiguration& config, bool withStrings,
                     const std::string& programFolder) {
  // Kept aside because decoding overwrites it; it is put back below when the block comes without
  // strings.
  const int32_t exampleSpeed = config.ExampleSpeed;
  auto fail = [&] {
    SetConfigDefaults(config, programFolder);
    return false;
  };
  std::string signature;
  int32_t size;
  // A signature longer than ours cannot match: refuse it before reading it.
  if (!stream.ReadInt32(size) || size != static_cast<int32_t>(std::strlen(ConfigSignature))) return fail();
  signature.resize(static_cast<size_t>(size));
  if (!stream.Read(signature.data(), signature.size()) || signature != ConfigSignature) return fail();
  // A larger size would overrun the block and is refused; a smaller one, even 0, is accepted.
  if (!stream.ReadInt32(size) || size < 0 || size > ConfigBlockSize) return fail();
  // A shorter block overwrites only the start of the record.
  TConfigBlock block = EncodeConfigBlock(config);
  // With a size of 364, for example, the bytes from ProgressDelay onwards keep the values config
  // had on entry.
  if (!stream.Read(block.data(), static_cast<size_t>(size))) return fail();
  // The strings are read into a copy, so config changes only once the whole input has been read,
  // or through fail.
  TConfigStrings strings = config.Strings;
  if (withStrings &&
      (!ReadStreamString(stream, strings.ImagesFolder) || !ReadStreamString(stream, strings.CollectionFile)))
    return fail();
  // Each field out of its range takes its default; the rest is kept.
  CheckConfigFields(block, strings, programFolder);
  DecodeConfigBlock(block, config);
  config.Strings = std::move(strings);
  if (!withStrings) config.ExampleSpeed = exampleSpeed;  // an example never changes the playback speed
  return true;
}

void LoadConfiguration(const std::string& fileName, TProgramConfiguration& config, const std::string& programFolder) {
  auto f = TFileStream::OpenRead(fileName);
  if (!f) {
    SetConfigDefaults(config, programFolder);
    return;
  }
  // The result can be ignored, since a failed read has already put the defaults into config.
  ReadConfigBlock(*f, config, true, programFolder);
}

TSaveConfigResult SaveConfiguration(const std::string& fileName, const TProgramConfiguration& config) {
  auto f = TFileStream::Create(fileName);
  if (!f) return TSaveConfigResult::NotCreated;
  // Commit is reached only after a complete write, and a failed commit counts as a write error
  // too.
  if (!WriteConfigBlock(*f, config, true) || !f->Commit()) return TSaveConfigResult::WriteError;
  return TSaveConfigResult::Saved;
}
