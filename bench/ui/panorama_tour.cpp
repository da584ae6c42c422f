// The panorama window in its states, photographed one after another under
// Xvfb with a window manager: bench/ui/panorama_screenshots.sh OUTPUT_DIR.
// Arguments: OUTDIR and three 24-bit BMP pictures.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QScreen>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/ui/MDIParent.h"
#include "base/ui/ModalRunner.h"
#include "image/Bitmap.h"
#include "panorama/ui/Panorama.h"
#include "panorama/ui/TrackSizeBar.h"

namespace {
QString outDir;

void Settle(int ms = 500) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Save(const QPixmap& pm, const char* name) {
  const QString path = outDir + "/" + name + ".png";
  pm.save(path);
  std::printf("saved %s\n", path.toUtf8().constData());
}

void Shot(const char* name) {
  Settle();
  Save(QGuiApplication::primaryScreen()->grabWindow(0), name);
}

void Key(QWidget* w, int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, m);
  QApplication::sendEvent(w, &press);
}

void Click(QWidget* w, QPoint p) {
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(w, &up);
}

int Tour(TPanoramaForm& f) {
  f.show();
  f.raise();
  f.activateWindow();
  Settle(800);
  TPanoramaModel& m = f.Model();
  // The three parts back where they were taken: (0, 40), (290, 0), (580, 60).
  const TPoint places[] = {{0, 40}, {290, 0}, {580, 60}};
  for (int i = 0; i < 3; ++i) {
    TImagePanoramaData* r = m.FindByListIndex(i);
    m.Move(r, places[i].X - r->Position.X, places[i].Y - r->Position.Y);
  }
  f.UpdateScrollRange();
  f.tbZoom1to1->click();
  Shot("panorama-window");

  // Frame one: the middle picture brought on top and cut at its right and
  // bottom edges with the keys.
  f.btHandPoint->click();
  const TImagePanoramaData* middle = m.FindByListIndex(1);
  const TPoint inside = f.CanvasToClient({middle->Position.X + 250, middle->Position.Y + 300});
  Click(f.CanvasWindow->viewport(), QPoint(inside.X, inside.Y));
  f.HorzTrackSizeBar->SetThumbSide(thsBorder2);
  f.VertTrackSizeBar->SetThumbSide(thsBorder2);
  for (int i = 0; i < 40; ++i) Key(&f, Qt::Key_Left, Qt::ControlModifier);
  for (int i = 0; i < 30; ++i) Key(&f, Qt::Key_Up, Qt::ControlModifier);
  Shot("panorama-frame-one");

  // The track size bar, four times. The middle picture's left edge is cut
  // in as well for the moment, so that grey lies on both sides of the white
  // band. The bar draws one thumb, on the border the keys move: the upper
  // row has it on the left border, the lower one on the right border. Each
  // row joins three parts of the bar: the left end of the ruler, its right
  // end, and the arrow buttons at the bar's end.
  {
    TTrackSizeBar* bar = f.HorzTrackSizeBar;
    const int32_t left = middle->Frame.Left;
    bar->SetThumbSide(thsBorder1);
    for (int i = 0; i < 30; ++i) Key(&f, Qt::Key_Right, Qt::ControlModifier);
    Settle();
    const QImage thumbLeft = bar->grab().toImage();
    bar->SetThumbSide(thsBorder2);
    Settle();
    const QImage thumbRight = bar->grab().toImage();
    const TTrackSizeBarLogic& l = bar->Logic();
    const TRect ruler = l.RulerRect(), arrows = l.UpDownRect();
    const int h = bar->height();
    const QRect parts[] = {QRect(QPoint(ruler.Left - 12, 0), QPoint(l.BandLo() + 40, h - 1)),
                           QRect(QPoint(l.BandHi() - 40, 0), QPoint(ruler.Right + 12, h - 1)),
                           QRect(QPoint(arrows.Left - 12, 0), QPoint(bar->width() - 1, h - 1))};
    const int scale = 4, gap = 6;
    int width = -gap;
    for (const QRect& r : parts) width += r.width() * scale + gap;
    QImage out(width, 2 * h * scale + gap, QImage::Format_RGB32);
    out.fill(QColor(64, 64, 64));  // the gaps between the parts
    QPainter p(&out);
    int y = 0;
    for (const QImage* row : {&thumbLeft, &thumbRight}) {
      int x = 0;
      for (const QRect& r : parts) {
        p.drawImage(x, y, row->copy(r).scaled(r.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        x += r.width() * scale + gap;
      }
      y += h * scale + gap;
    }
    p.end();
    Save(QPixmap::fromImage(out), "trackbar-closeup");
    // The left edge back where it was, the thumb on the right border again.
    bar->SetThumbSide(thsBorder1);
    for (int i = 0; i < 30; ++i) Key(&f, Qt::Key_Left, Qt::ControlModifier);
    bar->SetThumbSide(thsBorder2);
    if (middle->Frame.Left != left) {
      std::fprintf(stderr, "the middle picture's left edge did not come back\n");
      std::exit(1);
    }
  }

  // 4:1 over the corner where the cut middle picture meets the brighter
  // right one.
  f.SetZoom(4);
  f.CenterOn({middle->Position.X + middle->Frame.Right, 60});
  Shot("panorama-zoom-4-1");

  // The alignment aid: the right picture on top, nudged 3 pixels off its
  // place; its overlap shows the difference to the pictures below.
  f.SetZoom(1);
  f.CenterOn({600, 300});
  f.btHand->click();
  const TImagePanoramaData* right = m.FindByListIndex(2);
  const TPoint onRight = f.CanvasToClient({right->Position.X + 300, right->Position.Y + 300});
  Click(f.CanvasWindow->viewport(), QPoint(onRight.X, onRight.Y));
  f.btDifference->click();
  for (int i = 0; i < 3; ++i) Key(&f, Qt::Key_Right);
  Shot("panorama-difference");
  for (int i = 0; i < 3; ++i) Key(&f, Qt::Key_Left);
  f.btDifference->click();

  // Frame all: one rectangle cuts every picture.
  f.SetZoom(1);
  f.CenterOn({0, 0});
  f.btFrameAll->click();
  f.VertTrackSizeBar->SetThumbSide(thsBorder1);
  for (int i = 0; i < 70; ++i) Key(&f, Qt::Key_Down, Qt::ControlModifier);
  f.VertTrackSizeBar->SetThumbSide(thsBorder2);
  for (int i = 0; i < 40; ++i) Key(&f, Qt::Key_Up, Qt::ControlModifier);
  f.HorzTrackSizeBar->SetThumbSide(thsBorder2);
  for (int i = 0; i < 60; ++i) Key(&f, Qt::Key_Left, Qt::ControlModifier);
  Shot("panorama-frame-all");
  f.btOK->click();
  Settle();
  return f.result();
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 5) {
    std::fprintf(stderr, "usage: panorama_tour OUTDIR A.bmp B.bmp C.bmp\n");
    return 2;
  }
  outDir = argv[1];
  QDir().mkpath(outDir);
  const std::string folder = (std::filesystem::temp_directory_path() / "tintwell-panorama-tour/").string();
  std::filesystem::create_directories(folder);
  std::filesystem::remove(folder + "Tintwell.cfg");
  SetModalRunner([](QDialog& d) {
    if (auto* f = dynamic_cast<TPanoramaForm*>(&d)) return Tour(*f);
    return int(QDialog::Rejected);
  });
  TfrmMDIParent w(folder);
  w.resize(1200, 900);
  w.move(20, 20);
  w.show();
  Settle(800);
  w.Config().ShowTipsAtStartup = false;
  for (int i = 4; i >= 2; --i) {
    std::unique_ptr<TDIBImage> image;
    if (ReadBitmapFile(argv[i], image) != bmpOk) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    w.ShowPicture(std::move(image), argv[i]);
  }
  Settle();
  w.Commands().mnPanorama->trigger();
  Settle(800);
  Shot("panorama-result");
  return 0;
}
