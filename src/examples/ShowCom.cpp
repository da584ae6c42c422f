/*
 * Turns an example into its file form and back, and keeps the list of commands in memory. A load
 * runs from LoadExample or CheckExample down through Load, which sets FileName, to ReadExample,
 * which takes the signature, the header and the commands by way of ReadItem, then keeps what is
 * left as Settings. A save runs down to WriteExample, and its field order must mirror the reading
 * side exactly. FileName has to be set before ReadExample runs, because folder_ comes from it and
 * ReadItem puts folder_ before picture names. Failures travel up as result codes and become
 * message text only in Report.
 */
#include "examples/ShowCom.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Indexed by TShowAction value, so the order must follow that enum.
constexpr std::array<const char*, ShowActionCount> ActionNames = {
    "LBUTTONDOWN", "LBUTTONUP",     "LBUTTONCLICK", "LBUTTONDBLCLK", "RBUTTONDOWN",
    "RBUTTONUP",   "RBUTTONCLICK",  "RBUTTONDBLCLK", "MOUSEMOVE",    "MOVEWINDOW",
};

struct TAnchorEntry {
  const char* name;
  const char* control;  // objectName in the main window; null below 9
};

// Indexed by TShowAnchor value: entry 9 is snOpen and entry 43 snParameters. A new anchor needs
// its entry at the same position here. Too few entries would still compile and leave null names at
// the end.
constexpr std::array<TAnchorEntry, ShowAnchorCount> Anchors = {{
    {"snNone", nullptr},
    {"snTopLeft", nullptr},
    {"snBottomLeft", nullptr},
    {"snDialog", nullptr},
    {"snChildImage", nullptr},
    {"snRelative", nullptr},
    {"snChildTopLeft", nullptr},
    {"snChildTopRight", nullptr},
    {"snPanorama", nullptr},
    {"snOpen", "tbOpen"},
    {"snSaveAs", "tbSaveAs"},
    {"snPrint", "tbPrint"},
    {"snPrintAll", "tbPrintAll"},
    {"snZoomIn", "tbZoomIn"},
    {"snZoom1to1", "tbZoom1to1"},
    {"snZoomOut", "tbZoomOut"},
    {"snAdjustWindowSize", "tbAdjustWindowSize"},
    {"snZoomToFitWindow", "tbZoomToFitWindow"},
    {"snEyedropper", "tbEyedropper"},
    {"snCutFragment", "tbCutFragment"},
    {"snInternalArea", "tbInternalArea"},
    {"snExternalArea", "tbExternalArea"},
    {"snDeleteAreas", "btDeleteAreas"},
    {"snStart", "btStart"},
    {"snRepeat", "btRepeat"},
    {"snNextWindow", "btNextWindow"},
    {"snTile", "btTile"},
    {"snCloseAll", "btCloseAll"},
    {"snInformation", "tbInformation"},
    {"snMakeExample", "tbMakeExample"},
    {"snCreateNewImage", "cmbCreateNewImage"},
    {"snFromImage", "btFromImage"},
    {"snImageOperation", "cmbImageOperation"},
    {"snSelectRegions", "btSelectRegions"},
    {"snWhite", "btWhite"},
    {"snGray", "btGray"},
    {"snBlack", "btBlack"},
    {"snAuto", "cbAuto"},
    {"snPageImage", "page_Image"},
    {"snPageLayer", "page_Layer"},
    {"snGrboxGamma", "grboxGamma"},
    {"snGrboxLayerRange", "grboxLayerRange"},
    {"snGrboxLayerPasses", "grboxLayerPasses"},
    {"snParameters", "btParameters"},
}};

// ------------------------------------------------------------ byte fields

bool ReadBytes(TStream& s, void* p, size_t n) { return s.Read(p, n); }
bool ReadU8(TStream& s, uint8_t& v) { return s.Read(&v, 1); }
bool ReadI32(TStream& s, int32_t& v) { return s.ReadInt32(v); }
bool WriteU8(TStream& s, uint8_t v) { return s.Write(&v, 1); }

// Takes 80 bytes: five integers (20), the state byte and its padding (24), Reserved (28), the
// title (79) and one last byte. The chain stops at the first short read, leaving the later fields
// at their previous values.
bool ReadHeader(TStream& s, ExampleHeader& h) {
  return ReadI32(s, h.Version) && ReadI32(s, h.RecordedScreenWidth) && ReadI32(s, h.RecordedScreenHeight) &&
         ReadI32(s, h.RecordedToolbarX) && ReadI32(s, h.RecordedPanelHeight) && ReadU8(s, h.RecordedWindowState) &&
         ReadBytes(s, h.Padding1, 3) && ReadI32(s, h.Reserved) && ReadBytes(s, h.Title, ExampleTitleBytes) &&
         ReadU8(s, h.Padding2);
}

bool WriteHeader(TStream& s, const ExampleHeader& h) {
  return s.WriteInt32(h.Version) && s.WriteInt32(h.RecordedScreenWidth) && s.WriteInt32(h.RecordedScreenHeight) &&
         s.WriteInt32(h.RecordedToolbarX) && s.WriteInt32(h.RecordedPanelHeight) &&
         WriteU8(s, h.RecordedWindowState) && s.Write(h.Padding1, 3) && s.WriteInt32(h.Reserved) &&
         s.Write(h.Title, ExampleTitleBytes) && WriteU8(s, h.Padding2);
}

// The mouse record after its kind byte.
bool ReadMouseRest(TStream& s, TShowCmdMouse& m) {
  // With the kind byte already taken by ReadItem, 39 bytes remain of the 40-byte record: 3 single
  // bytes, 12 for the integers, 2 scale flags, 20 of anchor data and 2 of padding.
  return ReadU8(s, m.Action) && ReadU8(s, m.Anchor) && ReadU8(s, m.Padding1) && ReadI32(s, m.X) &&
         ReadI32(s, m.Y) && ReadI32(s, m.WindowNumber) && ReadU8(s, m.ScaleX) && ReadU8(s, m.ScaleY) &&
         ReadBytes(s, m.AnchorData, sizeof m.AnchorData) && ReadBytes(s, m.Padding2, sizeof m.Padding2);
}

bool WriteMouse(TStream& s, const TShowCmdMouse& m) {
  return WriteU8(s, ckMouse) && WriteU8(s, m.Action) && WriteU8(s, m.Anchor) && WriteU8(s, m.Padding1) &&
         s.WriteInt32(m.X) && s.WriteInt32(m.Y) && s.WriteInt32(m.WindowNumber) && WriteU8(s, m.ScaleX) &&
         WriteU8(s, m.ScaleY) && s.Write(m.AnchorData, sizeof m.AnchorData) && s.Write(m.Padding2, sizeof m.Padding2);
}

// The smallest record of any kind: a command count above what the rest of
// the file could hold is refused before anything is read.
constexpr uint64_t SmallestCommandBytes = 8;

// Keeps the trailing slash so that a bare file name can be appended: "/a/b/x.shw" gives "/a/b/". A
// path without a slash gives an empty folder, and pictures then get relative paths.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string ExampleTitle(const ExampleHeader& header) {
  // The search is bounded by the field, as a title read from a file may lack its zero. With all 51
  // bytes in use strnlen gives 51, which is cut to 50.
  const size_t n = std::min(::strnlen(header.Title, ExampleTitleBytes), ExampleTitleMaxLength);
  return std::string(header.Title, n);
}

void SetExampleTitle(ExampleHeader& header, const std::string& title) {
  // Zeroing first removes the tail of a longer earlier title and provides the terminator: a title
  // of 60 bytes fills bytes 0 to 49, and byte 50 stays zero.
  std::memset(header.Title, 0, ExampleTitleBytes);
  std::memcpy(header.Title, title.data(), std::min(title.size(), ExampleTitleMaxLength));
}

std::string ActionName(int code) {
  return code >= 0 && code < ShowActionCount ? ActionNames[static_cast<size_t>(code)] : "";
}

std::string AnchorName(int code) {
  return code >= 0 && code < ShowAnchorCount ? Anchors[static_cast<size_t>(code)].name : "";
}

std::string AnchorControlName(int code) {
  // The range check also keeps the null control entries of anchors 0 to 8 from reaching the
  // std::string constructor, which must not be given a null pointer.
  if (code < FirstControlAnchor || code > LastControlAnchor) return {};
  return Anchors[static_cast<size_t>(code)].control;
}

std::string ExampleFileNamePart(const std::string& path) {
  // Both separators count on every platform, so "C:\pics\a.png" gives "a.png". A path ending in a
  // separator gives an empty string, which ReadItem refuses.
  const auto sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string ExampleResultMessage(int code, const std::string& fileName) {
  switch (code) {
    case exNotExample: return "File " + fileName + " is not a Tintwell Example file.";
    case exBadVersion: return "Incorrect Example version of " + fileName + ".";
    case exReadError: return "Example file " + fileName + " read error.";
    case exWriteError: return "Example file " + fileName + " write error.";
    // Also reached by exOk, exNotOpened and exNotCreated; Report takes the empty text to mean that
    // nothing is shown.
    default: return {};
  }
}

// ------------------------------------------------------------ the list

void TShowList::Reset() {
  Clear();
  Settings.clear();
  FileName.clear();
  std::memset(Header.Title, 0, ExampleTitleBytes);
}

int TShowList::AddMouse(const TShowCmdMouse& command) {
  TShowCmdMouse m = command;
  // The caller's template may carry another Kind; the stored record must agree with its variant
  // alternative.
  m.Kind = ckMouse;
  Add(std::make_unique<TShowCommand>(m));
  return Count() - 1;
}

int TShowList::AddNote(int32_t displayTime, const std::string& text) {
  TShowCmdNote n;
  n.DisplayTime = displayTime;
  n.Text = text;
  Add(std::make_unique<TShowCommand>(std::move(n)));
  return Count() - 1;
}

int TShowList::AddDelay(int32_t milliseconds) {
  TShowCmdDelay d;
  d.Duration = milliseconds;
  Add(std::make_unique<TShowCommand>(d));
  return Count() - 1;
}

int TShowList::AddOpenFile(const std::string& path) {
  TShowCmdOpenFile o;
  o.Path = path;
  Add(std::make_unique<TShowCommand>(std::move(o)));
  return Count() - 1;
}

// Returns null for a short read, an unknown kind or an unusable picture name, and ReadExample then
// rejects the whole example. The kind byte selects the variant alternative, so the ck values must
// stay equal to the variant's indexes, on which CommandKind relies.
std::unique_ptr<TShowCommand> TShowList::ReadItem(TStream& s) {
  uint8_t kind;
  if (!ReadU8(s, kind)) return nullptr;
  switch (kind) {
    case ckMouse: {
      TShowCmdMouse m;
      if (!ReadMouseRest(s, m)) return nullptr;
      return std::make_unique<TShowCommand>(m);
    }
    case ckNote: {
      TShowCmdNote n;
      if (!ReadBytes(s, n.Padding, 3) || !ReadI32(s, n.DisplayTime) || !ReadString(s, n.Text)) return nullptr;
      return std::make_unique<TShowCommand>(std::move(n));
    }
    case ckDelay: {
      TShowCmdDelay d;
      if (!ReadBytes(s, d.Padding, 3) || !ReadI32(s, d.Duration)) return nullptr;
      return std::make_unique<TShowCommand>(d);
    }
    case ckOpenFile: {
      TShowCmdOpenFile o;
      std::string name;
      if (!ReadBytes(s, o.Padding, 3) || !ReadString(s, name)) return nullptr;
      // A picture is always looked for beside the example: a folder or ".."
      // in the stored name would open (and mail) any file.
      name = ExampleFileNamePart(name);
      // Checked after the folder part is cut off: "../x.png" has become "x.png" and passes, while
      // "pics/" has become empty and fails. An embedded zero would end the name early wherever it
      // is used as a C string.
      if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return nullptr;
      o.Path = folder_ + name;
      return std::make_unique<TShowCommand>(std::move(o));
    }
    default:
      // Records carry no length of their own, so an unknown kind cannot be skipped to find the
      // next one.
      return nullptr;
  }
}

bool TShowList::WriteItem(TStream& s, const TShowCommand& item) const {
  if (auto* m = std::get_if<TShowCmdMouse>(&item)) return WriteMouse(s, *m);
  if (auto* n = std::get_if<TShowCmdNote>(&item))
    return WriteU8(s, ckNote) && s.Write(n->Padding, 3) && s.WriteInt32(n->DisplayTime) && WriteString(s, n->Text);
  if (auto* d = std::get_if<TShowCmdDelay>(&item))
    return WriteU8(s, ckDelay) && s.Write(d->Padding, 3) && s.WriteInt32(d->Duration);
  const auto& o = std::get<TShowCmdOpenFile>(item);
  return WriteU8(s, ckOpenFile) && s.Write(o.Padding, 3) && WriteString(s, ExampleFileNamePart(o.Path));
}

int TShowList::ReadExample(TStream& s) {
  // Clear rather than Reset, since FileName must survive: it was set by the caller and supplies
  // the folder below.
  Clear();
  Settings.clear();
  auto fail = [this](int code) {
    // Half an example is no example: Play and "Save as..." must not see it.
    Clear();
    Settings.clear();
    return code;
  };
  char signature[6];
  if (!s.Read(signature, 6) || std::memcmp(signature, ExampleSignature, 6) != 0) return fail(exNotExample);
  // Read into a local first, so a truncated header leaves the current Header as it was. A wrong
  // version is noticed only after the copy, so Header then holds the rejected file's values.
  ExampleHeader header;
  if (!ReadHeader(s, header)) return fail(exReadError);
  Header = header;
  if (Header.Version != ExampleVersion) return fail(exBadVersion);
  if (HeaderOnly) return exOk;

  folder_ = FolderOf(FileName);
  int32_t count;
  if (!s.ReadInt32(count) || count < 0) return fail(exReadError);
  const auto remaining = s.Remaining();
  // The product is formed in 64 bits, where even the largest int32 count cannot overflow. A count
  // of 100 needs at least 800 bytes left in the stream.
  if (!remaining || static_cast<uint64_t>(count) * SmallestCommandBytes > *remaining) return fail(exReadError);
  for (int32_t i = 0; i < count; ++i) {
    auto item = ReadItem(s);
    if (!item) return fail(exReadError);
    Add(std::move(item));
  }
  const auto rest = s.Remaining();
  if (!rest) return fail(exReadError);
  // The settings have no stored length: everything after the last command belongs to them, so
  // nothing else may follow an example in its stream. An empty remainder is valid.
  Settings.resize(static_cast<size_t>(*rest));
  if (!Settings.empty() && !s.Read(Settings.data(), Settings.size())) return fail(exReadError);
  return exOk;
}

int TShowList::WriteExample(TStream& s) const {
  // The base class must be named here: the SaveToStream override calls WriteExample, so an
  // unqualified call would recurse without end.
  bool ok = s.Write(ExampleSignature, 6) && WriteHeader(s, Header) && TMyList::SaveToStream(s);
  if (ok && !Settings.empty()) ok = s.Write(Settings.data(), Settings.size());
  return ok ? exOk : exWriteError;
}

int TShowList::Load(const std::string& path, bool headerOnly) {
  FileName = path;
  auto f = TFileStream::OpenRead(path);
  int code = exNotOpened;
  if (f) {
    // ReadExample takes its mode from the member, so the requested mode is put there for one call
    // and the caller's setting restored afterwards.
    const bool saved = HeaderOnly;
    HeaderOnly = headerOnly;
    code = ReadExample(*f);
    HeaderOnly = saved;
  }
  if (code != exOk) FileName.clear();
  return code;
}

int TShowList::LoadExampleFile(const std::string& path) { return Load(path, HeaderOnly); }

int TShowList::CheckExampleFile(const std::string& path) {
  // Emptied before the file is opened, so a check leaves no commands or settings whatever its
  // result, success included.
  Clear();
  Settings.clear();
  return Load(path, true);
}

int TShowList::SaveExampleFile(const std::string& path) {
  FileName = path;
  auto f = TFileStream::Create(path);
  int code = exNotCreated;
  if (f) {
    code = WriteExample(*f);
    // Writing every byte is not enough: the save counts only once Commit succeeds, and Commit is
    // not called after a failed write.
    if (code == exOk && !f->Commit()) code = exWriteError;
  }
  if (code != exOk) FileName.clear();
  return code;
}

namespace {
// The result depends on the code alone, so a null boxes only suppresses the message.
bool Report(int code, const std::string& path, TMessageBoxes* boxes) {
  const std::string text = ExampleResultMessage(code, path);
  if (!text.empty() && boxes) boxes->ShowError(text);
  return code == exOk;
}
}  // namespace

bool TShowList::LoadExample(const std::string& path, TMessageBoxes* boxes) {
  return Report(LoadExampleFile(path), path, boxes);
}
bool TShowList::CheckExample(const std::string& path, TMessageBoxes* boxes) {
  return Report(CheckExampleFile(path), path, boxes);
}
bool TShowList::SaveExample(const std::string& path, TMessageBoxes* boxes) {
  return Report(SaveExampleFile(path), path, boxes);
}
