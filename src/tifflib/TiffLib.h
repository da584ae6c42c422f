#pragma once
// The C interface of the TIFF library (TIFF.so). The main program loads the
// library with dlopen and finds the three functions by name; nothing else is
// exported. Images cross the boundary as bottom-up Windows bitmaps: a
// BITMAPINFOHEADER, RGBQUAD palette entries behind it for 1-, 4- and 8-bit
// images, and rows padded to 4 bytes. The caller owns every buffer.
#include <cstddef>
#include <cstdint>

struct BITMAPINFOHEADER;  // 40 bytes, base/BitmapHeader.h

// 20 bytes, the same layout in both directions.
struct TTIFFInfo {
  uint8_t IsCMYK;            // reader: PhotometricInterpretation 5
  uint8_t Unused;
  uint16_t DotRange[4][2];   // pairs (low, high); the writer uses pair 0 for 32-bit images
  uint16_t Predictor;        // 1 when absent; 2 is left for the caller to undo
};
static_assert(sizeof(TTIFFInfo) == 20);
static_assert(offsetof(TTIFFInfo, DotRange) == 2);
static_assert(offsetof(TTIFFInfo, Predictor) == 18);

// Reader modes.
enum : uint8_t { rmQuery = 0, rmRead = 1, rmReadBottomUp = 2, rmContinue = 3, rmWindow = 4 };
// Writer modes.
enum : uint8_t { smPlain = 0, smLZW = 1, smPlainMore = 100, smLZWMore = 101 };

// Result codes of ReadTIFF and StoreTIFF.
enum : int32_t {
  tiffOk = 0,
  tiffBadTags = 1,
  tiffAccess = 2,
  tiffNoMemory = 3,
  tiffUnsupportedKind = 4,
  tiffBadFormat = 5,
  tiffStrips = 6,
  tiffLzwCode = 7,
  tiffCannotOpen = 10,
  tiffBadStep = 11,
  tiffSequence = 12,
  tiffBadMode = 13,
  tiffBadBuffer = 14,
  tiffBandMismatch = 15,
  tiffBadWriteMode = 16,
  tiffCcittT4 = 17,
  tiffCcittT6 = 18,
  tiffLzwVariant = 19,  // Predictor 2 with Step other than 1, or the old LZW variant
  tiffLzwRefused = 20,  // no longer produced: LZW is read
  tiffCancelled = 30,
  tiffMore = 100,
};

extern "C" {
// Fraction done 0..1; false stops the call with code 30.
typedef bool (*TTIFFProgress)(float fraction);

typedef int32_t (*TReadTIFF)(const char* FileName, uint8_t Mode, int32_t Step, int32_t* BufferSize,
                             TTIFFInfo* Info, BITMAPINFOHEADER* Header, void* Pixels, TTIFFProgress Progress);
typedef int32_t (*TStoreTIFF)(const char* FileName, uint8_t Mode, TTIFFInfo Info, const BITMAPINFOHEADER* Header,
                              const void* Pixels, TTIFFProgress Progress);
typedef void (*TSetTIFFWindow)(uint16_t Left, uint16_t Top, uint16_t Right, uint16_t Bottom);
}

#ifdef TIFFLIB_BUILDING
#define TIFFLIB_EXPORT extern "C" __attribute__((visibility("default")))
TIFFLIB_EXPORT int32_t ReadTIFF(const char* FileName, uint8_t Mode, int32_t Step, int32_t* BufferSize, TTIFFInfo* Info,
                                BITMAPINFOHEADER* Header, void* Pixels, TTIFFProgress Progress);
TIFFLIB_EXPORT int32_t StoreTIFF(const char* FileName, uint8_t Mode, TTIFFInfo Info, const BITMAPINFOHEADER* Header,
                                 const void* Pixels, TTIFFProgress Progress);
TIFFLIB_EXPORT void SetTIFFWindow(uint16_t Left, uint16_t Top, uint16_t Right, uint16_t Bottom);
#endif
