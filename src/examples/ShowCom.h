#pragma once
// The example: a script of pointer actions, notes, pauses and pictures to
// open, with the settings it starts from, and its ".shw" file. The records
// are a file format: read and written field by field, little-endian, with
// padding and reserved bytes kept as read so that a file saves back byte for
// byte.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/MessageBoxes.h"
#include "base/MyList.h"
#include "base/Stream.h"

constexpr char ExampleSignature[6] = {'T', 'W', 'S', 'H', 'O', 'W'};
constexpr int32_t ExampleVersion = 4;
constexpr size_t ExampleTitleBytes = 51;
constexpr size_t ExampleTitleMaxLength = 50;

struct ExampleHeader {
  int32_t Version = ExampleVersion;
  int32_t RecordedScreenWidth = 0;
  int32_t RecordedScreenHeight = 0;
  int32_t RecordedToolbarX = 0;     // left of tbInformation: horizontal scaling reference
  int32_t RecordedPanelHeight = 0;  // height of LowPanel: vertical scaling reference
  uint8_t RecordedWindowState = 0;  // 0 normal, 1 minimized, 2 maximized
  uint8_t Padding1[3] = {};
  int32_t Reserved = 0;
  char Title[ExampleTitleBytes] = {};  // zero-terminated, at most 50 characters
  uint8_t Padding2 = 0;
};
static_assert(sizeof(ExampleHeader) == 80);
static_assert(offsetof(ExampleHeader, RecordedWindowState) == 20);
static_assert(offsetof(ExampleHeader, Reserved) == 24);
static_assert(offsetof(ExampleHeader, Title) == 28);
static_assert(offsetof(ExampleHeader, Padding2) == 79);

// The title as text: up to the first zero, never past the field, at most 50
// characters.
std::string ExampleTitle(const ExampleHeader& header);
// Stores at most 50 characters and zeros the rest of the field.
void SetExampleTitle(ExampleHeader& header, const std::string& title);

enum TShowCommandKind : uint8_t { ckMouse = 0, ckNote = 1, ckDelay = 2, ckOpenFile = 3 };

enum TShowAction : uint8_t {
  saLButtonDown = 0,
  saLButtonUp = 1,
  saLButtonClick = 2,
  saLButtonDblClk = 3,
  saRButtonDown = 4,
  saRButtonUp = 5,
  saRButtonClick = 6,
  saRButtonDblClk = 7,
  saMouseMove = 8,
  saMoveWindow = 9,
};
constexpr int ShowActionCount = 10;

enum TShowAnchor : uint8_t {
  snNone = 0,
  snTopLeft = 1,
  snBottomLeft = 2,
  snDialog = 3,
  snChildImage = 4,
  snRelative = 5,
  snChildTopLeft = 6,
  snChildTopRight = 7,
  snPanorama = 8,
  snOpen = 9,  // 9 ... 43: controls of the main window
  snSaveAs,
  snPrint,
  snPrintAll,
  snZoomIn,
  snZoom1to1,
  snZoomOut,
  snAdjustWindowSize,
  snZoomToFitWindow,
  snEyedropper,
  snCutFragment,
  snInternalArea,
  snExternalArea,
  snDeleteAreas,
  snStart,
  snRepeat,
  snNextWindow,
  snTile,
  snCloseAll,
  snInformation,
  snMakeExample,
  snCreateNewImage,
  snFromImage,
  snImageOperation,
  snSelectRegions,
  snWhite,
  snGray,
  snBlack,
  snAuto,
  snPageImage,
  snPageLayer,
  snGrboxGamma,
  snGrboxLayerRange,
  snGrboxLayerPasses,
  snParameters = 43,
};
constexpr int ShowAnchorCount = 44;
constexpr int FirstControlAnchor = snOpen;
constexpr int LastControlAnchor = snParameters;

struct TShowCmdMouse {
  uint8_t Kind = ckMouse;
  uint8_t Action = 0;
  uint8_t Anchor = 0;
  uint8_t Padding1 = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t WindowNumber = -1;  // WindowId of the active image window; -1: none open
  uint8_t ScaleX = 0;          // 1: X follows the tool-bar reference
  uint8_t ScaleY = 0;          // 1: Y follows the lower panel's reference
  uint8_t AnchorData[20] = {};  // snPanorama: sub-anchor byte, 3 unused, int32 zoom, 12 unused
  uint8_t Padding2[2] = {};
};
static_assert(sizeof(TShowCmdMouse) == 40);
static_assert(offsetof(TShowCmdMouse, X) == 4);
static_assert(offsetof(TShowCmdMouse, WindowNumber) == 12);
static_assert(offsetof(TShowCmdMouse, ScaleX) == 16);
static_assert(offsetof(TShowCmdMouse, AnchorData) == 18);
static_assert(offsetof(TShowCmdMouse, Padding2) == 38);

struct TShowCmdNote {
  uint8_t Kind = ckNote;
  uint8_t Padding[3] = {};
  int32_t DisplayTime = 0;  // milliseconds
  std::string Text;         // plain text; lines end in CR LF
};

struct TShowCmdDelay {
  uint8_t Kind = ckDelay;
  uint8_t Padding[3] = {};
  int32_t Duration = 0;  // milliseconds
};
static_assert(sizeof(TShowCmdDelay) == 8);

struct TShowCmdOpenFile {
  uint8_t Kind = ckOpenFile;
  uint8_t Padding[3] = {};
  std::string Path;  // full path; the file holds only its last component
};

using TShowCommand = std::variant<TShowCmdMouse, TShowCmdNote, TShowCmdDelay, TShowCmdOpenFile>;

inline TShowCommandKind CommandKind(const TShowCommand& c) { return static_cast<TShowCommandKind>(c.index()); }

// The editor's names; empty for codes outside the tables.
std::string ActionName(int code);
std::string AnchorName(int code);
// objectName of the main window's control that anchors 9 ... 43 name;
// empty for other codes.
std::string AnchorControlName(int code);

// Everything but the last path component ('/' or '\' separated). Empty when
// nothing usable is left.
std::string ExampleFileNamePart(const std::string& path);

enum TExampleResult {
  exOk = 0,
  exNotOpened = -1,   // the file cannot be opened: no message
  exNotExample = -2,  // signature mismatch
  exBadVersion = -3,
  exReadError = -4,
  exNotCreated = -5,  // the file cannot be created: no message
  exWriteError = -6,
};
// The message for a code, naming fileName; empty where none is shown.
std::string ExampleResultMessage(int code, const std::string& fileName);

class TShowList : public TMyList<TShowCommand> {
 public:
  std::string FileName;          // file loaded from or last saved to; empty: untitled
  std::vector<uint8_t> Settings;  // configuration block, then collection block
  ExampleHeader Header;
  bool HeaderOnly = false;  // loading stops after the header

  // Empties commands, Settings, FileName and the title; the rest of the
  // header stays.
  void Reset();

  // Codes as above. A failed load leaves no commands and no settings, and
  // FileName empty.
  int LoadExampleFile(const std::string& path);
  int CheckExampleFile(const std::string& path);
  int SaveExampleFile(const std::string& path);

  // The same, showing the message of a failure (if it has one) on boxes;
  // true on success.
  bool LoadExample(const std::string& path, TMessageBoxes* boxes);
  bool CheckExample(const std::string& path, TMessageBoxes* boxes);
  bool SaveExample(const std::string& path, TMessageBoxes* boxes);

  int AddMouse(const TShowCmdMouse& command);
  int AddNote(int32_t displayTime, const std::string& text);
  int AddDelay(int32_t milliseconds);
  int AddOpenFile(const std::string& path);

  // Whole example without its file: signature, header, commands, settings.
  // The folder of FileName completes the names of pictures to open.
  int ReadExample(TStream& stream);
  int WriteExample(TStream& stream) const;

  bool LoadFromStream(TStream& stream) override { return ReadExample(stream) == exOk; }
  bool SaveToStream(TStream& stream) const override { return WriteExample(stream) == exOk; }
  std::unique_ptr<TShowCommand> ReadItem(TStream& stream) override;
  bool WriteItem(TStream& stream, const TShowCommand& item) const override;

 private:
  int Load(const std::string& path, bool headerOnly);
  std::string folder_;  // folder of the file being read, with its separator
};
