#include "examples/ExampleEditing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "examples/ExampleMail.h"

namespace {

TShowCmdMouse Mouse(uint8_t action, uint8_t anchor) {
  TShowCmdMouse m;
  m.Action = action;
  m.Anchor = anchor;
  return m;
}

TShowCmdNote Note(int32_t time, const std::string& text) {
  TShowCmdNote n;
  n.DisplayTime = time;
  n.Text = text;
  return n;
}

TShowCmdDelay Delay(int32_t ms) {
  TShowCmdDelay d;
  d.Duration = ms;
  return d;
}

TShowCmdOpenFile Open(const std::string& path) {
  TShowCmdOpenFile o;
  o.Path = path;
  return o;
}

void Add(TShowList& list, TShowCommand c) { list.Add(std::make_unique<TShowCommand>(std::move(c))); }

// The Master's buttons, from the rules: Stop while Record is down; Play
// with commands and Record up; Edit... while Record is down or with
// commands; Open... while Record is up; Save with commands, Record up and
// modified; Save as... with commands and Record up; Send... with a file
// name and not modified. Record is always there.
TEST(MasterStates, FollowTheRules) {
  struct Row {
    TMasterStateInput in;
    TMasterButtonStates want;  // Record, Stop, Play, Edit, Open, Save, SaveAs, Send
  };
  const Row rows[] = {
      // empty example, nothing recorded yet
      {{false, false, false, false}, {true, false, false, false, true, false, false, false}},
      // recording into an empty example
      {{true, false, false, false}, {true, true, false, true, false, false, false, false}},
      // recording, commands coming in, marked modified
      {{true, true, true, false}, {true, true, false, true, false, false, false, false}},
      // recording over an example that has a file name: Send stays off only through Modified
      {{true, true, false, true}, {true, true, false, true, false, false, false, true}},
      // stopped: an untitled, modified recording
      {{false, true, true, false}, {true, false, true, true, true, true, true, false}},
      // saved
      {{false, true, false, true}, {true, false, true, true, true, false, true, true}},
      // saved, then edited
      {{false, true, true, true}, {true, false, true, true, true, true, true, false}},
      // an untitled example that is not modified (Save off, Save as... on)
      {{false, true, false, false}, {true, false, true, true, true, false, true, false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "down " << r.in.RecordDown << " commands " << r.in.HasCommands << " modified "
                                    << r.in.Modified << " named " << r.in.HasFileName);
    const TMasterButtonStates s = MasterButtonStates(r.in);
    EXPECT_EQ(s.Record, r.want.Record);
    EXPECT_EQ(s.Stop, r.want.Stop);
    EXPECT_EQ(s.Play, r.want.Play);
    EXPECT_EQ(s.Edit, r.want.Edit);
    EXPECT_EQ(s.Open, r.want.Open);
    EXPECT_EQ(s.Save, r.want.Save);
    EXPECT_EQ(s.SaveAs, r.want.SaveAs);
    EXPECT_EQ(s.Send, r.want.Send);
  }
}

TEST(MasterStates, Caption) {
  TShowList list;
  EXPECT_EQ(MasterCaption(list), "Make Example");
  list.FileName = "/data/examples/mine.shw";
  EXPECT_EQ(MasterCaption(list), "Make Example");  // a name without commands is still empty
  Add(list, Delay(1000));
  EXPECT_EQ(MasterCaption(list), "Make Example: mine.shw");
  list.FileName.clear();
  EXPECT_EQ(MasterCaption(list), "Make Example: Untitled");
}

TEST(EditDialog, LineFormats) {
  struct Row {
    TShowCommand command;
    std::string line;
  };
  const Row rows[] = {
      {Note(2000, "Hello"), "Note: 2000, Hello"},
      {Note(0, ""), "Note: 0, "},
      {Mouse(saLButtonClick, snZoomIn), "Mouse: LBUTTONCLICK, snZoomIn"},
      {Mouse(saMoveWindow, snChildTopLeft), "Mouse: MOVEWINDOW, snChildTopLeft"},
      {Mouse(77, 99), "Mouse: , "},  // codes outside the tables have no names
      {Delay(1000), "Delay: 1000"},
      {Open("/home/me/pictures/lamp cast.bmp"), "Open file: lamp cast.bmp"},
  };
  for (const Row& r : rows) EXPECT_EQ(CommandLine(r.command), r.line);
}

// The edit dialog's buttons, from the rules, over the list
// 0 mouse, 1 note (2000, "Hello"), 2 delay 500, 3 open file.
TEST(EditDialog, ButtonStates) {
  TShowList work;
  Add(work, Mouse(saLButtonClick, snStart));
  Add(work, Note(2000, "Hello"));
  Add(work, Delay(500));
  Add(work, Open("/p/a.bmp"));
  struct Row {
    const char* what;
    TEditStateInput in;  // Selected, NoteTextChanged, NoteTextEmpty, NoteTime, DelayTime
    TEditButtonStates want;  // NoteAdd, NoteInsert, NoteModify, DelayAdd, DelayInsert, DelayModify, Delete, Up, Down
  };
  const Row rows[] = {
      {"nothing at all", {-1, false, true, 0, 0}, {false, false, false, false, false, false, false, false, false}},
      {"text and a delay, no selection", {-1, true, false, 10, 5}, {true, false, false, true, false, false, false, false, false}},
      {"first line, text and a delay", {0, true, false, 10, 5}, {true, true, false, true, true, false, true, false, true}},
      {"first line, empty box, spin 0", {0, false, true, 0, 0}, {false, false, false, false, false, false, true, false, true}},
      {"note as it was filled", {1, false, false, 2000, 0}, {true, true, false, false, false, false, true, true, true}},
      {"note, text changed", {1, true, false, 2000, 0}, {true, true, true, false, false, false, true, true, true}},
      {"note, time changed", {1, false, false, 2500, 0}, {true, true, true, false, false, false, true, true, true}},
      {"note, emptied box", {1, true, true, 2000, 0}, {false, false, true, false, false, false, true, true, true}},
      {"delay, same duration", {2, false, true, 0, 500}, {false, false, false, true, true, false, true, true, true}},
      {"delay, other duration", {2, false, true, 0, 700}, {false, false, false, true, true, true, true, true, true}},
      {"delay, spin 0", {2, false, true, 0, 0}, {false, false, false, false, false, true, true, true, true}},
      {"last line, note box changed (not a note)", {3, true, false, 1, 1}, {true, true, false, true, true, false, true, true, false}},
      {"selection past the end", {4, true, false, 1, 1}, {true, false, false, true, false, false, false, false, false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(EditButtonStates(work, r.in), r.want);
  }
  TShowList one;
  Add(one, Delay(500));
  const TEditButtonStates s = EditButtonStates(one, {0, false, true, 0, 0});
  EXPECT_FALSE(s.Up);
  EXPECT_FALSE(s.Down);
  EXPECT_TRUE(s.Delete);
}

TEST(EditDialog, CopiesAreDeepAndExchangeSwapsTwo) {
  TShowList example;
  example.FileName = "/x/ex.shw";
  example.Settings = {1, 2, 3};
  Add(example, Note(2000, "Hello"));
  Add(example, Delay(1000));
  TShowList work;
  CopyCommands(example, work);
  std::get<TShowCmdNote>(*work.Items(0)).Text = "Changed";
  EXPECT_EQ(std::get<TShowCmdNote>(*example.Items(0)).Text, "Hello");
  EXPECT_TRUE(work.Settings.empty());
  EXPECT_TRUE(work.FileName.empty());

  ExchangeCommands(work, 0, 1);
  EXPECT_EQ(CommandLine(*work.Items(0)), "Delay: 1000");
  EXPECT_EQ(CommandLine(*work.Items(1)), "Note: 2000, Changed");
  ExchangeCommands(work, 1, 2);  // out of range: nothing
  EXPECT_EQ(CommandLine(*work.Items(1)), "Note: 2000, Changed");

  TShowList whole;
  Add(whole, Delay(1));
  CopyExample(example, whole);
  EXPECT_EQ(whole.Count(), 2);
  EXPECT_EQ(whole.FileName, "/x/ex.shw");
  EXPECT_EQ(whole.Settings, example.Settings);
}

TEST(ExampleMail, ArgumentsInOrderWithAbsolutePaths) {
  TShowList example;
  example.FileName = "/srv/ex/demo.shw";
  Add(example, Mouse(saLButtonClick, snOpen));
  Add(example, Open("/srv/ex/first picture.bmp"));
  Add(example, Note(100, "x"));
  Add(example, Open("relative/second.jpg"));
  const std::string cwd = std::filesystem::current_path().string();
  const std::vector<std::string> want = {"--subject", "Tintwell Example",  "--attach", "/srv/ex/demo.shw",
                                         "--attach",  "/srv/ex/first picture.bmp", "--attach",
                                         cwd + "/relative/second.jpg"};
  EXPECT_EQ(MailArguments(example), want);
}

}  // namespace
