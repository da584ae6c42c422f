#pragma once
// Small images, scripted answers and a recording progress sink for the
// colour engine's tests.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <cmath>

#include "TestFiles.h"
#include "base/Progress.h"
#include "correction/ColorArithmetic.h"
#include "correction/EnginePrompts.h"
#include "image/DIBImage.h"

inline std::unique_ptr<TDIBImage> SolidImage(int width, int height, TRGBTriple colour) {
  auto image = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER h = MakeHeader24(width, height);
  if (!image->CreateFromHeader(&h)) return nullptr;
  std::fill(image->Bits, image->Bits + image->ImageBytes(), uint8_t{0xEE});  // padding shows
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) std::memcpy(image->Row(y) + 3 * x, &colour, 3);
  return image;
}

inline void SetPixel(TDIBImage& image, int x, int y, TRGBTriple c) { std::memcpy(image.Row(y) + 3 * x, &c, 3); }
inline TRGBTriple GetPixel(const TDIBImage& image, int x, int y) {
  TRGBTriple c;
  std::memcpy(&c, image.Row(y) + 3 * x, 3);
  return c;
}
// The largest difference between two channels of a pixel in the rectangle
// x0 <= x < x1, y0 <= y < y1: 0 where it is all grey.
inline int GreySpread(const TDIBImage& image, int x0, int y0, int x1, int y1) {
  int worst = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const TRGBTriple c = GetPixel(image, x, y);
      worst = std::max({worst, std::abs(c.Blue - c.Green), std::abs(c.Green - c.Red), std::abs(c.Blue - c.Red)});
    }
  return worst;
}
inline std::vector<uint8_t> Bytes(const TDIBImage& image) {
  return {image.Bits, image.Bits + image.ImageBytes()};
}
inline TRGBTriple BGR(uint8_t b, uint8_t g, uint8_t r) { return TRGBTriple{b, g, r}; }

inline std::unique_ptr<TRefRegion> Region(uint8_t kind, TRect rect, TColorRef colour = 0) {
  auto r = std::make_unique<TRefRegion>();
  r->Kind = kind;
  r->Rect = rect;
  r->Color = colour;
  return r;
}

// Answers every question from its fields and records what was asked.
class TScriptedPrompts : public TEnginePrompts {
 public:
  bool warningAnswer = true;
  TBackgroundAnswer backgroundAnswer = TBackgroundAnswer::Usual;
  long double coefficientToSet = -1;  // >= 0: the "dialog" stores it
  std::vector<std::string> asked;     // every text shown, in order

  void ShowError(const std::string& t) override { asked.push_back("error: " + t); }
  void ShowInformation(const std::string& t) override { asked.push_back("info: " + t); }
  void ShowWarning(const std::string& t) override { asked.push_back("warning: " + t); }
  bool AskYesNo(const std::string& t) override {
    asked.push_back("yesno: " + t);
    return warningAnswer;
  }
  bool AskWarning(const std::string& t) override {
    asked.push_back("question: " + t);
    return warningAnswer;
  }
  TBackgroundAnswer AskBackground(long double& coefficient) override {
    asked.push_back("background");
    if (coefficientToSet >= 0) coefficient = coefficientToSet;
    return backgroundAnswer;
  }
};

// Records captions and cancel offers; cancels at the report number cancelAt (1-based; 0 never).
class TRecordingProgress : public TProgressSink {
 public:
  struct TBegin {
    std::string caption;
    bool cancellable;
  };
  std::vector<TBegin> begins;
  int reports = 0, ends = 0, cancelAt = 0;
  void BeginProgress(const std::string& caption, bool cancellable) override {
    begins.push_back({caption, cancellable});
  }
  bool ReportProgress(float) override { return ++reports != cancelAt; }
  void EndProgress() override { ++ends; }
};
