/*
 * Sorts the program's arguments into one action with its file names or an error line, in two
 * passes: the first looks for help and version requests, the second collects files and stops at
 * the first bad argument. Nothing is printed or opened here.
 */
#include "app/CommandLine.h"

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine result;
  bool optionsEnded = false;
  // A pass of its own, so that "--bogus -h" gives Help and not the error for "--bogus". It stops
  // at "--", after which "-h" is a file name.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") return {TCommandLine::Help, {}, {}};
    if (a == "--version" || a == "-v") return {TCommandLine::Version, {}, {}};
  }
  for (const std::string& a : args) {
    if (optionsEnded) {
      result.Files.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "-") {
      return {TCommandLine::Error, {}, "cannot read a picture from standard input"};
    } else if (!a.empty() && a[0] == '-') {
      // The files gathered so far are dropped: "a.bmp -x" gives Error with empty Files.
      return {TCommandLine::Error, {}, "unknown option '" + a + "'"};
    } else if (a.empty()) {
      return {TCommandLine::Error, {}, "an empty file name"};
    } else {
      result.Files.push_back(a);
    }
  }
  return result;
}

std::string CommandLineHelp() {
  return "Usage: tintwell [FILE...]\n"
         "Colour correction of scanned and photographed pictures.\n"
         "\n"
         "Opens each FILE (BMP, JPEG, TIFF, PNG) in its own image window.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "  -v, --version  show the version and exit\n"
         "  --             the arguments that follow are file names\n"
         "\n"
         "Batches of pictures: tintwell-cli --help\n";
}

std::string CommandLineVersion() { return "Tintwell 3.86\n"; }
