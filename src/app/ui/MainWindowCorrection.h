#pragma once
// Connects the lower panel and processing control to the main window: the
// tool switch, help, the collection menu commands, Repeat and "Convert to
// Grayscale". Start, the colour message ($049A), the command states, start-up
// and shut-down are single calls in the main window itself.
class TfrmMDIParent;
class TLowerPanel;
class TProcessingRunner;

void ConnectCorrectionControls(TfrmMDIParent& window, TLowerPanel& lower, TProcessingRunner& processing);

// The "Auto" check box's condition for the active window (null: none).
class TfrmMDIChild;
bool AutoCorrectionAllowed(const TfrmMDIChild* active);
