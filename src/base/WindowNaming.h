#pragma once
// Names, cascade positions and ids of new image windows.
#include <cstdint>
#include <string>

#include "base/Rect.h"

struct TWindowNaming {
  int NameCounter = 0;  // 0..99
  int CascadeSlot = 0;  // 0..7
  int NextWindowId = 0;

  // Called when a window is created while none is open.
  void Reset() { NameCounter = CascadeSlot = NextWindowId = 0; }
  // "New %d" with the counter, which then wraps after 99.
  std::string NextNewName();
  // Position of the next window in the MDI client area; advances the slot
  // (wrapping after 7) and hands out the window id.
  TPoint TakePosition(int& windowId);
};
