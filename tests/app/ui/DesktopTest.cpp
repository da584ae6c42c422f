// The main window on a Linux desktop: files from the command line, drops of
// files and picture data, and the recent files list.
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>
#include <filesystem>

#include "MainWindowFixture.h"
#include "app/ui/DesktopCommands.h"
#include "app/ui/ImageFileCommands.h"
#include "app/ui/HelpWindow.h"
#include "app/ui/ImageInformationForm.h"
#include "correction/ui/LowerPanel.h"
#include "correction/ui/OperationPanel.h"
#include <QComboBox>
#include <QMenuBar>
#include <QTextBrowser>
#include "correction/CollectionFile.h"
#include "correction/ui/CollectionStrip.h"
#include "image/Bitmap.h"
#include "image/Jpeg.h"

namespace {
std::string WritePictures(const TempDir& dir, const std::string& bmp, const std::string& jpg) {
  auto a = PatternImage(7, 5, 3), b = PatternImage(9, 4, 4);
  // An empty result means that both files were written. Otherwise it names the format that failed,
  // and the caller's comparison with an empty string prints it.
  if (WriteBitmapFile(dir / bmp, a->Header, a->Bits) != bmpOk) return "bmp";
  if (WriteJpegFile(dir / jpg, *b, 90) != jpgOk) return "jpg";
  return {};
}

QStringList Titles(TfrmMDIParent& w) {
  QStringList titles;
  for (TfrmMDIChild* c : w.Windows().List()) titles << c->windowTitle();
  // Sorted, so the comparisons do not depend on the order in which the windows are listed.
  titles.sort();
  return titles;
}

// Plays the two steps Qt delivers for a drop: the enter event, which the target has to accept, and
// then the drop itself. The events point to the data without owning it, and sendEvent handles them
// before it returns, so a local QMimeData in the caller is enough. A failed QVERIFY leaves this
// function alone: the test is marked as failed, but the caller goes on.
void Drop(QWidget& target, QMimeData& data) {
  const QPointF at(target.width() / 2.0, target.height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &drop);
  QVERIFY(drop.isAccepted());
}
}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void filesFromTheCommandLineOpenWithoutTechniquesDialog() {
    TempDir dir;
    QCOMPARE(QString::fromStdString(WritePictures(dir, "a.bmp", "b.jpg")), QString());
    FakeMessageBoxes boxes;
    DialogScript dialogs;
    TfrmMDIParent w(dir.Path(), &boxes);
    // The option has to be on for this test: the empty dialog record further down then shows that
    // the given files held the dialog back.
    QVERIFY(w.Config().ShowTipsAtStartup);  // would show the techniques dialog
    // Relative names are taken from the current folder, as a shell gives them.
    const QString cwd = QDir::currentPath();
    // The current folder belongs to the whole process and the files are opened after startup, so
    // it stays changed until both windows exist and is put back straight after.
    QDir::setCurrent(QString::fromStdString(dir.Path()));
    // The third file does not exist. It costs one error message and does not keep the other two
    // from opening.
    w.OpenFilesAfterStartup({"a.bmp", "b.jpg", "notes.txt"});
    w.show();
    QTRY_COMPARE(w.Windows().Count(), 2);
    QDir::setCurrent(cwd);
    QCOMPARE(Titles(w), QStringList({"a.bmp (1:1)", "b.jpg (1:1)"}));
    QVERIFY2(dialogs.seen.empty(), "no techniques dialog when files are given");
    ASSERT_ONE_ERROR(boxes, "notes.txt");
    // Both pictures are now the newest recent files.
    const auto& recent = w.DesktopCommands().Recent().Items();
    QCOMPARE(recent.size(), size_t(2));
    // The newest comes first, and b.jpg was opened after a.bmp. The missing notes.txt got no
    // entry, or the size would be 3.
    QCOMPARE(recent[0], dir / "b.jpg");
  }

  void droppedFilesOpenEachInAWindow() {
    MainWindowFixture f;
    QCOMPARE(QString::fromStdString(WritePictures(f.dir, "one.bmp", "two.jpg")), QString());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(f.dir / "one.bmp")),
                  QUrl::fromLocalFile(QString::fromStdString(f.dir / "two.jpg"))});
    Drop(f.w, data);
    QTRY_COMPARE(f.w.Windows().Count(), 2);
    QCOMPARE(Titles(f.w), QStringList({"one.bmp (1:1)", "two.jpg (1:1)"}));
    QVERIFY(f.boxes.shown.empty());
    // scripts/desktop-screenshots asks for a picture of the window after the drop.
    if (const QString shots = qEnvironmentVariable("TINTWELL_SCREENSHOT_DIR"); !shots.isEmpty()) {
      // Made only when the variable is set; an ordinary run ends with two windows. The colours
      // stay within 0 to 255: the last pixel, x = 359 and y = 239, gets 200 - 79 = 121 red, 170 +
      // 44 = 214 green and 90 + 89 = 179 blue.
      QImage scan(360, 240, QImage::Format_RGB888);
      for (int y = 0; y < scan.height(); ++y)
        for (int x = 0; x < scan.width(); ++x) scan.setPixelColor(x, y, QColor(200 - y / 3, 170 + x / 8, 90 + x / 4));
      QVERIFY(scan.save(QString::fromStdString(f.dir / "scan.png")));
      QMimeData more;
      more.setUrls({QUrl::fromLocalFile(QString::fromStdString(f.dir / "scan.png"))});
      Drop(f.w, more);
      QTRY_COMPARE(f.w.Windows().Count(), 3);
      f.w.mnTileClick();
      // Lets the tiled windows lay themselves out and paint before the picture is taken.
      QCoreApplication::processEvents();
      QVERIFY(f.w.grab().save(shots + "/dropped.png"));
      for (TfrmMDIChild* c : f.w.Windows().List()) c->Saved = true;
    }
  }

  void droppedCollectionGoesToTheStripAndTheRecentList() {
    MainWindowFixture f;
    TRefColorList colours;
    auto c = std::make_unique<TRefColor>();
    c->R = 10, c->G = 20, c->B = 30;
    // The list takes over the colour; c is empty after the move.
    colours.Add(std::move(c));
    QCOMPARE(int(WriteCollectionFile(f.dir / "skin.col", colours)), int(TCollectionWriteResult::Saved));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(f.dir / "skin.col"))});
    Drop(f.w, data);
    QTRY_COMPARE(f.w.LowerPanel().Strip->Collection().FileName(), f.dir / "skin.col");
    // A collection is told apart from a picture: it fills the strip and opens no image window.
    QCOMPARE(f.w.Windows().Count(), 0);
    QCOMPARE(f.w.DesktopCommands().Recent().Items(), std::vector<std::string>{f.dir / "skin.col"});
  }

  void droppedPictureDataOpensAsNewImage() {
    MainWindowFixture f;
    QImage picture(6, 3, QImage::Format_RGB888);
    picture.fill(QColor(10, 200, 30));
    QMimeData data;
    data.setImageData(picture);
    Drop(f.w, data);
    QTRY_COMPARE(f.w.Windows().Count(), 1);
    TfrmMDIChild* w = f.w.Windows().List().front();
    QCOMPARE(w->Image->Width(), 6);
    // The picture is one plain colour, so any row would do; row 2 is the last of the three.
    const uint8_t* px = w->Image->Row(2);
    QCOMPARE(int(px[0]), 30);  // blue, green, red
    QCOMPARE(int(px[2]), 10);
  }

  void dropsAreRefusedWhileBusy() {
    MainWindowFixture f;
    QCOMPARE(QString::fromStdString(WritePictures(f.dir, "one.bmp", "two.jpg")), QString());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(f.dir / "one.bmp"))});
    // The Drop helper cannot be used here because it insists on acceptance. The enter event is
    // sent alone, and refusing it is enough: without acceptance a desktop delivers no drop.
    f.w.Busy = true;
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.w, &enter);
    QVERIFY(!enter.isAccepted());
    // Cleared before the fixture is torn down, since a busy main window refuses to close.
    f.w.Busy = false;
  }

  void recentFilesPersistAndForgetMissingFiles() {
    TempDir dir;
    QCOMPARE(QString::fromStdString(WritePictures(dir, "a.bmp", "b.jpg")), QString());
    FakeMessageBoxes boxes;
    DialogScript dialogs;
    {
      // The first of two main windows on the same folder, standing for two runs of the program.
      // The braces end it before the second starts, so the names can reach that one through the
      // file alone.
      TfrmMDIParent w(dir.Path(), &boxes);
      w.Config().ShowTipsAtStartup = false;
      QVERIFY(!w.DesktopCommands().RecentMenu()->isEnabled());  // nothing yet
      w.FileCommands().OpenImageFile(dir / "a.bmp");
      w.FileCommands().OpenImageFile(dir / "b.jpg");
      for (TfrmMDIChild* c : w.Windows().List()) c->Saved = true;
    }
    QVERIFY(std::filesystem::exists(dir / "Tintwell.rcn"));
    // Deleted between the two runs: the entry is still in the list, but its file is gone.
    std::filesystem::remove(dir / "a.bmp");

    TfrmMDIParent w(dir.Path(), &boxes);
    w.Config().ShowTipsAtStartup = false;
    QMenu* menu = w.DesktopCommands().RecentMenu();
    // The menu is filled when it is about to show. As it is not opened here, the signal is emitted
    // by hand, and again below once the list has changed.
    emit menu->aboutToShow();
    const auto actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    // The number is the access key of the entry. The / binds tighter than the +, so the path is
    // joined first and then put after "&1 ".
    QCOMPARE(actions[0]->text(), QString::fromStdString("&1 " + dir / "b.jpg"));
    QCOMPARE(actions[1]->text(), QString::fromStdString("&2 " + dir / "a.bmp"));
    // The menu sits under File, after "Open image...", with a free access key.
    const auto file = w.Commands().mmnFile->actions();
    // The entry stands directly behind mnOpen, whatever else is added to the menu later.
    QCOMPARE(file[file.indexOf(w.Commands().mnOpen) + 1], menu->menuAction());
    QCOMPARE(menu->title(), QString("Ope&n recent"));

    // The missing file is noticed when the entry is chosen, not when the menu is built. That gives
    // one error, opens no window and takes the entry off the list.
    actions[1]->trigger();  // a.bmp is gone
    QCOMPARE(w.Windows().Count(), 0);
    ASSERT_ONE_ERROR(boxes, "a.bmp not found");
    QCOMPARE(w.DesktopCommands().Recent().Items(), std::vector<std::string>{dir / "b.jpg"});
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().size(), 1);
    // Fetched from the menu again, because b.jpg has moved up to first place since the earlier
    // list was taken.
    menu->actions()[0]->trigger();
    QTRY_COMPARE(w.Windows().Count(), 1);
    for (TfrmMDIChild* c : w.Windows().List()) c->Saved = true;
    // The configuration block is untouched by the list: it has a file of its own.
    TRecentFiles reread;
    // The second window is still open at this point, so the shortened list must have been written
    // when it changed and not at the end of the program. Opening b.jpg again has made no second
    // entry.
    reread.Load(dir / "Tintwell.rcn");
    QCOMPARE(reread.Items(), std::vector<std::string>{dir / "b.jpg"});
  }

  void shortcutsAreStandardUniqueAndLeaveAccessKeysFree() {
    MainWindowFixture f;
    const TMainCommands& c = f.w.Commands();
    struct Expected {
      QAction* action;
      QKeySequence key;
    };
    // Standard keys are used where Qt has one, so the expected sequence follows the platform the
    // test runs on.
    const Expected expected[] = {
        {c.mnOpen, QKeySequence("Ctrl+O")},           {c.mnSaveAs, QKeySequence("Ctrl+S")},
        {c.mnPrintImage, QKeySequence::Print},    {c.mnCopyImage, QKeySequence::Copy},
        {c.mnPasteImage, QKeySequence::Paste},    {c.mnCloseAll, QKeySequence("Ctrl+Shift+W")},
        {c.mnExit, QKeySequence::Quit},           {c.tbZoom1to1, QKeySequence("Ctrl+1")},
        {c.mnZoomToFitWindow, QKeySequence("Ctrl+0")}, {c.btNextWindow, QKeySequence::NextChild},
        {c.mnContents, QKeySequence::HelpContents}, {c.btStart, QKeySequence("Ctrl+Return")},
        {c.btRepeat, QKeySequence("Ctrl+R")},
        {c.acPreviousWindow, QKeySequence::PreviousChild}, {c.acZoomInStep, QKeySequence("Ctrl++")},
        {c.acZoomOutStep, QKeySequence("Ctrl+-")},
    };
    // shortcut() gives the first key of an action. Further keys, such as the second one for
    // saving, are found through shortcuts().
    for (const Expected& e : expected) QCOMPARE(e.action->shortcut(), e.key);
    QVERIFY(c.mnSaveAs->shortcuts().contains(QKeySequence("Ctrl+Shift+S")));
    // No key does two things, and none takes Alt, which opens the menus.
    QMap<QString, QString> owner;
    // Searches the whole object tree below the window, so actions that sit in no menu, such as the
    // zoom steps, are compared as well.
    for (QAction* a : f.w.findChildren<QAction*>())
      for (const QKeySequence& k : a->shortcuts()) {
        const QString key = k.toString();
        QVERIFY2(!owner.contains(key), qPrintable(key + " is given to " + owner.value(key) + " and " + a->text()));
        owner[key] = a->text();
        // k[0] is the first stroke of the sequence, the one that would compete with the menu bar.
        QVERIFY2(!(k[0].keyboardModifiers() & Qt::AltModifier), qPrintable(key));
      }
    // The menu bar's access keys are all different.
    QSet<QChar> keys;
    for (QAction* a : f.w.menuBar()->actions()) {
      const QString t = a->text();
      const int amp = t.indexOf(QLatin1Char('&'));
      QVERIFY(amp >= 0);
      // The letter after the ampersand is compared in lower case: "&File" has amp = 0 and gives
      // "f".
      QVERIFY2(!keys.contains(t[amp + 1].toLower()), qPrintable(t));
      keys.insert(t[amp + 1].toLower());
    }
  }

  void shortcutsWorkFromTheKeyboard() {
    MainWindowFixture f;
    f.w.activateWindow();
    // Qt runs shortcuts for the active window, so the key clicks below would do nothing before the
    // window is activated.
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    TfrmMDIChild* first = f.Open(40, 30);
    TfrmMDIChild* second = f.Open(40, 30);
    QTRY_COMPARE(f.w.ActiveImageWindow(), second);
    QTest::keyClick(&f.w, Qt::Key_Equal, Qt::ControlModifier);  // Ctrl+= as Ctrl++
    QVERIFY(second->Zoom > 1);
    QTest::keyClick(&f.w, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(second->Zoom, 1);
    // Qt reports Tab with Shift held as Key_Backtab, so this is Ctrl+Shift+Tab, the key for the
    // previous window.
    QTest::keyClick(&f.w, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(f.w.ActiveImageWindow(), first);
    // Both are marked as saved, so closing asks nothing; a question would also turn up in the
    // dialog record compared at the end.
    second->Saved = true;
    first->Saved = true;
    QTest::keyClick(&f.w, Qt::Key_W, Qt::ControlModifier);  // the image window's own Close
    // One window is left: Ctrl+W closes the active one, while closing them together has
    // Ctrl+Shift+W.
    QTRY_COMPARE(f.w.Windows().Count(), 1);
    QTest::keyClick(&f.w, Qt::Key_O, Qt::ControlModifier);  // the open dialog, rejected by the script
    QCOMPARE(f.dialogs.seen, std::vector<QString>{"Open"});
  }

  void f1KeepsTheImageOperationHelp() {
    MainWindowFixture f;
    f.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    QComboBox* box = f.w.LowerPanel().Operations->cmbImageOperation;
    // The page F1 opens depends on where the focus is, so the test waits for the box to have it
    // before pressing the key.
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClick(box, Qt::Key_F1);
    QTRY_VERIFY(f.w.HelpWindow().Browser()->source().toString().contains("operations.html"));
    // Takes the focus off the operation box, so that the second F1 opens the contents and not the
    // page of the box again.
    f.w.Commands().tbOpen->parentWidget()->setFocus();
    f.w.setFocus();
    QTest::keyClick(&f.w, Qt::Key_F1);
    QTRY_VERIFY(f.w.HelpWindow().Browser()->source().toString().contains("index.html"));
  }

  // PNG through the program's own open and save: a transparent file says
  // in Image Information how it was brought to 24 bits.
  void pngOpensAndSavesInTheProgram() {
    MainWindowFixture f;
    QImage picture(5, 3, QImage::Format_ARGB32);
    picture.fill(QColor(0, 0, 0, 0));  // clear: white once composed
    picture.setPixelColor(1, 1, QColor(200, 10, 20, 255));
    QVERIFY(picture.save(QString::fromStdString(f.dir / "qt.png"), "PNG"));
    QVERIFY(f.w.FileCommands().OpenImageFile(f.dir / "qt.png"));
    TfrmMDIChild* w = f.w.ActiveImageWindow();
    QVERIFY(w);
    const uint8_t* row = w->Image->Row(1);
    // The first byte of row 1 is the blue of pixel (0, 1), which was transparent black and is now
    // white.
    QCOMPARE(int(row[0]), 255);
    // Three bytes a pixel in the order blue, green, red: pixel 1 starts at byte 3, and its red is
    // byte 3 + 2.
    QCOMPARE(int(row[3 + 2]), 200);
    QVERIFY(DescribeImage(*w->Image).Source.contains("composed over white"));
    QVERIFY(f.w.FileCommands().SaveImageFile(w, f.dir / "again.png"));
    // Read back by Qt and not by the program's own reader. PNG loses nothing, so the colours are
    // compared exactly.
    QImage back(QString::fromStdString(f.dir / "again.png"));
    QCOMPARE(back.pixelColor(1, 1), QColor(200, 10, 20));
    QCOMPARE(back.pixelColor(0, 0), QColor(255, 255, 255));
    QVERIFY(!back.hasAlphaChannel());
    w->Saved = true;
  }

  // Every page the contents name is there, every picture a page names is in
  // the resources, and each page a Help button opens has a picture.
  void helpPagesAndTheirPictures() {
    // The help window works by itself, without a main window.
    THelpWindow help;
    help.ShowContents();
    QTextBrowser* b = help.Browser();
    const QString index = b->toHtml();
    for (const char* page : {"regions.html", "operations.html", "batch.html", "parameters.html", "options.html"}) {
      QVERIFY2(index.contains(page), page);
      b->setSource(QUrl(QStringLiteral("qrc:/help/") + page));
      QVERIFY2(b->document()->toPlainText().size() > 600, page);  // more than a sentence or two
    }
    // Matches when src is the first attribute of the tag. A page that puts another attribute
    // before it would not count as having a picture.
    const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\""));
    QSet<QString> withPicture;
    // Goes through the pages in the resources themselves, so a page the contents do not mention is
    // checked too.
    for (const QString& page : QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")})) {
      QFile file(QStringLiteral(":/help/") + page);
      QVERIFY(file.open(QIODevice::ReadOnly));
      for (const QRegularExpressionMatch& m : img.globalMatch(QString::fromUtf8(file.readAll()))) {
        const QImage image(QStringLiteral(":/help/") + m.captured(1));
        QVERIFY2(!image.isNull() && image.width() > 200, qPrintable(page + ": " + m.captured(1)));
        withPicture.insert(page);
      }
    }
    for (int context : {1, 2, 3, 6, 12, 14}) {  // the Help buttons' pages and the operation box's
      // fileName() drops the folder and the fragment: "qrc:/help/firststep.html#context7" becomes
      // "firststep.html", the form in which the pages were collected above.
      const QString page = QUrl(HelpUrlFor(context)).fileName();
      QVERIFY2(withPicture.contains(page), qPrintable(page));
    }
    b->setSource(QUrl(QStringLiteral("qrc:/help/regions.html")));
    QVERIFY(b->toHtml().contains("images/marks.png"));
  }

 private:
  // Expects exactly one message box since the last call, captioned Error and containing the given
  // part, and then empties the record so that a later step can count from zero. As in Drop, a
  // failed check returns from this helper alone, and the record then stays as it was.
  static void ASSERT_ONE_ERROR(FakeMessageBoxes& boxes, const std::string& part) {
    QCOMPARE(boxes.shown.size(), size_t(1));
    QCOMPARE(QString::fromStdString(boxes.shown[0].caption), QString("Error"));
    QVERIFY2(boxes.shown[0].text.find(part) != std::string::npos, boxes.shown[0].text.c_str());
    boxes.shown.clear();
  }
};

QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
