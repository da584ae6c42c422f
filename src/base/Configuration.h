#pragma once
// TProgramConfiguration: the single store of the program's settings. Its
// 404-byte block is a file format (configuration file, example files): it is
// encoded field by field, little-endian, padding written as zeros.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Stream.h"

constexpr int32_t ConfigBlockSize = 404;
constexpr const char* ConfigSignature = "TWCONF";
constexpr int32_t clWindowText = static_cast<int32_t>(0x80000008u);
// Filters of the picture open and save dialogs (their stored index is 1-based).
constexpr int PictureFilterCount = 4;

struct TConfigStrings {
  std::string ImagesFolder;    // where the picture dialogs start
  std::string CollectionFile;  // collection loaded at start-up; empty: none
};

struct TProgramConfiguration {
  bool CreateNewWindow;             // 0
  uint8_t CurrentColor[3];          // 4: R, G, B
  uint8_t ColorAndBrightness;       // 7
  uint8_t Reserved1;                // 8
  uint8_t ImageOperation;           // 9
  int32_t LayerRange;               // 12
  float Gamma;                      // 16
  bool AutoCorrection;              // 20
  bool ParamsWindowVisible;         // 24
  int32_t ParamsWindowLeft;         // 28
  int32_t ParamsWindowTop;          // 32
  uint8_t WhiteLevel;               // 36
  uint8_t BlackLevel;               // 37
  uint8_t IncreaseContrastWhite;    // 38
  uint8_t IncreaseContrastBlack;    // 39
  uint8_t GetWhiteSheet;            // 40
  uint8_t GetBlackPaint;            // 41
  int32_t FilterRange;              // 44
  int16_t FilterPasses;             // 48
  uint8_t PrintFontCharset;         // 52
  int32_t PrintFontColor;           // 56
  std::string PrintFontName;        // 60: length byte + up to 255 characters
  uint8_t PrintFontPitch;           // 316
  int32_t PrintFontSize;            // 320
  uint8_t PrintFontStyle;           // 324
  int32_t PrintCopies;              // 328
  uint8_t PrintUnits;               // 332
  long double BackgroundCoefficient;  // 336: 10-byte x87 extended
  int32_t ResizeUnits;              // 348
  bool ResizeKeepProportions;       // 352
  int32_t ResolutionSource;         // 356
  bool PromptToSave;                // 360
  bool SaveCollectionOnExit;        // 361
  bool AdjustSizeAfterZoom;         // 362
  int32_t ProgressDelay;            // 364
  int32_t OpenFilterIndex;          // 368
  int32_t SaveFilterIndex;          // 372
  uint8_t JpegQuality;              // 376
  uint8_t Reserved2;                // 377
  int32_t ExampleSpeed;             // 380
  int32_t NextTechnique;            // 384
  bool ShowTipsAtStartup;           // 388
  int32_t MainWindowLeft;           // 392
  int32_t MainWindowTop;            // 396
  uint8_t MainWindowState;          // 400: 0 normal, 1 minimized, 2 maximized

  TConfigStrings Strings;
};

using TConfigBlock = std::array<uint8_t, ConfigBlockSize>;

// programFolder ends with a path separator.
void SetConfigDefaults(TProgramConfiguration& config, const std::string& programFolder);
// An all-zero record, as the program holds it before anything is loaded.
TProgramConfiguration ZeroConfiguration();

TConfigBlock EncodeConfigBlock(const TProgramConfiguration& config);
void DecodeConfigBlock(const TConfigBlock& block, TProgramConfiguration& config);

// The x87 80-bit extended format, converted explicitly.
void EncodeExtended(long double value, uint8_t out[10]);
long double DecodeExtended(const uint8_t in[10]);

bool WriteConfigBlock(TStream& stream, const TProgramConfiguration& config, bool withStrings);
// Puts the default of every field whose stored value is out of its range
// (a gamma of 0 or NaN, a level of 9, a window at 2^31 - 1, ...) into the
// block, and of an empty or unusable folder into the strings. Returns the
// names of the fields it replaced.
std::vector<std::string> CheckConfigFields(TConfigBlock& block, TConfigStrings& strings,
                                           const std::string& programFolder);

// On any failure the whole record, strings included, takes its defaults and
// the result is false. A stored size above 404 is such a failure. A field
// out of its range takes its default and the rest is kept (CheckConfigFields).
bool ReadConfigBlock(TStream& stream, TProgramConfiguration& config, bool withStrings,
                     const std::string& programFolder);

void LoadConfiguration(const std::string& fileName, TProgramConfiguration& config, const std::string& programFolder);

enum class TSaveConfigResult { Saved, NotCreated, WriteError };
// NotCreated: nothing is saved and nothing is said. WriteError: the caller
// shows "Write error."; the previous file is kept.
TSaveConfigResult SaveConfiguration(const std::string& fileName, const TProgramConfiguration& config);
