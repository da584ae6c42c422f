#pragma once
// "S&elect Source..." and "&Acquire...": scanning through twainlib.
#include <vector>

#include "image/TwainLib.h"

class TfrmMDIParent;

class TScannerCommands {
 public:
  explicit TScannerCommands(TfrmMDIParent& main);
  ~TScannerCommands();
  void SelectSource();
  void Acquire();

 private:
  int ChooseSource(const std::vector<TScanSource>& sources, int current);
  TfrmMDIParent& main_;
};
