#pragma once
// TPlayShowDlg: the "Play Example" dialog. It lists example files the user
// picks, plays one or all of them in a row (optionally round and round until
// Esc), and sets the playback speed.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "base/Configuration.h"
#include "base/MessageBoxes.h"
#include "examples/ShowCom.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QSpinBox;

class TPlayShowDlg : public QDialog {
  Q_OBJECT

 public:
  TPlayShowDlg(TShowList& list, TProgramConfiguration& config, TMessageBoxes& boxes, std::string programFolder,
               QWidget* parent = nullptr);

  static constexpr int HelpContext = 12;

  // Starts the loaded example with the dialog as caller; false when the
  // user declined it (nothing was played).
  std::function<bool()> OnPlay;
  std::function<void(int context)> OnHelp;
  // The open dialog; tests answer it. Gets the start folder.
  std::function<QStringList(const QString& folder)> AskFiles;
  // The wait between the examples of "Play All".
  int PauseBetweenMs = 5000;

  void PlayIndex(int i);
  // Every example that ends, whoever started it.
  void AfterPlay(bool aborted);

  bool PlayingOne = false;
  bool PlayAll = false;
  int NextIndex = 0;
  const std::vector<std::string>& Files() const { return files_; }

  QListWidget* lstFileNames;
  QPushButton* btLoadShow;
  QSpinBox* seSpeed;
  QCheckBox* chbPlayCyclically;
  QPushButton* btPlay;
  QPushButton* btPlayAll;
  QPushButton* btHelp;
  QPushButton* btClose;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void btLoadShowClick();
  void btPlayClick();
  void btPlayAllClick();
  void UpdateButtons();

  TShowList& list_;
  TProgramConfiguration& config_;
  TMessageBoxes& boxes_;
  std::string programFolder_;
  std::vector<std::string> files_;  // the chosen files, line by line
};
