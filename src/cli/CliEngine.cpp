// The colour commands of tintwell-cli: the marks come as options, the
// settings from the configuration file with options over them, and the
// engine's questions are answered by options or stop the run.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "cli/CliCommands.h"
#include "cli/CliPipeline.h"
#include "correction/Correction.h"
#include "correction/FilterGray.h"
#include "correction/Measurements.h"
#include "correction/ProcessingControl.h"
#include "correction/RefLists.h"

namespace {

// ---------------------------------------------------------------- parsing

bool ParseIntText(const std::string& text, int& value) {
  // An optional '+' is stepped over by hand because std::from_chars accepts a leading minus but
  // not a plus. The whole text must be the number: "12x" stops before the x and is refused, as are
  // an empty text and a number too big for int.
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  auto [p, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && p == last && first != last;
}

// The fixed format has no exponent, so "1e2" stops at the e and is refused for its leftover text.
bool ParseReal(const std::string& text, long double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  auto [p, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  // std::from_chars also reads "inf" and "nan", hence the last test. A NaN would otherwise pass
  // the callers' limits, since both g < 0.01 and g > 9.99 are false for it.
  return ec == std::errc() && p == last && first != last && std::isfinite(value);
}

// Negative coordinates pass here, because the picture's size is not known yet; CheckMarks compares
// the rectangle with each picture later.
bool ParseRectText(const std::string& text, TRect& rect) {
  int v[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = text.find(',', start);
    // A comma has to follow each of the first three numbers and none may follow the fourth:
    // "1,2,3" fails at i = 2, "1,2,3,4,5" at i = 3.
    if ((i < 3) != (comma != std::string::npos)) return false;
    if (!ParseIntText(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), v[i]))
      return false;
    // After the fourth number comma is npos and this wraps to 0, which does no harm because the
    // loop ends there.
    start = comma + 1;
  }
  rect = {v[0], v[1], v[2], v[3]};
  // Empty and reversed rectangles are refused: 10,10,10,20 has no width. rect has been overwritten
  // even then, so callers use it only after a true result.
  return rect.Right > rect.Left && rect.Bottom > rect.Top;
}

// RRGGBB (hexadecimal, an optional leading '#').
bool ParseColor(std::string text, uint8_t rgb[3]) {
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  // The length is checked first, so short forms such as "F80" are refused and the six characters
  // read below exist.
  if (text.size() != 6) return false;
  unsigned value = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + 6, value, 16);
  if (ec != std::errc() || p != text.data() + 6) return false;
  // Red is the highest byte: "FF8000" reads as 0xFF8000 and gives 255, 128, 0.
  rgb[0] = uint8_t(value >> 16), rgb[1] = uint8_t(value >> 8), rgb[2] = uint8_t(value);
  return true;
}

// Any other text, the empty one included, returns false and leaves value as it was. The comma
// expressions store the value and then return true.
bool ParseSwitch(const std::string& text, bool& value) {
  if (text == "on" || text == "yes" || text == "1") return value = true, true;
  if (text == "off" || text == "no" || text == "0") return value = false, true;
  return false;
}

// The position of the word is the level, so "soft" and "2" both give 2. Anything else gives -1,
// which PrepareEngine turns into a usage error. Reordering the names would change the levels
// stored in the configuration.
int LevelOf(const std::string& text) {
  static const char* const names[] = {"none", "supersoft", "soft", "mean", "deep"};
  for (int i = 0; i < 5; ++i)
    if (text == names[i]) return i;
  int n;
  return ParseIntText(text, n) && n >= 0 && n <= 4 ? n : -1;
}

// ---------------------------------------------------------------- prompts

// The engine's questions, answered from the command line. An unanswered
// question is shown with its text and stops the run (status 3).
class TCliPrompts : public TEnginePrompts {
 public:
  // Both answers use the same coding: 1 and 0 are the two choices of the option, -1 means that it
  // was not given. messages is kept by reference and must outlive this object.
  TCliPrompts(TTerminalMessages& messages, int warningAnswer, int backgroundAnswer)
      : messages_(messages), warningAnswer_(warningAnswer), backgroundAnswer_(backgroundAnswer) {}
  // The engine just receives a refusal when no option answers, the same as for a real No. This
  // flag lets RunEngine and PrepareEngineRows tell the two apart and return cliUnanswered.
  bool Unanswered() const { return unanswered_; }
  void Reset() { unanswered_ = false; }

  void ShowError(const std::string& text) override { messages_.ShowError(text); }
  void ShowInformation(const std::string& text) override { messages_.ShowInformation(text); }
  void ShowWarning(const std::string& text) override { messages_.ShowWarning(text); }
  bool AskYesNo(const std::string& text) override { return Answer(text, "--yes or --no"); }
  bool AskWarning(const std::string& text) override { return Answer(text, "--yes or --no"); }
  // --yes and --no do not count here; --background alone decides. The number passed by reference
  // is left as the engine set it, whatever the answer.
  TBackgroundAnswer AskBackground(long double&) override {
    if (backgroundAnswer_ == 1) return TBackgroundAnswer::Special;
    if (backgroundAnswer_ == 0) return TBackgroundAnswer::Usual;
    unanswered_ = true;
    Print(std::string(EngineTexts::BackgroundLabel1) + " " + EngineTexts::BackgroundLabel2,
          "--background special or --background usual");
    return TBackgroundAnswer::Cancel;
  }

 private:
  bool Answer(const std::string& text, const char* how) {
    // A given No is an answer, so unanswered_ stays false and the run ends with the status of its
    // outcome, not with cliUnanswered.
    if (warningAnswer_ == 0) {
      messages_.ShowInformation("stopped (--no): " + OneLine(text));
      return false;
    }
    if (warningAnswer_ == 1) return true;
    unanswered_ = true;
    Print(text, how);
    return false;
  }
  // Line breaks become spaces and trailing spaces go, so that a text ending in a line break leaves
  // no gap before what Print appends: "Go on?\n" becomes "Go on?".
  static std::string OneLine(std::string text) {
    for (char& c : text)
      if (c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  void Print(const std::string& text, const char* how) {
    messages_.ShowWarning(OneLine(text) + " [answer with " + how + "]");
  }
  TTerminalMessages& messages_;
  int warningAnswer_, backgroundAnswer_;  // -1: not given
  bool unanswered_ = false;
};

// ---------------------------------------------------------------- state

// One engine for the whole run: the first image defines the correction, the
// others get it as Repeat does.
struct TEngineRun {
  // Control is built on *Prompts, so Prompts is declared first: members are destroyed in reverse
  // order, and Control goes before the object it refers to.
  std::unique_ptr<TCliPrompts> Prompts;
  std::unique_ptr<TProcessingControl> Control;
  // Marks that supply colours go to Regions, the ones that limit the processing to Areas;
  // PrepareEngine sorts them by kind.
  TRefRegionList Regions, Areas;
  int Operation = 0;
  // Kept beside Prompts so that TEngineWorkerScope can build prompts with the same answers for a
  // worker.
  int WarningAnswer = -1, BackgroundAnswer = -1;  // -1: not given
};

// A worker of a batch runs on a copy of its own (TEngineWorkerScope).
thread_local TEngineRun* workerRun = nullptr;

// The functions below reach their state through this call, so the same code serves the main run
// and a worker's copy. The static run is shared by the threads that have no scope, and nothing
// locks it.
TEngineRun& Run() {
  static TEngineRun run;
  return workerRun ? *workerRun : run;
}

// Each region becomes a new object owned by the target list. The copies are added to what the list
// already holds, so it should start empty.
void CopyRegions(const TRefRegionList& from, TRefRegionList& to) {
  for (int i = 0; i < from.Count(); ++i) to.Add(std::make_unique<TRefRegion>(*from.Items(i)));
}

// Parts that are null in the source become null in the target; the others are cloned, so the two
// runs do not share them. A part added to TLastRun has to be added here too, or a worker would
// repeat without it.
void CopyLastRun(const TLastRun& from, TLastRun& to) {
  to.CorrectImage = from.CorrectImage ? from.CorrectImage->Clone() : nullptr;
  to.CorrectLayer = from.CorrectLayer ? from.CorrectLayer->Clone() : nullptr;
  for (int i = 0; i < 3; ++i) {
    to.Layer[i].Ranges = from.Layer[i].Ranges ? from.Layer[i].Ranges->Clone() : nullptr;
    to.Layer[i].Color = from.Layer[i].Color;
  }
  to.Filter = from.Filter ? from.Filter->Clone() : nullptr;
}

// The names must match those in EngineCommands. A command in that table but not here would get -1,
// and PrepareEngine would skip its setup as for a command without colours.
int OperationOf(const std::string& command) {
  if (command == "correct") return opCorrectImage;
  if (command == "correct-layer") return opCorrectLayer;
  if (command == "replace-layer-color") return opReplaceLayerColor;
  if (command == "fill-layer") return opFillLayer;
  if (command == "transfer-layer") return opTransferLayer;
  if (command == "filter") return opFilter;
  if (command == "gray") return opConvertToGray;
  return -1;
}

// Right and Bottom are exclusive, so they may equal the size: in a picture of 100 x 50 pixels
// 0,0,100,50 fits and 0,0,101,50 does not.
bool FitsImage(const TRect& r, const TDIBImage& image) {
  return r.Left >= 0 && r.Top >= 0 && r.Right <= image.Width() && r.Bottom <= image.Height();
}

// The marks must lie inside the picture.
int CheckMarks(TCliContext& ctx, const TDIBImage& image) {
  // Called for each input, not once per run: the same marks serve all inputs, and a rectangle that
  // fits the first picture may reach outside a smaller second one.
  TEngineRun& run = Run();
  for (const TRefRegionList* list : {&run.Regions, &run.Areas})
    for (int i = 0; i < list->Count(); ++i)
      if (!FitsImage(list->Items(i)->Rect, image)) {
        const TRect& r = list->Items(i)->Rect;
        ctx.Messages.ShowError("The rectangle " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                               std::to_string(r.Right) + "," + std::to_string(r.Bottom) +
                               " is not inside the picture (" + std::to_string(image.Width()) + " x " +
                               std::to_string(image.Height()) + " pixels).");
        // The first rectangle that does not fit ends the check, so one message is shown even when
        // several are outside.
        return cliFailed;
      }
  return cliOk;
}

// Every colour command runs through here; run.Operation, set by PrepareEngine, tells them apart.
// The result is left in image and the unnamed last parameter stays untouched.
int RunEngine(TCliContext& ctx, TDIBImage& image, std::unique_ptr<TDIBImage>&) {
  TEngineRun& run = Run();
  if (const int marks = CheckMarks(ctx, image); marks != cliOk) return marks;
  TImageWindowData window;
  window.Image = &image;
  window.Regions = &run.Regions;
  window.Areas = &run.Areas;
  NaturalWhiteBlack(image, window.NaturalWhite, window.NaturalBlack);
  // The prompts live for the whole run, so without this an open question from one input would make
  // the next one end with cliUnanswered as well.
  run.Prompts->Reset();
  // The first input defines the run; the others repeat it unchanged.
  const TRunOutcome outcome = run.Control->RunOperation(run.Operation, window, ctx.InputIndex > 0);
  // The order matters: an interruption or an open question can also leave the outcome
  // unsuccessful, and testing Success first would report both as cliFailed.
  if (Interrupted()) return cliInterrupted;
  if (run.Prompts->Unanswered()) return cliUnanswered;
  return outcome.Success ? cliOk : cliFailed;
}

const char* const MarkOptions[] = {"--white", "--black", "--gray", "--color-region", "--internal-area",
                                   "--external-area"};

}  // namespace

const std::vector<TEngineOption>& EngineOptions() {
  // The limits named in these texts are for --help only. PrepareEngine holds the ones that are
  // enforced, so a change of range has to be made in both places.
  static const std::vector<TEngineOption> options = {
      {"--white", true, "L,T,R,B", "reference white region"},
      {"--black", true, "L,T,R,B", "reference black region"},
      {"--gray", true, "L,T,R,B", "reference grey region"},
      {"--color-region", true, "L,T,R,B=RRGGBB", "region of a known colour (repeatable)"},
      {"--internal-area", true, "L,T,R,B", "process only inside (repeatable)"},
      {"--external-area", true, "L,T,R,B", "leave alone inside (repeatable)"},
      {"--white-level", true, "LEVEL", "none|supersoft|soft|mean|deep"},
      {"--black-level", true, "LEVEL", "none|supersoft|soft|mean|deep"},
      {"--contrast-white", true, "on|off", "increase contrast of white hues"},
      {"--contrast-black", true, "on|off", "increase contrast of black hues"},
      {"--white-sheet", true, "on|off", "get white sheet"},
      {"--black-paint", true, "on|off", "get black paint"},
      {"--gamma", true, "G", "gamma 0.01..9.99"},
      {"--match", true, "color|color-and-brightness", "what a colour region corrects"},
      {"--color", true, "RRGGBB", "current collection colour (layer operations, colour regions)"},
      {"--layer-range", true, "N", "layer range, percent -99..100"},
      {"--filter-range", true, "N", "filter range, percent -99..100"},
      {"--filter-passes", true, "N", "filter passes 1..10"},
      {"--background-coefficient", true, "C", "background suppression 0.01..9.99"},
      {"--auto", true, "on|off", "automatic correction where marks are missing"},
      {"--yes", false, "", "answer Yes to the engine's warnings"},
      {"--no", false, "", "answer No to the engine's warnings (stops the run)"},
      {"--background", true, "special|usual", "answer to \"Image has a great background.\""},
  };
  return options;
}

const std::vector<TEngineCommand>& EngineCommands() {
  const std::vector<std::string> marks = {"--white", "--black", "--gray", "--color-region", "--internal-area",
                                          "--external-area"};
  // Builds a command's option list: the marks, then its own options, then --yes and --no. The
  // command "gray" does not use it and so accepts none of these.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> all = marks;
    all.insert(all.end(), extra.begin(), extra.end());
    for (const char* o : {"--yes", "--no"}) all.push_back(o);
    return all;
  };
  // Built on the first call and kept, so the returned reference stays valid for callers.
  static const std::vector<TEngineCommand> commands = {
      {"correct", nullptr, "correct the whole image by reference colours",
       "Marks: --white, --black, --gray, --color-region; --internal-area and --external-area\n"
       "restrict the processing. Several inputs: the first defines the correction, the\n"
       "others get it unchanged (as Repeat).\n",
       with({"--white-level", "--black-level", "--contrast-white", "--contrast-black", "--white-sheet",
             "--black-paint", "--gamma", "--match", "--color", "--background-coefficient", "--auto",
             "--background"}),
       RunEngine},
      {"correct-layer", nullptr, "correct the colour layer of the colour regions only",
       "A layer is every pixel whose colour resembles a --color-region mark (within\n"
       "--layer-range percent). The correction by the marks applies to the layer only.\n",
       with({"--white-level", "--black-level", "--contrast-white", "--contrast-black", "--white-sheet",
             "--black-paint", "--gamma", "--match", "--color", "--layer-range", "--background-coefficient", "--auto",
             "--background"}),
       RunEngine},
      {"replace-layer-color", nullptr, "give a layer the hue of --color",
       "The layer of the --color-region marks (within --layer-range percent) takes\n"
       "the hue of --color.\n",
       with({"--color", "--layer-range"}), RunEngine},
      {"fill-layer", nullptr, "paint a layer with --color",
       "The layer of the --color-region marks (within --layer-range percent) is\n"
       "painted with --color.\n",
       with({"--color", "--layer-range"}), RunEngine},
      {"transfer-layer", nullptr, "keep a layer, turn the rest white",
       "Keeps the layer of the --color-region marks (within --layer-range percent)\n"
       "and turns every other pixel white.\n",
       with({"--color", "--layer-range"}), RunEngine},
      {"filter", nullptr, "filter by the colours of the colour regions",
       "Filters the picture by the pixels of the --color-region marks, --filter-range\n"
       "percent, --filter-passes times.\n",
       with({"--filter-range", "--filter-passes"}), RunEngine},
      {"gray", nullptr, "convert to grey", "Converts the picture to grey.\n", {}, RunEngine},
  };
  return commands;
}

int PrepareEngine(TCliContext& ctx, const std::string& command, const std::vector<std::string>& inputs) {
  const int op = OperationOf(command);
  // Run().Control stays null for the other commands, and EngineRowsNeeded and TEngineWorkerScope
  // take that as the sign that there is no colour run.
  if (op < 0) return cliOk;
  const TCliArguments& args = ctx.Args;
  TProgramConfiguration& c = ctx.Config;
  // Returns the status as well as printing, so that each check below can leave with a single
  // return statement.
  auto usage = [&](const std::string& text) {
    std::fprintf(stderr, "tintwell-cli: %s\nTry 'tintwell-cli %s --help'.\n", text.c_str(), command.c_str());
    return cliUsage;
  };

  // Marks and settings are stored as they are parsed, so a usage error further down leaves the run
  // and the configuration partly filled; EndEngine clears the marks.
  TEngineRun& run = Run();
  run.Operation = op;
  // Marks, in picture pixels.
  struct TKind { const char* option; uint8_t kind; bool single; };
  for (const TKind& k : {TKind{"--white", rkWhite, true}, TKind{"--black", rkBlack, true}, TKind{"--gray", rkGray, true},
                         TKind{"--color-region", rkColor, false}, TKind{"--internal-area", rkInternalArea, false},
                         TKind{"--external-area", rkExternalArea, false}}) {
    auto range = args.Options.equal_range(k.option);
    // White, black and grey have one mark each, and a second is an error rather than a silent
    // override. The single settings further down go by TCliArguments::Value instead, where the
    // last one given wins.
    if (k.single && std::distance(range.first, range.second) > 1) return usage(std::string(k.option) + " is given twice");
    for (auto it = range.first; it != range.second; ++it) {
      std::string text = it->second, colour;
      if (k.kind == rkColor) {
        // The rectangle and its colour are split at the first '=': "10,20,30,40=FF8000" gives
        // "10,20,30,40" and "FF8000".
        const auto eq = text.find('=');
        if (eq == std::string::npos) return usage("--color-region takes L,T,R,B=RRGGBB");
        colour = text.substr(eq + 1);
        text = text.substr(0, eq);
      }
      auto region = std::make_unique<TRefRegion>();
      // The message quotes it->second, because text has already lost its colour part for a
      // --color-region mark.
      if (!ParseRectText(text, region->Rect)) return usage("'" + it->second + "' is not " + (k.kind == rkColor ? "L,T,R,B=RRGGBB" : "L,T,R,B"));
      region->Kind = k.kind;
      if (k.kind == rkColor) {
        uint8_t rgb[3];
        if (!ParseColor(colour, rgb)) return usage("'" + colour + "' is not a colour RRGGBB");
        region->Color = MakeColorRef(rgb[0], rgb[1], rgb[2]);
      }
      (k.kind >= rkInternalArea ? run.Areas : run.Regions).Add(std::move(region));
    }
  }

  // Settings over the configuration.
  for (const char* o : {"--white-level", "--black-level"})
    if (args.Has(o)) {
      const int level = LevelOf(args.Value(o));
      if (level < 0) return usage(std::string(o) + " takes none, supersoft, soft, mean or deep");
      (std::string(o) == "--white-level" ? c.WhiteLevel : c.BlackLevel) = static_cast<uint8_t>(level);
    }
  struct TSwitch { const char* option; uint8_t* field; };
  // The table below writes through uint8_t pointers, so AutoCorrection passes through this local
  // byte and is stored back after the loop. Without --auto it gets its configured setting back.
  uint8_t autoValue = c.AutoCorrection;
  for (const TSwitch& s : {TSwitch{"--contrast-white", &c.IncreaseContrastWhite}, TSwitch{"--contrast-black", &c.IncreaseContrastBlack},
                           TSwitch{"--white-sheet", &c.GetWhiteSheet}, TSwitch{"--black-paint", &c.GetBlackPaint},
                           TSwitch{"--auto", &autoValue}})
    if (args.Has(s.option)) {
      bool on;
      if (!ParseSwitch(args.Value(s.option), on)) return usage(std::string(s.option) + " takes on or off");
      *s.field = on;
    }
  c.AutoCorrection = autoValue != 0;
  if (args.Has("--gamma")) {
    long double g;
    // The comparison is made in long double, where the text "0.01" gives exactly 0.01L and the
    // limit itself is accepted. Narrowing to float comes after the check.
    if (!ParseReal(args.Value("--gamma"), g) || g < 0.01L || g > 9.99L) return usage("--gamma takes 0.01 to 9.99");
    c.Gamma = static_cast<float>(g);
  }
  if (args.Has("--match")) {
    const std::string m = args.Value("--match");
    if (m != "color" && m != "color-and-brightness") return usage("--match takes color or color-and-brightness");
    c.ColorAndBrightness = m == "color" ? 0 : 1;
  }
  // The colour is written straight into the configuration; ParseColor touches its target only once
  // all six digits are read, so a wrong value leaves the old colour in place.
  if (args.Has("--color") && !ParseColor(args.Value("--color"), c.CurrentColor))
    return usage("--color takes RRGGBB");
  struct TRange { const char* option; int low, high; };
  for (const TRange& r : {TRange{"--layer-range", -99, 100}, TRange{"--filter-range", -99, 100}, TRange{"--filter-passes", 1, 10}})
    if (args.Has(r.option)) {
      int n;
      // Both limits are included: --filter-passes accepts 1 and 10 and refuses 0 and 11. n is read
      // only after ParseIntText has succeeded and set it.
      if (!ParseIntText(args.Value(r.option), n) || n < r.low || n > r.high)
        return usage(std::string(r.option) + " takes " + std::to_string(r.low) + " to " + std::to_string(r.high));
      if (std::string(r.option) == "--layer-range") c.LayerRange = n;
      else if (std::string(r.option) == "--filter-range") c.FilterRange = n;
      else c.FilterPasses = static_cast<int16_t>(n);
    }
  if (args.Has("--background-coefficient")) {
    long double k;
    if (!ParseReal(args.Value("--background-coefficient"), k) || k < 0.01L || k > 9.99L)
      return usage("--background-coefficient takes 0.01 to 9.99");
    c.BackgroundCoefficient = k;
  }
  // Stays -1 without the option, and AskBackground then reports the question as unanswered instead
  // of choosing for the user.
  int background = -1;
  if (args.Has("--background")) {
    const std::string b = args.Value("--background");
    if (b != "special" && b != "usual") return usage("--background takes special or usual");
    background = b == "special" ? 1 : 0;
  }
  if (args.Has("--yes") && args.Has("--no")) return usage("--yes and --no exclude each other");
  const int warning = args.Has("--yes") ? 1 : args.Has("--no") ? 0 : -1;

  // The result replaces the picture in place: one image in memory.
  c.CreateNewWindow = false;
  // Grey conversion leaves the configured ImageOperation as it is; run.Operation alone carries it.
  c.ImageOperation = static_cast<uint8_t>(op == opConvertToGray ? c.ImageOperation : op);
  run.WarningAnswer = warning;
  run.BackgroundAnswer = background;
  // Prompts has to exist before Control, which is constructed with a reference to it. The
  // configuration already holds the options at this point.
  run.Prompts = std::make_unique<TCliPrompts>(ctx.Messages, warning, background);
  run.Control = std::make_unique<TProcessingControl>(c, *run.Prompts, ctx.Progress);
  ctx.FirstImageDefines = inputs.size() > 1;
  return cliOk;
}

// Operations for which PrepareEngineRows has no kernel answer -1. Grey needs 0 because each row is
// converted by itself; for "correct" the answer depends on the marks, the settings and whether
// this input repeats the first.
int EngineRowsNeeded(const TCliContext& ctx) {
  const TEngineRun& run = Run();
  if (!run.Control) return -1;
  if (run.Operation == opConvertToGray) return 0;
  if (run.Operation != opCorrectImage) return -1;
  return run.Control->CorrectImageRows(run.Regions, ctx.InputIndex > 0);
}

// The row-by-row counterpart of RunEngine, with the same checks and the same order of statuses,
// but it hands back a kernel instead of changing the picture. It handles grey and "correct" alone,
// so EngineRowsNeeded has to be asked first.
int PrepareEngineRows(TCliContext& ctx, TDIBImage& image, TRowKernel& kernel) {
  TEngineRun& run = Run();
  // Cleared first, so that a return with an error status never leaves a kernel from an earlier
  // input behind.
  kernel = nullptr;
  if (const int marks = CheckMarks(ctx, image); marks != cliOk) return marks;
  if (run.Operation == opConvertToGray) {
    // Source and destination are the same row: the kernel works in place.
    kernel = [](uint8_t* row, int width) { GraySpan(row, row, width); };
    return cliOk;
  }
  // The natural points are left at their defaults: the settings under which
  // the rows suffice (EngineRowsNeeded) never read them.
  TImageWindowData window;
  window.Image = &image;
  window.Regions = &run.Regions;
  window.Areas = &run.Areas;
  run.Prompts->Reset();
  // As in RunEngine, inputs after the first repeat its correction, so the first must have been
  // prepared before them.
  std::unique_ptr<TCorrectionParams> params = run.Control->PrepareCorrectImage(window, ctx.InputIndex > 0);
  if (Interrupted()) return cliInterrupted;
  if (run.Prompts->Unanswered()) return cliUnanswered;
  if (!params) return cliFailed;
  // The kernel outlives this function, so the lambda holds the steps through a shared_ptr. Copies
  // of the kernel share the one const object.
  std::shared_ptr<const TTableKernel> steps = CorrectionKernel(*params);
  kernel = [steps](uint8_t* row, int width) { steps->Apply(row, row, width); };
  return cliOk;
}

// The closing step of the row route, which does not go through RunOperation; it belongs after the
// last row of the picture has been processed.
void EngineRowsDone(TDIBImage& image) {
  // Grey keeps the picture's processed flag, as the whole run does.
  if (Run().Operation == opCorrectImage) Run().Control->CorrectImageDone(image);
}

// Control is released before the prompts it refers to. The lists must be emptied because
// PrepareEngine adds to them: a second run would otherwise inherit the marks of the first.
void EndEngine() {
  TEngineRun& run = Run();
  run.Control.reset();
  run.Prompts.reset();
  run.Regions.Clear();
  run.Areas.Clear();
}

// Defined here so that the header need not know TEngineRun. The destructor must stay below this
// definition, since unique_ptr needs the complete type to delete it.
struct TEngineWorkerScope::TWorker {
  TEngineRun Run;
};

TEngineWorkerScope::TEngineWorkerScope(TCliContext& ctx) {
  // On a thread without a scope this is the shared run. It is read without a lock, so no operation
  // may be changing it while the copy is made.
  TEngineRun& main = Run();
  if (!main.Control) return;  // not a colour command
  worker_ = std::make_unique<TWorker>();
  TEngineRun& run = worker_->Run;
  run.Operation = main.Operation;
  run.WarningAnswer = main.WarningAnswer;
  run.BackgroundAnswer = main.BackgroundAnswer;
  CopyRegions(main.Regions, run.Regions);
  CopyRegions(main.Areas, run.Areas);
  // Each worker has prompts of its own because the unanswered flag lives in them: an open question
  // about one file must not stop the others.
  run.Prompts = std::make_unique<TCliPrompts>(ctx.Messages, run.WarningAnswer, run.BackgroundAnswer);
  run.Control = std::make_unique<TProcessingControl>(ctx.Config, *run.Prompts, ctx.Progress);
  // Without the saved parameters the new Control would have nothing to repeat for inputs after the
  // first.
  CopyLastRun(main.Control->LastRun(), run.Control->LastRun());
  // From here on Run() gives the copy on this thread. The pointer stays valid when worker_ is the
  // sole owner of the object on the heap.
  workerRun = &run;
}

TEngineWorkerScope::~TEngineWorkerScope() {
  // The pointer is thread-local, so the scope must end on the thread that began it. It is set to
  // null and not to an earlier value, so scopes on one thread cannot be nested.
  if (worker_) workerRun = nullptr;
}
