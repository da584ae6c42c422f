#pragma once
// What the example engine, the player and the Examples menu need of the main
// window beyond the common interface: the collection, closing and opening
// image windows, its controls and its caption. The main window implements
// it; tests may fake it.
#include <QPoint>
#include <QString>
#include <cstdint>
#include <string>

#include "correction/RefLists.h"
#include "correction/ui/MainWindowInterface.h"

class QMdiArea;
class QWidget;

class TExampleHost {
 public:
  virtual ~TExampleHost() = default;
  virtual TMainWindowInterface& Main() = 0;
  virtual QMdiArea* MdiArea() const = 0;

  virtual TRefColorList& Collection() = 0;
  // The collection's file name (empty: none) and whether it changed since.
  virtual std::string& CollectionFileName() = 0;
  virtual bool& CollectionModified() = 0;
  // Shows the collection again after it was replaced.
  virtual void CollectionReplaced() = 0;
  // The configuration into the controls and the window (not the collection).
  virtual void ApplyConfigurationToControls() = 0;

  // Closes every image window as "C&lose all" does (asking to save each
  // unsaved picture); false when one stays open.
  virtual bool CloseAllImageWindows() = 0;
  // Opens a picture file in a new image window; false (after its message)
  // when it cannot.
  virtual bool OpenImageFile(const std::string& path) = 0;

  // A control of the main window by objectName (anchors 9 ... 43); null
  // when there is none.
  virtual QWidget* AnchorControl(const QString& objectName) const = 0;
  virtual QWidget* LowPanel() const = 0;

  // The main window's caption without the playing note.
  virtual QString NormalCaption() const = 0;
  // The main window's PlayingExample flag.
  virtual void SetPlayingExample(bool playing) = 0;
  // The main window's RecordingExample and RecordingSuspended flags.
  virtual void SetRecordingExample(bool recording, bool suspended) = 0;
  // The configuration brought up to date from the windows, as before it is
  // written to its file.
  virtual void UpdateConfigurationFromWindows() = 0;
};

// The panorama window's anchors, for playback and recording; false, null:
// the window is not shown.
class TPanoramaAnchors {
 public:
  virtual ~TPanoramaAnchors() = default;
  virtual QWidget* Window() const = 0;
  // Screen point of (x, y) relative to the part anchorData names.
  virtual bool PanoramaAnchorToPoint(int x, int y, const uint8_t anchorData[20], QPoint& screen) const = 0;
  // The part under a screen point: the point relative to it, its anchor
  // data, and whether each axis follows the tool-bar and panel references.
  virtual bool PanoramaPointToAnchor(const QPoint& screen, QPoint& relative, uint8_t anchorData[20], bool& scaleX,
                                     bool& scaleY) const = 0;
};
