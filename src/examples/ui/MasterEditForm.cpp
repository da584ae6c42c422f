/*
 * Edits an example's commands in a dialog whose list shows one line for each command of a private
 * copy, row i standing for command i. Button clicks change the copy first, then the matching list
 * line, and end by recomputing which buttons are enabled. Selection changes flow the other way:
 * picking a line loads its note or delay into the boxes, unless moving_ says that the program made
 * the selection. Two toggle buttons measure a time with Clock and put it into the spin boxes. The
 * example itself is written when the dialog is accepted.
 */
#include "examples/ui/MasterEditForm.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "base/ui/DialogButtons.h"

namespace {
// Texts of an example are bytes: UTF-8 where they are valid UTF-8, else Latin-1.
QString FromBytes(const std::string& bytes) {
  // One bad sequence makes the whole text Latin-1, not just the bad byte: E9 61 is not valid
  // UTF-8, so it is read again as "éa". hasError() has a meaning only after the decoding above it
  // has run.
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString s = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (utf8.hasError()) s = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return s;
}

// Notes keep their line breaks as CR LF; the text box shows them as lines.
QString NoteForBox(const std::string& text) { return FromBytes(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// The default Clock. Its zero point is arbitrary, so only the difference of two readings means
// anything; a change of the system time does not disturb it.
int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The range also limits values set by the program: setValue(120000) leaves 99999 in the box.
QSpinBox* TimeSpin(QWidget* parent, const char* name) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(0, TMasterEditForm::MaxTime);
  return spin;
}

// Without setAutoDefault(false) a push button in a dialog may take the Enter key, and Enter could
// then add or delete a command instead of pressing OK.
QPushButton* Button(const char* text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}
}  // namespace

// Keeps a reference to example, which must outlive the dialog. The list is filled before the
// signals are connected, so no handler runs on a half-built form, and UpdateStates() comes last
// because it touches nearly every control.
TMasterEditForm::TMasterEditForm(TShowList& example, QWidget* parent) : QDialog(parent), example_(example) {
  setObjectName(QStringLiteral("MasterEditForm"));
  setWindowTitle(QStringLiteral("Edit Example"));
  Clock = SteadyMs;

  lstCommands = new QListWidget(this);
  lstCommands->setObjectName(QStringLiteral("lstCommands"));
  lstCommands->setMinimumSize(360, 320);
  btUp = new QToolButton(this);
  btUp->setObjectName(QStringLiteral("btUp"));
  btUp->setArrowType(Qt::UpArrow);
  btUp->setToolTip(QStringLiteral("Move command up"));
  btDown = new QToolButton(this);
  btDown->setObjectName(QStringLiteral("btDown"));
  btDown->setArrowType(Qt::DownArrow);
  btDown->setToolTip(QStringLiteral("Move command down"));
  btDeleteCommand = Button("Delete Command", "btDeleteCommand", this);

  grNote = new QGroupBox(QStringLiteral("Note"), this);
  memNote = new QPlainTextEdit(grNote);
  memNote->setObjectName(QStringLiteral("memNote"));
  memNote->setTabChangesFocus(true);
  memNote->setMinimumWidth(260);
  // Room for four lines plus 12 pixels: with a line spacing of 15 the box is 72 high.
  memNote->setFixedHeight(memNote->fontMetrics().lineSpacing() * 4 + 12);
  seNoteTime = TimeSpin(grNote, "seNoteTime");
  btNoteTimer = Button("Start Timer", "btNoteTimer", grNote);
  // Down means that the time is running; the toggled signal connected below starts and stops the
  // measurement.
  btNoteTimer->setCheckable(true);
  btAddNote = Button("Add", "btAddNote", grNote);
  btInsertNote = Button("Insert", "btInsertNote", grNote);
  btModifyNote = Button("Modify", "btModifyNote", grNote);
  auto* noteTime = new QHBoxLayout;
  noteTime->addWidget(new QLabel(QStringLiteral("Display time, ms"), grNote));
  noteTime->addWidget(seNoteTime);
  noteTime->addWidget(btNoteTimer);
  noteTime->addStretch();
  auto* noteButtons = new QHBoxLayout;
  for (QPushButton* b : {btAddNote, btInsertNote, btModifyNote}) noteButtons->addWidget(b);
  auto* noteLayout = new QVBoxLayout(grNote);
  noteLayout->addWidget(memNote);
  noteLayout->addLayout(noteTime);
  noteLayout->addLayout(noteButtons);

  grDelay = new QGroupBox(QStringLiteral("Delay, ms"), this);
  seDelay = TimeSpin(grDelay, "seDelay");
  btDelayTimer = Button("Start Timer", "btDelayTimer", grDelay);
  btDelayTimer->setCheckable(true);
  btAddDelay = Button("Add", "btAddDelay", grDelay);
  btInsertDelay = Button("Insert", "btInsertDelay", grDelay);
  btModifyDelay = Button("Modify", "btModifyDelay", grDelay);
  auto* delayTime = new QHBoxLayout;
  delayTime->addWidget(seDelay);
  delayTime->addWidget(btDelayTimer);
  delayTime->addStretch();
  auto* delayButtons = new QHBoxLayout;
  for (QPushButton* b : {btAddDelay, btInsertDelay, btModifyDelay}) delayButtons->addWidget(b);
  auto* delayLayout = new QVBoxLayout(grDelay);
  delayLayout->addLayout(delayTime);
  delayLayout->addLayout(delayButtons);

  auto* arrows = new QVBoxLayout;
  arrows->addStretch();
  arrows->addWidget(btUp);
  arrows->addWidget(btDown);
  arrows->addStretch();
  auto* left = new QGridLayout;
  left->addWidget(lstCommands, 0, 0);
  left->addLayout(arrows, 0, 1);
  left->addWidget(btDeleteCommand, 1, 0, Qt::AlignLeft);
  auto* right = new QVBoxLayout;
  right->addWidget(grNote);
  right->addWidget(grDelay);
  right->addStretch();
  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  QDialogButtonBox* buttons = AddOkCancel(*this, layout);
  btOK = buttons->button(QDialogButtonBox::Ok);
  btCancel = buttons->button(QDialogButtonBox::Cancel);

  // The working copy and its lines.
  for (int i = 0; i < example_.Count(); ++i) {
    // A copy of the command, not a pointer to the example's own, so that edits stay in work_ until
    // OK. Command and line are added in the same pass, which gives them the same index.
    work_.Add(std::make_unique<TShowCommand>(*example_.Items(i)));
    lstCommands->addItem(FromBytes(CommandLine(*example_.Items(i))));
  }

  lstCommands->setSelectionMode(QAbstractItemView::SingleSelection);
  // A line counts as selected when it is highlighted: the focus alone makes
  // the first line current without selecting it.
  connect(lstCommands, &QListWidget::itemSelectionChanged, this, [this] { lstCommandsChange(SelectedRow()); });
  connect(btAddNote, &QPushButton::clicked, this, [this] { AddNote(false); });
  connect(btInsertNote, &QPushButton::clicked, this, [this] { AddNote(true); });
  connect(btModifyNote, &QPushButton::clicked, this, &TMasterEditForm::btModifyNoteClick);
  connect(btAddDelay, &QPushButton::clicked, this, [this] { AddDelay(false); });
  connect(btInsertDelay, &QPushButton::clicked, this, [this] { AddDelay(true); });
  connect(btModifyDelay, &QPushButton::clicked, this, &TMasterEditForm::btModifyDelayClick);
  connect(btDeleteCommand, &QPushButton::clicked, this, &TMasterEditForm::btDeleteCommandClick);
  connect(btUp, &QToolButton::clicked, this, [this] { Move(-1); });
  connect(btDown, &QToolButton::clicked, this, [this] { Move(1); });
  // Each timer button passes its own spin box and start time, so both timers can run at once
  // without disturbing each other.
  connect(btNoteTimer, &QPushButton::toggled, this,
          [this](bool down) { TimerToggled(btNoteTimer, seNoteTime, noteTimerStart_, down); });
  connect(btDelayTimer, &QPushButton::toggled, this,
          [this](bool down) { TimerToggled(btDelayTimer, seDelay, delayTimerStart_, down); });
  // The states follow every change of what they depend on.
  connect(memNote, &QPlainTextEdit::textChanged, this, &TMasterEditForm::UpdateStates);
  // The modified flag can change while the text stays the same, as when AddNote() clears it, so
  // textChanged alone would leave the buttons out of date.
  connect(memNote->document(), &QTextDocument::modificationChanged, this, &TMasterEditForm::UpdateStates);
  connect(seNoteTime, &QSpinBox::valueChanged, this, &TMasterEditForm::UpdateStates);
  connect(seDelay, &QSpinBox::valueChanged, this, &TMasterEditForm::UpdateStates);
  UpdateStates();
  adjustSize();
}

// The list allows a single selection, so the first selected item is the only one. currentRow()
// would not do here, since a line can be current without being highlighted.
int TMasterEditForm::SelectedRow() const {
  const QList<QListWidgetItem*> items = lstCommands->selectedItems();
  return items.isEmpty() ? -1 : lstCommands->row(items.first());
}

// The reverse of NoteForBox(): "a", line feed, "b" in the box becomes "a", CR LF, "b" in the
// command. The result is UTF-8, also for a note that was read as Latin-1.
std::string TMasterEditForm::NoteText() const {
  QString text = memNote->toPlainText();
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return text.toStdString();
}

// Gathers what the controls show now and leaves the decision to EditButtonStates(), so the rules
// stay apart from the widgets. It changes nothing and may be called at any time after
// construction.
TEditButtonStates TMasterEditForm::States() const {
  TEditStateInput in;
  in.Selected = SelectedRow();
  in.NoteTextChanged = memNote->document()->isModified();
  in.NoteTextEmpty = memNote->document()->isEmpty();
  in.NoteTime = seNoteTime->value();
  in.DelayTime = seDelay->value();
  return EditButtonStates(work_, in);
}

void TMasterEditForm::UpdateStates() {
  const TEditButtonStates s = States();
  btAddNote->setEnabled(s.NoteAdd);
  btInsertNote->setEnabled(s.NoteInsert);
  btModifyNote->setEnabled(s.NoteModify);
  btAddDelay->setEnabled(s.DelayAdd);
  btInsertDelay->setEnabled(s.DelayInsert);
  btModifyDelay->setEnabled(s.DelayModify);
  btDeleteCommand->setEnabled(s.Delete);
  btUp->setEnabled(s.Up);
  btDown->setEnabled(s.Down);
}

// Runs on every change of the selection; row is -1 when nothing is highlighted. A note fills the
// note box and its time, a delay fills only the delay box, and the other box keeps its contents.
void TMasterEditForm::lstCommandsChange(int row) {
  // Only the user's choice of a line fills the boxes: a line selected by
  // Add, Insert, Delete or a move keeps what the user typed.
  if (!moving_ && row >= 0 && row < work_.Count()) {
    const TShowCommand& c = *work_.Items(row);
    if (auto* n = std::get_if<TShowCmdNote>(&c)) {
      memNote->setPlainText(NoteForBox(n->Text));
      // The text now equals the command's, so it does not count as changed until the user types.
      memNote->document()->setModified(false);
      seNoteTime->setValue(n->DisplayTime);
    } else if (auto* d = std::get_if<TShowCmdDelay>(&c)) {
      seDelay->setValue(d->Duration);
    }
  }
  // Needed even when the boxes were left alone, because the states depend on the selected row as
  // well.
  UpdateStates();
}

// Rewrites one line from its command, so the command must be changed before the call. An index
// without a line does nothing.
void TMasterEditForm::ShowLine(int index) {
  if (QListWidgetItem* item = lstCommands->item(index)) item->setText(FromBytes(CommandLine(*work_.Items(index))));
}

// The new command goes before the one now at index: with three commands, 1 makes it the second,
// while -1 becomes 3 and appends it.
void TMasterEditForm::InsertCommand(int index, TShowCommand command) {
  if (index < 0 || index > work_.Count()) index = work_.Count();
  // Built before std::move below, which leaves command without its contents.
  const QString line = FromBytes(CommandLine(command));
  work_.Insert(index, std::make_unique<TShowCommand>(std::move(command)));
  // Both list calls can change the selection and so call lstCommandsChange(); the flag keeps that
  // from overwriting the boxes. work_ already holds the command, so the states computed there see
  // a matching copy.
  moving_ = true;
  lstCommands->insertItem(index, line);
  lstCommands->setCurrentRow(index);
  moving_ = false;
}

// Add passes -1, which InsertCommand() turns into the end. Insert passes the selected row, and
// with nothing selected that is -1 too, so it appends as well.
void TMasterEditForm::AddNote(bool insert) {
  TShowCmdNote note;
  note.DisplayTime = seNoteTime->value();
  note.Text = NoteText();
  InsertCommand(insert ? SelectedRow() : -1, std::move(note));
  // The typed text is now held by a command, so it no longer counts as a pending change, though it
  // stays in the box for further use.
  memNote->document()->setModified(false);
  UpdateStates();
}

void TMasterEditForm::btModifyNoteClick() {
  const int row = SelectedRow();
  if (row < 0 || row >= work_.Count()) return;
  // std::get_if gives null when the selected command is of another kind; a delay is thus never
  // overwritten with a note.
  auto* note = std::get_if<TShowCmdNote>(work_.Items(row));
  if (!note) return;
  note->Text = NoteText();
  note->DisplayTime = seNoteTime->value();
  ShowLine(row);
  memNote->document()->setModified(false);
  UpdateStates();
}

// Works like AddNote() but leaves the note's modified flag alone, since text typed there has not
// been stored.
void TMasterEditForm::AddDelay(bool insert) {
  TShowCmdDelay delay;
  delay.Duration = seDelay->value();
  InsertCommand(insert ? SelectedRow() : -1, delay);
  UpdateStates();
}

void TMasterEditForm::btModifyDelayClick() {
  const int row = SelectedRow();
  if (row < 0 || row >= work_.Count()) return;
  auto* delay = std::get_if<TShowCmdDelay>(work_.Items(row));
  if (!delay) return;
  // Changes the command in place, so its position and the selection stay as they are.
  delay->Duration = seDelay->value();
  ShowLine(row);
  UpdateStates();
}

void TMasterEditForm::btDeleteCommandClick() {
  const int row = SelectedRow();
  if (row < 0 || row >= work_.Count()) return;
  work_.Delete(row);
  // The line goes after the command, so that the selection the list moves
  // to is judged against the shortened copy.
  moving_ = true;
  // takeItem() removes the line from the list and hands its ownership to the caller, hence the
  // delete.
  delete lstCommands->takeItem(row);
  moving_ = false;
  UpdateStates();
}

// Swaps the selected command with its neighbour; the list items stay where they are and only their
// texts are rewritten. Row 2 with delta -1 exchanges 2 and 1 and then selects 1.
void TMasterEditForm::Move(int delta) {
  const int row = SelectedRow();
  const int other = row + delta;
  // row needs its own test: with nothing selected, row is -1 and a delta of 1 gives other = 0,
  // which looks valid.
  if (row < 0 || other < 0 || other >= work_.Count()) return;
  ExchangeCommands(work_, row, other);
  ShowLine(row);
  ShowLine(other);
  moving_ = true;
  lstCommands->setCurrentRow(other);
  moving_ = false;
  UpdateStates();
}

// started is a reference to the button's own member, so the reading taken on the way down is still
// there when the button comes up.
void TMasterEditForm::TimerToggled(QPushButton* button, QSpinBox* spin, int64_t& started, bool down) {
  if (down) {
    button->setText(QStringLiteral("Stop Timer"));
    started = Clock();
  } else {
    button->setText(QStringLiteral("Start Timer"));
    const int64_t elapsed = Clock() - started;
    // The limit is applied in 64 bits, before the cast to int: 2500 ms stays 2500, 130000 becomes
    // 99999. A clock that ran backwards by 40 gives 40.
    spin->setValue(static_cast<int>(std::min<int64_t>(elapsed < 0 ? -elapsed : elapsed, MaxTime)));
  }
  UpdateStates();
}

// The commands are copied before the dialog closes, so a caller that sees Accepted finds the
// example already updated.
void TMasterEditForm::accept() {
  CopyCommands(work_, example_);
  QDialog::accept();
}
