#pragma once
// The pictures of the built-in examples, drawn here from shapes, gradients
// and hashed noise: no photograph and no picture from elsewhere. Each scene
// is drawn in its true colours and then given the fault its technique mends
// (a daylight or lamp cast, faded grass, yellowed paper, dull contrast).
// Everything is integer hashing and plain arithmetic, so two runs give the
// same bytes.
#include <memory>
#include <string>
#include <vector>

#include "image/DIBImage.h"

struct TBuiltInPicture {
  std::string FileName;  // .bmp, .jpg or .tif: the writer follows the extension
  std::string What;      // one line for the listing and the docs
  std::unique_ptr<TDIBImage> (*Draw)();
};

const std::vector<TBuiltInPicture>& BuiltInPictures();

// Writes every picture into folder (with its trailing '/') through the
// program's own writers. The TIFF writer loads the TIFF library from
// libraryFolder. Returns an error text, empty on success.
std::string WriteBuiltInPictures(const std::string& folder, const std::string& libraryFolder);
