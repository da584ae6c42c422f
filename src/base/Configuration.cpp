#include "base/Configuration.h"

#include <cmath>
#include <cstring>

namespace {

// Little-endian field access into the block.
struct BlockWriter {
  TConfigBlock& b;
  void u8(size_t at, uint8_t v) { b[at] = v; }
  void i16(size_t at, int16_t v) { u32n(at, static_cast<uint16_t>(v), 2); }
  void i32(size_t at, int32_t v) { u32n(at, static_cast<uint32_t>(v), 4); }
  void f32(size_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32n(at, bits, 4);
  }
  void u32n(size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

struct BlockReader {
  const TConfigBlock& b;
  uint8_t u8(size_t at) const { return b[at]; }
  bool flag(size_t at) const { return b[at] != 0; }
  uint32_t u32n(size_t at, int n) const {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t{b[at + i]} << (8 * i);
    return v;
  }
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

void EncodeExtended(long double value, uint8_t out[10]) {
  uint64_t mantissa = 0;
  uint16_t exponent = 0;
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
    if (biased >= 0x7FFF) {
      exponent = 0x7FFF;
      mantissa = 0x8000000000000000ull;
    } else if (biased <= 0) {
      // Denormal: the explicit integer bit is 0 and the exponent field 0.
      mantissa = static_cast<uint64_t>(std::ldexp(m, 64 + biased - 1));
      exponent = 0;
    } else {
      mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
      exponent = static_cast<uint16_t>(biased);
    }
  }
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  const uint16_t se = static_cast<uint16_t>(exponent | (negative ? 0x8000 : 0));
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
}

long double DecodeExtended(const uint8_t in[10]) {
  uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa |= uint64_t{in[i]} << (8 * i);
  const uint16_t se = static_cast<uint16_t>(in[8] | in[9] << 8);
  const bool negative = se & 0x8000;
  const int exponent = se & 0x7FFF;
  long double v;
  if (exponent == 0x7FFF)
    v = (mantissa << 1) == 0 ? HUGE_VALL : NAN;
  else
    v = std::ldexp(static_cast<long double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
  return negative ? -v : v;
}

TProgramConfiguration ZeroConfiguration() {
  TProgramConfiguration c;
  DecodeConfigBlock(TConfigBlock{}, c);
  c.Strings = {};
  return c;
}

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
  c.Strings.ImagesFolder = programFolder + "Images";
  c.Strings.CollectionFile.clear();
}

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
  if (!stream.ReadInt32(size) || size < 0 || size > ConfigBlockSize) return fail();
  // A shorter block overwrites only the start of the record.
  TConfigBlock block = EncodeConfigBlock(config);
  if (!stream.Read(block.data(), static_cast<size_t>(size))) return fail();
  TConfigStrings strings = config.Strings;
  if (withStrings &&
      (!ReadStreamString(stream, strings.ImagesFolder) || !ReadStreamString(stream, strings.CollectionFile)))
    return fail();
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
  ReadConfigBlock(*f, config, true, programFolder);
}

TSaveConfigResult SaveConfiguration(const std::string& fileName, const TProgramConfiguration& config) {
  auto f = TFileStream::Create(fileName);
  if (!f) return TSaveConfigResult::NotCreated;
  if (!WriteConfigBlock(*f, config, true) || !f->Commit()) return TSaveConfigResult::WriteError;
  return TSaveConfigResult::Saved;
}
