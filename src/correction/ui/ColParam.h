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

 private:
  void cmb_WhiteChange();
  void cmb_BlackChange();
  void btPhotoClick();

  TProgramConfiguration& config_;
};
