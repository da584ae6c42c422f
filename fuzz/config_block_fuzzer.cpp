// libFuzzer target for the configuration block: every input is read as a
// configuration file (with strings) and as an example's block (without),
// from an all-zero record as at start-up. Whatever it holds, the record
// afterwards has every field in its range, and writing it and reading it
// back gives the same record.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/Configuration.h"

namespace {

const std::string kFolder = "/opt/tintwell/";

void CheckRecord(const TProgramConfiguration& c) {
  TConfigBlock block = EncodeConfigBlock(c);
  TConfigStrings strings = c.Strings;
  if (!CheckConfigFields(block, strings, kFolder).empty()) std::abort();
  TMemoryStream out;
  if (!WriteConfigBlock(out, c, true)) std::abort();
  out.Seek(0);
  TProgramConfiguration back = ZeroConfiguration();
  if (!ReadConfigBlock(out, back, true, kFolder)) std::abort();
  if (EncodeConfigBlock(back) != block || back.Strings.ImagesFolder != c.Strings.ImagesFolder ||
      back.Strings.CollectionFile != c.Strings.CollectionFile)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool withStrings : {true, false}) {
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    TProgramConfiguration c = ZeroConfiguration();
    if (!withStrings) SetConfigDefaults(c, kFolder);
    ReadConfigBlock(stream, c, withStrings, kFolder);
    CheckRecord(c);
  }
  return 0;
}
