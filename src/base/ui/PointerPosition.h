#pragma once
// The pointer position as the program moves it. Normally the system's
// pointer (QCursor); while an example plays, the player's pointer, which on
// platforms that cannot move the system pointer (Wayland, offscreen) is one
// of its own. Code that moves the pointer itself (an image window keeping it
// on its picture during a drag) goes through here so that it moves the
// pointer the user sees.
#include <QPoint>
#include <functional>

QPoint PointerPos();
void SetPointerPos(const QPoint& global);

struct TPointerHandler {
  std::function<QPoint()> Pos;
  std::function<void(const QPoint&)> SetPos;
};
// Installs handler (an empty one restores QCursor); returns the previous one.
TPointerHandler SetPointerHandler(TPointerHandler handler);
