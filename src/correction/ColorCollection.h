#pragma once
// The behaviour of the colour collection behind the strip of the main
// window: the current colour, scrolling, moving, adding, editing, deleting,
// opening and saving. The strip widget only paints and forwards input; the
// list, its file name and its modified flag belong to the main window.
#include <cstdint>
#include <string>

#include "base/Configuration.h"
#include "base/MessageBoxes.h"
#include "correction/RefLists.h"

class TColorCollection {
 public:
  TColorCollection(TRefColorList& list, std::string& fileName, bool& modified, TProgramConfiguration& config,
                   TMessageBoxes& boxes)
      : list_(list), fileName_(fileName), modified_(modified), config_(config), boxes_(boxes) {}

  TRefColorList& List() const { return list_; }
  const std::string& FileName() const { return fileName_; }
  bool Modified() const { return modified_; }
  // R, G, B of the current colour as the operations read it.
  const uint8_t* CurrentColor() const { return config_.CurrentColor; }
  const TProgramConfiguration& Config() const { return config_; }
  TMessageBoxes& Boxes() const { return boxes_; }

  // Strip geometry: how many cells fit, and the first one shown.
  void SetVisibleCells(int visible);
  int VisibleCells() const { return visible_; }
  int ScrollMax() const;
  int ScrollPosition() const { return scroll_; }
  void SetScrollPosition(int position);  // limited to 0..ScrollMax

  int SelectedIndex() const;  // -1 when none
  // A click on the cell shown at `cell` (0 = leftmost visible); true when it
  // held a colour, which is now the current one.
  bool ClickCell(int cell);

  void AddColor(uint8_t r, uint8_t g, uint8_t b, const std::string& comment);
  // Replaces the current colour; false when there is none.
  bool EditSelected(uint8_t r, uint8_t g, uint8_t b, const std::string& comment);
  void DeleteSelected();
  // Moves the current colour to `index` and scrolls so that it stays visible.
  void MoveSelectedTo(int index);

  // Current colour into the configuration, labels and command states.
  void UpdateCurrentColor();
  const std::string& RGBLabel() const { return rgbLabel_; }
  // The comment up to its first line break (the view shortens it further).
  const std::string& CommentLabel() const { return commentLabel_; }
  bool CanEdit() const { return canEdit_; }  // "Edit" and "Delete"
  int MoveMax() const { return moveMax_; }
  bool MoveEnabled() const { return moveEnabled_; }
  int MovePosition() const { return movePosition_; }

  void OpenCollection(const std::string& fileName);
  void SaveCollection(const std::string& fileName);
  // The strip's hint: the file name without its folder.
  std::string Hint() const;

 private:
  void ScrollToEnd() { scroll_ = ScrollMax(); }

  TRefColorList& list_;
  std::string& fileName_;
  bool& modified_;
  TProgramConfiguration& config_;
  TMessageBoxes& boxes_;
  int visible_ = 1;
  int scroll_ = 0;
  std::string rgbLabel_, commentLabel_;
  bool canEdit_ = false;
  int moveMax_ = 0;
  bool moveEnabled_ = false;
  int movePosition_ = 0;
};
