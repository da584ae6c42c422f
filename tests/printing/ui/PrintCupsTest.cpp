// Printing through a real CUPS server: a private cupsd in a scratch folder
// with a queue on a file: device and the generic PDF printer's PPD (A4,
// margins 0.25 in left and right, 0.5 in top and bottom). The queue's output
// is checked with poppler's tools: pages, image encoding, and the printed
// edges rasterised at 10 pixels per millimetre against the layout.
// Under CI=true a missing tool fails the test instead of skipping it.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cmath>

#include "MainWindowFixture.h"
#include "printing/ui/AbortPrint.h"
#include "printing/ui/Print.h"
#include "printing/ui/SessionPrinter.h"

namespace {

const char* kPpd = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

bool InCi() { return qgetenv("CI") == "true"; }

QString FindTool(const QString& name) {
  return QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
}

QByteArray Run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return p.readAllStandardOutput() + p.readAllStandardError();
}

// A picture of one colour (blue, green, red bytes).
std::unique_ptr<TDIBImage> Flat(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  auto image = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER hdr = MakeHeader24(w, h);
  if (!image->CreateFromHeader(&hdr)) return nullptr;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image->Row(y) + 3 * x;
      p[0] = b, p[1] = g, p[2] = r;
    }
  return image;
}

bool IsColor(QRgb c, int r, int g, int b, int tolerance = 0) {
  return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
         std::abs(qBlue(c) - b) <= tolerance;
}

}  // namespace

class PrintCupsTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  QString t_;
  QProcess cupsd_;
  QString lp_, lpstat_, pdfinfo_, pdfimages_, pdftoppm_;
  bool ready_ = false;

  QString Path(const QString& name) const { return t_ + "/" + name; }
  QByteArray PageLog() const {
    QFile f(Path("log/page_log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  int JobsSubmitted() {
    return Run(lpstat_, {"-W", "all", "-o", "tw-sheet"}).count("tw-sheet-");
  }
  int TemporaryFiles() const {
    return QDir(Path("apptmp")).entryList({"tintwell-print-*"}, QDir::Files).size();
  }

 private slots:
  void initTestCase() {
    const QString cupsd = FindTool("cupsd"), lpadmin = FindTool("lpadmin");
    lpstat_ = FindTool("lpstat");
    pdfinfo_ = FindTool("pdfinfo");
    pdfimages_ = FindTool("pdfimages");
    pdftoppm_ = FindTool("pdftoppm");
    for (const QString& tool : {cupsd, lpadmin, lpstat_, pdfinfo_, pdfimages_, pdftoppm_})
      if (tool.isEmpty() || !QFile::exists(kPpd)) {
        if (InCi()) QFAIL("cupsd, lpadmin, lpstat, poppler's tools or the generic PDF PPD are missing");
        QSKIP("cupsd, lpadmin, lpstat, poppler's tools or the generic PDF PPD are missing");
      }
    QVERIFY(root_.isValid());
    t_ = root_.path();
    // The scheduler's filters run as another user: they must reach the folder.
    QFile::setPermissions(t_, QFile::Permissions(0x7755));
    for (const char* d : {"spool", "cache", "state", "log", "out", "tmp", "apptmp", "home", "program"})
      QVERIFY(QDir(t_).mkpath(QString::fromLatin1(d)));
    QFile::setPermissions(Path("out"), QFile::Permissions(0x7777));
    QVERIFY(QProcess::execute("chmod", {"1777", Path("tmp")}) == 0);
    QFile conf(Path("cupsd.conf"));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("Listen %1\nLogLevel info\nWebInterface No\nBrowsing No\nDefaultPolicy default\n"
                              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                              "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n"
                              "</Policy>\n")
                   .arg(Path("cups.sock"))
                   .toUtf8());
    conf.close();
    QFile files(Path("cups-files.conf"));
    QVERIFY(files.open(QIODevice::WriteOnly));
    files.write(QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                               "TempDir %1/tmp\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                               "PageLog %1/log/page_log\nFileDevice Yes\nSandboxing Relaxed\n")
                    .arg(t_)
                    .toUtf8());
    files.close();
    cupsd_.start(cupsd, {"-f", "-c", Path("cupsd.conf"), "-s", Path("cups-files.conf")});
    QVERIFY(cupsd_.waitForStarted());
    // Everything below, and Qt's first printer call, talks to this server.
    qputenv("CUPS_SERVER", Path("cups.sock").toLocal8Bit());
    qputenv("PRINTER", "tw-sheet");
    qputenv("HOME", Path("home").toLocal8Bit());
    qputenv("TMPDIR", Path("apptmp").toLocal8Bit());
    QElapsedTimer wait;
    wait.start();
    while (!Run(lpstat_, {"-r"}).contains("scheduler is running") && wait.elapsed() < 20000) QTest::qWait(100);
    QVERIFY2(wait.elapsed() < 20000, "cupsd did not start");
    int code = 0;
    const QByteArray out = Run(lpadmin, {"-p", "tw-sheet", "-E", "-v", "file://" + Path("out/sheet.pdf"), "-P",
                                         kPpd, "-o", "PageSize=A4"},
                               &code);
    QVERIFY2(code == 0, out.constData());
    ready_ = true;
  }

  void cleanupTestCase() {
    if (cupsd_.state() != QProcess::NotRunning) {
      cupsd_.terminate();
      cupsd_.waitForFinished(10000);
    }
  }

  // Two titled pictures that overlap, three copies, through the command.
  void twoOverlappingPicturesThreeCopies() {
    QVERIFY(ready_);
    MainWindowFixture f;
    TProgramConfiguration& config = f.w.Config();
    config.PrintFontName = "Liberation Sans";
    config.PrintFontSize = 12;
    config.PrintFontColor = static_cast<int32_t>(0x80000008u);  // clWindowText: black on paper
    static const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    TfrmMDIChild* blueWindow = f.w.Windows().CreateNewImageWindow(Flat(400, 300, 255, 0, 0), white, black);
    TfrmMDIChild* redWindow = f.w.Windows().CreateNewImageWindow(Flat(300, 200, 0, 0, 255), white, black);
    f.w.MdiArea()->setActiveSubWindow(blueWindow);
    f.w.MdiArea()->setActiveSubWindow(redWindow);  // in front
    QTRY_COMPARE(f.w.ActiveImageWindow(), redWindow);

    QPrinter& printer = SessionPrinter();
    QCOMPARE(printer.printerName(), QStringLiteral("tw-sheet"));
    QVERIFY(PrinterIsQueue(printer));
    const PrinterGeometry g = ReadPrinterGeometry(printer);
    qInfo("printer: %d dpi, sheet %d x %d, printable corner %d, %d, %d x %d mm", g.DpiX, g.PhysicalWidth,
          g.PhysicalHeight, g.OffsetX, g.OffsetY, g.PrintableWidthMm, g.PrintableHeightMm);
    QCOMPARE(g.DpiX, 1200);
    QVERIFY(std::abs(g.OffsetX - 300) <= 1);  // 0.25 in
    QVERIFY(std::abs(g.OffsetY - 600) <= 1);  // 0.5 in

    struct Box {
      long double left, top, width, height;
    };
    const Box red{40, 50, 60, 40}, blue{70, 70, 80, 60};  // millimetres from the sheet's corner
    f.dialogs.handlers.push_back([&](QDialog& d) {
      auto& form = dynamic_cast<TPrintForm&>(d);
      TPrintLayoutEditor& e = form.Editor();
      e.SetUnits(umMillimetres);
      auto place = [&](const Box& b) {
        e.SetLeft(b.left);
        e.SetTop(b.top);
        e.SetWidth(b.width);
        e.SetHeight(b.height);
      };
      e.SelectImage(1);  // blue
      place(blue);
      form.edtTitle->setText(QStringLiteral("Blue"));
      e.SelectImage(1);  // red, on top again
      place(red);
      form.edtTitle->setText(QStringLiteral("Red"));
      form.edtCopies->setText(QStringLiteral("3"));
      form.btStart->click();
      return d.result();
    });
    const int jobsBefore = JobsSubmitted();
    f.w.Commands().mnPrintAllImages->trigger();
    QVERIFY2(f.boxes.shown.empty(), f.boxes.shown.empty() ? "" : f.boxes.shown[0].text.c_str());
    QCOMPARE(JobsSubmitted(), jobsBefore + 1);
    QTRY_VERIFY_WITH_TIMEOUT(PageLog().contains("total 3"), 60000);
    QCOMPARE(TemporaryFiles(), 0);

    const QString sheet = Path("out/sheet.pdf");
    const QByteArray info = Run(pdfinfo_, {sheet});
    QVERIFY2(info.contains("Pages:           3"), info.constData());
    // Pictures are embedded losslessly (Flate), never as JPEG.
    const QByteArray images = Run(pdfimages_, {"-list", sheet});
    QVERIFY2(!images.contains(" jpeg "), images.constData());
    QVERIFY2(images.count(" image ") >= 2, images.constData());

    int code = 0;
    Run(pdftoppm_, {"-r", "254", "-f", "1", "-l", "1", "-png", sheet, Path("page")}, &code);
    QCOMPARE(code, 0);
    QImage page(Path("page-1.png"));
    if (page.isNull()) page = QImage(Path("page-01.png"));
    QVERIFY(!page.isNull());
    page = page.convertToFormat(QImage::Format_RGB32);
    QVERIFY(std::abs(page.width() - 2100) <= 2);  // A4 at 10 px/mm
    if (const QByteArray keep = qgetenv("TINTWELL_PRINT_SHEET_PNG"); !keep.isEmpty())
      page.save(QString::fromLocal8Bit(keep));  // for the docs' screenshot
    auto px = [&](double xmm, double ymm) { return page.pixel(int(xmm * 10), int(ymm * 10)); };
    // Flat colours come out exactly, and the front picture covers the other.
    QVERIFY(IsColor(px(60, 60), 255, 0, 0));
    QVERIFY(IsColor(px(130, 110), 0, 0, 255));
    QVERIFY(IsColor(px(85, 80), 255, 0, 0));  // the overlap: red on top
    QVERIFY(IsColor(px(20, 20), 255, 255, 255));

    // Edges: the first and last pixel of a colour along a line, in mm.
    auto edge = [&](bool horizontal, double fixedMm, int r, int gr, int b, bool last) {
      const int fixed = int(fixedMm * 10);
      const int n = horizontal ? page.width() : page.height();
      int found = -1;
      for (int i = 0; i < n; ++i) {
        const QRgb c = horizontal ? page.pixel(i, fixed) : page.pixel(fixed, i);
        if (IsColor(c, r, gr, b, 60)) {
          found = i;
          if (!last) break;
        }
      }
      return last ? (found + 1) / 10.0 : found / 10.0;
    };
    struct Edge {
      const char* what;
      double measured, expected;
    } edges[] = {
        {"red left", edge(true, 60, 255, 0, 0, false), double(red.left)},
        {"red right (over blue)", edge(true, 80, 255, 0, 0, true), double(red.left + red.width)},
        {"red top", edge(false, 50, 255, 0, 0, false), double(red.top)},
        {"red bottom", edge(false, 50, 255, 0, 0, true), double(red.top + red.height)},
        {"blue right", edge(true, 110, 0, 0, 255, true), double(blue.left + blue.width)},
        {"blue left", edge(true, 110, 0, 0, 255, false), double(blue.left)},
        {"blue top", edge(false, 120, 0, 0, 255, false), double(blue.top)},
        {"blue bottom", edge(false, 120, 0, 0, 255, true), double(blue.top + blue.height)},
    };
    for (const Edge& e : edges) {
      qInfo("%-22s printed at %6.1f mm, laid out at %6.1f mm", e.what, e.measured, e.expected);
      QVERIFY2(std::abs(e.measured - e.expected) <= 0.2 + 1e-9, e.what);
    }
    // The title lies centred below the picture: black pixels in the band
    // under the red picture, none far to its side (blue lies there).
    int dark = 0, darkOutside = 0;
    for (int y = int((red.top + red.height) * 10); y < int((red.top + red.height + 6) * 10); ++y)
      for (int x = int(red.left * 10); x < int((red.left + red.width) * 10); ++x) {
        const QRgb c = page.pixel(x, y);
        if (qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100) (std::abs(x - int((red.left + red.width / 2) * 10)) < 60 ? dark : darkOutside)++;
      }
    QVERIFY(dark > 20);
    QCOMPARE(darkOutside, 0);
  }

  // A landscape page is turned onto the portrait sheet by the queue, so its
  // left and right sides land on the sheet's 0.5 in edges. Back in portrait
  // the PPD's margins return.
  void landscapeKeepsTheSheetsMargins() {
    QVERIFY(ready_);
    QPrinter& printer = SessionPrinter();
    printer.setPageOrientation(QPageLayout::Landscape);
    const PrinterGeometry l = ReadPrinterGeometry(printer);
    printer.setPageOrientation(QPageLayout::Portrait);
    const PrinterGeometry p = ReadPrinterGeometry(printer);
    qInfo("landscape: sheet %d x %d, printable corner %d, %d, %d x %d mm", l.PhysicalWidth, l.PhysicalHeight,
          l.OffsetX, l.OffsetY, l.PrintableWidthMm, l.PrintableHeightMm);
    QVERIFY(l.PhysicalWidth > l.PhysicalHeight);
    QVERIFY(std::abs(l.OffsetX - 600) <= 1);  // the sheet's top and bottom: 0.5 in
    QVERIFY(l.OffsetY >= 299);                // at least the sheet's sides: 0.25 in
    // The printable area stays inside the sheet's printable area turned.
    QVERIFY(l.PrintableWidthMm <= 297 - 25);
    QVERIFY(l.PrintableHeightMm <= 210 - 12);
    QVERIFY(std::abs(p.OffsetX - 300) <= 1);
    QVERIFY(std::abs(p.OffsetY - 600) <= 1);
    QCOMPARE(p.PrintableWidthMm, 197);  // 210 - 2 x 6.35
    QCOMPARE(p.PrintableHeightMm, 272);  // 297 - 2 x 12.7
  }

  // A queue that refuses jobs: the error names the printer and the reason,
  // and the areas Start recorded are free again.
  void aRefusingQueueIsReported() {
    QVERIFY(ready_);
    const QString reject = FindTool("cupsreject"), accept = FindTool("cupsaccept");
    if (reject.isEmpty() || accept.isEmpty()) {
      if (InCi()) QFAIL("cupsreject or cupsaccept is missing");
      QSKIP("cupsreject or cupsaccept is missing");
    }
    QCOMPARE(QProcess::execute(reject, {"tw-sheet"}), 0);
    MainWindowFixture f;
    f.Open(50, 40);
    const int jobsBefore = JobsSubmitted();
    f.dialogs.handlers.push_back([](QDialog& d) {
      dynamic_cast<TPrintForm&>(d).btStart->click();
      return d.result();
    });
    f.w.Commands().mnPrintImage->trigger();
    QProcess::execute(accept, {"tw-sheet"});
    QCOMPARE(f.boxes.shown.size(), size_t{1});
    QCOMPARE(f.boxes.shown[0].caption, std::string("Error"));
    const QString text = QString::fromStdString(f.boxes.shown[0].text);
    qInfo("%s", qPrintable(text));
    QVERIFY2(text.startsWith("Printing on tw-sheet failed: ") && text.size() > 32 && !text.endsWith(".."), qPrintable(text));
    TPageFilling saved;
    LoadPageFilling(saved, f.dir / "Tintwell.prn");
    QCOMPARE(saved.Count(), 0);
    QCOMPARE(TemporaryFiles(), 0);
    QCOMPARE(JobsSubmitted(), jobsBefore);
  }

  // Cancel in the abort window: no job, no temporary file, and the sheet
  // record as it was before Start.
  void cancelSendsNothing() {
    QVERIFY(ready_);
    MainWindowFixture f;
    f.Open(50, 40);
    TPageFilling old;
    old.Add(std::make_unique<TFilledArea>(TFilledArea{10, 20, 30, 40, 0}));
    QVERIFY(SavePageFilling(old, f.dir / "Tintwell.prn"));
    const auto before = ReadBytes(f.dir / "Tintwell.prn");
    const QByteArray log = PageLog();
    const int jobsBefore = JobsSubmitted();
    bool cancelled = false;
    f.dialogs.handlers.push_back([&](QDialog& d) {
      auto& form = dynamic_cast<TPrintForm&>(d);
      // Cancel is pressed as soon as the abort window lets input through.
      QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* a = qobject_cast<TAbortPrintForm*>(w); a && a->isVisible()) {
            QCOMPARE(a->lbPrinterName->text(), QStringLiteral("on tw-sheet"));
            a->btCancel->click();
            cancelled = true;
          }
      });
      form.btStart->click();
      return d.result();
    });
    f.w.Commands().mnPrintImage->trigger();
    QVERIFY(cancelled);
    QVERIFY(f.boxes.shown.empty());
    QCOMPARE(ReadBytes(f.dir / "Tintwell.prn"), before);
    QCOMPARE(TemporaryFiles(), 0);
    QTest::qWait(1000);
    QCOMPARE(JobsSubmitted(), jobsBefore);
    QCOMPARE(PageLog(), log);
  }
};

QTEST_MAIN(PrintCupsTest)
#include "PrintCupsTest.moc"
