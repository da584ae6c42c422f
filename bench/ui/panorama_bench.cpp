// Panorama timings and memory: ComposePanorama of six 24 MP pictures (the
// staircase, and side by side with 10 % overlap) against a memcpy of the
// result's bytes into a fresh buffer and against ImageMagick composing the
// same crops; a 1600 x 1000 canvas repaint of six overlapping pictures at
// 1:16, 1:1 and 8:1 against one image window's repaint of that size; the
// peak memory from the Panorama command to the new window.
// Usage: panorama_bench [--no-magick]   (QT_QPA_PLATFORM=offscreen)
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ui/MDIParent.h"
#include "base/ImageDisplay.h"
#include "base/ui/ModalRunner.h"
#include "image/Bitmap.h"
#include "panorama/PanoramaModel.h"
#include "panorama/ui/Panorama.h"

namespace {
constexpr int W = 6000, H = 4000, N = 6;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long StatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  return -1;
}

void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

std::unique_ptr<TDIBImage> Picture(int seed) {
  auto image = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER h = MakeHeader24(W, H);
  if (!image->CreateFromHeader(&h)) return nullptr;
  for (int y = 0; y < H; ++y) {
    uint8_t* row = image->Row(y);
    for (int x = 0; x < W; ++x) {
      row[3 * x] = static_cast<uint8_t>(x + seed * 40);
      row[3 * x + 1] = static_cast<uint8_t>(y + seed * 7);
      row[3 * x + 2] = static_cast<uint8_t>((x ^ y) + seed);
    }
    std::memset(row + 3 * W, 0, static_cast<size_t>(image->RowBytes() - 3 * W));
  }
  return image;
}

void Place(TPanoramaModel& m, bool sideBySide) {
  for (int i = 0; i < N; ++i) {
    TImagePanoramaData* r = m.FindByListIndex(i);
    const TPoint target = sideBySide ? TPoint{i * (W - W / 10), (i % 2) * 25} : TPoint{20 * i, 20 * i};
    m.Move(r, target.X - r->Position.X, target.Y - r->Position.Y);
  }
}

void Compose(const std::vector<std::unique_ptr<TDIBImage>>& pictures, bool sideBySide, bool magick) {
  TPanoramaModel m;
  for (int i = 0; i < N; ++i) m.Add("p" + std::to_string(i) + ".bmp", pictures[i]->Header, pictures[i]->Bits);
  Place(m, sideBySide);
  std::vector<double> compose, copy;
  uint64_t bytes = 0;
  for (int run = 0; run < 3; ++run) {
    std::unique_ptr<TDIBImage> result;
    double t = Now();
    if (ComposePanorama(m, result) != panOk) {
      std::printf("compose failed\n");
      return;
    }
    compose.push_back(Now() - t);
    bytes = result->ImageBytes();
    t = Now();
    void* fresh = TDIBImage::AllocBlock(bytes);
    std::memcpy(fresh, result->Bits, bytes);
    copy.push_back(Now() - t);
    TDIBImage::FreeBlock(fresh);
  }
  const double c = Median(compose), k = Median(copy);
  std::printf("%-14s result %5.0f MB  ComposePanorama %.3f s  memcpy into a fresh buffer %.3f s  ratio %.2f\n",
              sideBySide ? "side by side" : "staircase", bytes / 1e6, c, k, c / k);
  if (!magick) return;
  // ImageMagick composing the same crops on black (reading the files is
  // part of its work; our time above starts from pictures in memory, as the
  // command does).
  const std::string dir = (std::filesystem::temp_directory_path() / "tintwell-panorama-bench").string();
  std::filesystem::create_directories(dir);
  const TRect u = m.FramesUnion();
  std::string cmd = "convert-im6.q16 -size " + std::to_string(u.Width()) + "x" +
                    std::to_string(u.Height()) + " xc:black";
  const auto& list = m.Images();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const TImagePanoramaData& r = **it;
    const std::string file = dir + "/" + r.Name;
    if (!std::filesystem::exists(file)) WriteBitmapFile(file, r.Header, r.Bits);
    cmd += " '" + file + "' -geometry +" + std::to_string(r.Position.X - u.Left) + "+" +
           std::to_string(r.Position.Y - u.Top) + " -composite";
  }
  cmd += " -type truecolor 'BMP3:" + dir + "/out.bmp'";
  const double t = Now();
  const int status = std::system(cmd.c_str());
  const double im = Now() - t;
  std::printf("%-14s ImageMagick %.2f s (status %d): ComposePanorama is %.0f times faster\n", "", im, status, im / c);
}

void Repaint(const std::vector<std::unique_ptr<TDIBImage>>& pictures) {
  TPanoramaModel m;
  for (int i = 0; i < N; ++i) m.Add("p", pictures[i]->Header, pictures[i]->Bits);
  Place(m, true);
  constexpr int CW = 1600, CH = 1000;
  std::vector<uint32_t> out(static_cast<size_t>(CW) * CH);
  for (int zoom : {-16, 1, 8}) {
    // The canvas area around the seam of the second and third pictures.
    const TPoint seam{2 * (W - W / 10), H / 2};
    const int32_t dx = ImageToDisplayAxis(seam.X, zoom) - CW / 2, dy = ImageToDisplayAxis(seam.Y, zoom) - CH / 2;
    const TRect area{std::max(dx, 0), std::max(dy, 0), std::max(dx, 0) + CW, std::max(dy, 0) + CH};
    // One image window of the same client size, same zoom, inside its picture.
    const int32_t wx = std::max(0, ImageToDisplayAxis(W / 2, zoom) - CW / 2);
    const int32_t wy = std::max(0, ImageToDisplayAxis(H / 2, zoom) - CH / 2);
    const TRect window{wx, wy, wx + CW, wy + CH};
    std::vector<double> pano, single;
    size_t panoPixels = 0, singlePixels = 0;
    for (int run = 0; run < 21; ++run) {
      // Each repaint fills the area first, as the canvas fills it white.
      double t = Now();
      std::fill(out.begin(), out.end(), 0u);
      RenderPanoramaView(m, zoom, nullptr, area, out.data(), CW);
      pano.push_back(Now() - t);
      panoPixels = static_cast<size_t>(std::count_if(out.begin(), out.end(), [](uint32_t v) { return v != 0; }));
      t = Now();
      std::fill(out.begin(), out.end(), 0u);
      RenderZoomed(pictures[0]->Header, pictures[0]->Bits, zoom, window, out.data(), CW);
      single.push_back(Now() - t);
      singlePixels = static_cast<size_t>(std::count_if(out.begin(), out.end(), [](uint32_t v) { return v != 0; }));
    }
    const double p = Median(pano), s = Median(single);
    // At 1:16 one 24 MP picture fills only 375 x 250 of the area: the
    // fair figure there is the time per drawn pixel.
    std::printf("repaint %4s  panorama %.2f ms (%zu pixels)  image window %.2f ms (%zu pixels)  ratio %.2f, per pixel %.2f\n",
                zoom < 0 ? "1:16" : zoom == 1 ? "1:1" : "8:1", p * 1e3, panoPixels, s * 1e3, singlePixels, p / s,
                (p / panoPixels) / (s / singlePixels));
  }
}

void PeakMemory(QApplication&) {
  const std::string folder = (std::filesystem::temp_directory_path() / "tintwell-panorama-bench-ui/").string();
  std::filesystem::create_directories(folder);
  TfrmMDIParent w(folder);
  w.Config().ShowTipsAtStartup = false;
  w.resize(1200, 900);
  w.show();
  QApplication::processEvents();
  const long before = StatusKiB("VmRSS:");
  for (int i = 0; i < N; ++i) {
    static const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    w.CreateNewImageWindow(Picture(i), white, black);
  }
  QApplication::processEvents();
  const uint64_t pictureBytes = uint64_t{N} * TDIBImage::ImageBytesOf(MakeHeader24(W, H));
  uint64_t resultBytes = 0;
  SetModalRunner([&](QDialog& d) {
    auto* f = dynamic_cast<TPanoramaForm*>(&d);
    if (!f) return int(QDialog::Rejected);
    Place(f->Model(), true);
    f->show();
    QApplication::processEvents();
    const TRect u = f->Model().FramesUnion();
    resultBytes = TDIBImage::ImageBytesOf(MakeHeader24(u.Width(), u.Height()));
    f->btOK->click();
    return f->result();
  });
  ResetPeak();
  const double t = Now();
  w.Commands().mnPanorama->trigger();
  QApplication::processEvents();
  const double elapsed = Now() - t;
  const long peak = StatusKiB("VmHWM:");
  SetModalRunner({});
  const double extra = (peak - before) / 1024.0 - (pictureBytes + resultBytes) / 1048576.0;
  std::printf("command to new window %.2f s; peak %.0f MB over the start: pictures %.0f MB + result %.0f MB + %.0f MB\n",
              elapsed, (peak - before) / 1024.0, pictureBytes / 1048576.0, resultBytes / 1048576.0, extra);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool magick = !(argc > 1 && std::string(argv[1]) == "--no-magick");
  // Memory first, before the timings below raise the process's peak.
  PeakMemory(app);
  std::vector<std::unique_ptr<TDIBImage>> pictures;
  for (int i = 0; i < N; ++i) pictures.push_back(Picture(i));
  // ImageMagick's policy here caps a picture's side at 16K pixels: it composes
  // the staircase, not the 32K-wide row.
  Compose(pictures, false, magick);
  Compose(pictures, true, false);
  Repaint(pictures);
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / "tintwell-panorama-bench");
  return 0;
}
