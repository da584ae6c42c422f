/*
 * Sends pointer reads and moves to one process-wide handler; either of its functions, when empty,
 * falls back to QCursor independently of the other.
 */
#include "base/ui/PointerPosition.h"

#include <QCursor>

namespace {
TPointerHandler& Handler() {
  static TPointerHandler handler;
  return handler;
}
}  // namespace

QPoint PointerPos() { return Handler().Pos ? Handler().Pos() : QCursor::pos(); }

void SetPointerPos(const QPoint& global) {
  if (Handler().SetPos)
    Handler().SetPos(global);
  else
    QCursor::setPos(global);
}

TPointerHandler SetPointerHandler(TPointerHandler handler) {
  TPointerHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}
