/*
 * Derives button states and texts from plain values, and copies or reorders commands. The state
 * functions start from a struct whose defaults are mostly false and switch on what the input
 * permits, so they keep nothing between calls. The copy functions give the target its own command
 * objects.
 */
#include "examples/ExampleEditing.h"

#include <memory>

TMasterButtonStates MasterButtonStates(const TMasterStateInput& in) {
  TMasterButtonStates s;
  const bool up = !in.RecordDown;
  s.Stop = in.RecordDown;
  s.Play = in.HasCommands && up;
  s.Edit = in.RecordDown || in.HasCommands;
  s.Open = up;
  s.Save = in.HasCommands && up && in.Modified;
  s.SaveAs = in.HasCommands && up;
  // Send needs a file that matches the example in memory; recording does not block it.
  s.Send = in.HasFileName && !in.Modified;
  return s;
}

std::string MasterCaption(const TShowList& example) {
  const std::string base = "Make Example";
  if (example.Count() == 0) return base;
  const std::string name = ExampleFileNamePart(example.FileName);
  return base + ": " + (name.empty() ? std::string("Untitled") : name);
}

std::string CommandLine(const TShowCommand& command) {
  if (auto* m = std::get_if<TShowCmdMouse>(&command))
    return "Mouse: " + ActionName(m->Action) + ", " + AnchorName(m->Anchor);
  if (auto* n = std::get_if<TShowCmdNote>(&command))
    return "Note: " + std::to_string(n->DisplayTime) + ", " + n->Text;
  if (auto* d = std::get_if<TShowCmdDelay>(&command)) return "Delay: " + std::to_string(d->Duration);
  // std::get throws for any other alternative, so a new command type needs its own branch above
  // this line.
  return "Open file: " + ExampleFileNamePart(std::get<TShowCmdOpenFile>(command).Path);
}

TEditButtonStates EditButtonStates(const TShowList& work, const TEditStateInput& in) {
  TEditButtonStates s;
  const int count = work.Count();
  // A stale index, such as 3 in a list of three, counts as no selection, and c, note and delay are
  // then null.
  const bool selected = in.Selected >= 0 && in.Selected < count;
  const TShowCommand* c = selected ? work.Items(in.Selected) : nullptr;
  const auto* note = c ? std::get_if<TShowCmdNote>(c) : nullptr;
  const auto* delay = c ? std::get_if<TShowCmdDelay>(c) : nullptr;
  // Modify needs a selected command of the same kind and a real difference: a stored delay of 500
  // with the spin at 500 leaves DelayModify off.
  s.NoteModify = note && (in.NoteTextChanged || note->DisplayTime != in.NoteTime);
  s.DelayModify = delay && delay->Duration != in.DelayTime;
  s.Delete = selected;
  s.NoteAdd = !in.NoteTextEmpty;
  s.NoteInsert = selected && !in.NoteTextEmpty;
  s.DelayAdd = in.DelayTime != 0;
  s.DelayInsert = selected && in.DelayTime != 0;
  s.Up = selected && in.Selected > 0;
  s.Down = selected && in.Selected < count - 1;
  return s;
}

void CopyCommands(const TShowList& from, TShowList& to) {
  // Without this check, Clear would destroy the commands about to be copied.
  if (&from == &to) return;
  to.Clear();
  for (int i = 0; i < from.Count(); ++i) to.Add(std::make_unique<TShowCommand>(*from.Items(i)));
}

void CopyExample(const TShowList& from, TShowList& to) {
  if (&from == &to) return;
  CopyCommands(from, to);
  to.Settings = from.Settings;
  to.Header = from.Header;
  to.FileName = from.FileName;
}

void ExchangeCommands(TShowList& list, int a, int b) {
  if (a < 0 || b < 0 || a >= list.Count() || b >= list.Count() || a == b) return;
  // The contents are swapped and the objects stay in place, so a pointer to item a then sees the
  // command that was at b.
  std::swap(*list.Items(a), *list.Items(b));
}
