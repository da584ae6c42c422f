#pragma once
// What the commands of tintwell-cli share, and the hook through which the
// colour commands join the command table.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Configuration.h"
#include "cli/Cli.h"
#include "cli/Terminal.h"
#include "image/DIBImage.h"
#include "image/ImageFiles.h"

struct TCliContext {
  const TCliArguments& Args;
  std::string Argument;               // the command's ARGUMENT, checked
  TProgramConfiguration& Config;      // loaded, then overridden by options
  TTerminalMessages& Messages;
  TTerminalProgress& Progress;
  TSaveOptions Save;
  size_t InputIndex = 0;              // which input is being processed
  bool FirstImageDefines = false;     // the first input defines the run (Repeat for the rest)
  // Set while the output can be written band by band: a geometry command
  // then only prepares its result's bands here (and names its progress
  // caption), and the writer makes the rows as it goes.
  std::unique_ptr<TBandSource>* Bands = nullptr;
  const char* BandsCaption = nullptr;
  // Files one at a time: a correction may overlap decoding and encoding on
  // threads of its own (CliPipeline.h). Not in a parallel batch, whose files
  // keep the cores busy already.
  bool Overlap = false;
};

using TCliRun = std::function<int(TCliContext&, TDIBImage&, std::unique_ptr<TDIBImage>&)>;

struct TEngineOption {
  const char* Name;
  bool TakesValue;
  const char* Value;  // what the value looks like, for --help
  const char* Help;
};

struct TEngineCommand {
  const char* Name;
  const char* Argument;  // nullptr: none
  const char* Summary;
  const char* Details;
  std::vector<std::string> Options;
  TCliRun Run;
};

// The colour commands and their options (CliEngine.cpp).
const std::vector<TEngineCommand>& EngineCommands();
const std::vector<TEngineOption>& EngineOptions();
// Checks and applies the options of a colour command before any file is
// read; cliOk for the other commands.
int PrepareEngine(TCliContext& ctx, const std::string& command, const std::vector<std::string>& inputs);
// Releases what PrepareEngine set up (it refers to the run's context).
void EndEngine();

// While alive, the colour commands on this thread run on a copy of the
// engine taken now: the same marks and the parameters saved by the runs so
// far (the first input's, which the others repeat), with ctx's own
// configuration, messages and progress. One per file of a parallel batch;
// nothing for the other commands.
class TEngineWorkerScope {
 public:
  explicit TEngineWorkerScope(TCliContext& ctx);
  ~TEngineWorkerScope();
  TEngineWorkerScope(const TEngineWorkerScope&) = delete;
  TEngineWorkerScope& operator=(const TEngineWorkerScope&) = delete;

 private:
  struct TWorker;
  std::unique_ptr<TWorker> worker_;
};
