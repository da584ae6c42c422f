#pragma once
// The print job: the laid-out images drawn on a document, the last record
// first so that the active image (index 0) lands on top. The drawing surface
// is an interface: the program renders a PDF for the print queue, tests
// record the calls.
#include <cstdint>
#include <string>

#include "printing/PrintLayout.h"

// A document being drawn. Coordinates are printer pixels with the origin
// at the printable area's corner.
class TPrintSurface {
 public:
  virtual ~TPrintSurface() = default;
  // False when the document cannot begin; ErrorText says why.
  virtual bool BeginDocument() = 0;
  // The printing system dropped the document on its own.
  virtual bool Aborted() const { return false; }
  virtual void DrawImage(const TDIBImage& image, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual TPixelSize MeasureText(const std::string& text) = 0;
  // Text with an opaque background, its top-left corner at (x, y).
  virtual void DrawText(const std::string& text, int32_t x, int32_t y) = 0;
  // Finishes and hands the document on; false when that fails.
  virtual bool EndDocument() = 0;
  // Throws the document away: nothing is printed.
  virtual void AbortDocument() = 0;
  virtual std::string ErrorText() const { return {}; }
};

// The abort window, as the loop sees it.
class TPrintProgress {
 public:
  virtual ~TPrintProgress() = default;
  virtual void ImageStarted(const std::string& name) = 0;
  // Lets pending input through; true once the user pressed Cancel.
  virtual bool Cancelled() = 0;
};

enum class TPrintResult { Printed, Cancelled, Aborted, Failed };

// Draws the list on one document. Cancel takes effect between two images.
TPrintResult RunPrintJob(const TPrintedImageList& list, const PrinterGeometry& g, TPrintSurface& surface,
                         TPrintProgress& progress);
