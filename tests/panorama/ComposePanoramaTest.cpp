// ComposePanorama: a table of placements checked against a plain painter's
// loop (bottom picture first, every frame pixel copied), two of them against
// ImageMagick composing the same crops; the header of the result, a BMP round
// trip, progress, cancel and a canvas no machine holds. RenderPanoramaView
// against the composite at several zooms.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>

#include "TestFiles.h"
#include "image/Bitmap.h"
#include "image/Geometry.h"
#include "panorama/PanoramaModel.h"

namespace {

struct TSize2 {
  int W, H;
};

// Owns the pictures whose pixels the model borrows.
struct Scene {
  // Declared before the model, so destroyed after it: the model never outlives the headers and
  // pixels it points to. Growing the vector moves the pointers, not the pictures, so the borrowed
  // addresses stay good.
  std::vector<std::unique_ptr<TDIBImage>> pictures;
  TPanoramaModel model;

  // Pictures get the seeds 7, 8, 9 and so on, which lets a test rebuild any of them for
  // comparison. The first one added lies on top, and each further one starts 20 pixels more to the
  // right and down.
  explicit Scene(const std::vector<TSize2>& sizes) {
    uint32_t seed = 7;
    for (const TSize2& s : sizes) {
      pictures.push_back(PatternImage(s.W, s.H, seed++));
      const TDIBImage& p = *pictures.back();
      model.Add("p" + std::to_string(pictures.size()) + ".bmp", p.Header, p.Bits);
    }
  }
  // The index follows the order of adding and keeps naming the same picture after BringToFront, so
  // Rec(i) belongs to pictures[i] whatever the stacking.
  TImagePanoramaData* Rec(int listIndex) const { return model.FindByListIndex(listIndex); }
};

// The plain reading: a black canvas the size of the union of the non-empty
// included frames, every included frame copied pixel by pixel, bottom first.
std::unique_ptr<TDIBImage> PaintNaively(const TPanoramaModel& model) {
  // The first frame replaces the empty rectangle instead of being joined to it; a union with {0,
  // 0, 0, 0} would drag the origin into a canvas that starts elsewhere.
  TRect u;
  for (const auto& r : model.Images()) {
    if (!r->Included || r->Frame.Right <= r->Frame.Left || r->Frame.Bottom <= r->Frame.Top) continue;
    // Frame counts from the picture's own corner, so Position is added to get canvas coordinates.
    const TRect f{r->Position.X + r->Frame.Left, r->Position.Y + r->Frame.Top, r->Position.X + r->Frame.Right,
                  r->Position.Y + r->Frame.Bottom};
    u = u.IsEmpty() ? f
                    : TRect{std::min(u.Left, f.Left), std::min(u.Top, f.Top), std::max(u.Right, f.Right),
                            std::max(u.Bottom, f.Bottom)};
  }
  // No visible frame at all; callers match this null with panNothing.
  if (u.IsEmpty()) return nullptr;
  auto out = std::make_unique<TDIBImage>();
  BITMAPINFOHEADER h = MakeHeader24(u.Width(), u.Height());
  // Nothing paints a background here: pixels outside the frames keep what the new section holds,
  // and that has to be zero for the comparison with the composite.
  if (!out->CreateSection(&h)) return nullptr;
  const auto& list = model.Images();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const TImagePanoramaData& r = **it;
    // Empty frames need no test of their own here, since the loops below then run zero times.
    if (!r.Included) continue;
    // Rows are padded to a multiple of four bytes: a width of 5 takes 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const int64_t rowBytes = (int64_t{r.Width()} * 3 + 3) & ~3;
    for (int y = r.Frame.Top; y < r.Frame.Bottom; ++y)
      for (int x = r.Frame.Left; x < r.Frame.Right; ++x) {
        // Rows are stored bottom first, so row 0 of a picture 80 high is the stored row 79. The
        // frame is trusted as it is; one reaching outside the picture would read foreign memory.
        const uint8_t* s = r.Bits + (r.Height() - 1 - y) * rowBytes + 3 * x;
        // Subtracting the union's corner puts its top left pixel at (0, 0) of the result.
        uint8_t* d = out->Row(r.Position.Y + y - u.Top) + 3 * (r.Position.X + x - u.Left);
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
      }
  }
  return out;
}

// arrange changes a freshly built scene through its model. expectedSize is stated separately, so a
// mistake shared by the composer and the painter's loop in finding the canvas still shows.
struct Placement {
  const char* name;
  std::vector<TSize2> sizes;
  std::function<void(Scene&)> arrange;
  TSize2 expectedSize;
};

// Shared by the painter test and the ImageMagick test. The latter picks its rows by name, so a
// renamed row would drop out of it without a failure.
const std::vector<Placement>& Placements() {
  static const std::vector<Placement> table = {
      {"staircase", {{100, 80}, {100, 80}}, [](Scene&) {}, {120, 100}},
      {"three of different sizes", {{37, 23}, {50, 41}, {13, 60}}, [](Scene&) {}, {70, 100}},
      {"moved apart and back over the origin",
       {{30, 20}, {41, 17}, {25, 33}},
       [](Scene& s) {
         // The second picture goes to (90, 15) and reaches x = 131. The third would go to (-60,
         // -60) but stops at the origin and reaches y = 33. Hence 131 x 33.
         s.model.Move(s.Rec(1), 70, -5);
         s.model.Move(s.Rec(0), 9, 2);
         s.model.Move(s.Rec(2), -100, -100);
       },
       {131, 33}},
      {"bottom brought to the front",
       {{40, 30}, {40, 30}, {40, 30}},
       [](Scene& s) { s.model.BringToFront(s.Rec(2)); },
       {80, 70}},
      {"framed",
       {{60, 50}, {61, 49}, {33, 35}},
       [](Scene& s) {
         // SetFrameEdge works on the topmost picture, so each picture is brought to the front
         // before its frame is cut. The frames then span x from 0 to 81 and y from 3 to 75, which
         // gives 81 x 72.
         s.model.BringToFront(s.Rec(1));
         s.model.SetFrameEdge(feLeft, 5);
         s.model.SetFrameEdge(feBottom, 30);
         s.model.BringToFront(s.Rec(0));
         s.model.SetFrameEdge(feRight, 40);
         s.model.SetFrameEdge(feTop, 3);
       },
       {81, 72}},
      {"top excluded",
       {{50, 50}, {50, 50}},
       [](Scene& s) { s.model.SetIncluded(s.Rec(0), false); },
       {50, 50}},
      {"frame emptied by clipping",
       {{30, 30}, {30, 30}, {30, 30}},
       [](Scene& s) {
         // The third picture now starts at x = 140, outside the rectangle, so clipping empties its
         // frame. The second is cut from 50 to 45 on both axes, which sets the size.
         s.model.Move(s.Rec(2), 100, 0);
         s.model.SetPanoramaRect({0, 0, 45, 45});
         s.model.ApplyPanoramaRect();
       },
       {45, 45}},
      {"one-pixel frames",
       {{20, 20}, {20, 20}, {7, 3}},
       [](Scene& s) {
         // Leaves pixel (4, 9) of the first picture and, below, the last row of the third, at y =
         // 42. The union runs from (4, 9) to (47, 43), so 43 x 34.
         s.model.SetFrameEdge(feLeft, 4);
         s.model.SetFrameEdge(feRight, 5);
         s.model.SetFrameEdge(feTop, 9);
         s.model.SetFrameEdge(feBottom, 10);
         s.model.BringToFront(s.Rec(2));
         s.model.SetFrameEdge(feTop, 2);
       },
       {43, 34}},
      {"rows of odd widths (padding)", {{1, 5}, {3, 2}, {5, 1}}, [](Scene&) {}, {45, 41}},
  };
  return table;
}

TEST(ComposePanorama, EveryPlacementGivesThePaintersPixels) {
  for (const Placement& p : Placements()) {
    SCOPED_TRACE(p.name);
    Scene scene(p.sizes);
    p.arrange(scene);
    std::unique_ptr<TDIBImage> result;
    // Asserted, because the lines below read through result, which is null after a failure.
    ASSERT_EQ(ComposePanorama(scene.model, result), panOk);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Width(), p.expectedSize.W);
    EXPECT_EQ(result->Height(), p.expectedSize.H);
    auto expected = PaintNaively(scene.model);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(SamePicturePixels(*result, *expected));
    // Row padding is zero, so the rows save as they are.
    const int64_t used = int64_t{result->Width()} * 3;
    // A width of 45 uses 135 of 136 bytes, for example, so one byte per row is checked there.
    for (int y = 0; y < result->Height(); ++y)
      for (int64_t b = used; b < result->RowBytes(); ++b) ASSERT_EQ(result->Row(y)[b], 0);
    // The sources never change.
    for (size_t i = 0; i < scene.pictures.size(); ++i) {
      // The same sizes and seeds as in Scene give the original pixels again, without keeping
      // copies.
      auto again = PatternImage(p.sizes[i].W, p.sizes[i].H, static_cast<uint32_t>(7 + i));
      EXPECT_EQ(0, std::memcmp(again->Bits, scene.pictures[i]->Bits, again->ImageBytes()));
    }
  }
}

// Random scenes: moves, frames, order changes, exclusions and clipping in
// any mix, each against the painter's loop.
TEST(ComposePanorama, RandomScenesGiveThePaintersPixels) {
  uint32_t state = 12345;
  // Returns 0 to n - 1. The fixed seed repeats the same scenes on each run, so the traced scene
  // number finds a failure again. The low bits of such a generator repeat quickly and are shifted
  // out; unsigned arithmetic makes the overflow well defined.
  auto next = [&](int n) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
  };
  for (int scene = 0; scene < 150; ++scene) {
    SCOPED_TRACE(scene);
    std::vector<TSize2> sizes;
    const int count = 1 + next(5);
    for (int i = 0; i < count; ++i) sizes.push_back({1 + next(23), 1 + next(17)});
    Scene s(sizes);
    for (int op = 0; op < 8; ++op) {
      TImagePanoramaData* r = s.Rec(next(count));
      // The value 5 falls to default and does nothing, so scenes also differ in how many changes
      // they get.
      switch (next(6)) {
        case 0: s.model.Move(r, next(41) - 20, next(41) - 20); break;
        case 1: s.model.BringToFront(r); break;
        case 2: s.model.SetIncluded(r, next(3) != 0); break;
        case 3:
          // The edge applies to the topmost picture, so r has to come up first. Positions up to 24
          // can lie beyond a picture at most 23 x 17, and the model has to keep the frame inside
          // it.
          s.model.BringToFront(r);
          s.model.SetFrameEdge(static_cast<TFrameEdge>(next(4)), next(25));
          break;
        case 4: {
          const int x = next(40), y = next(40);
          // The added 1 keeps the rectangle at least one pixel wide and high.
          s.model.SetPanoramaRect({x, y, x + 1 + next(40), y + 1 + next(40)});
          s.model.ApplyPanoramaRect();
          break;
        }
        default: break;
      }
    }
    std::unique_ptr<TDIBImage> result;
    auto expected = PaintNaively(s.model);
    const int code = ComposePanorama(s.model, result);
    // Exclusions and clipping can leave nothing visible; the composer must then say so, and there
    // are no pixels to compare.
    if (!expected) {
      EXPECT_EQ(code, panNothing);
      continue;
    }
    ASSERT_EQ(code, panOk);
    ASSERT_TRUE(SamePicturePixels(*result, *expected));
  }
}

// The second picture starts at (20, 20) on a 120 x 100 canvas, which leaves two uncovered squares
// of 20 pixels, top right and bottom left. The loops probe the corners of both.
TEST(ComposePanorama, StaircaseCornersAreBlackAndFirstWindowIsOnTop) {
  Scene s({{100, 80}, {100, 80}});
  std::unique_ptr<TDIBImage> r;
  ASSERT_EQ(ComposePanorama(s.model, r), panOk);
  const uint8_t zero[3] = {};
  for (int y : {0, 19})
    for (int x : {100, 119}) EXPECT_EQ(0, std::memcmp(r->Row(y) + 3 * x, zero, 3)) << x << "," << y;
  for (int y : {80, 99})
    for (int x : {0, 19}) EXPECT_EQ(0, std::memcmp(r->Row(y) + 3 * x, zero, 3)) << x << "," << y;
  // (50, 50) lies in both: the first picture wins.
  EXPECT_EQ(0, std::memcmp(r->Row(50) + 150, s.pictures[0]->Row(50) + 150, 3));
  // Canvas pixel (119, 99) less the offset (20, 20) is (99, 79), the last pixel of the second
  // picture.
  EXPECT_EQ(0, std::memcmp(r->Row(99) + 3 * 119, s.pictures[1]->Row(79) + 3 * 99, 3));
}

TEST(ComposePanorama, NothingToComposeMakesNoImage) {
  Scene s({{10, 10}, {10, 10}});
  s.model.SetIncluded(s.Rec(0), false);
  s.model.SetIncluded(s.Rec(1), false);
  // Starts with an image in place, to show that a call that composes nothing also clears what the
  // caller passed in.
  std::unique_ptr<TDIBImage> r = std::make_unique<TDIBImage>();
  EXPECT_EQ(ComposePanorama(s.model, r), panNothing);
  EXPECT_FALSE(r);

  Scene empty({{10, 10}});
  // A right edge of 0 leaves a frame without width, so an included picture can still contribute
  // nothing.
  empty.model.SetFrameEdge(feRight, 0);
  EXPECT_EQ(ComposePanorama(empty.model, r), panNothing);
  EXPECT_FALSE(r);
  TPanoramaModel none;
  EXPECT_EQ(ComposePanorama(none, r), panNothing);
}

TEST(ComposePanorama, HeaderIsTheTopPicturesWithItsOwnBlockSize) {
  Scene s({{30, 20}, {31, 21}});
  s.pictures[0]->Header->biXPelsPerMeter = 3780;
  s.pictures[0]->Header->biYPelsPerMeter = 2835;
  // Set after the picture was added, yet seen by the composer, since the model borrows the header.
  // The 1840 bytes of a 30 x 20 picture must become the 6396 of the 51 x 41 result.
  s.pictures[0]->Header->biSizeImage = static_cast<uint32_t>(s.pictures[0]->ImageBytes());
  s.pictures[1]->Header->biXPelsPerMeter = 11811;
  std::unique_ptr<TDIBImage> r;
  ASSERT_EQ(ComposePanorama(s.model, r), panOk);
  EXPECT_EQ(r->Header->biXPelsPerMeter, 3780);
  EXPECT_EQ(r->Header->biYPelsPerMeter, 2835);
  EXPECT_EQ(r->Header->biSizeImage, r->ImageBytes());
  EXPECT_EQ(r->Header->biBitCount, 24);

  // The other picture on top: its resolution, and its 0 block size stays 0.
  s.model.BringToFront(s.Rec(1));
  ASSERT_EQ(ComposePanorama(s.model, r), panOk);
  EXPECT_EQ(r->Header->biXPelsPerMeter, 11811);
  EXPECT_EQ(r->Header->biSizeImage, 0u);
}

TEST(ComposePanorama, SavedAsBmpReadsBackWhole) {
  // A top picture that came from a BMP states its block size; the panorama
  // written with the header it gets must read back with every row.
  Scene s({{40, 30}, {40, 30}});
  // A panorama of 60 x 50 needs 9000 bytes. Keeping the top picture's 3600 would describe just 20
  // of its 50 rows.
  s.pictures[0]->Header->biSizeImage = static_cast<uint32_t>(s.pictures[0]->ImageBytes());
  std::unique_ptr<TDIBImage> r;
  ASSERT_EQ(ComposePanorama(s.model, r), panOk);
  TempDir dir;
  ASSERT_EQ(WriteBitmapFile(dir / "p.bmp", r->Header, r->Bits), 0);
  std::unique_ptr<TDIBImage> back;
  ASSERT_EQ(ReadBitmapFile(dir / "p.bmp", back), bmpOk);
  EXPECT_TRUE(SamePicturePixels(*r, *back));
}

TEST(ComposePanorama, ProgressOncePerRowAndCancel) {
  Scene s({{20, 15}, {20, 15}});
  std::vector<float> seen;
  std::unique_ptr<TDIBImage> r;
  ASSERT_EQ(ComposePanorama(s.model, r, [&](float f) { seen.push_back(f); return true; }), panOk);
  // The second picture ends at 20 + 15 = 35, so the canvas has 35 rows.
  ASSERT_EQ(seen.size(), 35u);
  EXPECT_FLOAT_EQ(seen.back(), 1.0f);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);

  int calls = 0;
  // The tenth call returns false. The count staying at 10 shows that composing stops there, and
  // the image of the earlier run is gone as well.
  EXPECT_EQ(ComposePanorama(s.model, r, [&](float) { return ++calls < 10; }), panNothing);
  EXPECT_EQ(calls, 10);
  EXPECT_FALSE(r);
}

TEST(ComposePanorama, CanvasNoMachineHoldsIsOutOfMemory) {
  Scene s({{4, 4}, {4, 4}});
  // Adding INT_MAX to a position of 20 would overflow an int, so the move must be limited before
  // the sum is stored.
  s.model.Move(s.Rec(1), INT_MAX, INT_MAX);
  // Stopped where its far edge, shown at 16:1, still fits 32 bits.
  EXPECT_EQ(s.Rec(1)->Position, (TPoint{INT_MAX / 16 - 4, INT_MAX / 16 - 4}));
  std::unique_ptr<TDIBImage> r;
  // The union is 134217727 pixels each way, some 5 x 10^16 bytes. The size has to be computed
  // without wrapping round to something small that could be allocated.
  EXPECT_EQ(ComposePanorama(s.model, r), panOutOfMemory);
  EXPECT_FALSE(r);
}

// ImageMagick composing the same crops on black, bottom first.
bool HaveImageMagick() {
  // Both tools are needed, one to compose and one to compare.
  const bool have = RunCommand("command -v convert-im6.q16 >/dev/null && command -v compare-im6.q16 >/dev/null") == 0;
  if (!have) {
    // Where CI is "true" a missing tool counts as a failure; elsewhere the test is merely skipped.
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") ADD_FAILURE() << "ImageMagick is needed here (CI=true)";
  }
  return have;
}

TEST(ComposePanorama, ImageMagickComposesTheSamePixels) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick (convert-im6.q16, compare-im6.q16) not installed";
  // Must match the names in Placements() exactly, as the loop passes over any row not listed here.
  const char* names[] = {"framed", "moved apart and back over the origin"};
  for (const Placement& p : Placements()) {
    if (std::none_of(std::begin(names), std::end(names), [&](const char* n) { return std::string(n) == p.name; }))
      continue;
    SCOPED_TRACE(p.name);
    TempDir dir;
    Scene scene(p.sizes);
    p.arrange(scene);
    std::unique_ptr<TDIBImage> ours;
    ASSERT_EQ(ComposePanorama(scene.model, ours), panOk);
    ASSERT_EQ(WriteBitmapFile(dir / "ours.bmp", ours->Header, ours->Bits), 0);
    const TRect u = scene.model.FramesUnion();
    std::string cmd = "convert-im6.q16 -size " + std::to_string(u.Width()) + "x" + std::to_string(u.Height()) +
                      " xc:black";
    const auto& list = scene.model.Images();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const TImagePanoramaData& r = **it;
      if (!r.Included || r.Frame.IsEmpty()) continue;
      const std::string src = dir / (r.Name);
      ASSERT_EQ(WriteBitmapFile(src, r.Header, r.Bits), 0);
      // Each layer is cropped in picture coordinates and laid at its place within the union.
      // +repage drops the offset that -crop leaves behind, which would otherwise shift the layer.
      // In "framed" the 61 x 49 picture gives -crop 56x30+5+0 and -geometry +25+17.
      cmd += " \\( '" + src + "' -crop " + std::to_string(r.Frame.Width()) + "x" + std::to_string(r.Frame.Height()) +
             "+" + std::to_string(r.Frame.Left) + "+" + std::to_string(r.Frame.Top) + " +repage \\) -geometry +" +
             std::to_string(r.Position.X + r.Frame.Left - u.Left) + "+" +
             std::to_string(r.Position.Y + r.Frame.Top - u.Top) + " -composite";
    }
    // BMP3 with truecolor asks for a plain 24-bit file, the depth ReadBitmapFile accepts.
    cmd += " -type truecolor 'BMP3:" + dir / "theirs.bmp" + "'";
    ASSERT_EQ(RunCommand(cmd), 0) << cmd;
    // AE counts differing pixels. compare prints it on the error stream, hence the redirection.
    const std::string ae = CommandOutput("compare-im6.q16 -metric AE '" + dir / "ours.bmp" + "' '" +
                                         dir / "theirs.bmp" + "' null: 2>&1");
    EXPECT_EQ(ae, "0");
    // And byte for byte, read back through our reader.
    std::unique_ptr<TDIBImage> theirs;
    ASSERT_EQ(ReadBitmapFile(dir / "theirs.bmp", theirs), bmpOk);
    EXPECT_TRUE(SamePicturePixels(*ours, *theirs));
  }
}

// The canvas view shows what the composite holds: screen pixel x shows
// canvas pixel x div n (n:1) or x * m (1:m), from the topmost frame there.
TEST(RenderPanoramaView, ShowsTheCompositeAtEveryZoom) {
  Scene s({{37, 23}, {50, 41}, {13, 60}});
  s.model.Move(s.Rec(1), 3, 1);
  s.model.BringToFront(s.Rec(1));
  s.model.SetFrameEdge(feLeft, 4);
  s.model.SetFrameEdge(feBottom, 37);
  s.model.BringToFront(s.Rec(2));
  s.model.SetFrameEdge(feTop, 5);
  std::unique_ptr<TDIBImage> comp;
  ASSERT_EQ(ComposePanorama(s.model, comp), panOk);
  const TRect u = s.model.FramesUnion();
  // Its top byte is not 0xff, so it cannot equal a drawn pixel. Where no frame lies the view must
  // leave the buffer untouched.
  constexpr uint32_t Sentinel = 0x12345678;
  for (int zoom : {1, 2, 3, 4, -2, -3, -4, -7}) {
    for (bool clipped : {false, true}) {
      SCOPED_TRACE(testing::Message() << "zoom " << zoom << (clipped ? " clipped" : ""));
      const TRect clip{9, 7, 40, 52};
      // An area that starts off the origin, so that offsets matter.
      const TRect area{1, 2, 80 * std::max(zoom, 1), 90 * std::max(zoom, 1)};
      const int w = area.Width(), h = area.Height();
      std::vector<uint32_t> out(static_cast<size_t>(w) * h, Sentinel);
      // out[0] belongs to the area's top left corner, not to screen pixel (0, 0), and the row step
      // is counted in pixels. The clip is in canvas coordinates.
      RenderPanoramaView(s.model, zoom, clipped ? &clip : nullptr, area, out.data(), w);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int64_t dx = area.Left + x, dy = area.Top + y;
          // At zoom 3 screen pixel 10 shows canvas pixel 3; at -3 it shows canvas pixel 30.
          const int64_t cx = zoom > 0 ? dx / zoom : dx * -zoom, cy = zoom > 0 ? dy / zoom : dy * -zoom;
          bool covered = false;
          for (const auto& r : s.model.Images())
            if (r->Included && r->CanvasFrame().Contains(static_cast<int>(cx), static_cast<int>(cy))) covered = true;
          if (clipped && !clip.Contains(static_cast<int>(cx), static_cast<int>(cy))) covered = false;
          const uint32_t got = out[static_cast<size_t>(y) * w + x];
          if (!covered) {
            ASSERT_EQ(got, Sentinel) << x << "," << y;
            continue;
          }
          const uint8_t* p = comp->Row(static_cast<int>(cy - u.Top)) + 3 * (cx - u.Left);
          // The picture holds blue, green, red; the view holds opaque 0xffRRGGBB.
          ASSERT_EQ(got, 0xff000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]) << x << "," << y;
        }
    }
  }
}

// Two crops of one picture: put back where they were taken the overlap
// shows black; one pixel off it does not; elsewhere the view is unchanged.
TEST(RenderPanoramaDifference, OverlapIsBlackWhereAligned) {
  auto whole = PatternImage(60, 40, 5);
  std::unique_ptr<TDIBImage> left, right;
  ASSERT_EQ(CutImage(*whole, {0, 0, 40, 40}, left), geoOk);
  ASSERT_EQ(CutImage(*whole, {25, 5, 60, 40}, right), geoOk);
  TPanoramaModel m;
  m.Add("right", right->Header, right->Bits);  // on top
  m.Add("left", left->Header, left->Bits);
  // The first added started at (0, 0) and the second at (20, 20), so these moves put the right
  // crop at (25, 5), where it was cut, and the left one back at the origin.
  m.Move(m.FindByListIndex(0), 25, 5);
  m.Move(m.FindByListIndex(1), -20, -20);
  const TRect area{0, 0, 60, 40};
  // Both buffers start out equal, so the strip at the top right that neither crop covers compares
  // equal too.
  std::vector<uint32_t> plain(60 * 40, 0), diff(60 * 40, 0);
  RenderPanoramaView(m, 1, nullptr, area, plain.data(), 60);
  RenderPanoramaDifference(m, 1, nullptr, area, diff.data(), 60);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      // The left crop ends at x = 40 and the right one starts at (25, 5); both lie in between.
      // Elsewhere the difference view must match the plain one.
      const bool overlap = x >= 25 && x < 40 && y >= 5;
      ASSERT_EQ(diff[y * 60 + x], overlap ? 0xff000000u : plain[y * 60 + x]) << x << "," << y;
    }
  // One pixel off: the overlap is no longer black.
  m.Move(m.FindByListIndex(0), 1, 0);
  RenderPanoramaDifference(m, 1, nullptr, area, diff.data(), 60);
  int black = 0;
  // The overlap now starts at x = 26 and has 14 x 35 = 490 pixels. A few may still agree by
  // chance, hence a limit instead of zero.
  for (int y = 5; y < 40; ++y)
    for (int x = 26; x < 40; ++x) black += diff[y * 60 + x] == 0xff000000u;
  EXPECT_LT(black, 10);
}

}  // namespace
