#pragma once
// Rotate, resize, resolution and cut of the active picture, with their
// dialogs and the common run (progress, new window or replacement).
#include <functional>
#include <memory>
#include <string>

#include "image/DIBImage.h"

class TMainWindowInterface;
class TfrmMDIChild;

class TGeometryCommands {
 public:
  explicit TGeometryCommands(TMainWindowInterface& main) : main_(main) {}
  void Rotate(int angle);
  void Resize();
  void Resolution();
  void Cut();

 private:
  using TKernel = std::function<int(const TDIBImage&, std::unique_ptr<TDIBImage>&)>;
  // Runs kernel on the window's picture under the progress dialog and
  // delivers the result to a new window or into the same one.
  void Run(TfrmMDIChild* w, const std::string& title, const TKernel& kernel);
  TMainWindowInterface& main_;
};
