#pragma once
// The program's command line: tintwell [--help | --version] [FILE...]
#include <string>
#include <vector>

struct TCommandLine {
  enum TAction { Run, Help, Version, Error };
  TAction Action = Run;
  std::vector<std::string> Files;  // to open, each in its own window, in order
  std::string ErrorText;           // for Error: what was wrong, one line
};

// args excludes the program name and the options the GUI toolkit took.
// "--" ends the options; a lone "-" is refused (there is no standard input
// to read a picture from). --help and --version win over everything else.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

// What --help and --version print.
std::string CommandLineHelp();
std::string CommandLineVersion();
