#pragma once
// tintwell-cli: COMMAND [ARGUMENT] [OPTIONS] INPUT... (-o OUTPUT | --out-dir DIR)
#include <map>
#include <string>
#include <vector>

// Exit statuses.
enum TCliStatus {
  cliOk = 0,
  cliFailed = 1,       // a file could not be read, processed or written
  cliUsage = 2,        // the command line is wrong
  cliUnanswered = 3,   // the operation asked a question no option answered
  cliInterrupted = 130,
};

struct TCliArguments {
  std::string Command;
  std::vector<std::string> Positionals;         // ARGUMENT (when the command has one) and inputs
  std::multimap<std::string, std::string> Options;  // "--name" -> value ("" for flags)
  bool Has(const std::string& name) const { return Options.count(name) > 0; }
  // The last value given for the option, or fallback.
  std::string Value(const std::string& name, const std::string& fallback = {}) const;
};

int RunCli(int argc, char** argv);
