#pragma once
// Reference regions and areas of an image window, and the colour collection.
#include <cstdint>
#include <memory>
#include <string>

#include "base/MyList.h"
#include "base/Rect.h"

enum TRegionKind : uint8_t {
  rkBlack = 0,
  rkWhite = 1,
  rkGray = 2,
  rkColor = 3,
  rkInternalArea = 4,
  rkExternalArea = 5,
};

struct TRefRegion {
  TRect Rect;            // picture pixels, normalised, Right/Bottom exclusive
  uint8_t Kind = rkBlack;
  TColorRef Color = 0;   // rkColor: the collection colour current when drawn
  int32_t Group = 0;     // set by NumberColorGroups before a run
  bool Active = false;
};

struct TRefColor {
  uint8_t Selected = 0;
  uint8_t R = 0, G = 0, B = 0;
  std::string Comment;  // lines separated by CR LF
};

// Regions are never stored, so reading and writing items fail.
class TRefRegionList : public TMyList<TRefRegion> {
 public:
  TRefRegion* FindKind(uint8_t kind) const;
  // Replaces the region of the same kind (reporting its rectangle) and puts
  // region at index 0; true when one was replaced.
  bool ReplaceKind(std::unique_ptr<TRefRegion> region, TRect& oldRect);
  TRefRegion* ClearActive();
  // Returns the previously active region to repaint, null when none or itself.
  TRefRegion* SetActive(TRefRegion* region);
  TRefRegion* FindActive() const;
  // Numbers the colour groups of one kind 0, 1, 2... in order of first
  // appearance; returns the number of groups.
  int NumberColorGroups(uint8_t kind);

  std::unique_ptr<TRefRegion> ReadItem(TStream&) override { return nullptr; }
  bool WriteItem(TStream&, const TRefRegion&) const override { return false; }
};

class TRefColorList : public TMyList<TRefColor> {
 public:
  void ClearSelection();
  // Deletes every selected colour; the lowest index deleted, or -1.
  int DeleteSelected();
  TRefColor* FindSelected() const;
  bool GetSelectedColor(uint8_t& r, uint8_t& g, uint8_t& b, std::string& comment) const;

  std::unique_ptr<TRefColor> ReadItem(TStream& stream) override;
  bool WriteItem(TStream& stream, const TRefColor& colour) const override;
};
