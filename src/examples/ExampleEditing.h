#pragma once
// The rules of the Example Master and of its edit dialog that need no
// window: which buttons are enabled, the Master's caption, the lines the
// edit dialog lists, and copying commands between examples. The windows
// ask these after every action, so the rules are tested here from tables.
#include <string>

#include "examples/ShowCom.h"

// ---- Example Master ----

struct TMasterStateInput {
  bool RecordDown = false;   // Record is down (RecordingActive)
  bool HasCommands = false;  // the example holds at least one command
  bool Modified = false;     // the example differs from its file
  bool HasFileName = false;  // the example was loaded from or saved to a file
};

struct TMasterButtonStates {
  bool Record = true;
  bool Stop = false, Play = false, Edit = false, Open = false, Save = false, SaveAs = false, Send = false;
  bool operator==(const TMasterButtonStates&) const = default;
};

TMasterButtonStates MasterButtonStates(const TMasterStateInput& in);

// "Make Example" for an empty example, else "Make Example: " and the file
// name part of FileName, or "Untitled".
std::string MasterCaption(const TShowList& example);

// ---- Edit dialog ----

// The list line of a command: "Mouse: %s, %s", "Note: %d, %s",
// "Delay: %d", "Open file: %s".
std::string CommandLine(const TShowCommand& command);

// What the edit dialog's controls hold when its buttons are judged.
struct TEditStateInput {
  int Selected = -1;             // selected line; -1: none
  bool NoteTextChanged = false;  // the note box was edited since it was last filled or stored
  bool NoteTextEmpty = true;
  int NoteTime = 0;   // the "Display time, ms" spin
  int DelayTime = 0;  // the "Delay, ms" spin
};

struct TEditButtonStates {
  bool NoteAdd = false, NoteInsert = false, NoteModify = false;
  bool DelayAdd = false, DelayInsert = false, DelayModify = false;
  bool Delete = false, Up = false, Down = false;
  bool operator==(const TEditButtonStates&) const = default;
};

// work: the dialog's working copy, whose commands are the lines.
TEditButtonStates EditButtonStates(const TShowList& work, const TEditStateInput& in);

// Replaces the commands of to by copies of from's (strings included); the
// header, settings and file name of to stay.
void CopyCommands(const TShowList& from, TShowList& to);
// Replaces all of to (commands, settings, header, file name) by a copy of from.
void CopyExample(const TShowList& from, TShowList& to);
// Exchanges commands a and b; out-of-range indexes do nothing.
void ExchangeCommands(TShowList& list, int a, int b);
