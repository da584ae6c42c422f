#pragma once
// The rules of recording an example that need no windows: which commands a
// pointer message adds to the example, and where a point is anchored so that
// playback finds it again on a main window of another size or place. The
// live program reports its messages as TRecordedEvent and answers questions
// about its windows through TRecordingGeometry.
#include <cstdint>
#include <optional>

#include "base/Rect.h"
#include "examples/Playback.h"
#include "examples/ShowCom.h"

// Pointer messages as the recorder sees them. The last three stand for a
// menu command of the main window, a highlighted menu item and a command of
// a pop-up menu; they carry no window and no hit test.
enum TRecordedMessage : uint8_t {
  rmMouseMove,
  rmNcMouseMove,
  rmLButtonDown,
  rmLButtonUp,
  rmLButtonDblClk,
  rmRButtonDown,
  rmRButtonUp,
  rmRButtonDblClk,
  rmNcLButtonDown,
  rmNcLButtonUp,
  rmNcLButtonDblClk,
  rmNcRButtonDown,
  rmNcRButtonUp,
  rmNcRButtonDblClk,
  rmMenuCommand,   // $049E
  rmMenuSelect,    // $04A0
  rmPopupCommand,  // $04A1
};

// Where on a window's frame a non-client press lies.
enum THitTest : int { htNowhere = 0, htClient = 1, htCaption = 2, htMinButton = 8, htMaxButton = 9, htClose = 20 };

struct TRecordedEvent {
  TRecordedMessage Message = rmMouseMove;
  TPoint Pointer;               // screen, logical pixels: where the last pointer event put the pointer
  int HitTest = htNowhere;      // non-client presses
  bool OnMainWindow = false;    // a non-client message of the main window itself
  bool OnImageWindow = false;   // the message belongs to the image window numbered Window
  int32_t Window = -1;          // WindowId of that window, else of the active image window; -1: none open
  bool LeftButtonHeld = false;  // rmMouseMove: the left button is still down
};

enum TActiveForm { afMain, afDialog, afPanorama, afOther };

// What anchoring needs of the live program beyond what playback asks.
class TRecordingGeometry : public TPlaybackGeometry {
 public:
  virtual TActiveForm ActiveForm() const = 0;
  // The client rectangle, in screen coordinates, of the control that anchor
  // 9 ... 43 names; none when it is absent or hidden.
  virtual std::optional<TRect> ControlRect(int anchor) const = 0;
  // The image operation's list is dropped down.
  virtual bool ImageOperationListShown() const = 0;
  // Top edge of the lower panel, screen y.
  virtual int32_t LowPanelTop() const = 0;
  virtual std::optional<TPoint> ScreenToImage(int32_t windowNumber, TPoint screen) const = 0;
  // The panorama window's part under the point: fills X, Y, AnchorData and
  // the scale flags of m; false when there is no panorama window.
  virtual bool PanoramaPointToAnchor(TPoint screen, TShowCmdMouse& m) const = 0;
};

// Anchors point p for message e: a template mouse command with Anchor, X, Y,
// ScaleX, ScaleY, AnchorData and WindowNumber (e.Window) set. preset is
// snNone, snTopLeft or snRelative. Only visible controls match: a hidden
// widget keeps a stale geometry. snRelative is taken against the example's
// last command that is not relative, as playback resolves it.
TShowCmdMouse LocateAnchor(const TShowList& list, const TRecordingGeometry& g, TPoint p, const TRecordedEvent& e,
                           uint8_t preset = snNone);

// The message table: what one message adds to the example.
class TRecordingRules {
 public:
  static constexpr int32_t ClickDelay = 1000;
  // A press on an image window's title bar was recorded: the end of the
  // drag becomes a MOVEWINDOW command.
  bool CaptionMoveStarted = false;

  void Record(TShowList& list, const TRecordedEvent& e, const TRecordingGeometry& g);
};

// Before the open command's dialog: deletes trailing commands, newest first,
// until one mouse command whose action is LBUTTONDOWN or LBUTTONCLICK has
// been deleted (the click that invoked it) or the example is empty. It stops
// before an open-file command: an earlier picture is never taken away.
void DeleteInvokingClick(TShowList& list);
