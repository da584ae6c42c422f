/*
 * Takes the open pictures from the print command to paper or to a PDF file. Run collects them into
 * a list and shows the layout dialog; once that is accepted, PrintImages reads the settings and
 * the printer's geometry, shows the abort window and calls PrintToPrinter. There RunPrintJob draws
 * through TPdfSurface into a temporary file, and a printed result goes on to SubmitToQueue or
 * MoveIntoPlace. Errors travel back as text in TJobOutcome, and PrintImages reports them. The list
 * borrows its pictures from their windows, which therefore have to outlive the job.
 */
#include "printing/ui/PrintJobUi.h"

#include <cups/cups.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "base/ui/ModalRunner.h"
#include "correction/ui/MDIChild.h"
#include "correction/ui/MainWindowInterface.h"
#include "image/DIBImage.h"
#include "printing/ui/AbortPrint.h"
#include "printing/ui/Print.h"
#include "printing/ui/SessionPrinter.h"

namespace {

// Serves as the PDF's title and creator and as the job's title in the queue.
constexpr const char* kDocumentTitle = "Tintwell 3.86";

// One page of the document drawn into a PDF at the printer's resolution
// with its page layout: the painter's origin is the printable area's corner.
class TPdfSurface : public TPrintSurface {
 public:
  // The printer and the settings are held by reference and must outlive the surface. `pages` is
  // the number of times the one laid-out page is repeated in the file.
  TPdfSurface(QPrinter& printer, QString path, const TJobSettings& settings, int pages)
      : printer_(printer), path_(std::move(path)), settings_(settings), pages_(pages) {}

  // Resolution and page layout are set before the painter begins, because beginning opens the
  // first page with whatever the writer holds then.
  bool BeginDocument() override {
    writer_ = std::make_unique<QPdfWriter>(path_);
    writer_->setTitle(QString::fromLatin1(kDocumentTitle));
    writer_->setCreator(QString::fromLatin1(kDocumentTitle));
    writer_->setResolution(printer_.resolution());
    writer_->setPageLayout(printer_.pageLayout());
    if (!painter_.begin(writer_.get())) {
      error_ = QStringLiteral("the document %1 could not be written").arg(path_);
      return false;
    }
    // Pictures go into the PDF as they are (Flate), not as JPEG.
    painter_.setRenderHint(QPainter::LosslessImageRendering);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_.setFont(settings_.TitleFont);
    return true;
  }

  // With several pages the address of the picture is kept, so the picture must stay alive until
  // EndDocument has painted it again.
  void DrawImage(const TDIBImage& image, int32_t x, int32_t y, int32_t width, int32_t height) override {
    Draw({&image, QRect(x, y, width, height), {}});
  }

  // Measured against the writer, so the result is in printer pixels: a 12 point font at 600 dpi is
  // 12 / 72 * 600 = 100 pixels to the em. It needs the writer made in BeginDocument.
  TPixelSize MeasureText(const std::string& text) override {
    const QFontMetrics m(settings_.TitleFont, writer_.get());
    return {m.horizontalAdvance(QString::fromStdString(text)), m.height()};
  }

  // x and y are the top left corner of the text's box, not its baseline.
  void DrawText(const std::string& text, int32_t x, int32_t y) override {
    const TPixelSize size = MeasureText(text);
    Draw({nullptr, QRect(x, y, size.Width, size.Height), QString::fromStdString(text)});
  }

  // Page 1 was painted while the job was drawing; the recorded operations are replayed for the
  // others, so 3 copies add pages 2 and 3 here.
  bool EndDocument() override {
    // PDF output has no copies of its own: one page per copy.
    for (int page = 1; page < pages_; ++page) {
      writer_->newPage();
      for (const TOp& op : ops_) Paint(op);
    }
    // Ending the painter completes the file, so the size can be checked only afterwards.
    if (!painter_.end()) {
      error_ = QStringLiteral("the document %1 could not be finished").arg(path_);
      return false;
    }
    // QFileInfo gives size 0 for a missing file too, so this catches both cases.
    if (QFileInfo(path_).size() <= 0) {
      error_ = QStringLiteral("the document %1 is empty").arg(path_);
      return false;
    }
    return true;
  }

  // The painter has to let go of the writer before the writer is destroyed, and the file is
  // removed last. Also works when BeginDocument failed and the painter never became active.
  void AbortDocument() override {
    if (painter_.isActive()) painter_.end();
    writer_.reset();
    QFile::remove(path_);
  }

  std::string ErrorText() const override { return error_.toStdString(); }

 private:
  // One drawing step, kept for replay. A null Image marks a text step; Rect is in printer pixels
  // from the corner of the printable area.
  struct TOp {
    const TDIBImage* Image;
    QRect Rect;
    QString Text;
  };

  // Paints at once and records the step only if further pages will need it.
  void Draw(TOp op) {
    Paint(op);
    if (pages_ > 1) ops_.push_back(std::move(op));
  }

  void Paint(const TOp& op) {
    if (op.Image) {
      const TDIBImage& image = *op.Image;
      // The rows are wrapped where they lie, bottom-up: the transform turns
      // them over instead of a copy of the picture.
      const QImage rows(image.Bits, image.Width(), image.Height(), static_cast<qsizetype>(image.RowBytes()),
                        QImage::Format_BGR888);
      painter_.save();
      // The origin moves to the rectangle's lower edge and y then runs upwards. With top 100 and
      // height 50 it lies at 150: the first row in memory, the picture's lowest, ends up just
      // above 150 and the last one at 100. QRect::bottom() would be one pixel short, as it gives
      // 149.
      painter_.translate(op.Rect.left(), op.Rect.top() + op.Rect.height());
      painter_.scale(1, -1);
      painter_.drawImage(QRectF(0, 0, op.Rect.width(), op.Rect.height()), rows);
      painter_.restore();
    } else {
      painter_.fillRect(op.Rect, Qt::white);  // the text's opaque background
      painter_.setPen(settings_.TitleColor);
      painter_.drawText(op.Rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, op.Text);
    }
  }

  QPrinter& printer_;
  QString path_;
  const TJobSettings& settings_;
  int pages_;
  std::unique_ptr<QPdfWriter> writer_;
  // Declared after writer_ and so destroyed before it: an active painter must not outlive its
  // device.
  QPainter painter_;
  std::vector<TOp> ops_;
  QString error_;
};

// The job options: the queue's saved ones first, then ours over them.
int SubmitToQueue(QPrinter& printer, const QString& file, int copies, QString& error) {
  const QByteArray queue = printer.printerName().toLocal8Bit();
  int count = 0;
  cups_option_t* options = nullptr;
  // A queue that is not found just contributes no saved options; the job is still submitted with
  // the ones below.
  if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(), nullptr)) {
    for (int i = 0; i < dest->num_options; ++i) {
      const char* name = dest->options[i].name;
      // The destination also lists the printer's own state; only job
      // options are saved options.
      if (std::strncmp(name, "printer-", 8) == 0 || std::strncmp(name, "marker-", 7) == 0 ||
          std::strcmp(name, "device-uri") == 0 || std::strcmp(name, "copies") == 0)
        continue;
      // cupsAddOption copies name and value, so the destination can be freed below, and it
      // replaces an option of the same name, which is why the dialog's choices come after this
      // loop.
      count = cupsAddOption(name, dest->options[i].value, count, &options);
    }
    cupsFreeDests(1, dest);
  }
  count = cupsAddOption("copies", QByteArray::number(copies).constData(), count, &options);
  const QByteArray media = printer.pageLayout().pageSize().key().toLatin1();
  // Without a key for the page size, a medium saved for the queue stays in force.
  if (!media.isEmpty()) count = cupsAddOption("media", media.constData(), count, &options);
  // Sent even for one-sided printing, as otherwise a two-sided default saved for the queue would
  // win.
  const char* sides = "one-sided";
  switch (printer.duplex()) {
    case QPrinter::DuplexLongSide:
    case QPrinter::DuplexAuto: sides = "two-sided-long-edge"; break;
    case QPrinter::DuplexShortSide: sides = "two-sided-short-edge"; break;
    default: break;
  }
  count = cupsAddOption("sides", sides, count, &options);
  count = cupsAddOption("print-color-mode", printer.colorMode() == QPrinter::GrayScale ? "monochrome" : "color",
                        count, &options);
  const QByteArray path = QFile::encodeName(file);
  const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(), path.constData(), kDocumentTitle, count, options);
  cupsFreeOptions(count, options);
  // CUPS returns 0 instead of a job number when it did not accept the job.
  if (job == 0) error = QString::fromLocal8Bit(cupsLastErrorString());
  return job;
}

// Moves the finished PDF to <name>.pdf, or <name> (2).pdf and so on: an
// existing file is never replaced (link fails instead of overwriting).
QString MoveIntoPlace(const QString& temp, const QString& folder, const QString& name, QString& error) {
  const QByteArray from = QFile::encodeName(temp);
  // If photo.pdf exists, link fails with EEXIST and "photo (2).pdf" is tried next, up to 9999. Any
  // other error ends the search at once, since another number would not help. The temporary name
  // remains and is removed by its QTemporaryFile.
  for (int n = 1; n < 10000; ++n) {
    const QString target = QDir(folder).filePath(n == 1 ? name + ".pdf" : QStringLiteral("%1 (%2).pdf").arg(name).arg(n));
    if (::link(from.constData(), QFile::encodeName(target).constData()) == 0) return target;
    if (errno != EEXIST) {
      error = QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
      return {};
    }
  }
  error = QStringLiteral("no free file name for %1.pdf in %2").arg(name, folder);
  return {};
}

// Connects the abort window to the running job. The job holds the GUI thread, so a click on cancel
// is noticed only while Cancelled() processes events; once set, the flag stays set.
class TAbortProgress : public TPrintProgress {
 public:
  explicit TAbortProgress(TAbortPrintForm& form) : form_(form) {
    form_.OnCancel = [this] { cancelled_ = true; };
  }
  void ImageStarted(const std::string& name) override {
    form_.lbImageName->setText(QString::fromStdString(name));
  }
  bool Cancelled() override {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return cancelled_;
  }

 private:
  TAbortPrintForm& form_;
  bool cancelled_ = false;
};

}  // namespace

QFont TitleFontFromConfig(const TProgramConfiguration& config) {
  QFont font(QString::fromStdString(config.PrintFontName));
  font.setPointSize(SanitizedFontSize(config.PrintFontSize));
  font.setBold(config.PrintFontStyle & fsBold);
  font.setItalic(config.PrintFontStyle & fsItalic);
  font.setUnderline(config.PrintFontStyle & fsUnderline);
  font.setStrikeOut(config.PrintFontStyle & fsStrikeOut);
  // The style hint steers font matching towards a typewriter face when the named family is not
  // installed.
  if (config.PrintFontPitch == 2) {
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
  }
  return font;
}

// PdfName stays empty and PdfFolder may be empty; PrintImages fills both in.
TJobSettings JobSettingsFromConfig(const TProgramConfiguration& config) {
  TJobSettings s;
  s.Copies = std::clamp(config.PrintCopies, MinCopies, MaxCopies);
  s.TitleFont = TitleFontFromConfig(config);
  const TColorRef c = TitleColor(config.PrintFontColor);
  s.TitleColor = QColor(GetRValue(c), GetGValue(c), GetBValue(c));
  s.PdfFolder = QString::fromStdString(config.Strings.ImagesFolder);
  return s;
}

TJobOutcome PrintToPrinter(QPrinter& printer, const TPrintedImageList& list, const PrinterGeometry& g,
                           const TJobSettings& settings, TPrintProgress& progress) {
  // The result starts as Failed, so the early return below needs to set only the error text.
  TJobOutcome outcome;
  const bool queue = PrinterIsQueue(printer);
  // The PDF output is written beside its final name, so that it can be
  // linked into place; a queue's document is temporary.
  const QString folder = queue ? QDir::tempPath() : settings.PdfFolder;
  QTemporaryFile temp(QDir(folder).filePath(QStringLiteral("tintwell-print-XXXXXX.pdf")));
  if (!temp.open()) {
    outcome.Error = QStringLiteral("no temporary file in %1: %2").arg(folder, temp.errorString());
    return outcome;
  }
  // Closing keeps the file and its name reserved, while the PDF writer opens it by that name. The
  // file is deleted when `temp` goes out of scope.
  temp.close();
  // Copies are made in one place only: for 3 copies a queue gets a single page and the option
  // copies=3, while a PDF file gets three pages.
  TPdfSurface surface(printer, temp.fileName(), settings, queue ? 1 : std::max(1, settings.Copies));
  outcome.Result = RunPrintJob(list, g, surface, progress);
  if (outcome.Result == TPrintResult::Failed) outcome.Error = QString::fromStdString(surface.ErrorText());
  if (outcome.Result != TPrintResult::Printed) return outcome;  // the temporary file goes with `temp`
  if (queue) {
    outcome.CupsJob = SubmitToQueue(printer, temp.fileName(), std::max(1, settings.Copies), outcome.Error);
    if (outcome.CupsJob == 0) outcome.Result = TPrintResult::Failed;
  } else {
    const QString name = settings.PdfName.isEmpty() ? QStringLiteral("Tintwell") : settings.PdfName;
    outcome.PdfFile = MoveIntoPlace(temp.fileName(), folder, name, outcome.Error);
    if (outcome.PdfFile.isEmpty()) outcome.Result = TPrintResult::Failed;
  }
  return outcome;
}

void PrintImages(TMainWindowInterface& main, TPrintedImageList* list, TPageFilling* fillings, int appended,
                 const std::string& pageFillingPath) {
  if (!list || list->Count() == 0) return;
  QPrinter& printer = SessionPrinter();
  // Must come before the job: it may reduce the printer's margins to the minimum, and the PDF
  // takes over that page layout, so that its origin matches the geometry.
  const PrinterGeometry g = ReadPrinterGeometry(printer);
  TJobSettings settings = JobSettingsFromConfig(main.Config());
  if (settings.PdfFolder.isEmpty()) settings.PdfFolder = QString::fromStdString(main.ProgramFolder() + "Images");
  // The first picture names the file, however many are printed; "scan.01.tif" gives "scan.01".
  settings.PdfName = QFileInfo(QString::fromStdString(list->Items(0)->Name)).completeBaseName();
  const QString printerName = PrinterDisplayName(printer);

  TAbortPrintForm form(main.Widget());
  TAbortProgress progress(form);
  form.lbPrinterName->setText(QStringLiteral("on %1").arg(printerName));
  form.show();
  main.SetBusy(true);
  const TJobOutcome outcome = PrintToPrinter(printer, *list, g, settings, progress);
  main.SetBusy(false);
  form.hide();

  if (outcome.Result == TPrintResult::Failed) {
    QString reason = outcome.Error;
    while (reason.endsWith('.')) reason.chop(1);  // CUPS ends its texts with one
    main.Boxes().ShowError(QStringLiteral("Printing on %1 failed: %2.").arg(printerName, reason).toStdString());
  }
  else if (outcome.Result == TPrintResult::Aborted)
    main.Boxes().ShowError(QStringLiteral("Printing on %1 was aborted.").arg(printerName).toStdString());
  // Nothing reached the sheet: the areas Start recorded are free again.
  if (outcome.Result != TPrintResult::Printed && fillings && appended > 0) {
    // Start appended its areas at the end of the list, so removing that many from the end restores
    // it. The file is then written again to match.
    fillings->DeleteLast(appended);
    if (!SavePageFilling(*fillings, pageFillingPath)) main.Boxes().ShowWarning(PageFillingSaveFailedText);
  }
}

void TPrintCommands::PrintImage() { Run(false); }
void TPrintCommands::PrintAllImages() { Run(true); }

// Even for all pictures an active window is required. The windows' order, front to back, becomes
// the list's order, and so decides which picture names a PDF file.
void TPrintCommands::Run(bool all) {
  TfrmMDIChild* active = main_.ActiveImageWindow();
  if (!active) return;
  std::unique_ptr<TPrintedImageList> list;
  try {
    list = std::make_unique<TPrintedImageList>();
    const QList<TfrmMDIChild*> windows = all ? main_.ImageWindowsFrontToBack() : QList<TfrmMDIChild*>{active};
    for (TfrmMDIChild* w : windows) {
      if (!w->Image) continue;
      auto item = std::make_unique<TPrintedImage>();
      item->Name = std::filesystem::path(w->FileName).filename().string();
      // The window keeps ownership of the picture; the item merely points to it.
      item->Image = w->Image.get();
      list->Add(std::move(item));
    }
  } catch (const std::bad_alloc&) {
    main_.Boxes().ShowError("Out of memory.");
    return;
  }
  if (list->Count() == 0) return;
  TSessionPrinterAccess printer;
  const std::string prn = PageFillingPath(main_.ProgramFolder());
  TPrintForm dialog(main_.Config(), main_.Boxes(), printer, prn, [this](int c) { main_.ShowHelpContext(c); },
                    main_.Widget());
  dialog.SetImages(list.get());
  // Pictures can be deleted from the list in the dialog, so it is checked again for being empty.
  if (RunModal(dialog) != QDialog::Accepted || list->Count() == 0) return;
  // The dialog is still alive here because it owns the used areas, and the path is the one it was
  // given, so a rollback rewrites the same file.
  PrintImages(main_, list.get(), &dialog.Fillings(), dialog.AppendedAreas(), prn);
}
