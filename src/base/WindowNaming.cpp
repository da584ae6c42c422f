/*
 * Numbers new image windows and staggers them diagonally.
 */
#include "base/WindowNaming.h"

std::string TWindowNaming::NextNewName() {
  std::string name = "New " + std::to_string(NameCounter);
  NameCounter = NameCounter == 99 ? 0 : NameCounter + 1;
  return name;
}

TPoint TWindowNaming::TakePosition(int& windowId) {
  // Slot 7 gives (154, 154); the next is (0, 0).
  TPoint p{22 * CascadeSlot, 22 * CascadeSlot};
  CascadeSlot = CascadeSlot == 7 ? 0 : CascadeSlot + 1;
  windowId = NextWindowId++;
  return p;
}
