#pragma once
// TOperationPanel: the processing controls of the main window's lower
// panel: the "Image operation" combo box, the reference tool buttons and the
// controls each operation shows, and the floating parameters window. It
// writes every change into the configuration. Start, Repeat and "Create a
// new window" are tool-bar commands of the main window.
#include <QWidget>
#include <functional>

#include "base/Configuration.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TColCorParam;
class TIntEditRule;
class TTenthsEditRule;
class TUpDown;

// Tool modes the panel's buttons stand for.
enum TPanelToolMode { tmNone = 0, tmWhite = 3, tmBlack = 4, tmGray = 5, tmSelectRegions = 6, tmFromImage = 7 };

class TOperationPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TOperationPanel(TProgramConfiguration& config, QWidget* parent = nullptr);
  ~TOperationPanel() override;

  static constexpr int ImageOperationHelpContext = 6;

  // The configuration into the controls, as at start-up (the combo box
  // followed by its change handling, the gamma box in its focus-lost form,
  // the parameters window placed and shown).
  void ApplyConfiguration();
  // The parameters window's position and visibility into the configuration.
  void StoreParamsWindowState();
  // The main window's tool switch shows its mode here: the button of modes
  // 3..7 goes down, every other mode releases them all.
  void ShowToolMode(int mode);
  // The main window's command states: the reference tools need an image
  // window; "Auto" also needs an unprocessed picture without both a
  // reference white and a reference black.
  void UpdateCommandStates(bool imageWindow, bool autoAllowed);
  // Sets the gamma box's text (after a correction run: "1.00").
  void SetGammaText(const QString& text);

  QComboBox* cmbImageOperation;
  QToolButton* btWhite;
  QToolButton* btBlack;
  QToolButton* btGray;
  QToolButton* btSelectRegions;
  QToolButton* btFromImage;
  QCheckBox* cbAuto;
  QGroupBox* page_Image;
  QRadioButton* rbColor;
  QRadioButton* rbColorAndBrightness;
  QGroupBox* page_Layer;
  QLineEdit* edt_LayerRange;
  TUpDown* ud_LayerRange;
  QWidget* ColCorParamPanel;
  QLineEdit* edt_Gamma;
  TUpDown* ud_Gamma;
  QToolButton* btParameters;
  QWidget* FilterPanel;
  QLineEdit* edt_FilterRange;
  TUpDown* ud_FilterRange;
  QLineEdit* edt_FilterPasses;
  TUpDown* ud_FilterPasses;
  TColCorParam* ParamsWindow;

  // The panel asks the main window to switch the image windows' tool.
  std::function<void(int mode)> OnToolMode;
  std::function<void(int context)> OnHelp;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void cmbImageOperationChange();
  // Shows the controls of operation op (hidden ones take no room).
  void ShowOperationControls(int op);
  // The panel keeps one size, the largest any operation needs, so that
  // changing the operation moves neither the panel's height nor what
  // stands beside it.
  void FixSizeAcrossOperations();
  // Places the parameters window where the configuration has it and shows
  // or hides it; it floats above the main window, so this waits until that
  // window is shown.
  void PlaceParamsWindow();
  void ShowParamsWindow();
  void SwitchTool(int mode);
  void btParametersClick();

  TProgramConfiguration& config_;
  QWidget* referenceButtons_;
  TIntEditRule* layerRule_;
  TIntEditRule* filterRangeRule_;
  TIntEditRule* filterPassesRule_;
  TTenthsEditRule* gammaRule_;
  bool paramsPending_ = false;  // placed once the panel is shown
};
