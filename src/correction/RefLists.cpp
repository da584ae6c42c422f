/*
 * Keeps the reference regions and the colour collection of the program in order. Which entry is
 * active or selected is a flag on the entry itself, so the methods find it by scanning and the
 * region methods clear the old flag before setting a new one. The colour list also reads and
 * writes its entries as four bytes followed by the comment text.
 */
#include "correction/RefLists.h"

TRefRegion* TRefRegionList::FindKind(uint8_t kind) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Kind == kind) return Items(i);
  return nullptr;
}

// region must not be null, as its kind is read first. oldRect is written only when a region is
// replaced.
bool TRefRegionList::ReplaceKind(std::unique_ptr<TRefRegion> region, TRect& oldRect) {
  bool replaced = false;
  if (TRefRegion* old = FindKind(region->Kind)) {
    // Copied before Remove, after which old must no longer be used.
    oldRect = old->Rect;
    Remove(old);
    replaced = true;
  }
  Insert(0, std::move(region));
  return replaced;
}

TRefRegion* TRefRegionList::ClearActive() {
  TRefRegion* last = nullptr;
  for (int i = 0; i < Count(); ++i) {
    if (Items(i)->Active) last = Items(i);
    Items(i)->Active = false;
  }
  return last;
}

// Everything is cleared first, so at most one region is active afterwards. A null region just
// deactivates all.
TRefRegion* TRefRegionList::SetActive(TRefRegion* region) {
  TRefRegion* before = ClearActive();
  if (region) region->Active = true;
  return before == region ? nullptr : before;
}

TRefRegion* TRefRegionList::FindActive() const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Active) return Items(i);
  return nullptr;
}

int TRefRegionList::NumberColorGroups(uint8_t kind) {
  if (!FindKind(kind)) return 0;
  // Marks the regions as not yet numbered. Without this, numbers from an earlier run would make
  // the loop below skip them.
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Kind == kind) Items(i)->Group = -1;
  int n = 0;
  for (int i = 0; i < Count(); ++i) {
    TRefRegion* first = Items(i);
    if (first->Kind != kind || first->Group != -1) continue;
    // Gives the number to all later regions of the same colour too. Colours red, blue, red become
    // groups 0, 1, 0, and the result is 2.
    for (int j = i; j < Count(); ++j)
      if (Items(j)->Kind == kind && Items(j)->Color == first->Color) Items(j)->Group = n;
    ++n;
  }
  return n;
}

void TRefColorList::ClearSelection() {
  for (int i = 0; i < Count(); ++i) Items(i)->Selected = 0;
}

int TRefColorList::DeleteSelected() {
  int last = -1;
  // Runs backwards so that a deletion does not shift entries still to be visited. With 1 and 3
  // selected, 3 goes first, then 1, and 1 is returned.
  for (int i = Count() - 1; i >= 0; --i) {
    if (Items(i)->Selected) {
      Delete(i);
      last = i;
    }
  }
  return last;
}

TRefColor* TRefColorList::FindSelected() const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Selected) return Items(i);
  return nullptr;
}

// The outputs keep their values when nothing is selected.
bool TRefColorList::GetSelectedColor(uint8_t& r, uint8_t& g, uint8_t& b, std::string& comment) const {
  const TRefColor* c = FindSelected();
  if (!c) return false;
  r = c->R;
  g = c->G;
  b = c->B;
  comment = c->Comment;
  return true;
}

// The byte order must match WriteItem. A short read gives null, and the half-filled colour is
// freed.
std::unique_ptr<TRefColor> TRefColorList::ReadItem(TStream& stream) {
  auto colour = std::make_unique<TRefColor>();
  uint8_t bytes[4];
  if (!stream.Read(bytes, 4)) return nullptr;
  colour->Selected = 0;  // the strip decides the current colour, not the file
  colour->R = bytes[1];
  colour->G = bytes[2];
  colour->B = bytes[3];
  if (!ReadString(stream, colour->Comment)) return nullptr;
  return colour;
}

bool TRefColorList::WriteItem(TStream& stream, const TRefColor& colour) const {
  const uint8_t bytes[4] = {colour.Selected, colour.R, colour.G, colour.B};
  return stream.Write(bytes, 4) && WriteString(stream, colour.Comment);
}
