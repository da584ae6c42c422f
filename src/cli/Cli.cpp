/*
 * Runs picture commands over a batch of files from the command line. RunCli wraps RunCliCommand,
 * which finds the command in the table built by Commands, checks options and outputs, and then
 * sends each input through ProcessInput: open, transform, save. The inputs go one by one on the
 * run's own context or, with several jobs, through RunBatch, where each job gets its own context,
 * messages and progress and all share one bar. Functions pass TCliStatus codes upwards, and
 * Combined folds those of the files into the exit status.
 */
#include "cli/Cli.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/Configuration.h"
#include "base/ProgramPaths.h"
#include "base/WorkerPool.h"
#include "cli/CliCommands.h"
#include "cli/CliPipeline.h"
#include "cli/Terminal.h"
#include "image/Geometry.h"
#include "image/ImageFiles.h"

// Takes the last entry in the name's range, so of several values held for one option the last in
// that range counts. The empty range is dealt with first, because std::prev needs an element to
// step back to.
std::string TCliArguments::Value(const std::string& name, const std::string& fallback) const {
  auto range = Options.equal_range(name);
  if (range.first == range.second) return fallback;
  return std::prev(range.second)->second;
}

namespace {

// ------------------------------------------------------------ small parsers

bool ParseInt(const std::string& text, int& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // std::from_chars accepts a minus sign but no plus, so "+5" is read from the 5 on.
  if (first != last && *first == '+') ++first;
  auto [p, ec] = std::from_chars(first, last, value);
  // The whole text has to be a number that fits an int: "12px", an empty text and a number too
  // large all fail. On false, value must not be used.
  return ec == std::errc() && p == last && first != last;
}

// Keeps empty parts and returns at least one part, even for an empty text: "800x" split at 'x'
// gives "800" and "". ParseSizeArgument needs the empty part to see which side is missing, and
// ParseResolution reads parts[0] unasked.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Returns the status as well, so that a check can report and leave in one statement. With an empty
// command the hint points to the main help.
int Usage(const std::string& command, const std::string& text) {
  std::fprintf(stderr, "tintwell-cli: %s\n", text.c_str());
  std::fprintf(stderr, "Try 'tintwell-cli %s--help'.\n", command.empty() ? "" : (command + " ").c_str());
  return cliUsage;
}

// ------------------------------------------------------------ options

struct TOptionInfo {
  const char* name;
  bool takesValue;
};

// Every option the tool knows; which command accepts which is in the
// command table.
const std::vector<TOptionInfo> KnownOptions = {
    {"-o", true},          {"--out-dir", true},   {"--ext", true},          {"--quality", true},
    {"--config", true},    {"--quiet", false},    {"--help", false},        {"--units", true},
    {"--lzw", false},      {"--jobs", true},
};

const TOptionInfo* FindOption(const std::string& name) {
  for (const auto& o : KnownOptions)
    if (name == o.name) return &o;
  for (const auto& o : EngineOptions())
    if (name == o.Name) {
      // Engine options have a type of their own, so a match is copied into one slot per thread.
      // The pointer returned for it holds only until this thread's next match of an engine option;
      // ParseArguments reads it before looking up another.
      static thread_local TOptionInfo info;
      info = {o.Name, o.TakesValue};
      return &info;
    }
  return nullptr;
}

// ------------------------------------------------------------ commands

struct TCommand {
  const char* name;
  const char* argument;  // nullptr: none
  const char* summary;
  const char* details;
  std::vector<std::string> options;  // accepted beyond --help and --quiet
  bool writes;
  // Transforms one image; leaves result null when the input itself is to be
  // saved (it may change it in place). Returns a TCliStatus.
  std::function<int(TCliContext&, TDIBImage&, std::unique_ptr<TDIBImage>&)> run;
  bool bands = false;  // run makes its result band by band when TCliContext::Bands is set
};

const std::vector<std::string> WriteOptions = {"-o", "--out-dir", "--ext", "--quality", "--lzw", "--config", "--jobs"};

// Takes a by value, so appending changes a copy and leaves the shared WriteOptions as it is.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Running out of memory is the one kernel code that gets a message here. A cancelled kernel
// becomes cliInterrupted, for which RunCli prints the closing line.
int KernelStatus(TCliContext& ctx, int code) {
  switch (code) {
    case geoOk: return cliOk;
    case geoOutOfMemory: ctx.Messages.ShowError("Out of memory."); return cliFailed;
    case geoCancelled: return cliInterrupted;
    default: return cliFailed;
  }
}

// Runs a kernel with the progress bar under the caption of its command.
int RunKernel(TCliContext& ctx, const char* caption, const std::function<int(const TProgress&)>& kernel) {
  ctx.Progress.BeginProgress(caption, true);
  const int code = kernel([&ctx](float f) { return ctx.Progress.ReportProgress(f); });
  ctx.Progress.EndProgress();
  return KernelStatus(ctx, code);
}

// A geometry kernel: whole into result, or, when the output takes bands,
// only its bands, whose rows are made while the file is written.
int RunGeometry(TCliContext& ctx, const char* caption, const std::function<int(const TProgress&)>& whole,
                const std::function<int(const TProgress&)>& banded) {
  if (!ctx.Bands) return RunKernel(ctx, caption, whole);
  // The bar is not started here: the rows are made only while the file is written, so ProcessInput
  // starts it then, under this caption.
  ctx.BandsCaption = caption;
  // The band source can call this callback after RunGeometry has returned, so it holds the
  // context's address by value instead of a reference to a local name. The context has to live
  // until the bands are written.
  TCliContext* const c = &ctx;
  return KernelStatus(ctx, banded([c](float f) { return c->Progress.ReportProgress(f); }));
}

int RunRotate(TCliContext& ctx, TDIBImage& image, std::unique_ptr<TDIBImage>& result) {
  // Whatever is not "90" or "180" turns by 270, which relies on ArgumentValid having let only the
  // three angles through.
  const int angle = ctx.Argument == "90" ? rot90 : ctx.Argument == "180" ? rot180 : rot270;
  return RunGeometry(
      ctx, "Rotating image", [&](const TProgress& p) { return RotateImage(image, angle, result, p); },
      [&](const TProgress& p) { return RotateBands(image, angle, *ctx.Bands, p); });
}

// WxH, either side may be left out to keep the proportions.
struct TSizeArgument {
  std::string width, height;
};

// Looks only at the form: "800x600", "800x" and "x600" pass, "x" and "1x2x3" do not. The sides
// stay text, because reading them takes the unit and the picture's resolution, which RunResize
// has.
bool ParseSizeArgument(const std::string& text, TSizeArgument& size) {
  const auto parts = Split(text, 'x');
  if (parts.size() != 2 || (parts[0].empty() && parts[1].empty())) return false;
  size = {parts[0], parts[1]};
  return true;
}

// Returns -1 for an unknown name; RunCliCommand turns that into a usage error before RunResize
// asks for the unit.
int UnitOf(const std::string& name) {
  if (name == "pixels" || name == "px") return unPixels;
  if (name == "inches" || name == "in") return unInches;
  if (name == "cm") return unCm;
  return -1;
}

int RunResize(TCliContext& ctx, TDIBImage& image, std::unique_ptr<TDIBImage>& result) {
  TSizeArgument size;
  // The result is not looked at because ArgumentValid has already parsed the same text.
  ParseSizeArgument(ctx.Argument, size);
  const int unit = UnitOf(ctx.Args.Value("--units", "pixels"));
  const auto& h = *image.Header;
  // Only a side that was given needs a resolution; a missing one is worked out from pixels below.
  if (unit != unPixels && ((!size.width.empty() && h.biXPelsPerMeter <= 0) ||
                           (!size.height.empty() && h.biYPelsPerMeter <= 0))) {
    ctx.Messages.ShowError("The picture has no resolution; give the size in pixels.");
    return cliFailed;
  }
  int width = size.width.empty() ? 0 : ParseInUnit(size.width, h.biXPelsPerMeter, unit);
  int height = size.height.empty() ? 0 : ParseInUnit(size.height, h.biYPelsPerMeter, unit);
  // A missing side keeps the picture's proportions, as the size dialog does.
  const long double aspect = static_cast<long double>(image.Width()) / image.Height();
  // The limit of 2e9 keeps the cast within the range of an int when the proportions are extreme.
  if (size.width.empty() && height >= 1) width = static_cast<int>(std::min(2e9L, std::nearbyintl(height * aspect)));
  if (size.height.empty() && width >= 1) height = static_cast<int>(std::min(2e9L, std::nearbyintl(width / aspect)));
  // A derived side can also round to nothing: "100x" on a picture of 10000 x 10 gives a height of
  // 0.1, thus 0.
  if (width < 1 || height < 1) {
    ctx.Messages.ShowError("The new size " + ctx.Argument + " gives no pixels.");
    return cliFailed;
  }
  return RunGeometry(
      ctx, "Resizing image", [&](const TProgress& p) { return ResizeImage(image, width, height, result, p); },
      [&](const TProgress& p) { return ResizeBands(image, width, height, *ctx.Bands, p); });
}

// Reads left, top, right, bottom and demands a width and height of at least one pixel:
// "0,0,100,50" is 100 x 50, while "5,5,5,9" fails. Negative corners pass here; RunCut turns them
// down once it knows the picture's size.
bool ParseRect(const std::string& text, TRect& rect) {
  const auto parts = Split(text, ',');
  int v[4];
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i)
    if (!ParseInt(parts[i], v[i])) return false;
  rect = {v[0], v[1], v[2], v[3]};
  return rect.Right > rect.Left && rect.Bottom > rect.Top;
}

int RunCut(TCliContext& ctx, TDIBImage& image, std::unique_ptr<TDIBImage>& result) {
  TRect rect;
  ParseRect(ctx.Argument, rect);
  // Right and bottom are exclusive, so they may equal the width and height: "0,0,640,480" keeps
  // the whole of a 640 x 480 picture.
  if (rect.Left < 0 || rect.Top < 0 || rect.Right > image.Width() || rect.Bottom > image.Height()) {
    ctx.Messages.ShowError("The rectangle " + ctx.Argument + " is not inside the picture (" +
                           std::to_string(image.Width()) + " x " + std::to_string(image.Height()) + " pixels).");
    return cliFailed;
  }
  return RunGeometry(
      ctx, "Cutting fragment", [&](const TProgress& p) { return CutImage(image, rect, result, p); },
      [&](const TProgress& p) { return CutBands(image, rect, *ctx.Bands, p); });
}

// "300" sets both directions, "300x600" sets them apart, and a trailing "300x" fails because the
// empty second part is no number.
bool ParseResolution(const std::string& text, int& x, int& y) {
  const auto parts = Split(text, 'x');
  if (parts.size() > 2 || !ParseInt(parts[0], x)) return false;
  if (parts.size() == 1) y = x;
  else if (!ParseInt(parts[1], y)) return false;
  return x >= 1 && y >= 1 && x <= 99999 && y <= 99999;  // the dialog's 5 digits
}

// Changes the header in place and leaves the result null, which makes ProcessInput save the input
// picture itself.
int RunResolution(TCliContext& ctx, TDIBImage& image, std::unique_ptr<TDIBImage>&) {
  int x, y;
  ParseResolution(ctx.Argument, x, y);
  image.Header->biXPelsPerMeter = PelsPerMeterFromDpi(x);
  image.Header->biYPelsPerMeter = PelsPerMeterFromDpi(y);
  return cliOk;
}

// Nothing to transform: the conversion comes from saving under the output's extension.
int RunConvert(TCliContext&, TDIBImage&, std::unique_ptr<TDIBImage>&) { return cliOk; }

const char* FormatName(TImageFormat f) {
  switch (f) {
    case TImageFormat::Bitmap: return "BMP";
    case TImageFormat::Jpeg: return "JPEG";
    case TImageFormat::Tiff: return "TIFF";
    case TImageFormat::Png: return "PNG";
    default: return "?";
  }
}

// Checks a command's ARGUMENT before any file is touched.
bool ArgumentValid(const std::string& command, const std::string& argument) {
  if (command == "rotate") return argument == "90" || argument == "180" || argument == "270";
  if (command == "resize") {
    TSizeArgument s;
    return ParseSizeArgument(argument, s);
  }
  if (command == "cut") {
    TRect r;
    return ParseRect(argument, r);
  }
  if (command == "resolution") {
    int x, y;
    return ParseResolution(argument, x, y);
  }
  // Arguments of commands from the engine's list are not judged here.
  return true;
}

// Builds the table anew on each call and returns it by value, so whoever keeps a pointer to a row
// has to keep the vector too.
std::vector<TCommand> Commands() {
  std::vector<TCommand> commands = {
      {"info", nullptr, "show size, depth and resolution of pictures",
       "Prints one line per INPUT: format, size in pixels, bits per pixel, resolution\n"
       "in pixels per metre and in dots per inch.\n",
       {}, false, nullptr},
      {"convert", nullptr, "save pictures in the format of the output's extension",
       "The output format follows the output's extension: .bmp, .jpg/.jpeg/.jpe\n"
       "(--quality), .tif/.tiff or .png.\n",
       WriteOptions, true, RunConvert},
      {"rotate", "90|180|270", "rotate clockwise", "Turns the picture clockwise by the given angle.\n", WriteOptions,
       true, RunRotate},
      {"resize", "WxH", "resize (nearest neighbour)",
       "Resizes to W x H. Leave one side out (800x, x600) to keep the proportions.\n"
       "--units pixels|inches|cm  unit of W and H (inches and cm use the picture's\n"
       "                          resolution); default pixels\n",
       With(WriteOptions, {"--units"}), true, RunResize},
      {"resolution", "DPI[xDPI]", "set the resolution, pixels untouched",
       "Sets the horizontal and vertical resolution in dots per inch (one value sets\n"
       "both). The pixels do not change.\n",
       WriteOptions, true, RunResolution},
      {"cut", "L,T,R,B", "cut a rectangle out of the picture",
       "Keeps the rectangle L,T,R,B in picture pixels (0,0 is the top-left pixel; R\n"
       "and B are exclusive). The rectangle must lie inside the picture.\n",
       WriteOptions, true, RunCut},
  };
  // The geometry commands can hand their result to the writer band by band.
  for (auto& c : commands) {
    // Copied into a std::string because == on the plain char pointers would compare addresses.
    const std::string name = c.name;
    c.bands = name == "rotate" || name == "resize" || name == "cut";
  }
  // Engine commands always write, and they accept the common write options on top of their own.
  // Their bands flag stays false, so ProcessInput takes their result whole.
  for (auto& e : EngineCommands())
    commands.push_back({e.Name, e.Argument, e.Summary, e.Details, With(WriteOptions, e.Options), true, e.Run});
  return commands;
}

void PrintMainHelp() {
  std::printf(
      "Usage: tintwell-cli COMMAND [ARGUMENT] [OPTIONS] INPUT... (-o OUTPUT | --out-dir DIR)\n"
      "Colour correction and geometry of scanned pictures (BMP, JPEG, TIFF, PNG) in batches.\n\nCommands:\n");
  for (const auto& c : Commands())
    std::printf("  %-22s %s\n", (std::string(c.name) + (c.argument ? std::string(" ") + c.argument : "")).c_str(),
                c.summary);
  std::printf(
      "\nCommon options:\n"
      "  -o FILE          output file (one input); its extension chooses the format\n"
      "  --out-dir DIR    write each output into DIR under the input's name\n"
      "  --ext bmp|jpg|tif|png  with --out-dir: change the extension (and format)\n"
      "  --quality N      JPEG quality 1..100 (default: the configuration's, 75)\n"
      "  --lzw            TIFF output LZW-compressed (default: uncompressed)\n"
      "  --config FILE    settings file (default: the program's Tintwell.cfg)\n"
      "  --jobs N         files worked on at once (default: the number of cores);\n"
      "                   the outputs are the same bytes whatever N is\n"
      "  --quiet          no progress bar\n"
      "  --help           help for a command: tintwell-cli COMMAND --help\n"
      "\nExit status: 0 success, 1 a file failed, 2 wrong command line,\n"
      "3 a question was left unanswered, 130 interrupted.\n");
}

void PrintCommandHelp(const TCommand& c) {
  std::printf("Usage: tintwell-cli %s%s [OPTIONS] INPUT...%s\n\n", c.name,
              c.argument ? (std::string(" ") + c.argument).c_str() : "",
              c.writes ? " (-o OUTPUT | --out-dir DIR)" : "");
  std::printf("%s\n%s", c.summary, c.details);
  if (c.writes)
    std::printf(
        "\n  -o FILE            output file (one input); its extension chooses the format\n"
        "  --out-dir DIR      write each output into DIR under the input's name\n"
        "  --ext bmp|jpg|tif|png  with --out-dir: change the extension (and format)\n"
        "  --quality N        JPEG quality 1..100\n"
        "  --config FILE      settings file (default: the program's Tintwell.cfg)\n"
        "  --jobs N           files worked on at once (default: the number of cores)\n");
  for (const auto& o : c.options)
    if (o == "--lzw") std::printf("  --lzw              TIFF output LZW-compressed\n");
  // The outer loop runs over the engine's list, so the help shows its options in that order
  // whatever the order in the command's row. Options missing from that list, such as "--units",
  // are described in the command's details.
  for (const auto& e : EngineOptions())
    for (const auto& o : c.options)
      if (o == e.Name) {
        const std::string name = std::string(e.Name) + (e.TakesValue ? " " + std::string(e.Value) : "");
        // A name wider than the 18-character column gets a line of its own, and its help starts in
        // the usual column on the next line.
        if (name.size() > 18)
          std::printf("  %s\n  %-18s %s\n", name.c_str(), "", e.Help);
        else
          std::printf("  %-18s %s\n", name.c_str(), e.Help);
      }
  std::printf("  --quiet            no progress bar\n");
}

// ------------------------------------------------------------ configuration

std::string DefaultConfigFile() {
  const std::string program = ProgramFolder();
  // The file name is appended without a slash, so ProgramFolder has to return a path that ends in
  // one.
  if (IsFile(program + "Tintwell.cfg")) return program + "Tintwell.cfg";
  std::string base;
  // The second place to look. A relative XDG_CONFIG_HOME is passed over in favour of HOME: with
  // HOME=/home/u the file is /home/u/.config/tintwell/Tintwell.cfg.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.config";
  if (!base.empty() && IsFile(base + "/tintwell/Tintwell.cfg")) return base + "/tintwell/Tintwell.cfg";
  // An empty name tells LoadSettings to stay with the defaults.
  return {};
}

bool LoadSettings(const TCliArguments& args, TProgramConfiguration& config) {
  const std::string program = ProgramFolder();
  // Comes first, so that the settings are filled in even when no file is read.
  SetConfigDefaults(config, program);
  const bool given = args.Has("--config");
  const std::string file = given ? args.Value("--config") : DefaultConfigFile();
  if (file.empty()) return true;
  auto stream = TFileStream::OpenRead(file);
  if (!stream) {
    // A file found by default that cannot be opened is passed over without a word; one named with
    // --config is an error. The check of the contents below makes the same distinction.
    if (!given) return true;
    std::fprintf(stderr, "tintwell-cli: Error: File %s not found.\n", file.c_str());
    return false;
  }
  if (!ReadConfigBlock(*stream, config, true, program) && given) {
    std::fprintf(stderr, "tintwell-cli: Error: %s is not a Tintwell configuration file.\n", file.c_str());
    return false;
  }
  return true;
}

// ------------------------------------------------------------ running

int ParseArguments(int argc, char** argv, TCliArguments& args) {
  bool optionsEnded = false;
  // Starts at 2: argv[0] is the program and argv[1] the command.
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // A lone "-" and an empty text count as positionals. A positional that starts with a minus,
    // such as "-5,0,10,10", has to come after "--", or it is looked up as an option.
    if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
      args.Positionals.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a == "-h") a = "--help";
    if (a == "-q") a = "--quiet";
    std::string value;
    bool inlineValue = false;
    // Only long options take a value after '=': "--quality=80" splits into "--quality" and "80",
    // whereas "-o=x" is looked up whole and reported as unknown.
    if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      inlineValue = true;
    }
    const TOptionInfo* info = FindOption(a);
    if (!info) return Usage(args.Command, "unknown option '" + a + "'");
    if (info->takesValue && !inlineValue) {
      if (i + 1 >= argc) return Usage(args.Command, "option '" + a + "' needs a value");
      // The next word is taken as the value even when it starts with a dash, and the loop then
      // skips it.
      value = argv[++i];
    } else if (!info->takesValue && inlineValue) {
      return Usage(args.Command, "option '" + a + "' takes no value");
    }
    args.Options.emplace(a, value);
  }
  return cliOk;
}

// With --out-dir out and --ext png, "in/a.jpg" becomes "out/a.png"; a name without a dot gets the
// extension appended. RunCliCommand checks the outputs with this function and ProcessInput calls
// it again, so it must depend on nothing but its arguments.
std::string OutputFor(const TCliArguments& args, const std::string& input) {
  if (args.Has("-o")) return args.Value("-o");
  std::string name = BaseName(input);
  if (args.Has("--ext")) {
    const auto dot = name.find_last_of('.');
    name = (dot == std::string::npos ? name : name.substr(0, dot)) + "." + args.Value("--ext");
  }
  std::string dir = args.Value("--out-dir");
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + name;
}

int Info(TCliContext& ctx, const std::vector<std::string>& inputs) {
  int status = cliOk;
  for (const auto& input : inputs) {
    if (Interrupted()) return cliInterrupted;
    ctx.Messages.SetContext(input);
    const TImageFormat format = ImageFormatOf(input);
    if (format == TImageFormat::Unknown) {
      ctx.Messages.ShowError(UnknownFormatMessage(input, false));
      // A bad file does not stop the listing; it only makes the final status a failure.
      status = cliFailed;
      continue;
    }
    std::unique_ptr<TDIBImage> image;
    TImageFileHost host{ctx.Messages, &ctx.Progress};
    if (!OpenImageFile(input, image, host)) {
      // An interrupt makes opening fail as well, so it is asked about before the file is counted
      // as failed.
      if (Interrupted()) return cliInterrupted;
      status = cliFailed;
      continue;
    }
    const auto& h = *image->Header;
    std::printf("%s: %s, %d x %d pixels, %d bits per pixel, %d x %d pixels per metre (%d x %d dpi)\n", input.c_str(),
                FormatName(format), h.biWidth, h.biHeight, h.biBitCount, h.biXPelsPerMeter, h.biYPelsPerMeter,
                DpiFromPelsPerMeter(h.biXPelsPerMeter), DpiFromPelsPerMeter(h.biYPelsPerMeter));
  }
  return status;
}

}  // namespace

bool SaveResult(TCliContext& ctx, TDIBImage& image, const std::string& output) {
  TImageFileHost host{ctx.Messages, &ctx.Progress};
  return SaveImageFile(image, output, ctx.Save, host);
}

// Takes spare over by value: the caller no longer holds it after the call, even when opening
// fails.
bool OpenInput(TCliContext& ctx, const std::string& input, std::unique_ptr<TDIBImage>& image,
               std::unique_ptr<TDIBImage> spare) {
  if (ImageFormatOf(input) == TImageFormat::Unknown) {
    ctx.Messages.ShowError(UnknownFormatMessage(input, false));
    return false;
  }
  TImageFileHost host{ctx.Messages, &ctx.Progress};
  return OpenImageFile(input, image, host, std::move(spare));
}

namespace {
int RunCliCommand(int argc, char** argv);

// ------------------------------------------------------------ batches

// One progress bar for a batch worked on by several threads: the share of
// the files done, counting each file in progress by its own fraction.
class TBatchProgress {
 public:
  TBatchProgress(TTerminalProgress& bar, size_t files) : bar_(bar), running_(files, 0.0f), files_(files) {
    bar_.BeginProgress(std::to_string(files) + " files", true);
  }
  ~TBatchProgress() { bar_.EndProgress(); }
  bool Report(size_t file, float fraction) {
    std::lock_guard<std::mutex> lock(mutex_);
    running_[file] = fraction;
    return Draw();
  }
  void Done(size_t file) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The fraction goes back to zero before the file is counted as done, or it would count twice.
    // With 4 files, one done and one half way, the bar shows (1 + 0.5) / 4 = 0.375.
    running_[file] = 0.0f;
    ++done_;
    Draw();
  }
  // Messages go out between two drawings of the bar, on a line of their own.
  template <typename F>
  void Say(F&& say) {
    // The lock is held while say runs, and the mutex is not recursive, so say must not call
    // Report, Done or Say on the same batch.
    std::lock_guard<std::mutex> lock(mutex_);
    bar_.EndProgress();
    say();
  }

 private:
  // Call it with mutex_ held: it reads the fractions that the jobs write.
  bool Draw() {
    double total = static_cast<double>(done_);
    for (float f : running_) total += f;
    return bar_.ReportProgress(static_cast<float>(total / static_cast<double>(files_)));
  }
  TTerminalProgress& bar_;
  std::mutex mutex_;
  std::vector<float> running_;
  size_t files_, done_ = 0;
};

// A file's own progress and messages inside a batch.
class TFileProgress : public TTerminalProgress {
 public:
  TFileProgress(TBatchProgress& batch, size_t file) : TTerminalProgress(true), batch_(batch), file_(file) {}
  // Beginning and ending do nothing, because the batch owns the one bar and a single file must not
  // restart or close it.
  void BeginProgress(const std::string&, bool) override {}
  // Turns false as soon as an interrupt is seen, which is how the code working on this file learns
  // of it.
  bool ReportProgress(float fraction) override { return batch_.Report(file_, fraction) && !Interrupted(); }
  void EndProgress() override {}

 private:
  TBatchProgress& batch_;
  size_t file_;
};

class TFileMessages : public TTerminalMessages {
 public:
  explicit TFileMessages(TBatchProgress& batch) : batch_(batch) {}
  // The call names the base class; without that it would come back to this override and try to
  // take the batch's lock again.
  void ShowError(const std::string& text) override { batch_.Say([&] { TTerminalMessages::ShowError(text); }); }
  void ShowInformation(const std::string& text) override {
    batch_.Say([&] { TTerminalMessages::ShowInformation(text); });
  }
  void ShowWarning(const std::string& text) override { batch_.Say([&] { TTerminalMessages::ShowWarning(text); }); }
  bool AskYesNo(const std::string& text) override {
    bool answer = false;
    // The batch stays locked until the answer is in, so other jobs wait at their next progress
    // report and cannot draw over the question.
    batch_.Say([&] { answer = TTerminalMessages::AskYesNo(text); });
    return answer;
  }

 private:
  TBatchProgress& batch_;
};

struct TInputOutcome {
  int Status = cliOk;
  bool Saving = false;  // the failure came when the result was written
};

// Opens, processes and saves one input.
// spare: the picture of the input before, whose pixel block this one may
// take over; it receives this input's picture when done.
TInputOutcome ProcessInput(TCliContext& ctx, const TCommand& cmd, const std::string& input, size_t n,
                           std::unique_ptr<TDIBImage>& spare) {
  ctx.Messages.SetContext(input);
  ctx.InputIndex = n;
  // correct and gray from a JPEG may write while the picture is decoded.
  if (const std::string output = OutputFor(ctx.Args, input); PipelineApplies(ctx, cmd.name, input, output)) {
    const TPipelineOutcome outcome = ProcessPipelined(ctx, cmd.name, input, output, spare);
    return {outcome.Status, outcome.Saving};
  }
  std::unique_ptr<TDIBImage> image;
  // spare is empty from here on and is refilled only at the successful end, so after a failure the
  // next file starts without a block to take over.
  if (!OpenInput(ctx, input, image, std::move(spare))) return {Interrupted() ? cliInterrupted : cliFailed, false};
  const std::string output = OutputFor(ctx.Args, input);
  // A geometry result written band by band never exists whole.
  std::unique_ptr<TBandSource> bands;
  // Setting Bands is what makes RunGeometry choose the banded kernel. Both the command and the
  // output's format have to support it.
  if (cmd.bands && CanSaveInBands(output)) ctx.Bands = &bands;
  std::unique_ptr<TDIBImage> result;
  const int ran = cmd.run(ctx, *image, result);
  // Bands points to a local of this call while the context serves the next input too, so it must
  // not stay set.
  ctx.Bands = nullptr;
  // Asked even when the command succeeded, so that nothing is written after an interrupt.
  if (ran == cliInterrupted || Interrupted()) return {cliInterrupted, false};
  if (ran != cliOk) return {ran, false};
  // From here on messages concern the file being written, not the input.
  ctx.Messages.SetContext(output);
  if (bands) {
    // The writer gets no progress of its own: the callback given to the band source in RunGeometry
    // moves the bar as the rows are made.
    TImageFileHost host{ctx.Messages, nullptr};
    ctx.Progress.BeginProgress(ctx.BandsCaption ? ctx.BandsCaption : "", true);
    const bool saved = SaveImageBands(*bands, output, ctx.Save, host);
    ctx.Progress.EndProgress();
    // Released before the picture it was made from is handed on as the spare.
    bands.reset();
    if (!saved) return {Interrupted() ? cliInterrupted : cliFailed, true};
  } else {
    // A new picture takes the Processed mark over from the input, so saving sees the same mark as
    // when the input itself is written.
    if (result) result->Processed = image->Processed;
    TDIBImage& out = result ? *result : *image;
    if (!SaveResult(ctx, out, output)) return {Interrupted() ? cliInterrupted : cliFailed, true};
  }
  // The input picture is kept, not the result, which is freed at the end of this call.
  spare = std::move(image);
  return {};
}

// An unanswered question wins over the outcomes before it; otherwise the larger status stays. With
// the exit statuses in the help, 0 and 1 give 1, and 3 followed by 1 stays 3.
int Combined(int status, int outcome) {
  return outcome == cliUnanswered ? cliUnanswered : std::max(status, outcome);
}

// Inputs first .. end on up to `jobs` files at once, each on its own copy of
// the run's state; the cores are shared among them.
int RunBatch(TCliContext& ctx, const TCommand& cmd, const std::vector<std::string>& inputs, size_t first, int jobs,
             std::unique_ptr<TDIBImage> spare) {
  const size_t count = inputs.size() - first;
  // One slot per job: each writes only its own element, so no lock is needed.
  std::vector<int> outcomes(count, cliOk);
  // The pictures of finished files, whose blocks the next files take over:
  // at most one per file in progress.
  std::mutex sparesInUse;
  std::vector<std::unique_ptr<TDIBImage>> spares;
  if (spare) spares.push_back(std::move(spare));
  {
    // The jobs use this object and the other locals by reference, so RunJobs may return only when
    // all of them are through. The closing brace of the block then takes the bar down.
    TBatchProgress batch(ctx.Progress, count);
    TCoreShare share(jobs);
    TWorkerPool::Shared().RunJobs(static_cast<int>(count), [&](int job) {
      const auto j = static_cast<size_t>(job);
      // After an interrupt the jobs still waiting run through here quickly and only mark
      // themselves.
      if (Interrupted()) {
        outcomes[j] = cliInterrupted;
        return;
      }
      TFileMessages messages(batch);
      TFileProgress progress(batch, j);
      // A copy for each job, so a command that changes settings does not affect the files beside
      // it.
      TProgramConfiguration config = ctx.Config;
      TCliContext own{ctx.Args, ctx.Argument, config, messages, progress, ctx.Save};
      // The context is put together by hand, so a run-wide field added to TCliContext has to be
      // copied here as well. Overlap, which RunCliCommand sets on its own context, keeps its
      // default in a job.
      own.FirstImageDefines = ctx.FirstImageDefines;
      // Declared after own, so it ends before the context it was given.
      TEngineWorkerScope engine(own);
      std::unique_ptr<TDIBImage> mine;
      {
        // The lock covers only the taking of a picture; held any longer, it would make the jobs
        // wait for each other.
        std::lock_guard<std::mutex> lock(sparesInUse);
        if (!spares.empty()) {
          mine = std::move(spares.back());
          spares.pop_back();
        }
      }
      // j counts within the batch, first + j within the whole list of inputs.
      outcomes[j] = ProcessInput(own, cmd, inputs[first + j], first + j, mine).Status;
      if (mine) {
        std::lock_guard<std::mutex> lock(sparesInUse);
        spares.push_back(std::move(mine));
      }
      // Reached after a failure too, so the bar counts failed files as finished.
      batch.Done(j);
    });
  }
  int status = cliOk;
  for (int outcome : outcomes) {
    // One interrupted file makes the whole batch interrupted, whatever the others returned.
    if (outcome == cliInterrupted) return cliInterrupted;
    status = Combined(status, outcome);
  }
  return status;
}
}  // namespace

int RunCli(int argc, char** argv) {
  InstallInterruptHandler();
  const int status = RunCliCommand(argc, argv);
  // Runs for whatever status comes back, so the engine is ended after usage errors and interrupts
  // too.
  EndEngine();
  if (status == cliInterrupted) std::fprintf(stderr, "\ntintwell-cli: interrupted\n");
  return status;
}

namespace {

int RunCliCommand(int argc, char** argv) {
  // Without a command the help is printed as well, but the status is that of a wrong command line;
  // asking for help gives success.
  if (argc < 2) {
    PrintMainHelp();
    return cliUsage;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    PrintMainHelp();
    return cliOk;
  }
  const auto commands = Commands();
  // Points into commands, which therefore has to stay unchanged until this function returns.
  const TCommand* found = nullptr;
  for (const auto& c : commands)
    if (command == c.name) found = &c;
  if (!found) return Usage("", "unknown command '" + command + "'");
  const TCommand& cmd = *found;

  TCliArguments args;
  args.Command = command;
  if (int status = ParseArguments(argc, argv, args); status != cliOk) return status;
  // Comes before the checks on argument and inputs, so "rotate --help" works on its own.
  if (args.Has("--help")) {
    PrintCommandHelp(cmd);
    return cliOk;
  }
  // ParseArguments accepts every option the tool knows; this narrows them to those in the
  // command's row.
  for (const auto& [name, value] : args.Options) {
    const bool common = name == "--quiet" || name == "--help";
    bool allowed = common;
    for (const auto& o : cmd.options) allowed = allowed || o == name;
    if (!allowed) return Usage(command, "option '" + name + "' does not apply to " + command);
  }

  std::vector<std::string> inputs = args.Positionals;
  std::string argument;
  if (cmd.argument) {
    if (inputs.empty()) return Usage(command, std::string("missing ") + cmd.argument);
    // In "rotate 90 a.jpg" the first positional is the argument and only "a.jpg" stays an input.
    argument = inputs.front();
    inputs.erase(inputs.begin());
    if (!ArgumentValid(command, argument)) return Usage(command, "'" + argument + "' is not " + cmd.argument);
  }
  if (inputs.empty()) return Usage(command, "no input file");

  TTerminalMessages messages;
  TTerminalProgress progress(args.Has("--quiet"));
  TProgramConfiguration config;
  if (!LoadSettings(args, config)) return cliFailed;
  TCliContext ctx{args, argument, config, messages, progress, {}};
  ctx.Overlap = true;
  // A quality outside 1 to 100 in the settings falls back to 75; --quality replaces either value
  // further down.
  ctx.Save.JpegQuality = config.JpegQuality >= 1 && config.JpegQuality <= 100 ? config.JpegQuality : 75;

  // Commands that write nothing leave here, so the output rules below do not concern them.
  if (!cmd.writes) return Info(ctx, inputs);

  // Output: exactly one of -o (one input) and --out-dir.
  if (args.Has("-o") == args.Has("--out-dir")) return Usage(command, "give either -o OUTPUT or --out-dir DIR");
  if (args.Has("-o") && inputs.size() > 1) return Usage(command, "-o takes one input; use --out-dir for several");
  if (args.Has("--ext") && !args.Has("--out-dir")) return Usage(command, "--ext goes with --out-dir");
  if (args.Has("--out-dir") && !IsDirectory(args.Value("--out-dir")))
    return Usage(command, "the folder '" + args.Value("--out-dir") + "' does not exist");
  if (args.Has("--quality")) {
    int q;
    if (!ParseInt(args.Value("--quality"), q) || q < 1 || q > 100)
      return Usage(command, "--quality takes a number from 1 to 100");
    ctx.Save.JpegQuality = q;
  }
  ctx.Save.TiffLzw = args.Has("--lzw");
  if (args.Has("--units") && UnitOf(args.Value("--units")) < 0)
    return Usage(command, "--units takes pixels, inches or cm");
  // Collects the names as text. With --ext png, "x.jpg" and "x.tif" from one folder clash as well,
  // since both become "x.png".
  std::vector<std::string> outputs;
  for (const auto& input : inputs) {
    const std::string output = OutputFor(args, input);
    if (ImageFormatOf(output) == TImageFormat::Unknown)
      return Usage(command, "the output '" + output + "' has no known extension (" + KnownPictureFormats + ")");
    // Two inputs of the same name from different folders would overwrite each other.
    if (std::find(outputs.begin(), outputs.end(), output) != outputs.end())
      return Usage(command, "two inputs would both be written to '" + output + "'");
    outputs.push_back(output);
  }
  int jobs = TWorkerPool::DefaultThreads();
  if (args.Has("--jobs") && (!ParseInt(args.Value("--jobs"), jobs) || jobs < 1 || jobs > 256))
    return Usage(command, "--jobs takes a number from 1 to 256");
  // Comes after the command-line checks, so a usage error is reported before the engine is
  // prepared.
  if (int status = PrepareEngine(ctx, command, inputs); status != cliOk) return status;

  int status = cliOk;
  std::unique_ptr<TDIBImage> spare;  // the last picture, whose block the next one takes over
  // Example with 5 inputs and 4 jobs: if the first image defines the run, input 0 is processed
  // here and inputs 1 to 4 go to RunBatch; otherwise all 5 go there at once. A single remaining
  // input is always handled here.
  for (size_t n = 0; n < inputs.size(); ++n) {
    // With several jobs the rest goes in parallel once the first input has
    // defined the run (when it does).
    if (jobs > 1 && inputs.size() - n > 1 && (n > 0 || !ctx.FirstImageDefines))
      return Combined(status, RunBatch(ctx, cmd, inputs, n, jobs, std::move(spare)));
    if (Interrupted()) return cliInterrupted;
    const TInputOutcome outcome = ProcessInput(ctx, cmd, inputs[n], n, spare);
    if (outcome.Status == cliInterrupted) return cliInterrupted;
    // Nothing to define the run on: the others would repeat nothing.
    if (outcome.Status != cliOk && n == 0 && ctx.FirstImageDefines && !outcome.Saving) return outcome.Status;
    // A failed file does not end the run: the next input follows, and the failure shows in the
    // final status.
    status = Combined(status, outcome.Status);
  }
  return status;
}

}  // namespace
