#include "panorama/PanoramaModel.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "base/ImageDisplay.h"

namespace {
// The far edge of every picture stays below this, so that canvas
// coordinates scaled to the screen at 16:1 still fit 32 bits.
constexpr int64_t MaxCoordinate = std::numeric_limits<int32_t>::max() / MaxZoom;
}

TRect TImagePanoramaData::CanvasFrame() const {
  if (Frame.IsEmpty()) return {};
  return {Position.X + Frame.Left, Position.Y + Frame.Top, Position.X + Frame.Right, Position.Y + Frame.Bottom};
}

TRect TImagePanoramaData::CanvasBounds() const {
  return {Position.X, Position.Y, Position.X + Width(), Position.Y + Height()};
}

TRect UnionRect(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b.IsEmpty() ? TRect{} : b;
  if (b.IsEmpty()) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  return r.IsEmpty() ? TRect{} : r;
}

TRect DifferenceBounds(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return {};
  const TRect i = IntersectRect(a, b);
  if (i.IsEmpty()) return a;
  // a minus i: the strips above and below i, and left and right of it.
  TRect r;
  r = UnionRect(r, {a.Left, a.Top, a.Right, i.Top});
  r = UnionRect(r, {a.Left, i.Bottom, a.Right, a.Bottom});
  r = UnionRect(r, {a.Left, i.Top, i.Left, i.Bottom});
  r = UnionRect(r, {i.Right, i.Top, a.Right, i.Bottom});
  return r;
}

TPanoramaModel::Record& TPanoramaModel::Add(const std::string& name, const BITMAPINFOHEADER* header,
                                            const uint8_t* bits) {
  auto r = std::make_unique<Record>();
  const int32_t i = static_cast<int32_t>(images_.size());
  r->Name = name;
  r->Header = header;
  r->Bits = bits;
  r->Position = {static_cast<int32_t>(std::min<int64_t>(int64_t{20} * i, MaxCoordinate)),
                 static_cast<int32_t>(std::min<int64_t>(int64_t{20} * i, MaxCoordinate))};
  // A height below 0 would be a top-down picture; the program holds none, and
  // such a record takes part in nothing.
  r->Frame = {0, 0, std::max(r->Width(), 0), std::max(r->Height(), 0)};
  r->ListIndex = i;
  images_.push_back(std::move(r));
  return *images_.back();
}

TPanoramaModel::Record* TPanoramaModel::FindByListIndex(int32_t i) const {
  for (const auto& r : images_)
    if (r->ListIndex == i) return r.get();
  return images_.empty() ? nullptr : images_.back().get();
}

TRect TPanoramaModel::CanvasExtent() const {
  TRect e;
  for (const auto& r : images_)
    if (r->Included) e = UnionRect(e, r->CanvasBounds());
  return e;
}

TRect TPanoramaModel::FramesUnion() const {
  TRect u;
  for (const auto& r : images_)
    if (r->Included) u = UnionRect(u, r->CanvasFrame());
  return u;
}

TRect TPanoramaModel::GetPanoramaRect() {
  if (panoramaRect_.IsEmpty()) panoramaRect_ = FramesUnion();
  return panoramaRect_;
}

TRect TPanoramaModel::SetPanoramaRect(const TRect& r) {
  if (r.IsEmpty()) return {};
  const TRect old = panoramaRect_;
  panoramaRect_ = r;
  TRect changed = DifferenceBounds(old, r);
  if (changed.IsEmpty()) changed = DifferenceBounds(r, old);
  return changed;
}

void TPanoramaModel::ApplyPanoramaRect() {
  const TRect p = panoramaRect_;
  panoramaRect_ = {};
  if (p.IsEmpty()) return;
  for (auto& r : images_) {
    if (!r->Included) continue;
    TRect& f = r->Frame;
    const int64_t px = r->Position.X, py = r->Position.Y;
    if (px + f.Left < p.Left) f.Left = static_cast<int32_t>(p.Left - px);
    if (py + f.Top < p.Top) f.Top = static_cast<int32_t>(p.Top - py);
    if (px + f.Right > p.Right) f.Right = static_cast<int32_t>(p.Right - px);
    if (py + f.Bottom > p.Bottom) f.Bottom = static_cast<int32_t>(p.Bottom - py);
    // A picture wholly outside the rectangle: one edge went past the other.
    // Collapse the frame inside the picture, so that it is plainly empty and
    // its edges stay valid picture columns and rows.
    f.Left = std::clamp(f.Left, 0, r->Width());
    f.Right = std::clamp(f.Right, f.Left, r->Width());
    f.Top = std::clamp(f.Top, 0, r->Height());
    f.Bottom = std::clamp(f.Bottom, f.Top, r->Height());
  }
}

void TPanoramaModel::BringToFront(Record* record) {
  auto it = std::find_if(images_.begin(), images_.end(), [&](const auto& p) { return p.get() == record; });
  if (it != images_.end()) std::rotate(images_.begin(), it, it + 1);
}

void TPanoramaModel::SetIncluded(Record* record, bool included) {
  auto it = std::find_if(images_.begin(), images_.end(), [&](const auto& p) { return p.get() == record; });
  if (it == images_.end()) return;
  record->Included = included;
  if (included)
    std::rotate(images_.begin(), it, it + 1);
  else
    std::rotate(it, it + 1, images_.end());
}

void TPanoramaModel::Move(Record* record, int32_t dx, int32_t dy) {
  if (!record) return;
  const int64_t maxX = std::max<int64_t>(0, MaxCoordinate - std::max(record->Width(), 0));
  const int64_t maxY = std::max<int64_t>(0, MaxCoordinate - std::max(record->Height(), 0));
  record->Position.X = static_cast<int32_t>(std::clamp<int64_t>(int64_t{record->Position.X} + dx, 0, maxX));
  record->Position.Y = static_cast<int32_t>(std::clamp<int64_t>(int64_t{record->Position.Y} + dy, 0, maxY));
}

void TPanoramaModel::SetFrameEdge(TFrameEdge edge, int32_t value) {
  Record* r = ActiveImage();
  if (!r) return;
  switch (edge) {
    case feLeft: r->Frame.Left = std::clamp(value, 0, r->Width()); break;
    case feTop: r->Frame.Top = std::clamp(value, 0, r->Height()); break;
    case feRight: r->Frame.Right = std::clamp(value, 0, r->Width()); break;
    case feBottom: r->Frame.Bottom = std::clamp(value, 0, r->Height()); break;
  }
}

namespace {

// A frame that can be copied: non-empty, inside its picture, 24-bit pixels.
bool Drawable(const TImagePanoramaData& r) {
  return r.Included && r.Header && r.Bits && r.Header->biBitCount == 24 && r.Width() > 0 && r.Height() > 0 &&
         !r.Frame.IsEmpty() && r.Frame.Left >= 0 && r.Frame.Top >= 0 && r.Frame.Right <= r.Width() &&
         r.Frame.Bottom <= r.Height();
}

// The canvas rectangles of the drawable frames, top first.
struct TPiece {
  const TImagePanoramaData* Record;
  TRect Canvas;
};

std::vector<TPiece> Pieces(const TPanoramaModel& model) {
  std::vector<TPiece> pieces;
  for (const auto& r : model.Images())
    if (Drawable(*r)) pieces.push_back({r.get(), r->CanvasFrame()});
  return pieces;
}

// Free intervals of one row: [lo, hi) pairs, ascending, disjoint.
struct TInterval {
  int64_t Lo, Hi;
};

// Hands every part of [lo, hi) still free to take(lo, hi) and removes it
// from free.
template <typename Take>
void Claim(std::vector<TInterval>& free, int64_t lo, int64_t hi, Take&& take) {
  if (lo >= hi) return;
  std::vector<TInterval> rest;
  rest.reserve(free.size() + 1);
  for (const TInterval& f : free) {
    const int64_t a = std::max(f.Lo, lo), b = std::min(f.Hi, hi);
    if (a >= b) {
      rest.push_back(f);
      continue;
    }
    take(a, b);
    if (f.Lo < a) rest.push_back({f.Lo, a});
    if (b < f.Hi) rest.push_back({b, f.Hi});
  }
  free.swap(rest);
}

// Row boundaries (in the coordinate `edge` gives) at which the set of pieces
// covering a row changes: bands between them share one set of row spans.
template <typename Edge>
std::vector<int64_t> BandEdges(const std::vector<TPiece>& pieces, int64_t top, int64_t bottom, Edge&& edge) {
  std::vector<int64_t> edges{top, bottom};
  for (const TPiece& p : pieces) {
    const int64_t t = edge(p.Canvas.Top), b = edge(p.Canvas.Bottom);
    if (t > top && t < bottom) edges.push_back(t);
    if (b > top && b < bottom) edges.push_back(b);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

// The spans of one band: which piece gives which columns, top piece first.
struct TRowSpan {
  const TPiece* Piece;
  int64_t Lo, Hi;
};

template <typename Edge>
std::vector<TRowSpan> BandSpans(const std::vector<TPiece>& pieces, int64_t row, int64_t left, int64_t right,
                                Edge&& edge) {
  std::vector<TRowSpan> spans;
  std::vector<TInterval> free{{left, right}};
  for (const TPiece& p : pieces) {
    if (free.empty()) break;
    if (row < edge(p.Canvas.Top) || row >= edge(p.Canvas.Bottom)) continue;
    Claim(free, edge(p.Canvas.Left), edge(p.Canvas.Right),
          [&](int64_t a, int64_t b) { spans.push_back({&p, a, b}); });
  }
  return spans;
}

}  // namespace

int ComposePanorama(const TPanoramaModel& model, std::unique_ptr<TDIBImage>& result, const TProgress& progress) {
  result.reset();
  const std::vector<TPiece> pieces = Pieces(model);
  TRect r;
  for (const TPiece& p : pieces) r = UnionRect(r, p.Canvas);
  if (r.IsEmpty()) return panNothing;
  // The header comes from the top picture; one whose rows are not 24-bit
  // (the program holds none) cannot describe the copied rows.
  const TImagePanoramaData* top = model.ActiveImage();
  if (!top->Header || top->Header->biBitCount != 24) top = pieces.front().Record;

  // The top picture's header and colour table with the new size.
  const uint32_t headerSize = TDIBImage::HeaderSizeOf(*top->Header);
  void* block = TDIBImage::AllocBlock(headerSize);
  if (!block) return panOutOfMemory;
  std::memcpy(block, top->Header, headerSize);
  auto* header = static_cast<BITMAPINFOHEADER*>(block);
  header->biWidth = r.Width();
  header->biHeight = r.Height();
  // The top picture's block size would describe its own pixels: a BMP saved
  // with it would claim the wrong pixel count and read back with rows lost.
  if (header->biSizeImage != 0) {
    const uint64_t bytes = TDIBImage::ImageBytesOf(*header);
    header->biSizeImage = bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
  }
  try {
    result = std::make_unique<TDIBImage>();
  } catch (const std::bad_alloc&) {
    TDIBImage::FreeBlock(block);
    return panOutOfMemory;
  }
  const bool made = result->CreateSection(header);
  TDIBImage::FreeBlock(block);
  if (!made) {
    result.reset();
    return panOutOfMemory;
  }

  // The section is zeroed: uncovered pixels and row padding stay black.
  // Every covered pixel is written once, from the topmost frame over it.
  const int64_t height = r.Height();
  const auto same = [](int64_t v) { return v; };
  const std::vector<int64_t> edges = BandEdges(pieces, r.Top, r.Bottom, same);
  int64_t done = 0;
  for (size_t band = 0; band + 1 < edges.size(); ++band) {
    const std::vector<TRowSpan> spans = BandSpans(pieces, edges[band], r.Left, r.Right, same);
    for (int64_t cy = edges[band]; cy < edges[band + 1]; ++cy) {
      uint8_t* dst = result->Row(static_cast<int>(cy - r.Top));
      for (const TRowSpan& s : spans) {
        const TImagePanoramaData& src = *s.Piece->Record;
        const int64_t sx = s.Lo - src.Position.X, sy = cy - src.Position.Y;
        const int64_t srcRowBytes = TDIBImage::RowBytesOf(*src.Header);
        const uint8_t* from = src.Bits + (src.Height() - 1 - sy) * srcRowBytes + 3 * sx;
        std::memcpy(dst + 3 * (s.Lo - r.Left), from, static_cast<size_t>(3 * (s.Hi - s.Lo)));
      }
      ++done;
      if (!ReportTo(progress, static_cast<float>(static_cast<double>(done) / static_cast<double>(height)))) {
        result.reset();
        return panNothing;
      }
    }
  }
  return panOk;
}

TSpan ScreenSpan(int64_t lo, int64_t hi, int zoom) {
  if (zoom > 0) return {lo * zoom, hi * zoom};
  // Screen x shows canvas x * m: the first x with x * m >= lo.
  const int64_t m = -zoom;
  auto ceilDiv = [m](int64_t v) { return v >= 0 ? (v + m - 1) / m : -(-v / m); };
  return {ceilDiv(lo), ceilDiv(hi)};
}

namespace {
TRect ScreenRectOf(const TRect& canvas, int zoom) {
  const TSpan h = ScreenSpan(canvas.Left, canvas.Right, zoom);
  const TSpan v = ScreenSpan(canvas.Top, canvas.Bottom, zoom);
  auto c = [](int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)); };
  return {c(h.First), c(v.First), c(h.Last), c(v.Last)};
}

void RenderPieces(std::vector<TPiece> pieces, int zoom, const TRect* clip, const TRect& area, uint32_t* dest,
                  int destStride) {
  if (area.IsEmpty()) return;
  if (clip) {
    for (TPiece& p : pieces) p.Canvas = IntersectRect(p.Canvas, *clip);
    std::erase_if(pieces, [](const TPiece& p) { return p.Canvas.IsEmpty(); });
  }
  // Work on screen rectangles: the screen pixels that show each frame.
  for (TPiece& p : pieces) p.Canvas = ScreenRectOf(p.Canvas, zoom);
  std::erase_if(pieces, [](const TPiece& p) { return p.Canvas.IsEmpty(); });
  if (pieces.empty()) return;
  const auto same = [](int64_t v) { return v; };
  const std::vector<int64_t> edges = BandEdges(pieces, area.Top, area.Bottom, same);
  for (size_t band = 0; band + 1 < edges.size(); ++band) {
    const int64_t y0 = edges[band], y1 = edges[band + 1];
    for (const TRowSpan& s : BandSpans(pieces, y0, area.Left, area.Right, same)) {
      const TImagePanoramaData& src = *s.Piece->Record;
      const TRect part{static_cast<int32_t>(s.Lo), static_cast<int32_t>(y0), static_cast<int32_t>(s.Hi),
                       static_cast<int32_t>(y1)};
      uint32_t* d = dest + (y0 - area.Top) * destStride + (s.Lo - area.Left);
      RenderZoomedAt(src.Header, src.Bits, zoom, src.Position, part, d, destStride);
    }
  }
}
}  // namespace

void RenderPanoramaView(const TPanoramaModel& model, int zoom, const TRect* clip, const TRect& area, uint32_t* dest,
                        int destStride) {
  RenderPieces(Pieces(model), zoom, clip, area, dest, destStride);
}

void RenderPanoramaDifference(const TPanoramaModel& model, int zoom, const TRect* clip, const TRect& area,
                              uint32_t* dest, int destStride) {
  RenderPanoramaView(model, zoom, clip, area, dest, destStride);
  std::vector<TPiece> pieces = Pieces(model);
  if (pieces.empty() || pieces.front().Record != model.ActiveImage()) return;
  TRect top = pieces.front().Canvas;
  pieces.erase(pieces.begin());
  if (clip) top = IntersectRect(top, *clip);
  const TRect r = IntersectRect(ScreenRectOf(top, zoom), area);
  if (r.IsEmpty() || pieces.empty()) return;
  // What lies below the active picture there; 0 (no alpha) where nothing does.
  std::vector<uint32_t> below(static_cast<size_t>(r.Width()) * r.Height(), 0);
  RenderPieces(std::move(pieces), zoom, clip, r, below.data(), r.Width());
  for (int32_t y = 0; y < r.Height(); ++y) {
    uint32_t* d = dest + static_cast<int64_t>(r.Top - area.Top + y) * destStride + (r.Left - area.Left);
    const uint32_t* b = below.data() + static_cast<size_t>(y) * r.Width();
    for (int32_t x = 0; x < r.Width(); ++x) {
      if (b[x] == 0) continue;
      uint32_t v = 0xff000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>(d[x] >> shift & 0xff), c = static_cast<int>(b[x] >> shift & 0xff);
        v |= static_cast<uint32_t>(a > c ? a - c : c - a) << shift;
      }
      d[x] = v;
    }
  }
}
