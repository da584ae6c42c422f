// The Example Master, its edit dialog and sending by mail, on real widgets
// (offscreen). The recorder is played by the test through the Master's
// events.
#include <QFileDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "FakeMessageBoxes.h"
#include "TestFiles.h"
#include "app/ui/HelpWindow.h"
#include "base/ui/ModalRunner.h"
#include "examples/ui/ExampleMailer.h"
#include "examples/ui/MasterEditForm.h"
#include "examples/ui/MasterForm.h"

namespace {

// Sets just the action and anchor, which is enough here because the tests compare commands by
// their text, such as "Mouse: LBUTTONCLICK, snZoomIn".
TShowCmdMouse Mouse(uint8_t action, uint8_t anchor) {
  TShowCmdMouse m;
  m.Action = action;
  m.Anchor = anchor;
  return m;
}

// Notes are wrapped in a TShowCommand by hand and handed over as a unique_ptr, so the list owns
// the command afterwards.
void AddNote(TShowList& list, int32_t time, const std::string& text) {
  TShowCmdNote n;
  n.DisplayTime = time;
  n.Text = text;
  list.Add(std::make_unique<TShowCommand>(n));
}

// Takes a snapshot of the commands as text. The strings are copies, so a snapshot taken before an
// action can be compared with the list after it, even when the list was emptied or loaded anew.
std::vector<std::string> Lines(const TShowList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(CommandLine(*list.Items(i)));
  return lines;
}

// Reads the rows as the user sees them. Compared with the CommandLine texts of a list, it shows
// whether widget and commands are still in step.
QStringList ListLines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

// A main window stand-in, the shared example and a Master over them whose
// recorder is the test: Record empties the example (as the recorder does)
// and the test adds the commands "recorded".
struct Fixture {
  // The member order matters: the folder is declared first and so removed last, after the objects
  // that were given paths in it.
  TempDir dir;
  FakeMessageBoxes boxes;
  TProgramConfiguration config;
  QWidget main;
  TShowList list;
  // The Master is built from list, config, boxes and main, so it has to be declared after them. It
  // is also destroyed before main; otherwise main would delete its child, which is a member here
  // and not a heap object.
  TMasterForm m{list, config, boxes, &main};
  std::vector<std::string> events;
  bool refuseRecording = false;
  bool declinePlay = false;
  std::vector<std::string> asked;  // "save <folder>" / "open <folder>"
  // Taken from the front, one for each dialog. When the queue is empty the dialog returns an empty
  // string, which is the same as cancelling it.
  std::deque<std::string> answers;  // paths the file dialogs return
  std::function<std::string(bool, const std::string&)> defaultAsk;  // the Master's own dialogs

  Fixture() {
    config.Strings.ImagesFolder = dir.Path() + "Images";
    std::filesystem::create_directory(config.Strings.ImagesFolder);
    main.resize(900, 600);
    main.show();
    m.OnRecord = [this] {
      events.push_back("record");
      // Returns before the Reset, so a refused recording leaves the commands and the file name
      // alone.
      if (refuseRecording) return false;
      list.Reset();
      return true;
    };
    m.OnStop = [this] { events.push_back("stop"); };
    m.OnEdit = [this](bool paused) { events.push_back(paused ? "pause" : "resume"); };
    m.OnPlay = [this] {
      events.push_back("play");
      return !declinePlay;
    };
    // Has to be kept before the next statement replaces it. fileDialogsAreTheProjectsModalDialogs
    // puts it back to reach the real dialogs.
    defaultAsk = m.AskFileName;
    m.AskFileName = [this](bool save, const std::string& folder) {
      asked.push_back((save ? "save " : "open ") + folder);
      if (answers.empty()) return std::string();
      std::string a = answers.front();
      answers.pop_front();
      return a;
    };
    // Shown last, when all the events are connected. False asks for the full layout, and 500 is
    // the height of LowPanel's top within the main window, as used by Placement.
    m.ShowMaster(false, main.geometry(), 500);
  }
  // Record, two recorded clicks, Stop: an untitled, modified example.
  void Record() {
    QTest::mouseClick(m.btRecord, Qt::LeftButton);
    // The click on Record has emptied the list through OnRecord, so these two mouse commands and
    // the delay are the whole example. That is why later checks expect a Count of 3.
    list.AddMouse(Mouse(saMouseMove, snZoomIn));
    list.AddMouse(Mouse(saLButtonClick, snZoomIn));
    list.AddDelay(1000);
    // The commands went straight into the list, so the Master has to be told to look at it again.
    m.UpdateStates();
    QTest::mouseClick(m.btStop, Qt::LeftButton);
  }
  // Enabled states of Record, Stop, Play, Edit..., Open..., Save, Save as..., Send....
  QString Enabled() const {
    QString s;
    // The digits follow this order. "10001000" means Record and Open... are enabled, and
    // "10111011" means all but Stop and Save. A change of the order breaks every expected string.
    for (QPushButton* b : {m.btRecord, m.btStop, m.btPlay, m.btEdit, m.btOpen, m.btSave, m.btSaveAs, m.btSend})
      s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
  }
};

// A fake xdg-email first on PATH: writes its arguments one per line to
// $FAKE_MAIL_OUT, sleeps $FAKE_MAIL_SLEEP seconds, exits with $FAKE_MAIL_EXIT.
struct FakeMail {
  TempDir bin;
  // Read by the member initializer, before the constructor body changes PATH, so the destructor
  // can restore the true value.
  QByteArray oldPath = qgetenv("PATH");
  // Uses bin, which must therefore be declared above it.
  std::string out = bin / "args.txt";
  explicit FakeMail(const char* script = nullptr, bool onPath = true) {
    const std::string path = bin / "xdg-email";
    // The temporary stream is closed at the end of this statement. The script is then complete and
    // no longer open for writing, which matters because a file open for writing cannot be executed
    // on Linux.
    std::ofstream(path) << (script ? script
                                   : "#!/bin/sh\n"
                                     ": > \"$FAKE_MAIL_OUT\"\n"
                                     "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_MAIL_OUT\"; done\n"
                                     "sleep \"${FAKE_MAIL_SLEEP:-0}\"\n"
                                     "exit \"${FAKE_MAIL_EXIT:-0}\"\n");
    // Without the execute permission the script would not be taken as a command in PATH.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    // Without onPath, PATH holds only a folder without the command.
    const std::string empty = bin / "empty";
    std::filesystem::create_directory(empty);
    // The fake's folder comes first, so it hides an installed xdg-email. The old PATH stays behind
    // it because the script itself needs sleep. In the other case the old PATH is left out, so an
    // installed xdg-email is not found either.
    qputenv("PATH", QByteArray::fromStdString(onPath ? bin.Path() + ":" + oldPath.toStdString() : empty));
    qputenv("FAKE_MAIL_OUT", QByteArray::fromStdString(out));
    // Cleared for each new fake, so an exit code or a sleep set for one case does not carry over
    // to the next. A test that wants them must set them after building the FakeMail.
    qunsetenv("FAKE_MAIL_EXIT");
    qunsetenv("FAKE_MAIL_SLEEP");
  }
  ~FakeMail() { qputenv("PATH", oldPath); }
  QStringList Arguments() const {
    QFile f(QString::fromStdString(out));
    // The script creates this file as its first step, so no file means that it did not run, and
    // the result is an empty list.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Each argument is followed by a line break, so splitting "a\nb\n" gives "a", "b" and an empty
    // string. Only that last empty piece is dropped; an empty argument before it would be kept.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
};

}  // namespace

// QtTest runs the private slots one after another. Each test builds its own fixture, lists or
// dialogs, so no example passes from one to the next; the modal runner is global and is reset in
// cleanup.
class MasterFormTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls this after each test function, also after a failed one. Runners may capture local
  // variables of a test by reference, so none may outlive its test.
  void cleanup() { SetModalRunner({}); }

  // Record → Stop → Save as... → edit → Save, checking the buttons and the
  // caption after each step.
  void buttonsAndCaptionFollowTheExample() {
    Fixture f;
    QVERIFY(f.m.isVisible());
    QCOMPARE(f.m.windowTitle(), QString("Make Example"));
    // With no commands there is nothing to play, edit, save or send: only Record and Open... are
    // enabled.
    QCOMPARE(f.Enabled(), QString("10001000"));
    QVERIFY(f.m.btRecord->isCheckable());

    QTest::mouseClick(f.m.btRecord, Qt::LeftButton);
    QVERIFY(f.m.RecordingActive);
    QVERIFY(f.m.btRecord->isChecked());
    // While recording, Stop and Edit... join Record, and Open... is off. Adding a command below
    // does not change this.
    QCOMPARE(f.Enabled(), QString("11010000"));
    f.list.AddMouse(Mouse(saLButtonClick, snStart));
    f.m.UpdateStates();
    QCOMPARE(f.Enabled(), QString("11010000"));
    // A command without a file name is enough for "Untitled"; the recording need not have ended.
    QCOMPARE(f.m.windowTitle(), QString("Make Example: Untitled"));
    QTest::mouseClick(f.m.btRecord, Qt::LeftButton);  // Record stays down until Stop
    // The button is checkable, so the second click would normally release it. The events checked
    // after Stop hold a single "record", so this click did not start another recording either.
    QVERIFY(f.m.btRecord->isChecked());
    QVERIFY(f.m.RecordingActive);

    QTest::mouseClick(f.m.btStop, Qt::LeftButton);
    QVERIFY(!f.m.RecordingActive);
    QVERIFY(!f.m.btRecord->isChecked());
    QVERIFY(f.m.Modified);
    // Stopped, modified and without a file: all but Stop and Send... are enabled.
    QCOMPARE(f.Enabled(), QString("10111110"));
    QCOMPARE(f.events, (std::vector<std::string>{"record", "stop"}));

    const std::string path = f.config.Strings.ImagesFolder + "/mine.shw";
    f.answers.push_back(path);
    QTest::mouseClick(f.m.btSave, Qt::LeftButton);  // no name yet: as Save as...
    QCOMPARE(f.asked, (std::vector<std::string>{"save " + f.config.Strings.ImagesFolder}));
    QVERIFY(std::filesystem::exists(path));
    QCOMPARE(f.m.windowTitle(), QString("Make Example: mine.shw"));
    QVERIFY(!f.m.Modified);
    // Saving swaps the last two states: Save goes off, as there is nothing new to write, and
    // Send... comes on.
    QCOMPARE(f.Enabled(), QString("10111011"));

    f.m.SetModified(true);
    QCOMPARE(f.Enabled(), QString("10111110"));  // Send... only for the saved state
    QTest::mouseClick(f.m.btSave, Qt::LeftButton);  // has a name: no dialog
    // Still the one question from the first save, so the known name was used.
    QCOMPARE(f.asked.size(), size_t(1));
    QCOMPARE(f.Enabled(), QString("10111011"));
    QVERIFY(f.boxes.shown.empty());

    // SetModified on an empty example leaves it unmodified.
    f.list.Clear();
    f.m.SetModified(true);
    QVERIFY(!f.m.Modified);
    QCOMPARE(f.m.windowTitle(), QString("Make Example"));
  }

  void fileDialogsAreTheProjectsModalDialogs() {
    Fixture f;
    // Puts the Master's own dialogs back in place of the fixture's, so real QFileDialog objects
    // reach the modal runner.
    f.m.AskFileName = f.defaultAsk;
    f.Record();
    const std::string target = f.config.Strings.ImagesFolder + "/dialog";
    int runs = 0;
    // The runner is handed each modal dialog instead of the dialog waiting for a user. It sets the
    // dialog up and returns the result the caller will see.
    SetModalRunner([&](QDialog& d) {
      ++runs;
      auto* fd = dynamic_cast<QFileDialog*>(&d);
      if (!fd) return int(QDialog::Rejected);
      // On failure QCOMPARE and QVERIFY leave the function with a plain return, which does not
      // compile in a lambda that returns int. The checks therefore sit in an inner lambda without
      // a result; a failure there still fails the test.
      [&] {
        QCOMPARE(fd->nameFilters(), QStringList("Example files (*.shw)"));
        QCOMPARE(fd->defaultSuffix(), QString("shw"));
        QCOMPARE(QDir(fd->directory()).absolutePath(), QDir(QString::fromStdString(f.config.Strings.ImagesFolder)).absolutePath());
        // The dialog must still ask before it replaces an existing file.
        QVERIFY(!fd->testOption(QFileDialog::DontConfirmOverwrite));
      }();
      if (fd->acceptMode() == QFileDialog::AcceptSave) {
        // The name is given without an extension on purpose, so that the file found later shows
        // the dialog added ".shw".
        fd->selectFile(QString::fromStdString(target));
      } else {
        [&] { QCOMPARE(fd->fileMode(), QFileDialog::ExistingFile); }();
        fd->selectFile(QString::fromStdString(target + ".shw"));
      }
      return int(QDialog::Accepted);
    });
    QTest::mouseClick(f.m.btSaveAs, Qt::LeftButton);
    QCOMPARE(runs, 1);
    QVERIFY(std::filesystem::exists(target + ".shw"));  // the default suffix
    QCOMPARE(f.m.windowTitle(), QString("Make Example: dialog.shw"));

    // Emptied and marked unmodified first, so Open... has nothing to ask about and the three
    // commands found afterwards can only come from the file.
    f.list.Reset();
    f.m.SetModified(false);
    QTest::mouseClick(f.m.btOpen, Qt::LeftButton);
    QCOMPARE(runs, 2);
    QCOMPARE(f.list.Count(), 3);
    QCOMPARE(f.list.FileName, target + ".shw");
    QCOMPARE(f.m.windowTitle(), QString("Make Example: dialog.shw"));
    QVERIFY(f.boxes.shown.empty());
  }

  void fullAndCompactLayouts() {
    Fixture f;
    // The first x past the widget. QRect::right() is one less for historical reasons, and would
    // not equal the x of a button that follows without a gap.
    auto right = [](QWidget* w) { return w->geometry().x() + w->geometry().width(); };
    const QList<QPushButton*> all = {f.m.btRecord, f.m.btStop, f.m.btPlay, f.m.btEdit,
                                     f.m.btOpen,   f.m.btSave, f.m.btSaveAs, f.m.btSend};
    const QStringList captions = {"Record", "Stop", "Play", "Edit...", "Open...", "Save", "Save as...", "Send..."};
    for (int i = 0; i < all.size(); ++i) QCOMPARE(all[i]->text(), captions[i]);

    QVERIFY(!f.m.Compact);
    // Remembered from the full layout, because the compact one has to put Save at this place.
    const int editX = f.m.btEdit->x();
    QCOMPARE(f.m.btRecord->x(), 0);
    for (int i = 1; i < all.size(); ++i) {
      QVERIFY(all[i]->isVisible());
      QCOMPARE(all[i]->x(), right(all[i - 1]));  // no gaps
      QCOMPARE(all[i]->y(), all[0]->y());
    }
    QCOMPARE(f.m.btSave->x(), right(f.m.btOpen));
    QCOMPARE(f.m.width(), right(f.m.btSend));
    const int fullWidth = f.m.width();

    // Closed first, because ShowMaster does not change the layout of a Master that is already
    // visible, as checked further down.
    f.m.close();
    f.m.ShowMaster(true, f.main.geometry(), 500);
    QVERIFY(f.m.Compact);
    QVERIFY(!f.m.btEdit->isVisible());
    QVERIFY(!f.m.btOpen->isVisible());
    QCOMPARE(f.m.btSave->x(), editX);  // Save takes Edit...'s place
    QCOMPARE(f.m.btSaveAs->x(), right(f.m.btSave));
    QCOMPARE(f.m.btSend->x(), right(f.m.btSaveAs));
    QCOMPARE(f.m.width(), right(f.m.btSend));
    // The window shrinks by exactly the two hidden buttons, so no empty space is left for them.
    QCOMPARE(fullWidth - f.m.width(), f.m.btEdit->width() + f.m.btOpen->width());

    // Shown already: the menu and the button leave it as it is.
    f.m.ShowMaster(false, f.main.geometry(), 500);
    QVERIFY(f.m.Compact);

    // A tool window of the main window: it stays above it.
    QCOMPARE(f.m.parentWidget(), &f.main);
    QVERIFY(f.m.windowFlags().testFlag(Qt::Tool));

    // The pictures are written only when this variable names a folder; an ordinary run skips the
    // block.
    if (const QString shots = qEnvironmentVariable("TINTWELL_SCREENSHOT_DIR"); !shots.isEmpty()) {
      f.Record();
      f.m.UpdateStates();
      QVERIFY(f.m.grab().save(shots + "/examples-master-compact.png"));
      f.m.close();
      f.boxes.shown.clear();
      f.m.ShowMaster(false, f.main.geometry(), 500);
      f.Record();
      QVERIFY(f.m.grab().save(shots + "/examples-master-full.png"));
    }
  }

  void placement() {
    // A made-up screen keeps these results independent of the machine. For the first case x is 100
    // + 800 + 2 - 400 = 502 and y is 50 + 500 - 2 - 40 = 508.
    const QRect screen(0, 0, 1280, 1024);
    // Right edge 2 pixels past the client area, bottom 2 pixels above LowPanel.
    QCOMPARE(TMasterForm::Placement(QRect(100, 50, 800, 600), 500, QSize(400, 40), screen), QPoint(502, 508));
    // The main window's own position does not count twice.
    QCOMPARE(TMasterForm::Placement(QRect(300, 50, 800, 600), 500, QSize(400, 40), screen), QPoint(702, 508));
    // Kept on the screen.
    QCOMPARE(TMasterForm::Placement(QRect(0, 0, 1280, 1000), 990, QSize(400, 40), screen), QPoint(880, 948));
    // Unbounded, this would give x = 300 + 2 - 400 = -98 and y = 10 - 2 - 40 = -32, so both are
    // raised to 0. In the case before, x = 1282 - 400 = 882 is lowered to 880, where the window
    // just fits.
    QCOMPARE(TMasterForm::Placement(QRect(0, 0, 300, 200), 10, QSize(400, 40), screen), QPoint(0, 0));

    Fixture f;
    f.m.close();
    f.m.ShowMaster(true, QRect(100, 50, 800, 600), 500);
    // On a real window the frame size depends on the platform, so the expected point is worked out
    // from the actual frame and screen instead of fixed numbers.
    QCOMPARE(f.m.frameGeometry().topLeft(),
             TMasterForm::Placement(QRect(100, 50, 800, 600), 500, f.m.frameGeometry().size(),
                                    f.main.screen()->availableGeometry()));
  }

  // Yes to "Example was modified. Save it?" and then no save (the dialog
  // cancelled, or the file not written): nothing is closed, opened or
  // recorded over, and the example stays as it was.
  void unsavedExampleIsKeptWhenItsSaveDoesNotHappen() {
    Fixture f;
    f.Record();
    const std::vector<std::string> recorded = Lines(f.list);
    QVERIFY(f.m.Modified);

    struct Case {
      const char* what;
      std::string answer;  // "" cancels the save dialog
      std::vector<FakeMessageBoxes::Shown> shown;
    };
    // The folder does not exist, so the dialog returns a name but the file cannot be written.
    const std::string bad = f.dir / "no-such-folder/x.shw";
    const Case cases[] = {
        {"cancelled", "", {{"Tintwell", "Example was modified. Save it?"}}},
        {"failed",
         bad,
         {{"Tintwell", "Example was modified. Save it?"}, {"Error", "Example file " + bad + " write error."}}},
    };
    for (const Case& c : cases) {
      qInfo() << c.what;
      // closing
      f.boxes.shown.clear();
      // True answers the question with Yes; the queued path, or the empty string for cancel, then
      // goes to the save dialog.
      f.boxes.answers = {true};
      f.answers = {c.answer};
      f.asked.clear();
      // QWidget::close returns false when the window refuses to close.
      QVERIFY(!f.m.close());
      QVERIFY(f.m.isVisible());
      QCOMPARE(Lines(f.list), recorded);
      QVERIFY(f.m.Modified);
      QCOMPARE(f.asked.size(), size_t(1));
      // Compared before the texts: a difference ends the test here, so the loop below cannot read
      // past the end of the shown boxes.
      QCOMPARE(f.boxes.shown.size(), c.shown.size());
      for (size_t i = 0; i < c.shown.size(); ++i) QCOMPARE(f.boxes.shown[i].text, c.shown[i].text);
      // Open...: the open dialog never comes
      f.boxes.answers = {true};
      f.answers = {c.answer};
      f.asked.clear();
      QTest::mouseClick(f.m.btOpen, Qt::LeftButton);
      // Only the save dialog was asked for; an entry beginning with "open" would mean the Master
      // went on after the failed save.
      QCOMPARE(f.asked, (std::vector<std::string>{"save " + f.config.Strings.ImagesFolder}));
      QCOMPARE(Lines(f.list), recorded);
      // Record: nothing starts
      f.boxes.answers = {true};
      f.answers = {c.answer};
      f.events.clear();
      QTest::mouseClick(f.m.btRecord, Qt::LeftButton);
      // The question comes before OnRecord. This order matters, because OnRecord empties the list
      // and the unsaved commands would be lost.
      QVERIFY(f.events.empty());
      // The click itself pressed the checkable button, so it has to be released again when no
      // recording starts.
      QVERIFY(!f.m.btRecord->isChecked());
      QCOMPARE(Lines(f.list), recorded);
    }
    QVERIFY(f.m.Modified);
    QCOMPARE(f.m.windowTitle(), QString("Make Example: Untitled"));

    // No: the Master closes and the shared example is emptied.
    f.boxes.answers = {false};
    f.events.clear();
    QVERIFY(f.m.close());
    QVERIFY(!f.m.isVisible());
    // The list is shared with the rest of the program, so closing must leave neither commands nor
    // a file name in it.
    QCOMPARE(f.list.Count(), 0);
    QVERIFY(f.list.FileName.empty());
    // Closing raises the stop event even though nothing was being recorded.
    QCOMPARE(f.events, (std::vector<std::string>{"stop"}));

    // Yes and a save that works: closed, the file holds the example.
    f.m.ShowMaster(false, f.main.geometry(), 500);
    f.Record();
    f.boxes.answers = {true};
    const std::string good = f.dir / "Images/kept.shw";
    f.answers = {good};
    QVERIFY(f.m.close());
    // Loaded into a separate list, because closing has emptied the shared one. Only the file can
    // show that the commands were kept.
    TShowList back;
    QVERIFY(back.LoadExample(good, nullptr));
    QCOMPARE(Lines(back), recorded);
  }

  // Closing while recording stops first and asks about what was recorded,
  // even when the example had been empty when Record was pressed.
  void closingWhileRecordingAsksAboutTheRecording() {
    Fixture f;
    QTest::mouseClick(f.m.btRecord, Qt::LeftButton);
    // Added without UpdateStates, so closing has to look at the list itself after stopping to find
    // that there is something to save.
    f.list.AddDelay(1000);
    f.boxes.answers = {true};
    f.answers = {""};
    QVERIFY(!f.m.close());
    // The recorder is stopped although the window then stays open: a cancelled save does not
    // resume the recording.
    QCOMPARE(f.events, (std::vector<std::string>{"record", "stop"}));
    QVERIFY(!f.m.RecordingActive);
    QCOMPARE(f.list.Count(), 1);
    QCOMPARE(f.boxes.shown.size(), size_t(1));
  }

  void refusedRecordingLeavesTheExampleAsItWas() {
    Fixture f;
    f.Record();
    const std::string path = f.dir / "Images/saved.shw";
    f.answers = {path};
    QTest::mouseClick(f.m.btSaveAs, Qt::LeftButton);
    QVERIFY(!f.m.Modified);
    f.refuseRecording = true;
    // Drops the events of the first recording, so that only the refused attempt is checked.
    f.events.clear();
    QTest::mouseClick(f.m.btRecord, Qt::LeftButton);
    // A recording that never began is not stopped, so no "stop" follows.
    QCOMPARE(f.events, (std::vector<std::string>{"record"}));
    QVERIFY(!f.m.RecordingActive);
    QVERIFY(!f.m.btRecord->isChecked());
    QCOMPARE(f.list.FileName, path);
    QVERIFY(!f.m.Modified);
    QCOMPARE(f.Enabled(), QString("10111011"));
    // The main window may still click Stop itself: harmless.
    f.m.ClickStop();
    // A stop without a recording must not mark a saved example as changed.
    QVERIFY(!f.m.Modified);
  }

  void playHidesTheMasterUntilPlaybackEnds() {
    Fixture f;
    f.Record();
    QTest::mouseClick(f.m.btPlay, Qt::LeftButton);
    QVERIFY(!f.m.isVisible());
    // Marks that the Master hid itself for playback. AfterPlay shows the window on the strength of
    // this flag and then clears it.
    QVERIFY(f.m.HiddenForPlay);
    f.m.AfterPlay();
    QVERIFY(f.m.isVisible());
    QVERIFY(!f.m.HiddenForPlay);
    f.m.AfterPlay();  // an example played by someone else: nothing
    QVERIFY(f.m.isVisible());

    f.declinePlay = true;
    QTest::mouseClick(f.m.btPlay, Qt::LeftButton);
    // When OnPlay returns false the Master is back at once, without waiting for an AfterPlay that
    // would not come.
    QVERIFY(f.m.isVisible());
    QVERIFY(!f.m.HiddenForPlay);
    QCOMPARE(f.events, (std::vector<std::string>{"record", "stop", "play", "play"}));
    QCOMPARE(f.list.Count(), 3);
  }

  void editFromTheMaster() {
    Fixture f;
    f.Record();
    f.answers = {f.dir / "Images/e.shw"};
    QTest::mouseClick(f.m.btSaveAs, Qt::LeftButton);
    QVERIFY(!f.m.Modified);
    // Cancel: unchanged and still saved.
    SetModalRunner([](QDialog& d) {
      // The cast to a reference throws if another dialog arrives, so a wrong dialog cannot pass
      // unnoticed.
      auto& e = dynamic_cast<TMasterEditForm&>(d);
      e.lstCommands->setCurrentRow(0);
      e.btDeleteCommand->click();
      // The deletion was made in the dialog's working copy, so with this result the example must
      // keep its three commands.
      return int(QDialog::Rejected);
    });
    QTest::mouseClick(f.m.btEdit, Qt::LeftButton);
    QCOMPARE(f.list.Count(), 3);
    QVERIFY(!f.m.Modified);
    // OK: the working copy goes into the example.
    SetModalRunner([](QDialog& d) {
      auto& e = dynamic_cast<TMasterEditForm&>(d);
      e.lstCommands->setCurrentRow(0);
      e.btDeleteCommand->click();
      // The working copy is written to the example here, inside accept, so the runner has to call
      // it and not merely return Accepted.
      e.accept();
      return e.result();
    });
    QTest::mouseClick(f.m.btEdit, Qt::LeftButton);
    QCOMPARE(f.list.Count(), 2);
    QVERIFY(f.m.Modified);
    QCOMPARE(f.Enabled(), QString("10111110"));

    // While recording, the recorder pauses around the dialog.
    QTest::mouseClick(f.m.btStop, Qt::LeftButton);  // disabled: nothing
    f.events.clear();
    // The example is modified by the edit above, so Record asks about saving. No lets the
    // recording start and drops the old commands.
    f.boxes.answers = {false};
    QTest::mouseClick(f.m.btRecord, Qt::LeftButton);
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    QTest::mouseClick(f.m.btEdit, Qt::LeftButton);
    // The resume comes although the dialog was cancelled; without it the recorder would stay
    // paused.
    QCOMPARE(f.events, (std::vector<std::string>{"record", "pause", "resume"}));
  }

  void openKeepsTheExampleWhenTheFileIsNoExample() {
    Fixture f;
    f.Record();
    f.answers = {f.dir / "Images/good.shw"};
    QTest::mouseClick(f.m.btSaveAs, Qt::LeftButton);
    const std::vector<std::string> recorded = Lines(f.list);
    const std::string bad = f.dir / "Images/bad.shw";
    // The file exists and can be read, but its content is no example. This gives a different
    // message from the missing file below.
    WriteBytes(bad, {'N', 'O', 'T', 'A', 'S', 'H', 'O', 'W', 0, 0});
    f.answers = {bad};
    QTest::mouseClick(f.m.btOpen, Qt::LeftButton);
    QCOMPARE(f.boxes.shown.size(), size_t(1));
    QCOMPARE(f.boxes.shown[0].text, "File " + bad + " is not a Tintwell Example file.");
    // A failed load must not touch the commands, the file name or the modified state of the
    // current example.
    QCOMPARE(Lines(f.list), recorded);
    QCOMPARE(f.list.FileName, f.dir / "Images/good.shw");
    QVERIFY(!f.m.Modified);
    // A file that cannot be read says so.
    f.boxes.shown.clear();
    f.answers = {f.dir / "Images/missing.shw"};
    QTest::mouseClick(f.m.btOpen, Qt::LeftButton);
    QCOMPARE(f.boxes.shown.size(), size_t(1));
    QCOMPARE(f.boxes.shown[0].text, "Example file " + f.dir / "Images/missing.shw" + " read error.");
    QCOMPARE(Lines(f.list), recorded);
  }

  // ---- edit dialog ----

  void editDialogLinesStatesAndMoves() {
    TShowList example;
    example.AddMouse(Mouse(saLButtonClick, snZoomIn));
    AddNote(example, 2000, "Hello");
    example.AddDelay(1000);
    // The line of such a command shows only the file name, here lamp.bmp, and not the folder.
    example.AddOpenFile("/pictures/lamp.bmp");
    const std::vector<std::string> before = Lines(example);
    TMasterEditForm e(example);
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    QCOMPARE(e.windowTitle(), QString("Edit Example"));
    QCOMPARE(ListLines(e.lstCommands),
             QStringList({"Mouse: LBUTTONCLICK, snZoomIn", "Note: 2000, Hello", "Delay: 1000", "Open file: lamp.bmp"}));
    QCOMPARE(e.btUp->toolTip(), QString("Move command up"));
    QCOMPARE(e.btDown->toolTip(), QString("Move command down"));
    // With no line selected and nothing typed, the states equal a default TEditButtonStates.
    QCOMPARE(e.States(), TEditButtonStates{});
    QVERIFY(!e.btDeleteCommand->isEnabled());

    // A note's line fills the note box and its time; Modify waits for a change.
    e.lstCommands->setCurrentRow(1);
    QCOMPARE(e.memNote->toPlainText(), QString("Hello"));
    QCOMPARE(e.seNoteTime->value(), 2000);
    QVERIFY(!e.btModifyNote->isEnabled());
    QVERIFY(e.btUp->isEnabled() && e.btDown->isEnabled() && e.btDeleteCommand->isEnabled());
    // The cursor is at the start after the text was filled in, so without this the typed words
    // would come before "Hello".
    e.memNote->moveCursor(QTextCursor::End);
    QTest::keyClicks(e.memNote, " there");
    QVERIFY(e.btModifyNote->isEnabled());
    QTest::keyClick(e.memNote, Qt::Key_Return);
    QTest::keyClicks(e.memNote, "second line");
    e.btModifyNote->click();
    QCOMPARE(e.lstCommands->item(1)->text(), QString("Note: 2000, Hello there\r\nsecond line"));
    // The edit box separates lines with "\n", but the command stores "\r\n". The list row has to
    // show the same stored text.
    QCOMPARE(std::get<TShowCmdNote>(*e.WorkingCopy().Items(1)).Text, std::string("Hello there\r\nsecond line"));
    QVERIFY(!e.btModifyNote->isEnabled());
    // A new time alone, with the text unchanged, is enough to enable Modify.
    e.seNoteTime->setValue(2500);
    QVERIFY(e.btModifyNote->isEnabled());

    // A delay's line fills the delay spin.
    e.lstCommands->setCurrentRow(2);
    QCOMPARE(e.seDelay->value(), 1000);
    QVERIFY(!e.btModifyDelay->isEnabled());
    e.seDelay->setValue(1500);
    QVERIFY(e.btModifyDelay->isEnabled());
    e.btModifyDelay->click();
    QCOMPARE(e.lstCommands->item(2)->text(), QString("Delay: 1500"));
    QVERIFY(!e.btModifyDelay->isEnabled());

    // Up and down exchange commands and lines; the selection follows.
    e.btUp->click();
    // The delay has changed places with the note: the order is now mouse, delay, note, open file.
    // The next step up makes it delay, mouse, note, open file.
    QCOMPARE(e.lstCommands->currentRow(), 1);
    QCOMPARE(e.lstCommands->item(1)->text(), QString("Delay: 1500"));
    QCOMPARE(CommandLine(*e.WorkingCopy().Items(2)), std::string("Note: 2000, Hello there\r\nsecond line"));
    e.btUp->click();
    QCOMPARE(e.lstCommands->currentRow(), 0);
    QVERIFY(!e.btUp->isEnabled());
    e.lstCommands->setCurrentRow(3);
    QVERIFY(!e.btDown->isEnabled());
    // Up and then down from the last row restores the order, which works only if the selection
    // moves with the command each time.
    e.btUp->click();
    e.btDown->click();
    QCOMPARE(e.lstCommands->currentRow(), 3);
    QCOMPARE(e.lstCommands->item(3)->text(), QString("Open file: lamp.bmp"));

    // Add and Insert: the new line is selected, the note box unchanged.
    e.memNote->setPlainText(QStringLiteral("Look at the grass"));
    e.seNoteTime->setValue(3000);
    e.lstCommands->setCurrentRow(1);  // the mouse line: the boxes keep what was typed
    QCOMPARE(e.memNote->toPlainText(), QString("Look at the grass"));
    e.btInsertNote->click();
    // Insert puts the note in front of the current line, so the new line takes that line's row
    // number, 1, and the mouse line moves to 2.
    QCOMPARE(e.lstCommands->currentRow(), 1);
    QCOMPARE(e.lstCommands->item(1)->text(), QString("Note: 3000, Look at the grass"));
    // Inserting counts as using the typed text, so the box is no longer seen as changed.
    QVERIFY(!e.memNote->document()->isModified());
    e.btAddNote->click();
    // Add ignores the selection and appends. There were five lines, so the new one is row 5.
    QCOMPARE(e.lstCommands->currentRow(), 5);
    e.seDelay->setValue(0);
    // A delay of zero cannot be added.
    QVERIFY(!e.btAddDelay->isEnabled());
    e.seDelay->setValue(250);
    e.btAddDelay->click();
    QCOMPARE(e.lstCommands->currentRow(), 6);
    e.lstCommands->setCurrentRow(0);  // a delay line: the spin shows its 1500
    QCOMPARE(e.seDelay->value(), 1500);
    e.seDelay->setValue(250);
    e.btInsertDelay->click();
    QCOMPARE(e.lstCommands->currentRow(), 0);
    QCOMPARE(ListLines(e.lstCommands),
             QStringList({"Delay: 250", "Delay: 1500", "Note: 3000, Look at the grass", "Mouse: LBUTTONCLICK, snZoomIn",
                          "Note: 2000, Hello there\r\nsecond line", "Open file: lamp.bmp",
                          "Note: 3000, Look at the grass", "Delay: 250"}));
    // Delete: command and line go together.
    e.lstCommands->setCurrentRow(3);
    e.btDeleteCommand->click();
    // One less than the eight lines above, in both the commands and the widget.
    QCOMPARE(e.WorkingCopy().Count(), 7);
    QCOMPARE(e.lstCommands->count(), 7);
    QCOMPARE(e.lstCommands->item(3)->text(), QString("Note: 2000, Hello there\r\nsecond line"));
    // Compares every row with its command, since a step that changed only one of the two could
    // still leave the counts equal.
    QStringList fromCopy;
    for (int i = 0; i < e.WorkingCopy().Count(); ++i)
      fromCopy << QString::fromStdString(CommandLine(*e.WorkingCopy().Items(i)));
    QCOMPARE(fromCopy, ListLines(e.lstCommands));

    // The example has not changed yet; Cancel keeps it so.
    QCOMPARE(Lines(example), before);
    e.reject();
    QCOMPARE(Lines(example), before);
  }

  void editDialogOkReplacesTheCommands() {
    TShowList example;
    // A file name and settings that the dialog does not show. OK replaces the commands, but these
    // two must come through unchanged.
    example.FileName = "/x/ex.shw";
    example.Settings = {9, 8, 7};
    AddNote(example, 100, "one");
    TMasterEditForm e(example);
    e.memNote->setPlainText(QStringLiteral("two"));
    e.seNoteTime->setValue(2000);
    e.btAddNote->click();
    e.lstCommands->setCurrentRow(0);
    e.btDeleteCommand->click();
    e.accept();
    QCOMPARE(Lines(example), (std::vector<std::string>{"Note: 2000, two"}));
    QCOMPARE(example.FileName, std::string("/x/ex.shw"));
    QCOMPARE(example.Settings, (std::vector<uint8_t>{9, 8, 7}));
  }

  void timerButtons() {
    TShowList example;
    TMasterEditForm e(example);
    // A clock moved by hand, in milliseconds, so the timers are tested exactly and without
    // waiting.
    int64_t now = 50000;
    e.Clock = [&] { return now; };
    e.btNoteTimer->click();
    QCOMPARE(e.btNoteTimer->text(), QString("Stop Timer"));
    QCOMPARE(e.btDelayTimer->text(), QString("Start Timer"));
    now += 1234;
    e.btNoteTimer->click();
    QCOMPARE(e.btNoteTimer->text(), QString("Start Timer"));
    // Stop writes the time passed since Start: 51234 - 50000 = 1234. The delay spin stays at 0,
    // because each timer fills only its own.
    QCOMPARE(e.seNoteTime->value(), 1234);
    QCOMPARE(e.seDelay->value(), 0);
    e.btDelayTimer->click();
    now += 200000;  // longer than the spin holds
    e.btDelayTimer->click();
    // 200000 milliseconds passed, but the value is cut to the spin's largest, 99999.
    QCOMPARE(e.seDelay->value(), 99999);
    QVERIFY(e.btAddDelay->isEnabled());

    if (const QString shots = qEnvironmentVariable("TINTWELL_SCREENSHOT_DIR"); !shots.isEmpty()) {
      TShowList shown;
      shown.AddMouse(Mouse(saMouseMove, snOpen));
      shown.AddOpenFile("/pictures/coffee can.jpg");
      AddNote(shown, 4000, "The can stands on grey paper under a lamp: everything is yellow.");
      shown.AddMouse(Mouse(saMouseMove, snWhite));
      shown.AddMouse(Mouse(saLButtonClick, snWhite));
      shown.AddDelay(1000);
      shown.AddMouse(Mouse(saMouseMove, snChildImage));
      shown.AddMouse(Mouse(saLButtonDown, snChildImage));
      shown.AddMouse(Mouse(saMouseMove, snChildImage));
      shown.AddMouse(Mouse(saLButtonUp, snChildImage));
      shown.AddDelay(1000);
      TMasterEditForm s(shown);
      // Selecting the note row fills the note box and its time, so the picture shows them in use.
      s.lstCommands->setCurrentRow(2);
      s.show();
      QVERIFY(QTest::qWaitForWindowExposed(&s));
      QVERIFY(s.grab().save(shots + "/examples-edit.png"));
    }
  }

  // The help page is in the program and the player's page leads to it.
  void helpPage() {
    QCOMPARE(HelpUrlFor(12), QString("qrc:/help/player.html#context12"));  // the help resources linked in
    QFile player(QStringLiteral(":/help/player.html"));
    QVERIFY(player.open(QIODevice::ReadOnly));
    QVERIFY(player.readAll().contains("href=\"making-examples.html\""));
    QFile page(QStringLiteral(":/help/making-examples.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray text = page.readAll();
    // These words have to match what the program shows. A button or message that is reworded needs
    // the same change in the help page.
    for (const char* part : {"Record", "Edit Example", "Note: 2000, Hello", "Start Timer", "xdg-email",
                             "EMail service is not available on your computer.", "Can't send mail."})
      QVERIFY2(text.contains(part), part);
  }

  // ---- mail ----

  void mailArgumentsStayWholeAndRunNoShell() {
    Fixture f;
    FakeMail mail;
    // Quotes, spaces and a command substitution are all legal in a file name, but a shell would
    // act on them. Here they must arrive as plain characters.
    const std::string folder = f.dir / "it's \"my\" $(touch pwned) folder";
    std::filesystem::create_directory(folder);
    const std::string picture = folder + "/a `touch pwned2` b; rm -rf x.bmp";
    f.list.AddOpenFile(picture);
    f.list.AddMouse(Mouse(saLButtonClick, snStart));
    f.list.AddOpenFile(f.dir / "second.jpg");
    // The commands were added straight to the list, so the Master is told of the change before the
    // example is saved. Send... needs a saved example.
    f.m.SetModified(true);
    const std::string example = folder + "/ex $(touch pwned).shw";
    f.answers = {example};
    QTest::mouseClick(f.m.btSaveAs, Qt::LeftButton);
    QVERIFY(f.m.btSend->isEnabled());

    // The spy has to exist before the click, or it could miss the signal.
    QSignalSpy finished(&f.m.Mailer(), &TExampleMailer::Finished);
    QTest::mouseClick(f.m.btSend, Qt::LeftButton);
    // Keeps handling events until the count is reached or the macro's time is up; the command's
    // end is reported through the event loop.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].toBool(), true);
    // The example comes first, then the pictures in the order of their commands. The mouse command
    // between them attaches nothing, and each path is one whole argument.
    QCOMPARE(mail.Arguments(),
             QStringList({"--subject", "Tintwell Example", "--attach", QString::fromStdString(example), "--attach",
                          QString::fromStdString(picture), "--attach", QString::fromStdString(f.dir / "second.jpg")}));
    QVERIFY(f.boxes.shown.empty());
    // If a shell had run the names, touch would have left a file in its working folder. The likely
    // folders are all searched.
    for (const std::string& where : {std::filesystem::current_path().string(), f.dir.Path(), folder, mail.bin.Path()})
      for (const char* name : {"pwned", "pwned2"}) QVERIFY(!std::filesystem::exists(where + "/" + name));
  }

  void mailProblemsAreReported() {
    TShowList example;
    example.FileName = "/tmp/ex.shw";
    {
      FakeMessageBoxes boxes;
      FakeMail mail(nullptr, false);
      TExampleMailer mailer(boxes);
      // A missing command is known at once: Send returns false and the box is already shown,
      // without waiting for Finished.
      QVERIFY(!mailer.Send(example));
      QCOMPARE(boxes.shown.size(), size_t(1));
      QCOMPARE(boxes.shown[0].caption, std::string("Information"));
      QCOMPARE(boxes.shown[0].text, std::string("EMail service is not available on your computer."));
      QVERIFY(!QFile::exists(QString::fromStdString(mail.out)));
    }
    struct Case {
      const char* what;
      const char* script;  // null: the recording fake
      const char* exitCode;
    };
    // Three ways to fail after the command was found: it reports an error, its interpreter is
    // missing so it cannot start, or a signal ends it without an exit code of its own.
    const Case cases[] = {
        {"exit 1", nullptr, "1"},
        {"does not start", "#!/no/such/interpreter\n", nullptr},
        {"killed", "#!/bin/sh\nkill -9 $$\n", nullptr},
    };
    for (const Case& c : cases) {
      qInfo() << c.what;
      FakeMessageBoxes boxes;
      FakeMail mail(c.script);
      // Set after the FakeMail is built, because its constructor clears the variable.
      if (c.exitCode) qputenv("FAKE_MAIL_EXIT", c.exitCode);
      TExampleMailer mailer(boxes);
      QSignalSpy finished(&mailer, &TExampleMailer::Finished);
      // Send returns true even for the command that does not start; that failure too arrives
      // later, through Finished.
      QVERIFY(mailer.Send(example));
      QTRY_COMPARE(finished.count(), 1);
      QCOMPARE(finished[0][0].toBool(), false);
      // Exactly one box for each failure, whichever way the command failed.
      QCOMPARE(boxes.shown.size(), size_t(1));
      QCOMPARE(boxes.shown[0].caption, std::string("Error"));
      QCOMPARE(boxes.shown[0].text, std::string("Can't send mail."));
      QCOMPARE(mailer.Running(), 0);
    }
  }

  // The command runs while the window goes on: Send returns at once and
  // events are handled until the command ends.
  void mailLeavesTheWindowResponsive() {
    FakeMessageBoxes boxes;
    FakeMail mail;
    // Makes the command last at least one second, the span that the time limits below are measured
    // against.
    qputenv("FAKE_MAIL_SLEEP", "1");
    TShowList example;
    example.FileName = "/tmp/ex.shw";
    TExampleMailer mailer(boxes);
    QSignalSpy finished(&mailer, &TExampleMailer::Finished);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // The timer ticks only while events are handled, so the count shows whether the window could
    // still respond.
    timer.start(50);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(mailer.Send(example));
    // Well below the second the command sleeps, so a Send that waited for it would fail here.
    QVERIFY(clock.elapsed() < 500);
    QCOMPARE(mailer.Running(), 1);
    // Allows more than the macro's usual five seconds, for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY(clock.elapsed() >= 1000);
    // One second holds about 20 ticks of 50 milliseconds; asking for half of them leaves room for
    // a busy machine.
    QVERIFY(ticks >= 10);  // the timer ran while the command slept
    QCOMPARE(finished[0][0].toBool(), true);
    QVERIFY(boxes.shown.empty());
  }
};

// Supplies main with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(MasterFormTest)
#include "MasterFormTest.moc"
