/*
 * Keeps the active record, the dialog's boxes and its check marks in step while the user types,
 * spins, clicks or drags. Pixels live in the record, while values_ holds the same quantities in
 * the current units and checks_ the state of the check boxes. Setters write the pixels and show
 * the value; SetCheckBoxes copies the checks to the record and reapplies the rules they imply.
 * Size setters and SetCheckBoxes call one another, and the guards and enabled_ keep that from
 * running in circles.
 */
#include "printing/PrintLayoutEditor.h"

#include <cmath>

#include "base/EditRules.h"
#include "image/DIBImage.h"

namespace {
// Reopens a setter's guard however the setter ends.
class TGuardOpener {
 public:
  // Closes the guard for the setter's scope; the destructor reopens it on every way out,
  // exceptions included.
  explicit TGuardOpener(bool& guard) : guard_(guard) { guard_ = false; }
  ~TGuardOpener() { guard_ = true; }
  TGuardOpener(const TGuardOpener&) = delete;
  TGuardOpener& operator=(const TGuardOpener&) = delete;

 private:
  bool& guard_;
};
}  // namespace

void TPrintLayoutEditor::SetPrinter(const PrinterGeometry& g, long double scaleX, long double scaleY) {
  geometry_ = g;
  scaleX_ = scaleX;
  scaleY_ = scaleY;
  // Limits, spin ranges and shown values all depend on the geometry, so they are rebuilt even
  // though the units stay the same. The records keep their pixels.
  SetUnits(units_);
}

void TPrintLayoutEditor::SetImages(TPrintedImageList* list) {
  images_ = list;
  // Uses geometry_ for offsets and natural sizes, so SetPrinter has to run before the images are
  // set. Any earlier layout in the list is overwritten.
  if (images_) InitialLayout(*images_, geometry_);
  ShowActiveImage();
  view_.Repaint();
}

void TPrintLayoutEditor::SetUnits(int units) {
  units_ = units == umInches ? umInches : umMillimetres;
  limits_ = ComputeLimits(geometry_, units_);
  view_.ShowUnits(units_, PageSizeText(geometry_, units_));
  const int f = Factor();
  // Ranges reach the view before ShowActiveImage sends the values, so new positions are not set
  // against the range of the previous units.
  view_.SetBoxRange(TBox::Top, SpinRange(limits_.MinTop, limits_.MaxTop, f));
  view_.SetBoxRange(TBox::Left, SpinRange(limits_.MinLeft, limits_.MaxLeft, f));
  view_.SetBoxRange(TBox::Width, SpinRange(limits_.MinWidth, limits_.MaxWidth, f));
  view_.SetBoxRange(TBox::Height, SpinRange(limits_.MinHeight, limits_.MaxHeight, f));
  ShowActiveImage();
}

// The record is shown as it stands: its flags were applied when they were
// set, and going through the setters again would let an aspect chain move
// a size by a pixel.
void TPrintLayoutEditor::ShowActiveImage() {
  TPrintedImage* a = Active();
  if (!a) return;
  const int32_t w = a->Image ? a->Image->Width() : 0;
  const int32_t h = a->Image ? a->Image->Height() : 0;
  view_.ShowImageInfo(std::to_string(w) + " x " + std::to_string(h) + " pixels",
                      ResolutionText(SaturateInt32(std::nearbyint(a->XResolution)),
                                     SaturateInt32(std::nearbyint(a->YResolution))));
  // The order must match TCheck, whose values index this array. Assigning it directly avoids the
  // reactions of CheckClicked.
  checks_ = {a->CenterHorizontally, a->CenterVertically, a->KeepAspectRatio, a->FitToPage, a->OneToOne};
  for (size_t i = 0; i < checks_.size(); ++i) view_.ShowCheck(static_cast<TCheck>(i), checks_[i]);
  UpdateEnabled();
  ShowValue(TBox::Left, PixelsToUnits(a->Left, geometry_.DpiX, units_));
  ShowValue(TBox::Top, PixelsToUnits(a->Top, geometry_.DpiY, units_));
  ShowValue(TBox::Width, PixelsToUnits(a->Width, geometry_.DpiX, units_));
  ShowValue(TBox::Height, PixelsToUnits(a->Height, geometry_.DpiY, units_));
  view_.ShowTitle(a->Title);
}

void TPrintLayoutEditor::ShowValue(TBox box, long double v) {
  // Stored unrounded, so a later spin click can keep the fraction that the whole spin position
  // loses.
  values_[Index(box)] = v;
  view_.ShowBox(box, v, SpinPosition(v, Factor()));
}

void TPrintLayoutEditor::SetTop(long double v) {
  TPrintedImage* a = Active();
  if (!a) return;
  // No limit is applied here; typed and spun values were clamped before they arrive.
  a->Top = SetterPixels(v, geometry_.DpiY, units_);
  ShowValue(TBox::Top, v);
  view_.Repaint();
}

void TPrintLayoutEditor::SetLeft(long double v) {
  TPrintedImage* a = Active();
  if (!a) return;
  a->Left = SetterPixels(v, geometry_.DpiX, units_);
  ShowValue(TBox::Left, v);
  view_.Repaint();
}

void TPrintLayoutEditor::SetWidth(long double v) {
  TPrintedImage* a = Active();
  // Stops the aspect chain. With aspect 0.5, SetWidth(100) calls SetHeight(50), which calls
  // SetWidth(100) again; that inner call finds the guard closed and returns.
  if (!a || !widthGuard_) return;
  TGuardOpener guard(widthGuard_);
  a->Width = SetterPixels(v, geometry_.DpiX, units_);
  ShowValue(TBox::Width, v);
  if (a->KeepAspectRatio) SetHeight(v * a->Aspect);
  // An enabled box means a free size, and the checks are reapplied so that a centred record is
  // centred anew. While FitToPage or OneToOne fixes the size the box is disabled, and
  // SetCheckBoxes is not re-entered from its own size calls.
  if (enabled_[Index(TBox::Width)]) SetCheckBoxes();
  view_.Repaint();
}

void TPrintLayoutEditor::SetHeight(long double v) {
  TPrintedImage* a = Active();
  if (!a || !heightGuard_) return;
  TGuardOpener guard(heightGuard_);
  a->Height = SetterPixels(v, geometry_.DpiY, units_);
  ShowValue(TBox::Height, v);
  // An image without height has aspect 0, from which no width can be derived.
  if (a->KeepAspectRatio && a->Aspect != 0) SetWidth(v / a->Aspect);
  if (enabled_[Index(TBox::Height)]) SetCheckBoxes();
  view_.Repaint();
}

void TPrintLayoutEditor::UpdateEnabled() {
  const bool sizeFixed = checks_[Index(TCheck::OneToOne)] || checks_[Index(TCheck::FitToPage)];
  enabled_[Index(TBox::Left)] = !checks_[Index(TCheck::CenterHorizontally)];
  enabled_[Index(TBox::Top)] = !checks_[Index(TCheck::CenterVertically)];
  enabled_[Index(TBox::Width)] = !sizeFixed;
  enabled_[Index(TBox::Height)] = !sizeFixed;
  for (TBox b : {TBox::Top, TBox::Left, TBox::Width, TBox::Height}) view_.EnableBox(b, enabled_[Index(b)]);
}

void TPrintLayoutEditor::SetCheckBoxes() {
  TPrintedImage* a = Active();
  if (!a) return;
  a->CenterHorizontally = checks_[Index(TCheck::CenterHorizontally)];
  a->CenterVertically = checks_[Index(TCheck::CenterVertically)];
  a->KeepAspectRatio = checks_[Index(TCheck::KeepAspectRatio)];
  a->FitToPage = checks_[Index(TCheck::FitToPage)];
  a->OneToOne = checks_[Index(TCheck::OneToOne)];
  // Has to precede the size calls below: they look at enabled_ to decide whether to call back into
  // this method.
  UpdateEnabled();
  if (a->FitToPage) {
    const TUnitSize s = FitToPageSize(limits_, a->KeepAspectRatio, a->Aspect);
    SetHeight(s.Height);
    SetWidth(s.Width);
  }
  // Gives one printer pixel per image pixel: 600 image pixels at 300 dpi become 2 inches, and the
  // setter turns them back into 600.
  if (a->OneToOne && a->Image) {
    SetWidth(PixelsToUnits(a->Image->Width(), geometry_.DpiX, units_));
    SetHeight(PixelsToUnits(a->Image->Height(), geometry_.DpiY, units_));
  }
  // Centring comes after the sizes because it reads the final Width and Height.
  if (a->CenterHorizontally) {
    a->Left = CenteredPosition(geometry_.PhysicalWidth, a->Width, geometry_.OffsetX);
    // Converts the pixels just stored to units and back, which UnitsToPixels is built to survive
    // unchanged, and updates the box on the way.
    SetLeft(PixelsToUnits(a->Left, geometry_.DpiX, units_));
  }
  if (a->CenterVertically) {
    a->Top = CenteredPosition(geometry_.PhysicalHeight, a->Height, geometry_.OffsetY);
    SetTop(PixelsToUnits(a->Top, geometry_.DpiY, units_));
  }
}

void TPrintLayoutEditor::SetCheck(TCheck check, bool checked) {
  // An unchanged state ends here, which lets checks clear one another without endless calls.
  if (checks_[Index(check)] == checked) return;
  view_.ShowCheck(check, checked);
  CheckClicked(check, checked);  // a box set by the program reacts as if clicked
}

void TPrintLayoutEditor::CheckClicked(TCheck check, bool checked) {
  checks_[Index(check)] = checked;
  TPrintedImage* a = Active();
  switch (check) {
    case TCheck::KeepAspectRatio:
      if (checked && a) {
        // Clearing OneToOne can restore the natural size, so the box values are read only
        // afterwards.
        SetCheck(TCheck::OneToOne, false);
        const long double w = Value(TBox::Width), h = Value(TBox::Height);
        // Shrinks one side and never enlarges: 100 x 80 with aspect 0.5 becomes 100 x 50, with
        // aspect 1 it becomes 80 x 80.
        if (h >= w * a->Aspect)
          SetHeight(w * a->Aspect);
        else if (a->Aspect != 0)
          SetWidth(h / a->Aspect);
      }
      break;
    case TCheck::FitToPage:
      if (checked) SetCheck(TCheck::OneToOne, false);
      break;
    case TCheck::OneToOne:
      if (checked) {
        // OneToOne excludes both other size checks, whereas KeepAspectRatio and FitToPage may be
        // set together.
        SetCheck(TCheck::KeepAspectRatio, false);
        SetCheck(TCheck::FitToPage, false);
      } else if (a) {
        // Leaving OneToOne returns to the size at the image's own resolution, also when another
        // check cleared it.
        const TPixelSize natural = NaturalSize(*a, geometry_);
        SetWidth(PixelsToUnits(natural.Width, geometry_.DpiX, units_));
        SetHeight(PixelsToUnits(natural.Height, geometry_.DpiY, units_));
      }
      break;
    case TCheck::CenterHorizontally:
    case TCheck::CenterVertically:
      break;
  }
  SetCheckBoxes();
}

// Follows typing without touching the record or rewriting the text; only the spin position moves.
// BoxCommitted later applies the clamped value. Text that does not parse leaves the last value in
// place.
bool TPrintLayoutEditor::BoxTextChanged(TBox box, const std::string& text) {
  double parsed = 0;
  if (!ParseDecimal(text, parsed)) return false;
  long double v = parsed;
  long double lo = 0, hi = 0;
  switch (box) {
    case TBox::Top: lo = limits_.MinTop, hi = limits_.MaxTop; break;
    case TBox::Left: lo = limits_.MinLeft, hi = limits_.MaxLeft; break;
    case TBox::Width: lo = limits_.MinWidth, hi = limits_.MaxWidth; break;
    case TBox::Height: lo = limits_.MinHeight, hi = limits_.MaxHeight; break;
  }
  if (v > hi) v = hi;
  // Tested last, so the lower limit wins if the printable size is below the minimum size.
  if (v < lo) v = lo;
  values_[Index(box)] = v;
  view_.ShowSpin(box, SpinPosition(v, Factor()));
  return true;
}

void TPrintLayoutEditor::BoxCommitted(TBox box) {
  const long double v = values_[Index(box)];
  switch (box) {
    case TBox::Top: SetTop(v); break;
    case TBox::Left: SetLeft(v); break;
    case TBox::Width: SetWidth(v); break;
    case TBox::Height: SetHeight(v); break;
  }
}

void TPrintLayoutEditor::SpinClicked(TBox box, int32_t position) {
  long double lo = 0, hi = 0;
  switch (box) {
    case TBox::Top: lo = limits_.MinTop, hi = limits_.MaxTop; break;
    case TBox::Left: lo = limits_.MinLeft, hi = limits_.MaxLeft; break;
    case TBox::Width: lo = limits_.MinWidth, hi = limits_.MaxWidth; break;
    case TBox::Height: lo = limits_.MinHeight, hi = limits_.MaxHeight; break;
  }
  values_[Index(box)] = SpinClickValue(position, Factor(), values_[Index(box)], lo, hi);
  BoxCommitted(box);
}

void TPrintLayoutEditor::SelectImage(int index) {
  if (!images_ || index < 0 || index >= images_->Count()) return;
  // The active record is by definition index 0, so selecting an image also puts it on top in
  // print.
  images_->Move(index, 0);
  ShowActiveImage();
  view_.Repaint();
}

bool TPrintLayoutEditor::DeleteActive() {
  // The last remaining image cannot be deleted.
  if (!images_ || images_->Count() <= 1) return false;
  images_->Delete(0);
  ShowActiveImage();
  view_.Repaint();
  return true;
}

int TPrintLayoutEditor::HitTest(int x, int y) const {
  if (!images_) return -1;
  // Goes from index 0 upwards, so where images overlap the topmost one is hit.
  for (int i = 0; i < images_->Count(); ++i)
    if (ImagePreviewRect(*images_->Items(i), geometry_, scaleX_, scaleY_).Contains(x, y)) return i;
  return -1;
}

void TPrintLayoutEditor::DragEnded(int dx, int dy) {
  TPrintedImage* a = Active();
  if (!a) return;
  // A click without movement keeps the centring. A real drag drops it on the record, and
  // ShowActiveImage then clears the checks and enables the position boxes.
  if (dx != 0 || dy != 0) {
    const TPoint p = DraggedPosition(a->Left, a->Top, dx, dy, scaleX_, scaleY_);
    a->Left = p.X;
    a->Top = p.Y;
    a->CenterHorizontally = a->CenterVertically = false;
  }
  ShowActiveImage();
  view_.Repaint();
}

void TPrintLayoutEditor::SetTitle(const std::string& title) {
  if (TPrintedImage* a = Active()) a->Title = title;
}

int RecordPrintedAreas(TPageFilling& fillings, const TPrintedImageList& images, int32_t page) {
  for (int i = 0; i < images.Count(); ++i) {
    const TPrintedImage& p = *images.Items(i);
    auto area = std::make_unique<TFilledArea>();
    area->Left = p.Left;
    area->Top = p.Top;
    // The area covers the image without its title, and the sum is formed in 64 bits so it
    // saturates.
    area->Right = SaturateInt32(int64_t{p.Left} + p.Width);
    area->Bottom = SaturateInt32(int64_t{p.Top} + p.Height);
    area->Page = page;
    fillings.Add(std::move(area));
  }
  // The number of areas appended, which DeleteLast can use to take them back.
  return images.Count();
}
