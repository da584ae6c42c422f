// The print dialog and the abort window photographed for the docs, and the
// preview's repaint time with four 24 MP pictures.
//   print_tour OUTDIR      (run under Xvfb, see scripts/screenshot-print)
//   print_tour --repaint   (prints the repaint time of the preview)
//   print_tour --job DIR   (a 24 MP picture printed on the default printer:
//                           with no CUPS server a PDF file in DIR; time to
//                           the file written or the job accepted by cupsd,
//                           and memory added; see bench/print-job.sh)
#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPageLayout>
#include <QPixmap>
#include <QPrinter>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ui/MDIParent.h"
#include "base/ui/ModalRunner.h"
#include "base/ui/QtMessageBoxes.h"
#include "printing/ui/AbortPrint.h"
#include "printing/ui/Print.h"
#include "printing/ui/PrintJobUi.h"
#include "printing/ui/SessionPrinter.h"

namespace {

// A picture with a few colour bands and a diagonal, so that it reads as a
// picture at preview size.
std::unique_ptr<TDIBImage> Bands(int w, int h, int32_t ppm, int variant) {
  auto image = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER hdr = MakeHeader24(w, h);
  hdr.biXPelsPerMeter = hdr.biYPelsPerMeter = ppm;
  if (!image->CreateFromHeader(&hdr)) return nullptr;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image->Row(y) + 3 * x;
      const int band = (x * 5 / w + variant) % 5;
      static const uint8_t colors[5][3] = {{40, 90, 200}, {60, 180, 90}, {200, 160, 50}, {180, 60, 60}, {150, 150, 150}};
      const bool diagonal = std::abs(x * h / w - y) < h / 40 + 1;
      for (int c = 0; c < 3; ++c) p[c] = diagonal ? 255 : static_cast<uint8_t>(colors[band][c] * (h + y) / (2 * h));
    }
  return image;
}

// Peak resident memory of the process so far.
long PeakKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kb = 0;
  while (f && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  if (f) std::fclose(f);
  return kb;
}

void Save(QWidget& w, const QString& path) {
  w.grab().save(path);
  std::printf("saved %s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: print_tour OUTDIR | --repaint | --job DIR\n");
    return 2;
  }
  QTemporaryDir folder;
  const std::string programFolder = folder.path().toStdString() + "/";
  TfrmMDIParent w(programFolder);
  w.Config().ShowTipsAtStartup = false;
  w.show();
  static const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};

  if (std::strcmp(argv[1], "--job") == 0 && argc > 2) {
    auto picture = Bands(6000, 4000, 11811, 1);
    const long before = PeakKb();
    TPrintedImageList list;
    auto item = std::make_unique<TPrintedImage>();
    item->Name = "job.bmp";
    item->Image = picture.get();
    list.Add(std::move(item));
    QPrinter& printer = SessionPrinter();
    const PrinterGeometry g = ReadPrinterGeometry(printer);
    InitialLayout(list, g);
    TJobSettings settings = JobSettingsFromConfig(w.Config());
    settings.PdfFolder = QString::fromLocal8Bit(argv[2]);
    settings.PdfName = QStringLiteral("job");
    struct : TPrintProgress {
      void ImageStarted(const std::string&) override {}
      bool Cancelled() override { return false; }
    } progress;
    QElapsedTimer t;
    t.start();
    const TJobOutcome outcome = PrintToPrinter(printer, list, g, settings, progress);
    const double ms = t.nsecsElapsed() / 1e6;
    // With a CUPS queue the time ends when cupsd has accepted the job.
    const QString what = outcome.CupsJob > 0
                             ? QStringLiteral("%1-%2 queued").arg(printer.printerName()).arg(outcome.CupsJob)
                             : outcome.PdfFile;
    std::printf("job: %s in %.0f ms; memory added %.1f MB (picture %.1f MB)\n", qPrintable(what), ms,
                (PeakKb() - before) / 1024.0, picture->ImageBytes() / 1048576.0);
    if (outcome.Result != TPrintResult::Printed)
      std::fprintf(stderr, "job failed: %s\n", qPrintable(outcome.Error));
    return outcome.Result == TPrintResult::Printed ? 0 : 1;
  }

  if (std::strcmp(argv[1], "--repaint") == 0) {
    // Four 24 MP pictures on the preview: one repaint after the first.
    for (int i = 0; i < 4; ++i) w.Windows().CreateNewImageWindow(Bands(6000, 4000, 11811, i), white, black);
    QApplication::processEvents();
    const long before = PeakKb();
    SetModalRunner([before](QDialog& d) {
      auto& form = dynamic_cast<TPrintForm&>(d);
      form.show();
      QApplication::processEvents();
      // A new size makes the preview sample every picture anew.
      form.Editor().SetWidth(form.Editor().Value(TBox::Width) / 2);
      QElapsedTimer t;
      t.start();
      form.pbx_PrintedPage->repaint();
      const double first = t.nsecsElapsed() / 1e6;
      t.restart();
      const int rounds = 20;
      for (int i = 0; i < rounds; ++i) form.pbx_PrintedPage->repaint();
      std::printf("preview repaint, four 24 MP pictures: %.2f ms after a size change, %.2f ms else\n", first,
                  t.nsecsElapsed() / 1e6 / rounds);
      std::printf("memory the dialog added: %.1f MB\n", (PeakKb() - before) / 1024.0);
      return int(QDialog::Rejected);
    });
    w.mnPrintAllImagesClick();
    return 0;
  }

  const QString out = QString::fromLocal8Bit(argv[1]);
  // Used areas on page 2, as an earlier print left them.
  TPageFilling used;
  used.Add(std::make_unique<TFilledArea>(TFilledArea{1800, 2400, 5400, 4800, 1}));
  used.Add(std::make_unique<TFilledArea>(TFilledArea{6000, 9000, 9000, 13000, 1}));
  SavePageFilling(used, PageFillingPath(programFolder));

  w.Windows().CreateNewImageWindow(Bands(1800, 1200, 11811, 0), white, black);
  TfrmMDIChild* front = w.Windows().CreateNewImageWindow(Bands(1200, 1500, 11811, 2), white, black);
  w.MdiArea()->setActiveSubWindow(front);
  QApplication::processEvents();

  int shot = 0;
  SetModalRunner([&](QDialog& d) {
    auto* form = dynamic_cast<TPrintForm*>(&d);
    if (!form) return int(QDialog::Rejected);
    form->show();
    QApplication::processEvents();
    if (shot == 0) {
      form->edtTitle->setText(QStringLiteral("Harbour at dusk"));
      form->PageControl->setCurrentIndex(1);
      QApplication::processEvents();
      Save(*form, out + "/print-dialog-a4.png");
    } else {
      form->rb_Inch->click();
      form->cb_FitToPage->click();
      form->cb_KeepAspectRatio->click();
      form->cb_CenterHorizontally->click();
      QApplication::processEvents();
      Save(*form, out + "/print-dialog-landscape-inch.png");
    }
    ++shot;
    return int(QDialog::Rejected);
  });
  w.mnPrintAllImagesClick();
  QPrinter& printer = SessionPrinter();
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Landscape);
  w.mnPrintAllImagesClick();
  SetModalRunner({});

  TAbortPrintForm abort(&w);
  abort.lbImageName->setText(QStringLiteral("New 1"));
  abort.lbPrinterName->setText(QStringLiteral("on %1").arg(PrinterDisplayName(printer)));
  abort.show();
  QApplication::processEvents();
  Save(abort, out + "/print-abort.png");
  return 0;
}
