#pragma once
// TMasterEditForm: the "Edit Example" dialog. It lists the commands of the
// example, adds and changes notes and delays, deletes commands and moves
// them up and down, all on a working copy: OK puts the working copy's
// commands into the example, Cancel leaves the example as it was.
#include <QDialog>
#include <cstdint>
#include <functional>

#include "examples/ExampleEditing.h"
#include "examples/ShowCom.h"

class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

class TMasterEditForm : public QDialog {
  Q_OBJECT

 public:
  explicit TMasterEditForm(TShowList& example, QWidget* parent = nullptr);

  static constexpr int MaxTime = 99999;  // ms, both spins

  // Milliseconds of a monotonic clock for the timer buttons; tests set their own.
  std::function<int64_t()> Clock;

  const TShowList& WorkingCopy() const { return work_; }
  // The states the rules give for the controls as they are now.
  TEditButtonStates States() const;
  // The highlighted line; -1: none.
  int SelectedRow() const;
  // Recomputes the enabled state of every button.
  void UpdateStates();

  // OK: the example's commands become copies of the working copy's.
  void accept() override;

  QListWidget* lstCommands;
  QGroupBox* grNote;
  QPlainTextEdit* memNote;
  QSpinBox* seNoteTime;
  QPushButton* btNoteTimer;
  QPushButton* btAddNote;
  QPushButton* btInsertNote;
  QPushButton* btModifyNote;
  QGroupBox* grDelay;
  QSpinBox* seDelay;
  QPushButton* btDelayTimer;
  QPushButton* btAddDelay;
  QPushButton* btInsertDelay;
  QPushButton* btModifyDelay;
  QPushButton* btDeleteCommand;
  QToolButton* btUp;
  QToolButton* btDown;
  QPushButton* btOK;
  QPushButton* btCancel;

 private:
  void lstCommandsChange(int row);
  void AddNote(bool insert);
  void btModifyNoteClick();
  void AddDelay(bool insert);
  void btModifyDelayClick();
  void btDeleteCommandClick();
  void Move(int delta);
  void TimerToggled(QPushButton* button, QSpinBox* spin, int64_t& started, bool down);
  // Puts command into the working copy and a line into the list at index
  // (the end when index is out of range) and selects it.
  void InsertCommand(int index, TShowCommand command);
  void ShowLine(int index);
  std::string NoteText() const;

  TShowList& example_;
  TShowList work_;
  int64_t noteTimerStart_ = 0;
  int64_t delayTimerStart_ = 0;
  bool moving_ = false;  // the program, not the user, changes the selection
};
