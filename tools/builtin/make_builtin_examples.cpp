// Writes the built-in examples and their pictures into a folder:
//   make_builtin_examples OUT_FOLDER TIFF_LIBRARY_FOLDER
// Example1.shw ... with a readable ExampleN.txt beside each, and the
// pictures they open. Two runs give the same files.
#include <cstdio>
#include <fstream>
#include <string>

#include "BuiltInExamples.h"
#include "BuiltInPictures.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_builtin_examples OUT_FOLDER TIFF_LIBRARY_FOLDER\n");
    return 2;
  }
  std::string folder = argv[1], library = argv[2];
  if (folder.empty() || folder.back() != '/') folder += '/';
  if (library.empty() || library.back() != '/') library += '/';
  if (const std::string error = WriteBuiltInPictures(folder, library); !error.empty()) {
    std::fprintf(stderr, "make_builtin_examples: %s\n", error.c_str());
    return 1;
  }
  for (int n : BuiltInExampleNumbers()) {
    TBuiltInExample plan;
    TShowList list;
    const std::string name = folder + "Example" + std::to_string(n);
    if (!MakeBuiltInExample(n, folder, plan, list) || list.SaveExampleFile(name + ".shw") != exOk) {
      std::fprintf(stderr, "make_builtin_examples: cannot write %s.shw\n", name.c_str());
      return 1;
    }
    std::ofstream listing(name + ".txt", std::ios::binary);
    listing << ExampleListing(plan, list);
    if (!listing.flush()) {
      std::fprintf(stderr, "make_builtin_examples: cannot write %s.txt\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
