#pragma once
// The print job on the platform: the document is rendered losslessly into a
// temporary PDF with the printer's page layout and resolution, then handed to
// the CUPS queue (copies, media, sides, colour mode and the queue's saved
// options), or, with no queue, moved into place as a PDF file. A cancelled
// document is deleted before anything reaches the queue.
#include <QColor>
#include <QFont>
#include <QString>
#include <string>

#include "base/Configuration.h"
#include "printing/PageFilling.h"
#include "printing/PrintJob.h"

class QPrinter;
class TMainWindowInterface;

struct TJobSettings {
  int Copies = 1;
  QFont TitleFont;
  QColor TitleColor = Qt::black;
  // PDF output: the folder and the file name without ".pdf".
  QString PdfFolder;
  QString PdfName;
};

// The title font as the configuration holds it (sizes outside 1..1000
// points give 8; pitch 2 is fixed).
QFont TitleFontFromConfig(const TProgramConfiguration& config);
// Copies, title font and colour as the configuration holds them.
TJobSettings JobSettingsFromConfig(const TProgramConfiguration& config);

struct TJobOutcome {
  TPrintResult Result = TPrintResult::Failed;
  QString Error;      // why it failed
  QString PdfFile;    // PDF output: the file written
  int CupsJob = 0;    // queue output: the job's number
};

// Renders `list` for `printer` and hands it on.
TJobOutcome PrintToPrinter(QPrinter& printer, const TPrintedImageList& list, const PrinterGeometry& g,
                           const TJobSettings& settings, TPrintProgress& progress);

// The print command's job: the abort window, Busy, the errors, and the used
// areas Start recorded taken back out when nothing was printed.
void PrintImages(TMainWindowInterface& main, TPrintedImageList* list, TPageFilling* fillings, int appended,
                 const std::string& pageFillingPath);

// "Print image" and "Print all images".
class TPrintCommands {
 public:
  explicit TPrintCommands(TMainWindowInterface& main) : main_(main) {}
  void PrintImage();
  void PrintAllImages();

 private:
  void Run(bool all);
  TMainWindowInterface& main_;
};
