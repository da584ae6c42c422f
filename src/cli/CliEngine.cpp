// The colour commands of tintwell-cli. They join the table once the colour
// engine is part of the core; until then the tool has the file and geometry
// commands only.
#include "cli/CliCommands.h"

const std::vector<TEngineCommand>& EngineCommands() {
  static const std::vector<TEngineCommand> none;
  return none;
}

const std::vector<TEngineOption>& EngineOptions() {
  static const std::vector<TEngineOption> none;
  return none;
}

int PrepareEngine(TCliContext&, const std::string&, const std::vector<std::string>&) { return cliOk; }
