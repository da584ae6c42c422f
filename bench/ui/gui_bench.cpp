// Timings of the image window: opening a picture until its window is
// painted (compared with djpeg decoding the same JPEG), repainting a
// 1600 x 1000 client area at every zoom (compared with a plain scaled
// QPainter::drawImage of the whole picture), and the peak memory.
// Usage: gui_bench PICTURE [--no-open]   (QT_QPA_PLATFORM=offscreen or under Xvfb)
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiArea>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ui/MDIParent.h"
#include "base/ui/ModalRunner.h"
#include "correction/Measurements.h"
#include "image/Jpeg.h"
#include "app/ui/ImageFileCommands.h"

namespace {
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long PeakKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

double TimeCommand(const std::string& command, int runs) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    if (std::system(command.c_str()) != 0) return -1;
    t.push_back(timer.nsecsElapsed() / 1e6);
  }
  return Median(t);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: gui_bench PICTURE\n");
    return 2;
  }
  const std::string picture = argv[1];
  const std::string folder = (std::filesystem::temp_directory_path() / "tintwell-bench/").string();
  std::filesystem::create_directories(folder);
  std::filesystem::remove(folder + "Tintwell.cfg");
  SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
  const long baseline = PeakKiB();

  TfrmMDIParent w(folder);
  w.Config().ShowTipsAtStartup = false;
  w.Config().ProgressDelay = 59;  // a benchmark does not look at the dialog
  w.show();
  const QSize frame = w.size() - w.MdiArea()->viewport()->size();
  w.resize(QSize(1700, 1150) + frame);
  app.processEvents();

  // Open until painted, five times, each followed by a djpeg run of the same
  // file so that a busy machine slows both alike; the first run of each only
  // warms the caches.
  const bool jpeg = PictureExtension(picture) == ".jpg";
  std::vector<double> openMs, djpegMs, djpegPpmMs;
  constexpr int kRuns = 6;
  for (int run = 0; run < kRuns; ++run) {
    QElapsedTimer timer;
    timer.start();
    if (!w.FileCommands().OpenImageFile(picture)) return 1;
    TfrmMDIChild* c = w.ActiveImageWindow();
    c->Canvas()->viewport()->repaint();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (run > 0) openMs.push_back(ms);
    if (jpeg) {
      const double d = TimeCommand("djpeg -bmp -outfile /dev/null '" + picture + "'", 1);
      if (run > 0) djpegMs.push_back(d);
      // PPM is djpeg's cheapest output: closest to the decoding alone.
      const double ppm = TimeCommand("djpeg -outfile /dev/null '" + picture + "'", 1);
      if (run > 0) djpegPpmMs.push_back(ppm);
    }
    if (run < kRuns - 1) {
      c->Saved = true;
      delete c;
    }
  }
  TfrmMDIChild* c = w.ActiveImageWindow();
  const double open = Median(openMs);
  const long peak = PeakKiB();
  const double pictureMiB = (c->Image->ImageBytes() + c->Image->HeaderSize()) / 1048576.0;
  std::printf("picture %d x %d, %.1f MiB of pixels\n", c->ImageWidth, c->ImageHeight, pictureMiB);
  std::printf("open until painted: %.1f ms (median of %d)\n", open, kRuns - 1);
  if (jpeg) {
    const double djpeg = Median(djpegMs);
    std::printf("djpeg -bmp to /dev/null: %.1f ms (median of %d); ratio open/djpeg = %.2f\n", djpeg, kRuns - 1,
                open / djpeg);
    const double ppm = Median(djpegPpmMs);
    std::printf("djpeg (PPM) to /dev/null: %.1f ms (median of %d); ratio open/djpeg = %.2f\n", ppm, kRuns - 1,
                open / ppm);
  }
  {
    // The command's own steps: reading (with the progress dialog), the new
    // window (natural points included), the first paint.
    std::vector<double> read, show, paint;
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer timer;
      timer.start();
      auto image = w.FileCommands().ReadImage(picture);
      read.push_back(timer.nsecsElapsed() / 1e6);
      timer.restart();
      TfrmMDIChild* extra = w.Windows().ShowPicture(std::move(image), picture);
      show.push_back(timer.nsecsElapsed() / 1e6);
      timer.restart();
      extra->Canvas()->viewport()->repaint();
      paint.push_back(timer.nsecsElapsed() / 1e6);
      extra->Saved = true;
      delete extra;
    }
    std::printf("steps: read %.1f ms, window %.1f ms, first paint %.1f ms (medians of 3)\n", Median(read),
                Median(show), Median(paint));
  }
  {
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) {
      QElapsedTimer timer;
      timer.start();
      w.BeginProgress("Nothing", true);
      for (int row = 0; row < 4000; ++row) w.ReportProgress(row / 4000.0f);
      w.EndProgress();
      t.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("progress alone: Begin, 4000 reports, End: %.1f ms\n", Median(t));
    QElapsedTimer timer;
    timer.start();
    w.BeginProgress("Nothing", true);
    const double begin = timer.nsecsElapsed() / 1e6;
    timer.restart();
    for (int row = 0; row < 4000; ++row) w.ReportProgress(row / 4000.0f);
    const double reports = timer.nsecsElapsed() / 1e6;
    timer.restart();
    w.EndProgress();
    std::printf("  Begin %.1f ms, reports %.1f ms, End %.1f ms\n", begin, reports, timer.nsecsElapsed() / 1e6);
  }
  if (jpeg) {
    // Where the time goes: decoding alone, and the natural white and black points.
    std::vector<double> decode, decodeWithProgress, measure;
    for (int i = 0; i < 3; ++i) {
      std::unique_ptr<TDIBImage> image;
      QElapsedTimer timer;
      timer.start();
      w.BeginProgress("Reading", true);
      ReadJpegFile(picture, image, w.ProgressCallback());
      w.EndProgress();
      decodeWithProgress.push_back(timer.nsecsElapsed() / 1e6);
      image.reset();
      timer.restart();
      ReadJpegFile(picture, image);
      decode.push_back(timer.nsecsElapsed() / 1e6);
      timer.restart();
      TRGBTriple white, black;
      NaturalWhiteBlack(*image, white, black);
      measure.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("of which: ReadJpegFile %.1f ms (with the progress dialog's callback %.1f ms), NaturalWhiteBlack "
                "%.1f ms (medians of 3)\n",
                Median(decode), Median(decodeWithProgress), Median(measure));
  }
  std::printf("peak memory: %.1f MiB (before the window: %.1f MiB); peak - picture = %.1f MiB\n", peak / 1024.0,
              baseline / 1024.0, peak / 1024.0 - pictureMiB);

  // Repaint a 1600 x 1000 client area at every zoom, scrolled to the middle.
  w.Config().AdjustSizeAfterZoom = false;
  c->showNormal();
  c->move(0, 0);
  c->resize(QSize(1600, 1000) + QSize(c->FrameWidth, c->FrameHeight));
  app.processEvents();
  std::printf("client area %d x %d\n", c->ClientSize().width(), c->ClientSize().height());
  std::printf("%6s %12s\n", "zoom", "repaint ms");
  double worst = 0;
  for (int z = -16; z <= 16; ++z) {
    if (z == 0 || z == -1) continue;
    c->SetZoom(z);
    c->CenterOn({c->ImageWidth / 2, c->ImageHeight / 2});
    app.processEvents();
    std::vector<double> t;
    for (int i = 0; i < 15; ++i) {
      QElapsedTimer timer;
      timer.start();
      c->Canvas()->viewport()->repaint();
      t.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double ms = Median(t);
    worst = std::max(worst, ms);
    std::printf("%6s %12.2f\n", (z > 0 ? std::to_string(z) + ":1" : "1:" + std::to_string(-z)).c_str(), ms);
  }
  std::printf("slowest repaint: %.2f ms\n", worst);

  // The alternative: QPainter scaling the whole picture wrapped as a QImage.
  const TDIBImage& image = *c->Image;
  const QImage whole(image.Bits, image.Width(), image.Height(), static_cast<qsizetype>(image.RowBytes()),
                     QImage::Format_BGR888);
  QImage target(1600, 1000, QImage::Format_RGB32);
  for (int z : {-4, 1, 4}) {
    std::vector<double> t;
    for (int i = 0; i < 3; ++i) {
      QElapsedTimer timer;
      timer.start();
      QPainter p(&target);
      const double s = z > 0 ? z : 1.0 / -z;
      p.translate(0, 1000);
      p.scale(s, -s);  // rows are stored bottom-up
      p.drawImage(QPointF(0, 0), whole);
      p.end();
      t.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("plain scaled drawImage of the whole picture at zoom %d: %.1f ms\n", z, Median(t));
  }
  c->Saved = true;
  w.close();
  return 0;
}
