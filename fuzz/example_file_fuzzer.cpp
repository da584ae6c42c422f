// libFuzzer target for the example file reader: every input is read as an
// example file (whole and header only); what reads is written back, which
// must give the input's bytes (the picture names aside, which are reduced
// to their last component) and read again to the same bytes. The settings
// it carries and the points of its commands are worked out as playback
// would.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "examples/Playback.h"
#include "examples/ShowCom.h"

namespace {

struct Geometry : TPlaybackGeometry {
  int32_t ToolbarX() const override { return 600; }
  int32_t PanelHeight() const override { return 120; }
  TRect ScreenRect() const override { return {0, 0, 1920, 1080}; }
  TRect MainWindowRect() const override { return {10, 20, 1900, 1000}; }
  std::optional<TRect> DialogRect() const override { return TRect{300, 300, 600, 500}; }
  std::optional<TRect> ChildRect(int32_t) const override { return TRect{50, 60, 450, 360}; }
  std::optional<TPoint> ImageToScreen(int32_t, TPoint p) const override { return TPoint{50 + p.X / 3, 60 + p.Y / 3}; }
  std::optional<TPoint> PanoramaAnchorToPoint(TPoint, const uint8_t*) const override { return std::nullopt; }
  std::optional<TPoint> ControlToScreen(int, TPoint p) const override { return TPoint{700 + p.X, 900 + p.Y}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> input(data, data + size);
  {
    TShowList check;
    check.FileName = "/examples/x.shw";
    check.HeaderOnly = true;
    TMemoryStream s(input);
    check.ReadExample(s);
    ExampleTitle(check.Header);
  }
  TShowList list;
  list.FileName = "/examples/x.shw";
  TMemoryStream s(input);
  if (list.ReadExample(s) != exOk) {
    if (list.Count() != 0 || !list.Settings.empty()) std::abort();  // a failed read keeps nothing
    return 0;
  }
  bool names = false;
  Geometry g;
  for (int i = 0; i < list.Count(); ++i) {
    names |= CommandKind(*list.Items(i)) == ckOpenFile;
    CommandScreenPoint(list, i, g);
    PreScrollRect(list, i);
  }
  TMemoryStream out;
  if (list.WriteExample(out) != exOk) std::abort();
  if (!names && out.Data() != input) std::abort();
  TShowList again;
  again.FileName = list.FileName;
  TMemoryStream back(out.Data());
  TMemoryStream out2;
  if (again.ReadExample(back) != exOk || again.WriteExample(out2) != exOk || out2.Data() != out.Data()) std::abort();

  TProgramConfiguration config = ZeroConfiguration();
  SetConfigDefaults(config, "/prog/");
  TRefColorList collection;
  ReadSettingsSnapshot(list.Settings, config, collection, "/prog/");
  return 0;
}
