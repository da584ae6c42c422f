#include "base/ui/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>

QPoint CornerOnSomeScreen(QPoint corner) {
  // A point a little inside the caption: the corner itself may sit on a
  // screen's last pixel with nothing of the window showing.
  const QPoint caption = corner + QPoint(40, 10);
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().contains(caption)) return corner;
  if (const QScreen* primary = QGuiApplication::primaryScreen()) return primary->availableGeometry().topLeft();
  return corner;
}
