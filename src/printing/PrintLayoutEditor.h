#pragma once
// The state and rules of the print dialog without its widgets: the active
// image's position and size in units, the setters and their guards, the
// check boxes, the image order, drags and the record of printed areas. The
// dialog forwards its events here and shows what the view calls tell it.
#include <array>
#include <string>

#include "printing/PageFilling.h"
#include "printing/PrintLayout.h"

enum class TBox { Top, Left, Width, Height };
enum class TCheck { CenterHorizontally, CenterVertically, KeepAspectRatio, FitToPage, OneToOne };

// What the dialog shows. Calls come while the editor changes; a view must not
// call back into the editor from them.
class TPrintLayoutView {
 public:
  virtual ~TPrintLayoutView() = default;
  // The box shows `value` with two decimals; its spin is at `spinPosition`.
  virtual void ShowBox(TBox box, long double value, int32_t spinPosition) = 0;
  // Only the spin position (while the user types in the box).
  virtual void ShowSpin(TBox box, int32_t spinPosition) = 0;
  virtual void SetBoxRange(TBox box, TSpinRange range) = 0;
  virtual void EnableBox(TBox box, bool enabled) = 0;
  virtual void ShowCheck(TCheck check, bool checked) = 0;
  virtual void ShowUnits(int units, const std::string& pageSizeText) = 0;
  virtual void ShowImageInfo(const std::string& sizeText, const std::string& resolutionText) = 0;
  virtual void ShowTitle(const std::string& title) = 0;
  virtual void Repaint() = 0;
};

class TPrintLayoutEditor {
 public:
  explicit TPrintLayoutEditor(TPrintLayoutView& view) : view_(view) {}

  // The printer and the preview's scales; shows the units again.
  void SetPrinter(const PrinterGeometry& g, long double scaleX, long double scaleY);
  const PrinterGeometry& Geometry() const { return geometry_; }
  long double ScaleX() const { return scaleX_; }
  long double ScaleY() const { return scaleY_; }

  // Keeps the list (not owned) and applies the initial layout.
  void SetImages(TPrintedImageList* list);
  TPrintedImageList* Images() const { return images_; }
  TPrintedImage* Active() const { return images_ && images_->Count() > 0 ? images_->Items(0) : nullptr; }

  void SetUnits(int units);
  int Units() const { return units_; }
  int Factor() const { return UnitFactor(units_); }
  const TLayoutLimits& Limits() const { return limits_; }

  void ShowActiveImage();

  void SetTop(long double v);
  void SetLeft(long double v);
  void SetWidth(long double v);
  void SetHeight(long double v);
  void SetCheckBoxes();

  long double Value(TBox box) const { return values_[Index(box)]; }
  bool Checked(TCheck check) const { return checks_[Index(check)]; }
  bool BoxEnabled(TBox box) const { return enabled_[Index(box)]; }

  // A click on a check box that now shows `checked`.
  void CheckClicked(TCheck check, bool checked);

  // Typing in a box: false when the text is no number (beep, value kept).
  bool BoxTextChanged(TBox box, const std::string& text);
  // The box lost the focus or Enter was pressed: its setter with the stored
  // value.
  void BoxCommitted(TBox box);
  // A spin click that moved the position to `position`.
  void SpinClicked(TBox box, int32_t position);

  // The record at `index` becomes the active one (index 0).
  void SelectImage(int index);
  // Deletes the active record unless it is the last one; false if nothing
  // was deleted.
  bool DeleteActive();

  // The topmost record whose preview rectangle holds the point, or -1.
  int HitTest(int x, int y) const;
  // A drag of the active record by (dx, dy) preview pixels ended.
  void DragEnded(int dx, int dy);

  void SetTitle(const std::string& title);

 private:
  static size_t Index(TBox b) { return static_cast<size_t>(b); }
  static size_t Index(TCheck c) { return static_cast<size_t>(c); }
  void SetCheck(TCheck check, bool checked);  // shown, with its click reaction
  void ShowValue(TBox box, long double v);
  void UpdateEnabled();

  TPrintLayoutView& view_;
  TPrintedImageList* images_ = nullptr;
  PrinterGeometry geometry_;
  long double scaleX_ = 0, scaleY_ = 0;
  int units_ = umMillimetres;
  TLayoutLimits limits_;
  std::array<long double, 4> values_{};
  std::array<bool, 5> checks_{};
  std::array<bool, 4> enabled_{true, true, true, true};
  bool widthGuard_ = true, heightGuard_ = true;
};

// Appends one area per record on `page`, as Start records them; returns how
// many were appended so that a document that does not print can take them
// back out.
int RecordPrintedAreas(TPageFilling& fillings, const TPrintedImageList& images, int32_t page);
