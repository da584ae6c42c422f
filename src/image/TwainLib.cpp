/*
 * Drives a scanner through SANE and turns each scanned page into a packed 24-bit DIB block. The
 * library is loaded at run time into a table of function pointers, and one process-wide state
 * holds the open device, the remembered source, the page count and the last error text. A session
 * opens the default source, sets colour mode, depth and multi-page transfer, then asks for pages
 * until it gets null, and closes the source manager. The settings need an open handle, and opening
 * resets the page state, so the order of these calls matters.
 */
#include "image/TwainLib.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "image/DIBImage.h"

namespace {
// SANE is loaded when first needed, as the scanner library of other systems
// is: a computer without it still runs the program, and the scanner
// commands can say that no scanner library is installed.
struct TSaneApi {
  // The table is handed out only when each of these pointers was found, so callers need no null
  // checks on single functions.
  SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
  void (*exit)() = nullptr;
  SANE_Status (*get_devices)(const SANE_Device***, SANE_Bool) = nullptr;
  SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
  void (*close)(SANE_Handle) = nullptr;
  const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle, SANE_Int) = nullptr;
  SANE_Status (*control_option)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
  SANE_Status (*get_parameters)(SANE_Handle, SANE_Parameters*) = nullptr;
  SANE_Status (*start)(SANE_Handle) = nullptr;
  SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
  void (*cancel)(SANE_Handle) = nullptr;
  SANE_String_Const (*strstatus)(SANE_Status) = nullptr;
};

std::string& LibraryName() {
  static std::string name = "libsane.so.1";
  return name;
}

// The loaded library's functions; null when it is not installed. The library
// stays loaded for the life of the process (backends keep threads and
// handlers that must not outlive their code).
const TSaneApi* LoadSane() {
  // The table is cached together with the name it was loaded under, so a changed library name
  // leads to a fresh load on the next call, while an unchanged one costs a string comparison.
  static std::string loadedName;
  static TSaneApi api;
  static bool loaded = false;
  if (loaded && loadedName == LibraryName()) return &api;
  void* lib = dlopen(LibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  TSaneApi a;
  bool all = true;
  // The type of each pointer comes from the field it is stored in; one missing symbol turns the
  // flag false for good.
  auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
    all = all && fn;
  };
  get(a.init, "sane_init");
  get(a.exit, "sane_exit");
  get(a.get_devices, "sane_get_devices");
  get(a.open, "sane_open");
  get(a.close, "sane_close");
  get(a.get_option_descriptor, "sane_get_option_descriptor");
  get(a.control_option, "sane_control_option");
  get(a.get_parameters, "sane_get_parameters");
  get(a.start, "sane_start");
  get(a.read, "sane_read");
  get(a.cancel, "sane_cancel");
  get(a.strstatus, "sane_strstatus");
  // An incomplete library counts as not installed. Since a local table was filled, the cached one
  // still holds its earlier contents.
  if (!all) {
    dlclose(lib);
    return nullptr;
  }
  api = a;
  loaded = true;
  loadedName = LibraryName();
  return &api;
}

// Only called once Init() succeeded, so the library is there.
const TSaneApi& Sane() { return *LoadSane(); }

// A non-null handle means a device is open. The page count and the exhausted flag belong to one
// opened source and start afresh with each open; the default source, chooser and progress callback
// outlive it.
struct TState {
  bool initialised = false;
  SANE_Handle handle = nullptr;
  TScanSource defaultSource;
  TScanSource openSource;
  TSourceChooser chooser;
  TProgress progress;
  bool multiTransfer = false;
  int pagesDelivered = 0;
  bool exhausted = false;
  std::string lastError;
};

TState& State() {
  static TState state;
  return state;
}

// Can be called before any operation: it does its work once and then returns at once until Exit()
// clears the flag. A failure is not remembered, so the next call tries again.
bool Init() {
  TState& s = State();
  if (s.initialised) return true;
  if (!LoadSane()) return false;
  SANE_Int version = 0;
  if (Sane().init(&version, nullptr) != SANE_STATUS_GOOD) return false;
  s.initialised = true;
  return true;
}

// Stops a scan, closes the device and only then shuts SANE down, because a handle means nothing
// after the shutdown. Clearing the handle and the flag makes a second call do nothing and lets
// Init() start SANE again.
void Exit() {
  TState& s = State();
  if (s.handle) {
    Sane().cancel(s.handle);
    Sane().close(s.handle);
    s.handle = nullptr;
  }
  if (s.initialised) Sane().exit();
  s.initialised = false;
}

// Finds an option by name and returns its index, or -1. Option 0 holds the number of options,
// itself included, so with a count of 12 the search covers 1 to 11. Inactive options are passed
// over, so a name can be found in one mode and not in another. The descriptor belongs to SANE,
// stays valid until the device is closed, and is not set when the result is -1.
int FindOption(SANE_Handle h, const char* name, const SANE_Option_Descriptor** desc = nullptr) {
  SANE_Int count = 0;
  if (Sane().control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return -1;
  for (SANE_Int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = Sane().get_option_descriptor(h, i);
    if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)) {
      if (desc) *desc = d;
      return i;
    }
  }
  return -1;
}

// Empty unless the option is a string limited to a list of words; a null pointer ends that list.
std::vector<std::string> StringChoices(const SANE_Option_Descriptor* d) {
  std::vector<std::string> result;
  if (d && d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
    for (const SANE_String_Const* p = d->constraint.string_list; p && *p; ++p) result.emplace_back(*p);
  return result;
}

// The buffer has at least the size the option declares, because a backend may use that many bytes,
// and the zero fill ends the string. With a declared size of 16, "Color" takes 5 bytes and 11
// zeros follow.
bool SetString(SANE_Handle h, const char* name, const std::string& value) {
  const SANE_Option_Descriptor* d = nullptr;
  const int i = FindOption(h, name, &d);
  if (i < 0 || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap)) return false;
  std::vector<char> buf(std::max<size_t>(d->size, value.size() + 1), 0);
  std::memcpy(buf.data(), value.c_str(), value.size());
  return Sane().control_option(h, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
}

// Sets a numeric option that holds a single word; arrays of words are refused by the size test.
// Fixed-point options carry 16 fraction bits, so 8 is sent as 524288.
bool SetInt(SANE_Handle h, const char* name, int value) {
  const SANE_Option_Descriptor* d = nullptr;
  const int i = FindOption(h, name, &d);
  if (i < 0 || !SANE_OPTION_IS_SETTABLE(d->cap) || d->size != sizeof(SANE_Word)) return false;
  SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : value;
  return Sane().control_option(h, i, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
}

// The resolution the device reports at this moment, rounded to whole dpi when it is fixed-point; 0
// when it can't be read, which ScanPage then stores as no resolution.
int GetDpi(SANE_Handle h) {
  const SANE_Option_Descriptor* d = nullptr;
  const int i = FindOption(h, SANE_NAME_SCAN_RESOLUTION, &d);
  if (i < 0 || d->size != sizeof(SANE_Word)) return 0;
  SANE_Word w = 0;
  if (Sane().control_option(h, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD) return 0;
  return d->type == SANE_TYPE_FIXED ? static_cast<int>(std::lrint(SANE_UNFIX(w))) : w;
}

// A colour mode name offered by the device ("Color", "Colour", "RGB").
std::string ColourMode(SANE_Handle h) {
  const SANE_Option_Descriptor* d = nullptr;
  if (FindOption(h, SANE_NAME_SCAN_MODE, &d) < 0) return {};
  // The device's own spelling is returned, since that is the value it accepts back when the mode
  // is set.
  for (const std::string& m : StringChoices(d))
    if (m == SANE_VALUE_SCAN_MODE_COLOR || m == "Colour" || m == "RGB") return m;
  return {};
}

// Judges by the source's name in lower case, so "Automatic Document Feeder" and "ADF Duplex" both
// match. An empty name, the device's default source, does not count as a feeder.
bool IsFeeder(const std::string& source) {
  std::string lower = source;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("feeder") != std::string::npos || lower.find("adf") != std::string::npos;
}

// Returns one sample as 8 bits; the index counts samples from the start of the row, not bytes. At
// 16 bits the high byte is kept: sample 3 is read from byte 7. At 1 bit the leftmost pixel is the
// top bit: sample 10 is bit 5 of byte 1.
uint8_t Sample(const uint8_t* data, int depth, int64_t index) {
  if (depth == 16) return data[2 * index + 1];  // SANE 16-bit samples are host order (little-endian here)
  if (depth == 1) return (data[index / 8] >> (7 - index % 8)) & 1 ? 0 : 255;  // 1 is black
  return data[index];
}

// Reads one frame until EOF; false on an error or a cancel.
bool ReadFrame(SANE_Handle h, std::vector<uint8_t>& out, const SANE_Parameters& p) {
  out.clear();
  // A device may not know the page length in advance and then gives no positive line count; in
  // that case nothing is reserved and no progress is reported.
  const int64_t expected = p.lines > 0 ? int64_t{p.bytes_per_line} * p.lines : -1;
  if (expected > 0) out.reserve(static_cast<size_t>(expected));
  std::vector<SANE_Byte> buf(64 * 1024);
  TState& s = State();
  int64_t lastRow = -1;
  for (;;) {
    SANE_Int len = 0;
    const SANE_Status st = Sane().read(h, buf.data(), static_cast<SANE_Int>(buf.size()), &len);
    if (st == SANE_STATUS_EOF) return true;
    if (st != SANE_STATUS_GOOD) {
      s.lastError = Sane().strstatus(st);
      return false;
    }
    // A read may return fewer bytes than asked for, so only the reported length is appended.
    out.insert(out.end(), buf.begin(), buf.begin() + len);
    if (expected > 0 && p.bytes_per_line > 0) {
      // Progress is reported when the number of complete rows has changed, not after each small
      // read. At 2550 bytes per row, 5100 bytes make row 2, and 5200 bytes still do.
      const int64_t row = static_cast<int64_t>(out.size()) / p.bytes_per_line;
      if (row != lastRow) {
        lastRow = row;
        if (!ReportTo(s.progress, static_cast<float>(out.size()) / static_cast<float>(expected))) {
          Sane().cancel(h);
          return false;
        }
      }
    }
  }
}

// One page, all its frames, as a packed 24-bit DIB; null on failure.
void* ScanPage(SANE_Handle h, bool& noDocuments) {
  TState& s = State();
  noDocuments = false;
  std::vector<uint8_t> planes[3];
  std::vector<uint8_t> interleaved;
  SANE_Parameters p{};
  int width = 0, height = 0;
  bool gray = false;
  // A one-pass device is done after one frame; a three-pass device delivers red, green and blue as
  // separate frames, each with its own start, until one is marked as the last.
  for (bool first = true;; first = false) {
    const SANE_Status st = Sane().start(h);
    if (st != SANE_STATUS_GOOD) {
      s.lastError = Sane().strstatus(st);
      noDocuments = st == SANE_STATUS_NO_DOCS;
      if (!first) Sane().cancel(h);
      return nullptr;
    }
    // The parameters are asked for after the start because SANE guarantees them only from then on;
    // before it they are estimates.
    if (Sane().get_parameters(h, &p) != SANE_STATUS_GOOD || p.pixels_per_line <= 0 ||
        (p.depth != 1 && p.depth != 8 && p.depth != 16)) {
      s.lastError = "unsupported scan parameters";
      Sane().cancel(h);
      return nullptr;
    }
    std::vector<uint8_t> data;
    if (!ReadFrame(h, data, p)) {
      Sane().cancel(h);
      return nullptr;
    }
    width = p.pixels_per_line;
    // The height comes from the bytes that arrived, which also covers pages of unknown length. An
    // incomplete last row is dropped: 1000 bytes at 300 per row give 3 lines.
    const int lines = p.bytes_per_line > 0 ? static_cast<int>(data.size() / static_cast<size_t>(p.bytes_per_line)) : 0;
    if (first) height = lines;
    // The shortest frame decides the height, so the pixel loop can't read beyond the end of any
    // plane.
    height = std::min(height, lines);
    switch (p.format) {
      case SANE_FRAME_RGB: interleaved = std::move(data); break;
      case SANE_FRAME_GRAY: interleaved = std::move(data); gray = true; break;
      case SANE_FRAME_RED: planes[0] = std::move(data); break;
      case SANE_FRAME_GREEN: planes[1] = std::move(data); break;
      case SANE_FRAME_BLUE: planes[2] = std::move(data); break;
      default: Sane().cancel(h); return nullptr;
    }
    if (p.last_frame) break;
  }
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFOHEADER hdr = MakeHeader24(width, height);
  const int dpi = GetDpi(h);
  // Converts dots per inch to dots per metre: 300 dpi gives 11811.02, stored as 11811.
  hdr.biXPelsPerMeter = hdr.biYPelsPerMeter = static_cast<int32_t>(std::nearbyint(dpi * 39.370078740157L));
  const uint64_t rowBytes = static_cast<uint64_t>(TDIBImage::RowBytesOf(hdr));
  // A packed DIB is the 40-byte header followed directly by the rows.
  void* block = TDIBImage::AllocBlock(40 + rowBytes * static_cast<uint64_t>(height));
  if (!block) {
    s.lastError = "out of memory";
    return nullptr;
  }
  std::memcpy(block, &hdr, sizeof hdr);
  uint8_t* bits = static_cast<uint8_t*>(block) + 40;
  // Neither a colour nor a gray frame arrived, so the picture has to be put together from the
  // separate planes; a plane that never came reads as 0.
  const bool threePass = interleaved.empty();
  for (int y = 0; y < height; ++y) {
    // DIB rows run from bottom to top, so the first scanned row goes to the end of the block.
    uint8_t* dst = bits + static_cast<uint64_t>(height - 1 - y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      uint8_t rgb[3];
      for (int c = 0; c < 3; ++c) {
        if (threePass) {
          rgb[c] = planes[c].empty() ? 0 : Sample(planes[c].data() + int64_t{y} * p.bytes_per_line, p.depth, x);
        } else {
          // In a colour row, pixel 2 has its green at sample 3 * 2 + 1 = 7. A gray row has one
          // sample per pixel, used for all three channels.
          const uint8_t* row = interleaved.data() + int64_t{y} * p.bytes_per_line;
          rgb[c] = Sample(row, p.depth, gray ? x : int64_t{3} * x + c);
        }
      }
      // A DIB stores blue first, SANE red first.
      dst[3 * x] = rgb[2];
      dst[3 * x + 1] = rgb[1];
      dst[3 * x + 2] = rgb[0];
    }
    // Rows are padded to a multiple of 4 bytes: a width of 5 has 15 bytes of pixels and 1 byte to
    // clear.
    std::memset(dst + 3 * width, 0, rowBytes - 3 * static_cast<uint64_t>(width));
  }
  return block;
}
}  // namespace

void TWAIN_SetLibraryName(const std::string& name) {
  // SANE must be shut down before the name changes: Exit() reaches the functions through the
  // current name and would otherwise look in the new library.
  Exit();
  LibraryName() = name;
}

int TWAIN_IsInstalled() { return Init() ? 1 : 0; }

int TWAIN_IsAvailable() {
  if (!Init()) return 0;
  const SANE_Device** devices = nullptr;
  // SANE_TRUE limits the list to devices attached to this computer. The list ends with a null
  // entry, so a null first entry means no device.
  return Sane().get_devices(&devices, SANE_TRUE) == SANE_STATUS_GOOD && devices && devices[0] ? 1 : 0;
}

std::vector<TScanSource> TWAIN_ListSources() {
  std::vector<TScanSource> result;
  if (!Init()) return result;
  const SANE_Device** devices = nullptr;
  if (Sane().get_devices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || !devices) return result;
  for (const SANE_Device** d = devices; *d; ++d) {
    const std::string name = (*d)->name ? (*d)->name : "";
    std::string label = name;
    if ((*d)->vendor && (*d)->model) label = std::string((*d)->vendor) + " " + (*d)->model + " (" + name + ")";
    std::vector<std::string> sources;
    SANE_Handle h = nullptr;
    // Each device is opened briefly to read its sources, but not while a scan source is open.
    // Then, or when opening fails, the device still gets one entry.
    if (!State().handle && Sane().open(name.c_str(), &h) == SANE_STATUS_GOOD) {
      const SANE_Option_Descriptor* desc = nullptr;
      if (FindOption(h, SANE_NAME_SCAN_SOURCE, &desc) >= 0) sources = StringChoices(desc);
      Sane().close(h);
    }
    // With fewer than two sources there is nothing to choose, so the empty source name leaves the
    // device at its default.
    if (sources.size() < 2) {
      result.push_back({name, "", label});
    } else {
      for (const std::string& s : sources) result.push_back({name, s, label + " - " + s});
    }
  }
  return result;
}

void TWAIN_SetSourceChooser(TSourceChooser chooser) { State().chooser = std::move(chooser); }

void TWAIN_SelectImageSource(void*) {
  TState& s = State();
  const std::vector<TScanSource> sources = TWAIN_ListSources();
  if (sources.empty() || !s.chooser) return;
  int current = 0;
  for (size_t i = 0; i < sources.size(); ++i)
    if (sources[i].Device == s.defaultSource.Device && sources[i].Source == s.defaultSource.Source)
      current = static_cast<int>(i);
  const int chosen = s.chooser(sources, current);
  // A cancel (-1) or an index outside the list leaves the remembered source unchanged.
  if (chosen >= 0 && chosen < static_cast<int>(sources.size())) s.defaultSource = sources[chosen];
}

TScanSource TWAIN_DefaultSource() { return State().defaultSource; }
void TWAIN_SetDefaultSource(const TScanSource& source) { State().defaultSource = source; }

int TWAIN_OpenDefaultSource(void*) {
  TState& s = State();
  if (!Init()) return 0;
  if (s.handle) {
    Sane().close(s.handle);
    s.handle = nullptr;
  }
  // Works on a copy: when no device is remembered, the first one found is used for this session
  // without becoming the default.
  TScanSource source = s.defaultSource;
  if (source.Device.empty()) {
    const SANE_Device** devices = nullptr;
    if (Sane().get_devices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || !devices || !devices[0]) return 0;
    source.Device = devices[0]->name;
  }
  const SANE_Status st = Sane().open(source.Device.c_str(), &s.handle);
  if (st != SANE_STATUS_GOOD) {
    s.lastError = Sane().strstatus(st);
    // The other functions take a non-null handle as an open device, so a failed open must leave
    // null.
    s.handle = nullptr;
    return 0;
  }
  if (!source.Source.empty()) SetString(s.handle, SANE_NAME_SCAN_SOURCE, source.Source);
  s.openSource = source;
  // Each open switches multi-page transfer off, so TWAIN_SetMultiTransfer has to be called after
  // it.
  s.multiTransfer = false;
  s.pagesDelivered = 0;
  s.exhausted = false;
  return 1;
}

// Checks that the device offers a colour mode without changing any setting; types other than
// TWPT_RGB get 0.
int TWAIN_NegotiatePixelTypes(int types) {
  TState& s = State();
  if (!s.handle || types != TWPT_RGB) return 0;
  return ColourMode(s.handle).empty() ? 0 : 1;
}

void TWAIN_SetBitDepth(int bits) {
  if (State().handle) SetInt(State().handle, SANE_NAME_BIT_DEPTH, bits);
}

void TWAIN_SetCurrentPixelType(int type) {
  TState& s = State();
  if (!s.handle || type != TWPT_RGB) return;
  const std::string mode = ColourMode(s.handle);
  if (!mode.empty()) SetString(s.handle, SANE_NAME_SCAN_MODE, mode);
  // Setting the mode can reset the depth on some backends.
  SetInt(s.handle, SANE_NAME_BIT_DEPTH, 8);
}

void TWAIN_SetMultiTransfer(int on) { State().multiTransfer = on != 0; }

void TWAIN_SetProgress(TProgress progress) { State().progress = std::move(progress); }

// Once a call has returned null for an open source, later calls do too until the source is opened
// again. A finished page, an empty feeder, a cancel and an error all end this way.
void* TWAIN_AcquireNative(void*, int) {
  TState& s = State();
  if (!s.handle || s.exhausted) return nullptr;
  // A flatbed has one page; a feeder goes on while it has paper.
  if (s.pagesDelivered > 0 && !(s.multiTransfer && IsFeeder(s.openSource.Source))) {
    s.exhausted = true;
    Sane().cancel(s.handle);
    return nullptr;
  }
  bool noDocuments = false;
  void* block = ScanPage(s.handle, noDocuments);
  if (!block) {
    s.exhausted = true;
    Sane().cancel(s.handle);
    return nullptr;
  }
  ++s.pagesDelivered;
  return block;
}

// The default source, the chooser and the progress callback stay set for the next session.
void TWAIN_CloseSourceManager(void*) { Exit(); }

int TWAIN_MessageHook(const void*) { return 0; }

// A later success does not clear the text, so it is meaningful only right after a failure.
std::string TWAIN_LastError() { return State().lastError; }
