/*
 * Keeps one colour of the list current and derives from it what the strip shows. Clicks, edits and
 * moves first change the list's flags, contents or order and then call UpdateCurrentColor, which
 * rebuilds the configuration colour, labels and command states. The list, file name and modified
 * flag are references, so changes reach their owner at once.
 */
#include "correction/ColorCollection.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "correction/CollectionFile.h"

void TColorCollection::SetVisibleCells(int visible) {
  // More cells lower ScrollMax, so the old position is limited again: with 10 colours, going from
  // 4 to 7 visible cells turns position 6 into 3.
  visible_ = std::max(visible, 0);
  SetScrollPosition(scroll_);
}

int TColorCollection::ScrollMax() const {
  const int count = list_.Count();
  return count > visible_ ? count - visible_ : 0;
}

void TColorCollection::SetScrollPosition(int position) { scroll_ = std::clamp(position, 0, ScrollMax()); }

int TColorCollection::SelectedIndex() const { return list_.IndexOf(list_.FindSelected()); }

bool TColorCollection::ClickCell(int cell) {
  const int index = cell + scroll_;
  if (cell < 0 || index >= list_.Count()) return false;
  list_.ClearSelection();
  list_.Items(index)->Selected = 1;
  UpdateCurrentColor();
  return true;
}

void TColorCollection::AddColor(uint8_t r, uint8_t g, uint8_t b, const std::string& comment) {
  auto colour = std::make_unique<TRefColor>();
  colour->Selected = 1;
  colour->R = r;
  colour->G = g;
  colour->B = b;
  colour->Comment = comment;
  // Clearing comes before Add; afterwards it would also drop the flag just set on the new colour.
  list_.ClearSelection();
  list_.Add(std::move(colour));
  ScrollToEnd();
  UpdateCurrentColor();
  modified_ = true;
}

bool TColorCollection::EditSelected(uint8_t r, uint8_t g, uint8_t b, const std::string& comment) {
  TRefColor* colour = list_.FindSelected();
  if (!colour) return false;
  colour->R = r;
  colour->G = g;
  colour->B = b;
  colour->Comment = comment;
  UpdateCurrentColor();
  modified_ = true;
  return true;
}

void TColorCollection::DeleteSelected() {
  const int deleted = list_.DeleteSelected();
  if (deleted != -1) {
    // The colour before the deleted one becomes current: deleting index 3 selects 2, deleting 0
    // selects the new first one.
    if (list_.Count() > 0) list_.Items(std::max(deleted - 1, 0))->Selected = 1;
    ScrollToEnd();
  }
  UpdateCurrentColor();
  modified_ = true;
}

void TColorCollection::MoveSelectedTo(int index) {
  const int from = SelectedIndex();
  if (from < 0 || index < 0 || index >= list_.Count() || index == from) return;
  list_.Move(from, index);
  // Scrolls just far enough: with 5 cells at position 0, moving to index 7 gives 7 - 5 + 1 = 3,
  // which shows 3 to 7.
  if (index < scroll_)
    scroll_ = index;
  else if (index > scroll_ + visible_ - 1)
    scroll_ = index - visible_ + 1;
  SetScrollPosition(scroll_);
  UpdateCurrentColor();
}

// With nothing selected, the configuration keeps its last colour while the labels empty and the
// commands switch off.
void TColorCollection::UpdateCurrentColor() {
  const TRefColor* colour = list_.FindSelected();
  if (colour) {
    config_.CurrentColor[0] = colour->R;
    config_.CurrentColor[1] = colour->G;
    config_.CurrentColor[2] = colour->B;
    char text[40];
    std::snprintf(text, sizeof text, "R:%d, G:%d, B:%d", colour->R, colour->G, colour->B);
    rgbLabel_ = text;
    commentLabel_ = colour->Comment.substr(0, colour->Comment.find("\r\n"));
  } else {
    rgbLabel_.clear();
    commentLabel_.clear();
  }
  canEdit_ = colour != nullptr;
  moveMax_ = std::max(list_.Count() - 1, 0);
  moveEnabled_ = colour != nullptr && list_.Count() > 1;
  movePosition_ = std::max(SelectedIndex(), 0);
}

void TColorCollection::OpenCollection(const std::string& fileName) {
  fileName_ = fileName;
  if (fileName.empty()) return;
  switch (ReadCollectionFile(fileName, list_)) {
    case TCollectionReadResult::NotFound:
      fileName_.clear();
      boxes_.ShowError("Collection file " + fileName + " not found.");
      return;
    // Unlike NotFound, this goes on to the reset below, so selection, scroll and labels follow
    // whatever list_ now holds.
    case TCollectionReadResult::ReadError:
      fileName_.clear();
      boxes_.ShowError("Collection file read error.");
      break;
    case TCollectionReadResult::Loaded:
      break;
  }
  modified_ = false;
  if (list_.Count() > 0) list_.Items(0)->Selected = 1;
  scroll_ = 0;
  UpdateCurrentColor();
}

void TColorCollection::SaveCollection(const std::string& fileName) {
  // Name and flag change on success alone; a failed save leaves unsaved changes marked as such.
  switch (WriteCollectionFile(fileName, list_)) {
    // A file that cannot be created is reported too: keeping silent would
    // let the user (or the save at exit) believe the collection was kept.
    case TCollectionWriteResult::NotCreated:
    case TCollectionWriteResult::WriteError:
      boxes_.ShowError("Collection file write error.");
      return;
    case TCollectionWriteResult::Saved:
      fileName_ = fileName;
      modified_ = false;
      return;
  }
}

std::string TColorCollection::Hint() const {
  const size_t slash = fileName_.find_last_of('/');
  return slash == std::string::npos ? fileName_ : fileName_.substr(slash + 1);
}
