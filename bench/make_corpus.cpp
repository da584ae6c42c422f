// Writes the benchmark corpus as binary PPM pictures (P6, red green blue):
//   photo     blurred fractal noise: octaves of smooth value noise, as the
//             soft, correlated colours of a photograph
//   scan      a document scan: paper with scanner noise, lines of dark text
//             strokes and a coloured logo
//   gradient  smooth ramps, no noise
//   noise     every byte random
// Usage: make_corpus KIND WIDTH HEIGHT OUT.ppm
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/WorkerPool.h"

namespace {
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Smooth value noise in 0..1 at (x, y) for a grid of `cell` pixels.
float ValueNoise(float x, float y, uint32_t seed) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  auto at = [&](int i, int j) {
    return static_cast<float>(Hash(static_cast<uint32_t>(i) * 73856093u ^ static_cast<uint32_t>(j) * 19349663u ^ seed) &
                              0xFFFF) /
           65535.0f;
  };
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

uint8_t Clamp(float v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lrint(v)), 0, 255)); }

void Photo(int w, int h, int y, uint8_t* row) {
  const float scale = static_cast<float>(std::max(w, h)) / 6.0f;  // the largest features: a sixth of the picture
  std::minstd_rand rng(static_cast<uint32_t>(y) * 2654435761u + 1);
  for (int x = 0; x < w; ++x) {
    float c[3];
    for (int ch = 0; ch < 3; ++ch) {
      float v = 0, amp = 0.5f, f = 1.0f / scale;
      for (int o = 0; o < 6; ++o, amp *= 0.5f, f *= 2.0f)
        v += amp * ValueNoise(x * f, y * f, static_cast<uint32_t>(ch * 1000 + o));
      c[ch] = v;
    }
    // Colours correlated as in a photograph: a common brightness and a tint.
    const float light = 40 + 200 * c[0];
    const int n = static_cast<int>(rng() % 5) - 2;  // sensor noise
    row[3 * x] = Clamp(light * (0.75f + 0.5f * c[1]) + n);
    row[3 * x + 1] = Clamp(light * (0.8f + 0.3f * c[2]) + n);
    row[3 * x + 2] = Clamp(light * (1.2f - 0.5f * c[1]) + n);
  }
}

void Scan(int w, int h, int y, uint8_t* row) {
  const int unit = std::max(2, w / 400);  // stroke width and glyph size follow the page width
  const int line = 12 * unit, glyph = 5 * unit;
  std::minstd_rand rng(static_cast<uint32_t>(y) * 2654435761u + 7);
  const int top = h / 8, logo = std::min(w, h) / 10;
  const int cx = w - logo * 2, cy = logo * 2;
  for (int x = 0; x < w; ++x) {
    int r = 236, g = 233, b = 224;  // paper
    const int ly = (y - top) % line, lineNo = (y - top) / line;
    const int gx = (x - w / 12) / glyph, gy = ly;
    if (y >= top && y < h - h / 10 && x >= w / 12 && x < w - w / 12 && ly < 7 * unit) {
      const uint32_t k = Hash(static_cast<uint32_t>(lineNo * 100003 + gx));
      const bool space = k % 7 == 0;
      const int sx = (x - w / 12) % glyph;
      // Strokes of a glyph: a vertical, maybe a bar and a bowl-like pair.
      const bool vertical = sx < unit && (k & 2);
      const bool right = sx >= 3 * unit && sx < 4 * unit && (k & 4);
      const bool bar = (gy >= 3 * unit && gy < 4 * unit && sx < 4 * unit && (k & 8)) ||
                       (gy < unit && sx < 4 * unit && (k & 16)) || (gy >= 6 * unit && sx < 4 * unit && (k & 32));
      if (!space && (vertical || right || bar)) r = 32, g = 30, b = 38;
    }
    const int dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy < logo * logo) {  // the logo: a red to blue disc with a ring
      const int d2 = dx * dx + dy * dy;
      const bool ring = d2 > (logo * 3 / 4) * (logo * 3 / 4) && d2 < (logo * 5 / 6) * (logo * 5 / 6);
      r = ring ? 250 : 200 - 120 * (dx + logo) / (2 * logo);
      g = ring ? 200 : 40;
      b = ring ? 30 : 60 + 150 * (dy + logo) / (2 * logo);
    }
    const int n = static_cast<int>(rng() % 7) - 3;  // scanner noise
    row[3 * x] = Clamp(static_cast<float>(r + n));
    row[3 * x + 1] = Clamp(static_cast<float>(g + n));
    row[3 * x + 2] = Clamp(static_cast<float>(b + n));
  }
}

void Gradient(int w, int h, int y, uint8_t* row) {
  for (int x = 0; x < w; ++x) {
    row[3 * x] = static_cast<uint8_t>(20 + int64_t{x} * 220 / w);
    row[3 * x + 1] = static_cast<uint8_t>(30 + int64_t{y} * 200 / h);
    row[3 * x + 2] = static_cast<uint8_t>(230 - (int64_t{x} + y) * 200 / (int64_t{w} + h));
  }
}

void Noise(int w, int, int y, uint8_t* row) {
  std::mt19937 rng(static_cast<uint32_t>(y) + 99);
  for (int i = 0; i < 3 * w; ++i) row[i] = static_cast<uint8_t>(rng());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_corpus photo|scan|gradient|noise WIDTH HEIGHT OUT.ppm\n");
    return 2;
  }
  const std::string kind = argv[1];
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  void (*make)(int, int, int, uint8_t*) = kind == "photo"      ? Photo
                                          : kind == "scan"     ? Scan
                                          : kind == "gradient" ? Gradient
                                          : kind == "noise"    ? Noise
                                                               : nullptr;
  if (!make || w < 1 || h < 1) {
    std::fprintf(stderr, "make_corpus: unknown kind or size\n");
    return 2;
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * 3 * static_cast<size_t>(h));
  TWorkerPool::Shared().RunBands(h, [&](int first, int end) {
    for (int y = first; y < end; ++y) make(w, h, y, pixels.data() + static_cast<size_t>(y) * 3 * static_cast<size_t>(w));
  });
  FILE* f = std::fopen(argv[4], "wb");
  if (!f) {
    std::perror(argv[4]);
    return 1;
  }
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  const bool ok = std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "make_corpus: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
