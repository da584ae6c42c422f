#pragma once
// Outside programs some tests compare against. Missing, such a test is
// skipped on a developer's machine but fails on the build server (CI=true),
// where a skip would hide that the comparison never ran.
#include <gtest/gtest.h>

#include <string>

#include "SkipUnlessCi.h"
#include "TestFiles.h"

// The ImageMagick command line program, or empty when none is installed.
inline std::string ImageMagickCommand() {
  if (RunCommand("command -v magick >/dev/null 2>&1") == 0) return "magick";
  if (RunCommand("command -v convert-im6.q16 >/dev/null 2>&1") == 0) return "convert-im6.q16";
  return {};
}

// Declares `var` as the ImageMagick command, or skips (fails under CI=true).
#define REQUIRE_IMAGEMAGICK(var)                                                  \
  const std::string var = ImageMagickCommand();                                   \
  if (var.empty()) {                                                              \
    SKIP_UNLESS_CI("ImageMagick not installed");                                  \
  }
