// Opens a picture and marks it with the mouse tools as a person would: a
// reference white and black, two colour regions, an internal and an
// external area and a cut rectangle, then stays open for a screenshot.
//   marks_tour PICTURE [SECONDS]   (run under Xvfb, see scripts/screenshot-marks)
//   marks_tour --cursors OUT.png   (the tool cursors side by side, enlarged 3 times)
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>

#include "correction/SelectionTools.h"
#include "app/ui/MDIParent.h"
#include "base/ui/ToolCursors.h"
#include "app/ui/ImageFileCommands.h"

namespace {
void Send(QWidget* view, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, p, view->mapToGlobal(p), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(view, &e);
}

void Drag(QWidget* view, QPoint from, QPoint to) {
  Send(view, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
  Send(view, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  for (int i = 1; i <= 4; ++i)
    Send(view, QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::LeftButton);
  Send(view, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  if (QString(argv[1]) == "--cursors" && argc > 2) {
    const char* names[] = {"ZOOMIN", "ZOOMOUT", "CROSSW", "CROSSB", "CROSSG", "CROSSRECT",
                           "FROMIMAGE", "CROSSA", "CLIPPERS", "EYEDROPPER"};
    QPixmap strip(10 * 40, 40);
    strip.fill(QColor(150, 150, 150));
    QPainter p(&strip);
    for (int i = 0; i < 10; ++i) {
      const QCursor c = ToolCursor(names[i]);
      p.drawPixmap(40 * i + 4, 4, c.pixmap());
      p.fillRect(40 * i + 4 + c.hotSpot().x(), 4 + c.hotSpot().y(), 1, 1, Qt::magenta);
    }
    p.end();
    return strip.scaled(strip.size() * 3).save(argv[2]) ? 0 : 1;
  }
  TfrmMDIParent w(QDir::tempPath().toStdString());
  w.Config().ShowTipsAtStartup = false;
  w.Config().PromptToSave = false;
  w.resize(900, 700);
  w.show();
  QApplication::processEvents();
  w.FileCommands().OpenImageFile(argv[1]);
  TfrmMDIChild* c = w.ActiveImageWindow();
  if (!c) return 1;
  c->SetZoom(2);
  c->AdjustWindowSize();
  QApplication::processEvents();
  QWidget* view = c->Canvas()->viewport();
  const struct {
    int mode;
    QPoint from, to;
  } marks[] = {
      {tmInternalArea, {20, 20}, {330, 250}},  {tmExternalArea, {200, 150}, {290, 220}},
      {tmRefWhite, {60, 40}, {110, 80}},       {tmRefBlack, {240, 40}, {290, 70}},
      {tmColorRegions, {40, 160}, {90, 200}},  {tmColorRegions, {120, 170}, {170, 230}},
      {tmCutFragment, {180, 100}, {400, 262}},
  };
  for (const auto& m : marks) {
    w.SetToolMode(m.mode);
    Drag(view, m.from, m.to);
  }
  w.SetToolMode(tmRefWhite);
  // The pointer read-out of a point on the picture.
  Send(view, QEvent::MouseMove, {150, 120}, Qt::NoButton, Qt::NoButton);
  QTimer::singleShot((argc > 2 ? std::atoi(argv[2]) : 10) * 1000, &app, [&] { std::_Exit(0); });
  return app.exec();
}
