#pragma once
// TColCorParam: the floating "Color correction parameters" window. It edits
// six configuration fields directly.
#include <QWidget>
#include <functional>

#include "base/Configuration.h"

class QCheckBox;
class QComboBox;
class QPushButton;

class TColCorParam : public QWidget {
  Q_OBJECT

 public:
  // parent: the widget it floats over (a tool window stays above it).
  TColCorParam(TProgramConfiguration& config, QWidget* parent);

  static constexpr int HelpContext = 2;

  // Shows the six fields again (after the configuration was replaced).
  void ShowConfiguration();
  // Puts the window's frame (title bar included) at p. Before the window
  // manager has framed the window its frame is unknown and Qt would put the
  // client area there instead, one title bar lower than the frame was when
  // it was stored; the place is therefore taken again once the frame is known.
  void MoveFrameTo(QPoint p);

  QComboBox* cmb_White;
  QComboBox* cmb_Black;
  QCheckBox* cb_WhiteHues;
  QCheckBox* cb_BlackHues;
  QCheckBox* cb_WhiteSheet;
  QCheckBox* cb_BlackPaint;
  QPushButton* btPhoto;
  QPushButton* btHelp;

  // "Photo" sets the gamma box of the main window through this.
  std::function<void()> OnPhoto;
  std::function<void(int context)> OnHelp;

 protected:
  bool event(QEvent* e) override;

 private:
  void cmb_WhiteChange();
  void cmb_BlackChange();
  void btPhotoClick();

  TProgramConfiguration& config_;
  QPoint wantedFrame_;
  bool placing_ = false;
};
