// The collection strip with real mouse input: painting, selection,
// scrolling, moving, the colour editor and the collection commands.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "FakeMessageBoxes.h"
#include "TestFiles.h"
#include "correction/ui/ColSelect.h"
#include "correction/ui/CollectionStrip.h"
#include "base/ui/UpDown.h"

class CollectionStripTest : public QObject {
  Q_OBJECT

  TRefColorList list;
  std::string fileName;
  bool modified = false;
  TProgramConfiguration config;
  FakeMessageBoxes boxes;
  std::unique_ptr<TCollectionStrip> strip;
  std::unique_ptr<TempDir> dir;
  int regionTool = 0;
  std::vector<std::string> recorded;

  int Side() const { return strip->CellSide(); }
  void Click(int cell, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(strip->PaletteBox, button, {}, QPoint(cell * Side() + Side() / 2, Side() / 2));
  }
  // Shows a strip wide enough for `cells` whole cells.
  void ShowCells(int cells) {
    strip->resize(cells * 28 + 4 + 2, 90);
    strip->show();
    QVERIFY(QTest::qWaitForWindowExposed(strip.get()));
    QTRY_COMPARE(strip->Collection().VisibleCells(), cells);
  }
  void Fill(int n) {
    for (int i = 0; i < n; ++i) strip->AddColorRef(uint32_t(10 * i) | uint32_t(i) << 8 | uint32_t(255 - i) << 16);
  }

 private slots:
  void init() {
    list.Clear();
    fileName.clear();
    modified = false;
    SetConfigDefaults(config, "/x/");
    boxes = FakeMessageBoxes();
    dir = std::make_unique<TempDir>();
    strip = std::make_unique<TCollectionStrip>(list, fileName, modified, config, boxes, dir->Path());
    regionTool = 0;
    recorded.clear();
    strip->OnSelectRegionsTool = [this] { ++regionTool; };
    strip->OnRecorderCommand = [this](const char* c) { recorded.push_back(c); };
    strip->AskFileName = [](bool) { return std::string(); };
  }
  void cleanup() { strip.reset(); }

  void clicksSelectAndPaint() {
    ShowCells(5);
    QCOMPARE(Side(), 28);
    Fill(3);
    QCOMPARE(strip->lblRGB->text(), QString("R:20, G:2, B:253"));
    Click(1);
    QCOMPARE(strip->Collection().SelectedIndex(), 1);
    QCOMPARE(strip->lblRGB->text(), QString("R:10, G:1, B:254"));
    QCOMPARE(config.CurrentColor[0], uint8_t(10));
    QCOMPARE(regionTool, 1);
    Click(4);  // no colour there
    // The right button goes through the window, so that it also asks for the menu.
    QTest::mouseClick(strip->windowHandle(), Qt::RightButton, {}, strip->PaletteBox->mapTo(strip.get(), QPoint(10, 10)));
    QCOMPARE(strip->Collection().SelectedIndex(), 1);
    QCOMPARE(regionTool, 1);
    QTRY_VERIFY(strip->PopupMenu->isVisible());
    QVERIFY(strip->mnEditCollection->isEnabled());
    strip->PopupMenu->close();

    // Cell 0 unselected: the colour from 4 pixels in; cell 1 selected: a
    // checker border and the colour moved by (1, 1).
    const QImage shot = strip->PaletteBox->grab().toImage();
    const QColor c0(0, 0, 255), c1(10, 1, 254);
    QCOMPARE(shot.pixelColor(4, 4), c0);
    QCOMPARE(shot.pixelColor(23, 23), c0);
    QVERIFY(shot.pixelColor(24, 24) != c0);
    QVERIFY(shot.pixelColor(28 + 4, 4) != c1);
    QCOMPARE(shot.pixelColor(28 + 5, 5), c1);
    QCOMPARE(shot.pixelColor(28 + 24, 24), c1);
    QVERIFY(shot.pixelColor(28 + 2, 2) != shot.pixelColor(28 + 3, 2));  // the checker
    QCOMPARE(shot.pixelColor(28 * 3 + 10, 10), strip->palette().color(QPalette::Window));
  }

  void scrollingAndMoving() {
    ShowCells(4);
    Fill(10);  // the newest is selected and visible
    QScrollBar* bar = strip->PaletteScrollBar;
    QCOMPARE(bar->maximum(), 6);
    QCOMPARE(bar->value(), 6);
    QVERIFY(bar->isEnabled());
    QCOMPARE(strip->udMoveColor->Max(), 9);
    QCOMPARE(strip->udMoveColor->Position(), 9);
    bar->setValue(2);
    Click(0);
    QCOMPARE(strip->Collection().SelectedIndex(), 2);
    // Moving left past the first visible cell scrolls with the colour.
    QTest::mouseClick(strip->udMoveColor->DownButton(), Qt::LeftButton);
    QCOMPARE(strip->Collection().SelectedIndex(), 1);
    QCOMPARE(bar->value(), 1);
    QCOMPARE(list.Items(1)->R, uint8_t(20));
    modified = false;
    for (int i = 0; i < 4; ++i) QTest::mouseClick(strip->udMoveColor->UpButton(), Qt::LeftButton);
    QCOMPARE(strip->Collection().SelectedIndex(), 5);
    QCOMPARE(bar->value(), 2);  // 5 - 4 + 1
    QVERIFY(!modified);  // moving is not a change of the collection
    // A strip wider than the collection: no scrolling.
    strip->resize(12 * 28 + 6, 90);
    QTRY_COMPARE(strip->Collection().VisibleCells(), 12);
    QCOMPARE(bar->maximum(), 0);
    QVERIFY(!bar->isEnabled());
  }

  void doubleClicksAddAndEditThroughTheEditor() {
    ShowCells(5);
    config.CurrentColor[0] = 5, config.CurrentColor[1] = 6, config.CurrentColor[2] = 7;
    QString caption;
    std::array<int, 3> offered{};
    // The editor is the real one, driven by keys.
    strip->RunEditor = [&](TfrmColor& e) {
      caption = e.windowTitle();
      offered = {e.Red(), e.Green(), e.Blue()};
      e.show();
      e.edtG->setFocus();
      e.edtG->selectAll();
      QTest::keyClicks(e.edtG, "128");
      e.Memo->setFocus();
      QTest::keyClicks(e.Memo, "a comment that is rather long");
      return true;
    };
    QTest::mouseDClick(strip->PaletteBox, Qt::LeftButton, {}, QPoint(40, 10));  // empty: Add
    QCOMPARE(caption, QString("Add color"));
    QCOMPARE(offered, (std::array<int, 3>{5, 6, 7}));
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.Items(0)->G, uint8_t(128));
    QCOMPARE(strip->lblComment->text(), QString("a comment that is r"));  // 19 characters
    QVERIFY(modified);
    QCOMPARE(recorded, std::vector<std::string>{"Add"});

    modified = false;
    strip->RunEditor = [&](TfrmColor& e) {
      caption = e.windowTitle();
      offered = {e.Red(), e.Green(), e.Blue()};
      e.Memo->setPlainText("one\ntwo");
      return true;
    };
    QTest::mouseDClick(strip->PaletteBox, Qt::LeftButton, {}, QPoint(10, 10));  // a colour: Edit
    QCOMPARE(caption, QString("Edit color"));
    QCOMPARE(offered, (std::array<int, 3>{5, 128, 7}));
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.Items(0)->Comment, std::string("one\r\ntwo"));
    QCOMPARE(strip->lblComment->text(), QString("one"));
    QVERIFY(modified);

    // A cancelled editor changes nothing.
    modified = false;
    strip->RunEditor = [](TfrmColor& e) {
      e.edtR->setText("1");
      return false;
    };
    strip->mnAddCollection->trigger();
    strip->mnEditCollection->trigger();
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.Items(0)->R, uint8_t(5));
    QVERIFY(!modified);
  }

  void deleteDownToEmpty() {
    ShowCells(5);
    Fill(2);
    Click(0);
    modified = false;
    strip->mnDeleteCollection->trigger();
    QCOMPARE(list.Count(), 1);
    QCOMPARE(strip->Collection().SelectedIndex(), 0);
    QCOMPARE(list.Items(0)->R, uint8_t(10));
    QVERIFY(modified);
    QVERIFY(!strip->udMoveColor->isEnabled());
    strip->mnDeleteCollection->trigger();
    QCOMPARE(list.Count(), 0);
    QCOMPARE(strip->lblRGB->text(), QString());
    QCOMPARE(strip->lblComment->text(), QString());
    QVERIFY(!strip->mnEditCollection->isEnabled());
    QVERIFY(!strip->mnDeleteCollection->isEnabled());
    QCOMPARE(recorded, (std::vector<std::string>{"Delete", "Delete"}));
  }

  void openAndSaveCommands() {
    Fill(3);
    Click(2);
    std::vector<bool> asked;
    std::string saveAs = *dir / "mine.col";
    strip->AskFileName = [&](bool save) {
      asked.push_back(save);
      return save ? saveAs : std::string();
    };
    // A modified collection is offered for saving before another is opened.
    boxes.answers = {true};
    strip->mnOpenCollectionClick();
    QCOMPARE(asked, (std::vector<bool>{true, false}));
    QCOMPARE(boxes.shown.at(0).text, std::string("Collection was modified. Save it?"));
    QCOMPARE(fileName, saveAs);
    QVERIFY(!modified);
    QCOMPARE(strip->PaletteBox->toolTip(), QString("mine.col"));

    // Opening it elsewhere: the first colour is current, not the third.
    TRefColorList other;
    std::string otherName;
    bool otherModified = true;
    TCollectionStrip second(other, otherName, otherModified, config, boxes, dir->Path());
    second.AskFileName = [&](bool) { return saveAs; };
    second.mnOpenCollectionClick();  // modified: asked first, answered No
    QCOMPARE(boxes.shown.size(), size_t(2));
    QCOMPARE(other.Count(), 3);
    QCOMPARE(second.Collection().SelectedIndex(), 0);
    QVERIFY(!otherModified);
    QCOMPARE(otherName, saveAs);
  }

  void startAndExit() {
    // Start-up loads the configured file; a missing one says so.
    config.Strings.CollectionFile = *dir / "gone.col";
    strip->LoadConfiguredCollection();
    QCOMPARE(boxes.shown.at(0).text, "Collection file " + *dir / "gone.col" + " not found.");
    QCOMPARE(fileName, std::string());

    // Exit without a name: a modified collection is offered for saving.
    Fill(1);
    std::string saveAs = *dir / "exit.col";
    strip->AskFileName = [&](bool save) { return save ? saveAs : std::string(); };
    boxes.answers = {true};
    strip->SaveAtExit();
    QCOMPARE(boxes.shown.back().text, std::string("Collection was modified. Save it?"));
    QCOMPARE(fileName, saveAs);
    QVERIFY(std::filesystem::exists(saveAs));

    // With a name and the option: saved without a question.
    Fill(1);
    const size_t shown = boxes.shown.size();
    strip->SaveAtExit();
    QCOMPARE(boxes.shown.size(), shown);
    QVERIFY(!modified);
    QCOMPARE(ReadBytes(saveAs).size(), size_t(15 + 2 * 8));

    // Option off: asked even with a name; No keeps the file as it was.
    config.SaveCollectionOnExit = false;
    Fill(1);
    boxes.answers = {false};
    strip->SaveAtExit();
    QCOMPARE(boxes.shown.size(), shown + 1);
    QCOMPARE(ReadBytes(saveAs).size(), size_t(15 + 2 * 8));

    // The next start loads it.
    config.Strings.CollectionFile = saveAs;
    TRefColorList again;
    std::string againName;
    bool againModified = false;
    TCollectionStrip next(again, againName, againModified, config, boxes, dir->Path());
    next.LoadConfiguredCollection();
    QCOMPARE(again.Count(), 2);
    QCOMPARE(next.lblRGB->text(), QString("R:0, G:0, B:255"));
  }
};

QTEST_MAIN(CollectionStripTest)
#include "CollectionStripTest.moc"
