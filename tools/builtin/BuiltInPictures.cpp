#include "BuiltInPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "image/Bitmap.h"
#include "image/Jpeg.h"
#include "image/TiffBinding.h"

namespace {

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// 0..1 from a pixel and a seed.
float Hash01(int x, int y, uint32_t seed) {
  return static_cast<float>(Hash(static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                                 seed * 83492791u) &
                            0xFFFF) /
         65535.0f;
}

// Smooth value noise in 0..1 on a grid of `cell` pixels.
float Smooth(float x, float y, float cell, uint32_t seed) {
  x /= cell, y /= cell;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float a = Hash01(x0, y0, seed) + (Hash01(x0 + 1, y0, seed) - Hash01(x0, y0, seed)) * sx;
  const float b = Hash01(x0, y0 + 1, seed) + (Hash01(x0 + 1, y0 + 1, seed) - Hash01(x0, y0 + 1, seed)) * sx;
  return a + (b - a) * sy;
}

struct TColor {
  float R, G, B;
};

TColor Mix(TColor a, TColor b, float t) {
  return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}

// A scene in true colours, 0..255 per channel, drawn shape over shape.
class TCanvas {
 public:
  TCanvas(int w, int h, TColor fill = {0, 0, 0}) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, fill) {}
  int W() const { return w_; }
  int H() const { return h_; }
  TColor& At(int x, int y) { return px_[static_cast<size_t>(y) * w_ + x]; }

  // Paints every pixel for which shade gives a colour (returns false to skip).
  void Paint(const std::function<bool(int x, int y, TColor& c)>& shade) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        TColor c = At(x, y);
        if (shade(x, y, c)) At(x, y) = c;
      }
  }
  void VerticalGradient(int top, int bottom, TColor a, TColor b) {
    Paint([&](int, int y, TColor& c) {
      if (y < top || y >= bottom) return false;
      c = Mix(a, b, static_cast<float>(y - top) / std::max(1, bottom - top - 1));
      return true;
    });
  }
  // A rectangle with a soft shading from its top (k top) to its bottom (k bottom) and grain.
  void Box(int l, int t, int r, int b, TColor col, float grain = 6, uint32_t seed = 1, float kTop = 1.05f,
           float kBottom = 0.92f) {
    Paint([&](int x, int y, TColor& c) {
      if (x < l || x >= r || y < t || y >= b) return false;
      const float k = kTop + (kBottom - kTop) * (y - t) / std::max(1, b - t - 1);
      const float n = (Smooth(x, y, 6, seed) - 0.5f) * grain;
      c = {col.R * k + n, col.G * k + n, col.B * k + n};
      return true;
    });
  }
  void Ellipse(float cx, float cy, float rx, float ry, TColor col, float grain = 6, uint32_t seed = 2) {
    Paint([&](int x, int y, TColor& c) {
      const float dx = (x - cx) / rx, dy = (y - cy) / ry;
      const float d = dx * dx + dy * dy;
      if (d > 1) return false;
      // lit from the upper left
      const float k = 1.1f - 0.35f * std::clamp((dx + dy) * 0.5f + 0.5f, 0.0f, 1.0f) * d;
      const float n = (Smooth(x, y, 5, seed) - 0.5f) * grain;
      c = {col.R * k + n, col.G * k + n, col.B * k + n};
      return true;
    });
  }
  // A vertical cylinder seen from the front: shaded across its width.
  void Cylinder(int l, int t, int r, int b, TColor col, uint32_t seed = 3) {
    Paint([&](int x, int y, TColor& c) {
      if (x < l || x >= r || y < t || y >= b) return false;
      const float u = (x - l + 0.5f) / (r - l) * 2 - 1;  // -1..1 across
      const float k = 0.55f + 0.6f * std::sqrt(std::max(0.0f, 1 - u * u)) - 0.12f * u;
      const float n = (Smooth(x, y, 4, seed) - 0.5f) * 4;
      c = {col.R * k + n, col.G * k + n, col.B * k + n};
      return true;
    });
  }
  // Ground below the curve y = base + amplitude * sin(x * frequency + phase), with texture.
  void Hill(float base, float amplitude, float frequency, float phase, TColor col, float grain, uint32_t seed,
            int xOffset = 0) {
    Paint([&](int x, int y, TColor& c) {
      const float gx = static_cast<float>(x + xOffset);
      const float edge = base + amplitude * std::sin(gx * frequency + phase);
      if (y < edge) return false;
      const float n = (Smooth(gx, y, 9, seed) - 0.5f) * grain + (Hash01(x + xOffset, y, seed) - 0.5f) * grain * 0.4f;
      const float k = 1.0f - 0.25f * std::min(1.0f, (y - edge) / 200.0f);
      c = {col.R * k + n, col.G * k + n, col.B * k + n};
      return true;
    });
  }
  // Glyph-like strokes: rows of dark marks, a document's text.
  void TextLines(int l, int t, int r, int b, int lineHeight, TColor ink, uint32_t seed) {
    Paint([&](int x, int y, TColor& c) {
      if (x < l || x >= r || y < t || y >= b) return false;
      const int ly = (y - t) % lineHeight, line = (y - t) / lineHeight;
      if (ly >= lineHeight / 2) return false;
      const int glyph = (x - l) / 7;
      const uint32_t k = Hash(static_cast<uint32_t>(line * 1009 + glyph) ^ seed);
      if (k % 6 == 0) return false;  // a space
      const int sx = (x - l) % 7;
      const bool stroke = (sx == 0 && (k & 2)) || (sx == 4 && (k & 4)) || (ly == 0 && sx < 5 && (k & 8)) ||
                          (ly == lineHeight / 2 - 1 && sx < 5 && (k & 16)) || (ly == lineHeight / 4 && sx < 5 && (k & 32));
      if (!stroke) return false;
      c = ink;
      return true;
    });
  }

  // The fault, pixel by pixel over the whole picture.
  void Apply(const std::function<TColor(TColor)>& fault) {
    for (TColor& c : px_) c = fault(c);
  }

  // 24 bits, with a little sensor noise.
  std::unique_ptr<TDIBImage> ToImage(uint32_t seed) const {
    auto image = std::make_unique<TDIBImage>();
    BITMAPINFOHEADER h = MakeHeader24(w_, h_);
    h.biXPelsPerMeter = h.biYPelsPerMeter = 3780;  // 96 dpi
    if (!image->CreateFromHeader(&h)) return nullptr;
    for (int y = 0; y < h_; ++y) {
      uint8_t* row = image->Row(y);
      for (int x = 0; x < w_; ++x) {
        const TColor& c = px_[static_cast<size_t>(y) * w_ + x];
        const float n = (Hash01(x, y, seed) - 0.5f) * 5;
        auto q = [&](float v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(std::nearbyint(v + n)), 0, 255)); };
        row[3 * x] = q(c.B), row[3 * x + 1] = q(c.G), row[3 * x + 2] = q(c.R);
      }
    }
    return image;
  }

 private:
  int w_, h_;
  std::vector<TColor> px_;
};

// Faults.
std::function<TColor(TColor)> Cast(float r, float g, float b, float lift = 0) {
  return [=](TColor c) { return TColor{c.R * r + lift, c.G * g + lift, c.B * b + lift}; };
}
// Squeezes 0..255 into lo..hi: a dull, flat picture.
std::function<TColor(TColor)> Squeeze(float lo, float hi) {
  const float k = (hi - lo) / 255.0f;
  return [=](TColor c) { return TColor{lo + c.R * k, lo + c.G * k, lo + c.B * k}; };
}

const TColor White{245, 245, 242}, Sky1{90, 140, 215}, Sky2{190, 215, 240};

// A landscape for the daylight scene and the panorama: hills, a lake, a
// house, trees. xOffset shifts the view along a wide strip.
void Landscape(TCanvas& c, int xOffset) {
  c.VerticalGradient(0, c.H(), Sky1, Sky2);
  // clouds
  c.Paint([&](int x, int y, TColor& col) {
    if (y > c.H() / 3) return false;
    const float v = Smooth(x + xOffset, y * 2.5f, 60, 11) * 1.3f - 0.65f;
    if (v <= 0) return false;
    col = Mix(col, White, std::min(1.0f, v * 2));
    return true;
  });
  c.Hill(c.H() * 0.42f, 22, 0.011f, 0.5f, {95, 120, 140}, 10, 21, xOffset);   // far mountains
  c.Hill(c.H() * 0.55f, 14, 0.019f, 2.0f, {70, 130, 55}, 22, 22, xOffset);    // meadow
  c.Hill(c.H() * 0.78f, 8, 0.007f, 1.0f, {60, 110, 150}, 8, 23, xOffset);     // lake
  c.Hill(c.H() * 0.90f, 6, 0.013f, 4.0f, {120, 100, 60}, 18, 24, xOffset);    // shore
  // houses and trees along the strip, each placed in strip coordinates
  for (int i = 0; i < 8; ++i) {
    const int gx = 120 + i * 190 - xOffset;
    const int base = static_cast<int>(c.H() * 0.60f);
    if (i % 3 == 1) {
      c.Box(gx, base - 50, gx + 80, base, White, 5, 30 + i);
      c.Paint([&](int x, int y, TColor& col) {  // red roof
        const int top = base - 80;
        if (y < top || y >= base - 50) return false;
        const int half = (y - top) * 50 / 30;
        if (x < gx + 40 - half || x >= gx + 40 + half) return false;
        col = {180, 45, 35};
        return true;
      });
      c.Box(gx + 30, base - 30, gx + 48, base, {90, 60, 40}, 4, 40 + i);  // door
    } else {
      c.Box(gx + 16, base - 30, gx + 24, base, {85, 60, 40}, 4, 50 + i);   // trunk
      c.Ellipse(gx + 20, base - 55, 34, 40, {40, 95, 40}, 18, 60 + i);      // crown
    }
  }
}

std::unique_ptr<TDIBImage> Daylight() {
  TCanvas c(640, 480);
  Landscape(c, 0);
  c.Apply(Cast(0.74f, 0.9f, 1.02f, 18));  // a cold, hazy daylight cast
  return c.ToImage(101);
}

std::unique_ptr<TDIBImage> Grass() {
  TCanvas c(640, 480);
  c.VerticalGradient(0, 200, Sky1, Sky2);
  c.Hill(160, 10, 0.015f, 1.0f, {80, 110, 70}, 12, 71);  // far trees
  // the lawn, faded to a dry yellow-grey
  c.Paint([&](int x, int y, TColor& col) {
    if (y < 200) return false;
    const float blade = Hash01(x, y / 3, 72) * 26 - 13;
    const float patch = (Smooth(x, y, 40, 73) - 0.5f) * 24;
    col = {168 + blade + patch, 162 + blade + patch, 104 + blade * 0.5f};
    return true;
  });
  c.Box(360, 250, 560, 270, {150, 100, 60}, 8, 74);  // a bench
  c.Box(370, 270, 380, 310, {110, 75, 45}, 4, 75);
  c.Box(540, 270, 550, 310, {110, 75, 45}, 4, 76);
  c.Ellipse(200, 380, 36, 36, {220, 40, 40}, 6, 77);  // a red ball
  return c.ToImage(102);
}

std::unique_ptr<TDIBImage> Fruit() {
  TCanvas c(640, 480, {200, 190, 170});
  c.VerticalGradient(0, 300, {215, 205, 185}, {190, 180, 160});  // wall
  c.Box(0, 300, 640, 480, {150, 100, 60}, 16, 81);                 // table
  c.Ellipse(320, 330, 200, 60, {235, 235, 230}, 4, 82);            // plate
  c.Ellipse(250, 300, 55, 52, {235, 140, 30}, 8, 83);              // orange
  c.Ellipse(370, 295, 58, 55, {200, 40, 35}, 8, 84);               // apple
  c.Ellipse(315, 250, 45, 42, {230, 200, 60}, 8, 85);              // lemon
  c.Ellipse(440, 320, 40, 38, {120, 170, 50}, 8, 86);              // green apple
  c.Apply(Cast(0.82f, 1.04f, 0.86f, 8));                          // a greenish fluorescent cast
  return c.ToImage(103);
}

std::unique_ptr<TDIBImage> Mug() {
  TCanvas c(600, 450, {180, 170, 150});
  c.VerticalGradient(0, 260, {200, 195, 185}, {175, 170, 160});
  c.Box(0, 260, 600, 450, {165, 120, 75}, 18, 91);             // desk
  c.Cylinder(230, 140, 370, 330, {40, 90, 200}, 92);            // a blue mug
  c.Ellipse(300, 140, 70, 14, {30, 60, 150}, 4, 93);            // its rim
  c.Paint([&](int x, int y, TColor& col) {                      // its handle
    const float dx = x - 372, dy = y - 235;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < 30 || d > 44 || dx < 0) return false;
    col = {36, 80, 180};
    return true;
  });
  c.Box(420, 280, 560, 300, {240, 240, 235}, 4, 94);           // a notebook
  c.Apply([](TColor v) { return TColor{v.R * 0.55f + 6, v.G * 0.5f + 4, v.B * 0.38f}; });  // dark, yellowish
  return c.ToImage(104);
}

std::unique_ptr<TDIBImage> Vase() {
  TCanvas c(640, 480);
  // a busy dark wallpaper
  c.Paint([&](int x, int y, TColor& col) {
    const bool stripe = ((x / 24) + (y / 24)) % 2 == 0;
    const float n = (Smooth(x, y, 12, 111) - 0.5f) * 30;
    col = stripe ? TColor{60 + n, 30 + n, 70 + n} : TColor{25 + n, 70 + n, 60 + n};
    return true;
  });
  c.Box(0, 380, 640, 480, {90, 60, 40}, 14, 112);             // shelf
  c.Cylinder(270, 190, 370, 390, {235, 232, 225}, 113);        // white vase
  c.Ellipse(290, 150, 30, 28, {230, 60, 80}, 8, 114);          // flowers
  c.Ellipse(345, 140, 28, 26, {245, 200, 60}, 8, 115);
  c.Ellipse(320, 110, 26, 24, {200, 80, 180}, 8, 116);
  c.Box(317, 150, 323, 192, {60, 120, 50}, 3, 117);
  c.Apply(Cast(1.08f, 0.86f, 0.95f, 0));  // a magenta cast
  return c.ToImage(105);
}

std::unique_ptr<TDIBImage> Fog() {
  TCanvas c(640, 480);
  c.VerticalGradient(0, 260, {150, 170, 195}, {200, 210, 220});
  c.Hill(240, 15, 0.01f, 0.3f, {70, 85, 90}, 12, 121);        // far coast
  c.Hill(290, 3, 0.03f, 0.0f, {40, 80, 120}, 14, 122);         // sea
  c.Box(180, 300, 420, 340, {245, 245, 240}, 4, 123);          // a white boat
  c.Box(230, 260, 330, 300, {240, 240, 235}, 4, 124);          // its cabin
  c.Box(290, 180, 294, 260, {60, 50, 40}, 2, 125);             // mast
  c.Box(180, 340, 420, 352, {20, 25, 35}, 4, 126);             // dark hull line
  c.Apply(Squeeze(70, 180));  // haze: no black, no white
  return c.ToImage(106);
}

// A room under a lamp: a white wall, a white sheet on a table, objects.
void Room(TCanvas& c, uint32_t seed, bool cup) {
  c.VerticalGradient(0, 300, {236, 234, 228}, {220, 218, 212});  // white wall
  c.Box(0, 300, c.W(), c.H(), {120, 80, 55}, 16, seed);           // table
  c.Box(80, 330, 260, 440, {248, 248, 246}, 3, seed + 1, 1.0f, 0.98f);  // a sheet of paper
  c.TextLines(95, 362, 245, 425, 10, {40, 40, 45}, seed + 2);  // a clean margin above the text
  if (cup) {
    c.Cylinder(360, 250, 450, 360, {245, 245, 240}, seed + 3);  // white cup
    c.Ellipse(520, 320, 50, 40, {60, 130, 60}, 8, seed + 4);     // green apple
  } else {
    c.Box(330, 200, 520, 370, {50, 80, 160}, 8, seed + 3);      // a blue book standing
    c.Box(340, 215, 510, 235, {220, 200, 80}, 4, seed + 4);
    c.Ellipse(580, 330, 40, 36, {210, 50, 40}, 8, seed + 5);    // red apple
  }
  c.Box(20, 60, 140, 200, {90, 120, 170}, 10, seed + 6);         // a picture on the wall
}
// A strong lamp (the lamp scene) and a milder one (the series).
std::function<TColor(TColor)> MildLampCast() { return Cast(1.0f, 0.84f, 0.62f, 0); }

std::unique_ptr<TDIBImage> Lamp() {
  TCanvas c(640, 480);
  Room(c, 131, true);
  // the lamp's glow lies over everything as an orange background
  c.Apply([](TColor v) { return TColor{v.R * 0.8f + 50, v.G * 0.62f + 40, v.B * 0.4f + 10}; });
  return c.ToImage(107);
}

std::unique_ptr<TDIBImage> Dusk() {
  TCanvas c(640, 480);
  c.VerticalGradient(0, 480, {70, 80, 110}, {50, 50, 60});
  c.Box(100, 100, 300, 300, {250, 250, 245}, 3, 141, 1.0f, 0.98f);  // a white window frame
  c.Box(115, 115, 195, 195, {120, 150, 200}, 6, 142);
  c.Box(205, 115, 285, 195, {120, 150, 200}, 6, 143);
  c.Box(115, 205, 195, 285, {120, 150, 200}, 6, 144);
  c.Box(205, 205, 285, 285, {120, 150, 200}, 6, 145);
  c.Box(360, 200, 560, 420, {150, 60, 50}, 14, 146);                // a red armchair
  c.Box(0, 420, 640, 480, {10, 10, 12}, 6, 147);                    // a black floor rug
  c.Apply([](TColor v) { return TColor{v.R * 0.42f + 18, v.G * 0.40f + 18, v.B * 0.46f + 22}; });
  return c.ToImage(108);
}

std::unique_ptr<TDIBImage> Coffee() {
  TCanvas c(640, 480);
  c.Paint([&](int x, int y, TColor& col) {  // grey cloth
    const float n = (Smooth(x, y, 8, 151) - 0.5f) * 10 + (Hash01(x, y, 152) - 0.5f) * 6;
    col = {200 + n, 200 + n, 200 + n};
    return true;
  });
  c.Cylinder(220, 100, 420, 400, {150, 45, 40}, 153);              // the can
  c.Cylinder(220, 180, 420, 290, {245, 245, 240}, 154);            // its white label
  c.Cylinder(220, 210, 420, 260, {110, 70, 40}, 155);              // brown band: coffee
  c.Ellipse(320, 100, 100, 18, {170, 170, 175}, 4, 156);           // lid
  c.Box(0, 400, 640, 480, {20, 20, 22}, 6, 157);                   // black shadow under the table edge
  c.Apply([](TColor v) { return TColor{v.R * 0.95f + 4, v.G * 0.74f, v.B * 0.48f}; });  // lamp light
  return c.ToImage(109);
}

std::unique_ptr<TDIBImage> Toys() {
  TCanvas c(640, 480, {235, 232, 225});
  c.VerticalGradient(0, 480, {240, 238, 232}, {215, 212, 205});
  c.Box(60, 180, 200, 320, {210, 40, 40}, 8, 161);      // red block
  c.Box(240, 200, 360, 320, {40, 150, 60}, 8, 162);     // green block
  c.Box(400, 160, 560, 320, {40, 70, 190}, 8, 163);     // blue block
  c.Ellipse(300, 400, 60, 40, {230, 200, 40}, 8, 164);  // yellow ball
  c.Ellipse(140, 400, 40, 34, {210, 40, 40}, 8, 165);   // red ball
  return c.ToImage(110);
}

std::unique_ptr<TDIBImage> Letter() {
  TCanvas c(560, 720);
  c.Paint([&](int x, int y, TColor& col) {  // yellowed, uneven paper
    const float n = (Smooth(x, y, 50, 171) - 0.5f) * 18;
    col = {222 + n, 204 + n, 150 + n * 0.7f};
    return true;
  });
  c.TextLines(60, 60, 500, 110, 14, {50, 45, 40}, 172);   // heading
  c.TextLines(60, 150, 500, 640, 12, {70, 62, 55}, 173);  // text
  c.Box(380, 660, 500, 664, {40, 50, 110}, 2, 174);       // signature line
  return c.ToImage(111);
}

// The panorama: one wide landscape in three frames overlapping by 150 pixels.
std::unique_ptr<TDIBImage> PanoramaFrame(int i) {
  TCanvas c(600, 400);
  Landscape(c, i * 450);
  c.Apply(Cast(0.92f, 0.96f, 1.04f, 6));
  return c.ToImage(200);  // the same noise everywhere would not follow the view; a frame is a frame
}

// Blue cornflowers in a jug on a white tablecloth by lamplight. The lamp
// warms everything; on top of that the flowers' blue photographs violet,
// a fault of their own that no correction of the whole picture removes.
std::unique_ptr<TDIBImage> Cornflowers() {
  TCanvas c(640, 480);
  c.VerticalGradient(0, 330, {190, 200, 205}, {170, 180, 185});  // wall
  c.Box(0, 330, 640, 480, {238, 238, 234}, 5, 131);                // tablecloth
  c.Cylinder(270, 230, 370, 400, {200, 150, 90}, 132);             // an earthenware jug
  c.Box(300, 120, 304, 232, {70, 120, 50}, 2, 133);                // stems
  c.Box(338, 110, 342, 232, {70, 120, 50}, 2, 134);
  c.Box(318, 150, 322, 232, {70, 120, 50}, 2, 135);
  const TColor violet{110, 80, 200};  // what the camera made of the blue
  c.Ellipse(290, 120, 34, 30, violet, 10, 136);
  c.Ellipse(350, 105, 32, 30, violet, 10, 137);
  c.Ellipse(320, 150, 30, 26, violet, 10, 138);
  c.Ellipse(255, 165, 26, 24, violet, 10, 139);
  c.Ellipse(385, 160, 28, 24, violet, 10, 140);
  c.Ellipse(470, 420, 60, 14, {60, 110, 45}, 6, 141);              // a cut leaf on the cloth
  c.Apply(MildLampCast());
  return c.ToImage(131);
}

std::unique_ptr<TDIBImage> Series(bool second) {
  TCanvas c(640, 480);
  Room(c, second ? 221 : 211, !second);
  c.Apply(MildLampCast());
  return c.ToImage(second ? 122 : 121);
}

}  // namespace

const std::vector<TBuiltInPicture>& BuiltInPictures() {
  static const std::vector<TBuiltInPicture> pictures = {
      {"Daylight.jpg", "a landscape with a cold, hazy daylight cast", Daylight},
      {"Grass.jpg", "a lawn faded to a dry yellow-grey, a bench and a red ball", Grass},
      {"Fruit.bmp", "fruit on a plate under a greenish fluorescent cast", Fruit},
      {"Mug.tif", "a blue mug on a desk, dark and yellowish", Mug},
      {"Vase.jpg", "a white vase with flowers before a busy wallpaper, magenta cast", Vase},
      {"Fog.jpg", "a white boat in haze: no black, no white", Fog},
      {"Lamp.jpg", "a white wall, a sheet of paper and a cup under an incandescent lamp", Lamp},
      {"Dusk.jpg", "a room at dusk: dark and flat, a white window frame", Dusk},
      {"Coffee.jpg", "a red coffee can with a white label on light grey cloth under a lamp", Coffee},
      {"Toys.bmp", "coloured blocks and balls on a light table", Toys},
      {"Letter.tif", "a letter on yellowed paper", Letter},
      {"Panorama1.jpg", "a wide landscape, left frame", [] { return PanoramaFrame(0); }},
      {"Panorama2.jpg", "a wide landscape, middle frame (overlaps both)", [] { return PanoramaFrame(1); }},
      {"Panorama3.jpg", "a wide landscape, right frame", [] { return PanoramaFrame(2); }},
      {"Series1.jpg", "a still life under an incandescent lamp, first of a series", [] { return Series(false); }},
      {"Series2.bmp", "the same lamp, another still life", [] { return Series(true); }},
      {"Cornflowers.jpg", "blue cornflowers photographed violet, in a jug by lamplight", Cornflowers},
  };
  return pictures;
}

std::string WriteBuiltInPictures(const std::string& folder, const std::string& libraryFolder) {
  for (const TBuiltInPicture& p : BuiltInPictures()) {
    std::unique_ptr<TDIBImage> image = p.Draw();
    if (!image) return "cannot draw " + p.FileName;
    const std::string path = folder + p.FileName;
    const std::string ext = p.FileName.substr(p.FileName.rfind('.'));
    int code = 0;
    if (ext == ".bmp")
      code = WriteBitmapFile(path, image->Header, image->Bits);
    else if (ext == ".jpg")
      code = WriteJpegFile(path, *image, 90);
    else
      code = WriteTiffFile(path, *image, {}, false, libraryFolder);
    if (code != 0) return "cannot write " + path + " (code " + std::to_string(code) + ")";
  }
  return {};
}
