// Opening and saving through the commands and their dialogs, and copy and
// paste through the clipboard.
#include <QClipboard>
#include <QMimeData>
#include <QtTest>

#include "MainWindowFixture.h"
#include "image/Bitmap.h"
#include "app/ui/ClipboardCommands.h"
#include "app/ui/ImageFileCommands.h"
#include "image/ImageFiles.h"
#include "image/ui/PictureFileDialog.h"

namespace {
// Answers a picture dialog with a file.
std::function<int(QDialog&)> Choose(const std::string& path, int filter = 1) {
  return [path, filter](QDialog& d) {
    auto& fd = dynamic_cast<TPictureFileDialog&>(d);
    fd.selectNameFilter(TPictureFileDialog::Filters()[filter - 1]);
    fd.selectFile(QString::fromStdString(path));
    return int(QDialog::Accepted);
  };
}

// "JPEG (*.jpg *.jpeg)" -> {"*.jpg", "*.jpeg"}
QStringList Patterns(const QString& filter) {
  const auto open = filter.indexOf('('), close = filter.lastIndexOf(')');
  return filter.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts);
}

}  // namespace

class OpenSaveClipboardTest : public QObject {
  Q_OBJECT

 private slots:
  void bmpRoundTripThroughTheCommands() {
    MainWindowFixture f;
    auto original = PatternImage(7, 5, 11);
    original->Header->biXPelsPerMeter = 3780;
    const std::string path = f.dir / "pic.bmp";
    QCOMPARE(WriteBitmapFile(path, original->Header, original->Bits), 0);

    f.dialogs.handlers.push_back(Choose(path, 2));
    f.w.mnOpenClick();
    QCOMPARE(f.dialogs.seen.back(), QString("Open"));
    TfrmMDIChild* w = f.w.ActiveImageWindow();
    QVERIFY(w);
    QVERIFY(w->Saved);
    QCOMPARE(w->FileName, path);
    QCOMPARE(w->windowTitle(), QString("pic.bmp (1:1)"));
    QVERIFY(SamePicturePixels(*w->Image, *original));
    QCOMPARE(f.w.Config().OpenFilterIndex, 2);
    QCOMPARE(f.w.Config().Strings.ImagesFolder, f.dir.Path());

    // Save under a new name (upper-case extension): the caption follows.
    const std::string copy = f.dir / "copy.BMP";
    w->Saved = false;
    f.dialogs.handlers.push_back(Choose(copy, 1));
    f.w.mnSaveAsClick();
    QCOMPARE(f.dialogs.seen.back(), QString("Save As"));
    QVERIFY(w->Saved);
    QCOMPARE(w->windowTitle(), QString("copy.BMP (1:1)"));
    std::unique_ptr<TDIBImage> back;
    QCOMPARE(ReadBitmapFile(copy, back), 0);
    QVERIFY(SamePicturePixels(*back, *original));
    QCOMPARE(back->Header->biXPelsPerMeter, 3780);
    QVERIFY(f.boxes.shown.empty());
  }

  void openFailures() {
    MainWindowFixture f;
    // Missing file: the full path in the message.
    const std::string missing = f.dir / "gone.bmp";
    QVERIFY(!f.w.FileCommands().OpenImageFile(missing));
    QCOMPARE(f.boxes.shown.back().text, "File " + missing + " not found.");
    // Another extension: nothing opened, and the formats that can be read.
    WriteBytes(f.dir / "x.gif", {1, 2, 3});
    QVERIFY(!f.w.FileCommands().OpenImageFile(f.dir / "x.gif"));
    QCOMPARE(f.boxes.shown.back().text, UnknownFormatMessage("x.gif", false));
    QCOMPARE(f.boxes.shown.back().caption, std::string("Error"));
    // ".jpeg" is JPEG: this one is not a JPEG file, and the JPEG reader says so.
    WriteBytes(f.dir / "x.jpeg", {1, 2, 3});
    QVERIFY(!f.w.FileCommands().OpenImageFile(f.dir / "x.jpeg"));
    QCOMPARE(f.boxes.shown.back().text, std::string("File x.jpeg read error"));
    // Not a bitmap, and an 8-bit one: the reader's messages.
    WriteBytes(f.dir / "text.bmp", std::vector<uint8_t>(60, 'x'));
    QVERIFY(!f.w.FileCommands().OpenImageFile(f.dir / "text.bmp"));
    QCOMPARE(f.boxes.shown.back().text, std::string("File is not Bitmap."));
    BITMAPINFOHEADER h = MakeHeader24(2, 2);
    h.biBitCount = 8;
    std::vector<uint8_t> file(14 + 40 + 1024 + 8, 0);
    file[0] = 'B';
    file[1] = 'M';
    std::memcpy(file.data() + 14, &h, 40);
    WriteBytes(f.dir / "grey.bmp", file);
    QVERIFY(!f.w.FileCommands().OpenImageFile(f.dir / "grey.bmp"));
    QCOMPARE(f.boxes.shown.back().text, std::string("Unsupported bit depth (not 24 bits)."));
    QCOMPARE(f.w.Windows().Count(), 0);
  }

  void saveFailuresKeepTheWindowUnsaved() {
    MainWindowFixture f;
    TfrmMDIChild* w = f.Open(4, 4);
    // Another extension writes nothing and says which formats can be written.
    QVERIFY(!f.w.FileCommands().SaveImageFile(w, f.dir / "a.gif"));
    QVERIFY(!std::filesystem::exists(f.dir / "a.gif"));
    QCOMPARE(f.boxes.shown.size(), size_t(1));
    QCOMPARE(f.boxes.shown.back().text, UnknownFormatMessage("a.gif", true));
    // A folder that does not exist: "Write error."
    QVERIFY(!f.w.FileCommands().SaveImageFile(w, f.dir / "no/such/a.bmp"));
    QCOMPARE(f.boxes.shown.back().text, std::string("Write error."));
    QVERIFY(!w->Saved);
    QCOMPARE(w->FileName, std::string("New 0"));
  }

  // Names cameras and scanners give: the dialogs list them, the commands
  // open and save them as JPEG and TIFF.
  void longExtensionsThroughTheDialogs() {
    MainWindowFixture f;
    const QStringList filters = TPictureFileDialog::Filters();
    QCOMPARE(filters.size(), 5);
    struct Case { const char* name; int filter; };  // the format's own filter, 1-based
    for (const Case& c : {Case{"a.bmp", 2}, Case{"b.jpg", 3}, Case{"c.JPEG", 3}, Case{"d.jpe", 3},
                          Case{"e.tif", 4}, Case{"f.tiff", 4}, Case{"g.png", 5}}) {
      for (int i : {1, c.filter}) {
        const QStringList patterns = Patterns(filters[i - 1]);
        QVERIFY2(QDir::match(patterns, QString::fromLatin1(c.name)), qPrintable(filters[i - 1] + " " + c.name));
      }
    }
    QVERIFY(!QDir::match(Patterns(filters[0]), "g.gif"));

    std::filesystem::create_symlink(std::string(TINTWELL_BIN_DIR) + "/TIFF.so", f.dir / "TIFF.so");
    TfrmMDIChild* w = f.Open(6, 3, 7);
    int windows = 1;
    for (const char* name : {"saved.jpeg", "saved.jpe", "saved.tiff"}) {
      const std::string path = f.dir / name;
      f.dialogs.handlers.push_back(Choose(path, 1));
      if (name[6] == 'j') f.dialogs.handlers.push_back([](QDialog&) { return int(QDialog::Accepted); });  // quality
      w->Saved = false;
      QVERIFY2(f.w.FileCommands().SaveAs(w), name);
      QVERIFY(w->Saved);
      QVERIFY(std::filesystem::exists(path));
      f.dialogs.handlers.push_back(Choose(path, 1));
      f.w.mnOpenClick();
      QCOMPARE(f.w.Windows().Count(), ++windows);
      TfrmMDIChild* opened = f.w.ActiveImageWindow();
      QCOMPARE(opened->FileName, path);
      QCOMPARE(opened->Image->Width(), 6);
    }
    QVERIFY(f.boxes.shown.empty());
  }

  void closeQuestionYesWithAnUnwritableNameSaysWhy() {
    MainWindowFixture f;
    f.w.Config().PromptToSave = true;
    TfrmMDIChild* w = f.Open(4, 4);
    f.boxes.answers3 = {TAnswer::Yes};
    f.dialogs.handlers.push_back(Choose(f.dir / "x.gif"));
    QVERIFY(!w->close());
    QCOMPARE(f.boxes.shown.back().text, UnknownFormatMessage("x.gif", true));
    QCOMPARE(f.w.Windows().Count(), 1);
    QVERIFY(!std::filesystem::exists(f.dir / "x.gif"));
  }

  void closeQuestionYesSavesThenCloses() {
    MainWindowFixture f;
    f.w.Config().PromptToSave = true;
    TfrmMDIChild* w = f.Open(4, 4);
    // Yes, and the save fails: the window and its picture stay.
    f.boxes.answers3 = {TAnswer::Yes, TAnswer::Yes};
    f.dialogs.handlers.push_back(Choose(f.dir / "no/such/folder/x.bmp"));
    QVERIFY(!w->close());
    QCOMPARE(f.boxes.shown.back().text, std::string("Write error."));
    QCOMPARE(f.w.Windows().Count(), 1);
    // Yes, and the save succeeds: the window closes, the file holds the picture.
    f.dialogs.handlers.push_back(Choose(f.dir / "kept.bmp"));
    QVERIFY(w->close());
    QTRY_COMPARE(f.w.Windows().Count(), 0);
    std::unique_ptr<TDIBImage> back;
    QCOMPARE(ReadBitmapFile(f.dir / "kept.bmp", back), 0);
    QCOMPARE(back->Width(), 4);
  }

  void copyAndPasteAPicture() {
    MainWindowFixture f;
    TfrmMDIChild* source = f.Open(3, 2, 5);
    source->Image->Header->biXPelsPerMeter = 2835;
    f.w.mnCopyImageClick();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data->hasFormat(DibMimeType));
    QCOMPARE(data->data(DibMimeType).size(), 64);  // 40 + 2 rows of 12
    QVERIFY(data->hasImage());
    f.w.mnPasteImageClick();
    TfrmMDIChild* pasted = f.w.ActiveImageWindow();
    QVERIFY(pasted != source);
    QCOMPARE(pasted->FileName, std::string("New 1"));
    QVERIFY(!pasted->Saved);
    QVERIFY(SamePicturePixels(*pasted->Image, *source->Image));
    QCOMPARE(pasted->Image->Header->biXPelsPerMeter, 2835);
    // Other programs read the image: the same colours, top row first.
    const QImage other = qvariant_cast<QImage>(data->imageData());
    const uint8_t* p = source->Image->Row(0);
    QCOMPARE(other.pixel(0, 0), qRgb(p[2], p[1], p[0]));
  }

  void newWindowsGetTheirNaturalPoints() {
    MainWindowFixture f;
    // A picture of one colour: its lightest and darkest points are that colour.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(200, 120, 40));
    QGuiApplication::clipboard()->setImage(image);
    f.w.mnPasteImageClick();
    TfrmMDIChild* w = f.w.ActiveImageWindow();
    QVERIFY(w);
    const uint8_t want[3] = {40, 120, 200};  // blue, green, red
    QVERIFY(std::equal(want, want + 3, w->NaturalWhite()));
    QVERIFY(std::equal(want, want + 3, w->NaturalBlack()));
  }

  void pasteFromAnotherProgramAndRefusals() {
    MainWindowFixture f;
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    image.setPixel(4, 0, qRgb(200, 100, 50));
    QGuiApplication::clipboard()->setImage(image);
    f.w.mnPasteImageClick();
    TfrmMDIChild* w = f.w.ActiveImageWindow();
    QVERIFY(w);
    QCOMPARE(w->Image->Header->biBitCount, uint16_t(24));
    const uint8_t* top = w->Image->Row(0) + 3 * 4;
    QCOMPARE(int(top[0]), 50);  // blue, green, red
    QCOMPARE(int(top[1]), 100);
    QCOMPARE(int(top[2]), 200);
    // Our own type with an 8-bit header is refused.
    BITMAPINFOHEADER h = MakeHeader24(2, 2);
    h.biBitCount = 8;
    auto* mime = new QMimeData;
    mime->setData(DibMimeType, QByteArray(reinterpret_cast<const char*>(&h), 40) + QByteArray(1024 + 8, 0));
    QGuiApplication::clipboard()->setMimeData(mime);
    f.w.mnPasteImageClick();
    QCOMPARE(f.boxes.shown.back().text, std::string("Unsupported bit depth (not 24 bits)."));
    // A block shorter than its header claims is not read past its end.
    h.biBitCount = 24;
    h.biWidth = 1000;
    mime = new QMimeData;
    mime->setData(DibMimeType, QByteArray(reinterpret_cast<const char*>(&h), 40) + QByteArray(16, 0));
    QGuiApplication::clipboard()->setMimeData(mime);
    f.w.mnPasteImageClick();
    QCOMPARE(f.w.Windows().Count(), 1);
  }
};

QTEST_MAIN(OpenSaveClipboardTest)
#include "OpenSaveClipboardTest.moc"
