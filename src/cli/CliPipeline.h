#pragma once
// correct or gray from a JPEG file to a file written from the top (JPEG,
// TIFF): the picture is decoded on a thread of its own, and once every row a
// mark touches is in, the correction is computed as usual and the writer
// takes the rows as the decoder passes them, corrected a band at a time.
// Decoding and encoding then overlap; the files, messages and statuses are
// those of reading the picture whole, correcting it and writing it. The
// picture is still decoded whole (the engine and the next file of a batch
// see it as before); a band of the writer's is all that comes on top.
#include <functional>
#include <memory>
#include <string>

#include "cli/CliCommands.h"

// The engine's side (CliEngine.cpp). EngineRowsNeeded: the rows from the
// top the running command reads before it knows what to do to every row
// (correct: its marks; gray: none); -1 for the other commands, or when the
// correction may read the whole picture.
int EngineRowsNeeded(const TCliContext& ctx);
// What RunEngine does before its kernel, on a picture whose first
// EngineRowsNeeded rows are in: cliOk with the kernel that changes one row
// in place, or RunEngine's status.
using TRowKernel = std::function<void(uint8_t* row, int width)>;
int PrepareEngineRows(TCliContext& ctx, TDIBImage& image, TRowKernel& kernel);
// What RunEngine does after a successful kernel.
void EngineRowsDone(TDIBImage& image);

// Whether the command on input to output may go this way.
bool PipelineApplies(const TCliContext& ctx, const std::string& command, const std::string& input,
                     const std::string& output);

struct TPipelineOutcome {
  int Status;
  bool Saving;  // the failure came when the result was written
};
// Opens, corrects and saves input as ProcessInput does. spare: as there.
TPipelineOutcome ProcessPipelined(TCliContext& ctx, const std::string& command, const std::string& input,
                                  const std::string& output, std::unique_ptr<TDIBImage>& spare);
