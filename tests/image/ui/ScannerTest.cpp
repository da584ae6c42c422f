// Scanning through twainlib over SANE's test backend, configured by a
// SANE_CONFIG_DIR of the test's own.
#include <dlfcn.h>

#include <filesystem>
#include <QListWidget>
#include <QtTest>

#include "MainWindowFixture.h"
#include "image/TwainLib.h"

namespace {
void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// SANE reads SANE_CONFIG_DIR once per process: one folder serves every test
// and each test rewrites dll.conf (the backends) and test.conf in it.
void ConfigureSane(const TempDir& dir, const std::string& backends) {
  WriteText(dir / "dll.conf", backends);
  WriteText(dir / "test.conf",
            "number_of_devices 1\nmode Gray\ndepth 8\nresolution 25.0\ntest-picture \"Color pattern\"\n"
            "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x 40.0\nbr_y 30.0\n");
  TWAIN_CloseSourceManager(nullptr);  // the next call reads the new configuration
}

// Chooses the source whose label contains text.
std::function<int(QDialog&)> ChooseSource(const QString& text) {
  return [text](QDialog& d) {
    auto* list = d.findChild<QListWidget*>();
    if (!list) return int(QDialog::Rejected);
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().contains(text)) list->setCurrentRow(i);
    return int(QDialog::Accepted);
  };
}
}  // namespace

class ScannerTest : public QObject {
  Q_OBJECT

 private:
  TempDir sane;

 private slots:
  void initTestCase() {
    qputenv("SANE_CONFIG_DIR", QByteArray::fromStdString(sane.Path()));
    // The test backend's reader thread can be cancelled by sane_cancel
    // between its last write and freeing its buffer, a leak of the backend's
    // own. sane_exit unloads the backend, and LeakSanitizer could then name
    // no module for it; held here, it is named (tests/lsan.supp). The
    // backend reads the same test.conf each time, so keeping its statics
    // changes nothing.
    if (void* libsane = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL)) {
      Dl_info info{};
      if (dladdr(dlsym(libsane, "sane_init"), &info) && info.dli_fname) {
        const std::string dir = std::filesystem::path(info.dli_fname).parent_path().string();
        dlopen((dir + "/sane/libsane-test.so.1").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
      }
    }
  }

  // SANE is there but sees no device: the message says so and how to check.
  void noDeviceSaysNoScannerWasFound() {
    ConfigureSane(sane, "");
    MainWindowFixture f;
    QVERIFY(TWAIN_IsInstalled());
    QCOMPARE(TWAIN_IsAvailable(), 0);
    f.w.mnAcquireClick();
    f.w.mnSelectSourceClick();
    QCOMPARE(f.boxes.shown.size(), size_t(2));
    for (const auto& shown : f.boxes.shown) {
      QCOMPARE(shown.caption, std::string("Error"));
      QVERIFY2(shown.text.rfind("No scanner was found.", 0) == 0, shown.text.c_str());
      QVERIFY(shown.text.find("connected") != std::string::npos);
      QVERIFY(shown.text.find("scanimage -L") != std::string::npos);
    }
    QCOMPARE(f.w.Windows().Count(), 0);
  }

  // No scanner library at all: the program's own message.
  void noScannerLibrarySaysTwainIsNotInstalled() {
    ConfigureSane(sane, "test\n");
    TWAIN_SetLibraryName("libsane-not-installed.so.1");
    MainWindowFixture f;
    QCOMPARE(TWAIN_IsInstalled(), 0);
    f.w.mnAcquireClick();
    f.w.mnSelectSourceClick();
    TWAIN_SetLibraryName("libsane.so.1");
    QCOMPARE(f.boxes.shown.size(), size_t(2));
    for (const auto& shown : f.boxes.shown) {
      QCOMPARE(shown.caption, std::string("Error"));
      QCOMPARE(shown.text, std::string("TWAIN is not installed on your computer."));
    }
    QCOMPARE(f.w.Windows().Count(), 0);
    QVERIFY(TWAIN_IsAvailable());  // the real library again
  }

  void flatbedScanOpensOneColourWindow() {
    ConfigureSane(sane, "test\n");
    MainWindowFixture f;
    QVERIFY(TWAIN_IsAvailable());
    const auto sources = TWAIN_ListSources();
    QVERIFY(sources.size() >= 2);  // the test device offers a flatbed and a feeder
    f.dialogs.handlers.push_back(ChooseSource("Flatbed"));
    f.w.mnSelectSourceClick();
    QCOMPARE(f.dialogs.seen.back(), QString("Select Source"));
    QCOMPARE(TWAIN_DefaultSource().Source, std::string("Flatbed"));
    f.w.mnAcquireClick();
    QVERIFY2(f.boxes.shown.empty(), f.boxes.shown.empty() ? "" : f.boxes.shown[0].text.c_str());
    QCOMPARE(f.w.Windows().Count(), 1);
    TfrmMDIChild* w = f.w.ActiveImageWindow();
    QCOMPARE(w->FileName, std::string("New 0"));
    const TDIBImage& image = *w->Image;
    QCOMPARE(image.Header->biBitCount, uint16_t(24));
    // 40 x 30 mm at 25 dpi.
    QVERIFY(std::abs(image.Width() - 39) <= 1);
    QVERIFY(std::abs(image.Height() - 30) <= 1);
    QCOMPARE(image.Header->biXPelsPerMeter, 984);  // round(25 x 39.37...)
    QVERIFY(image.MemoryHandle != nullptr);  // the scanned block itself (packed)
    // The colour pattern is in colour: some pixel has unequal channels.
    bool colour = false;
    for (int y = 0; y < image.Height() && !colour; ++y)
      for (int x = 0; x < image.Width(); ++x) {
        const uint8_t* p = image.Row(y) + 3 * x;
        if (p[0] != p[1] || p[1] != p[2]) colour = true;
      }
    QVERIFY(colour);
  }

  void feederOpensOneWindowPerPage() {
    ConfigureSane(sane, "test\n");
    MainWindowFixture f;
    f.dialogs.handlers.push_back(ChooseSource("Feeder"));
    f.w.mnSelectSourceClick();
    f.w.mnAcquireClick();
    // The test backend's feeder holds ten sheets.
    QCOMPARE(f.w.Windows().Count(), 10);
    QCOMPARE(f.w.Windows().List().first()->FileName, std::string("New 0"));
    QCOMPARE(f.w.Windows().List().last()->FileName, std::string("New 9"));
    QVERIFY(f.boxes.shown.empty());
  }
};

QTEST_MAIN(ScannerTest)
#include "ScannerTest.moc"
