#pragma once
// The arithmetic of playing an example that needs no windows: where a stored
// mouse command acts on the current screen, how a pointer glide steps, what
// a drag needs scrolled into view, and the settings an example starts from.
// The live program answers the questions about its windows through
// TPlaybackGeometry.
#include <optional>
#include <string>

#include "base/Configuration.h"
#include "base/Rect.h"
#include "correction/RefLists.h"
#include "examples/ShowCom.h"

// Screen geometry of the running program, in logical pixels. Windows are
// measured by their client geometry: frames differ between window managers.
class TPlaybackGeometry {
 public:
  virtual ~TPlaybackGeometry() = default;
  virtual int32_t ToolbarX() const = 0;     // current left of tbInformation
  virtual int32_t PanelHeight() const = 0;  // current height of LowPanel
  virtual TRect ScreenRect() const = 0;
  virtual TRect MainWindowRect() const = 0;  // screen
  // The active dialog, in screen coordinates; none: no dialog.
  virtual std::optional<TRect> DialogRect() const = 0;
  // The image window numbered windowNumber, or the last one when none has
  // that number; none when no image window is open. Screen coordinates.
  virtual std::optional<TRect> ChildRect(int32_t windowNumber) const = 0;
  virtual std::optional<TPoint> ImageToScreen(int32_t windowNumber, TPoint imagePoint) const = 0;
  // none: no panorama window.
  virtual std::optional<TPoint> PanoramaAnchorToPoint(TPoint p, const uint8_t anchorData[20]) const = 0;
  // A control of the main window by anchor code 9 ... 43; none when absent.
  virtual std::optional<TPoint> ControlToScreen(int anchor, TPoint clientPoint) const = 0;
};

// round(current × value ÷ recorded), halves to even; a recorded reference of
// 0 scales nothing.
int32_t ScaleCoordinate(int32_t value, int32_t current, int32_t recorded);

// Where the mouse command at index acts, clamped to the screen. None for a
// command that is not a mouse command, or one whose window is not there (an
// image window anchor with no image window open, snPanorama without the
// panorama window, a control that does not exist): playback skips it.
std::optional<TPoint> CommandScreenPoint(const TShowList& list, int index, const TPlaybackGeometry& geometry);

// One glide step from pointer toward target at the given speed: at most
// max(speed, 2) pixels, straight toward the target, landing exactly on it
// when within reach.
TPoint GlideStep(TPoint pointer, TPoint target, int32_t speed);
// Milliseconds between glide steps: 3 at speed 1, 2 at speed 2, else 1.
int GlideInterval(int32_t speed);

// Before a MOUSEMOVE onto an image window: the rectangle in image pixels
// that the following drag (press at index + 1, release at index + 3) or
// click (index + 1) covers, Right and Bottom exclusive. None otherwise.
std::optional<TRect> PreScrollRect(const TShowList& list, int index);

// The start-up settings an example carries: the configuration block in its
// short form, then the collection block.
std::vector<uint8_t> MakeSettingsSnapshot(const TProgramConfiguration& config, const TRefColorList& collection);

struct TSettingsReadResult {
  bool ConfigurationRead = false;  // false: the configuration took its defaults
  bool CollectionRead = false;     // false: the collection is empty
};
// Reads both blocks. The playback speed, the next technique and the
// start-up tips setting stay as they were; so do the two folder strings.
TSettingsReadResult ReadSettingsSnapshot(const std::vector<uint8_t>& settings, TProgramConfiguration& config,
                                         TRefColorList& collection, const std::string& programFolder);
