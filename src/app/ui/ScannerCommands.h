/*
 * Declares the scanner commands. The object keeps a reference to the main window, which must
 * outlive it, and stays registered as source chooser until destroyed.
 */
#pragma once
// "S&elect Source..." and "&Acquire...": scanning through twainlib.
#include <vector>

#include "image/TwainLib.h"

class TMainWindowInterface;

class TScannerCommands {
 public:
  explicit TScannerCommands(TMainWindowInterface& main);
  ~TScannerCommands();
  void SelectSource();
  void Acquire();

 private:
  int ChooseSource(const std::vector<TScanSource>& sources, int current);
  TMainWindowInterface& main_;
};
