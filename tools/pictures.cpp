/*
 * Builds two repeatable test pictures pixel by pixel through fixtures::bitmap. The background is a
 * sky gradient with a sun disc and sine-shaped hills. The foreground is a blue backdrop with a
 * trunk and three round crowns, blended in by how much they cover each point. Each picture gets a
 * fresh Noise with the same starting state, so equal sizes give equal bytes. Coordinates are pixel
 * centres scaled to 0..1, and row 0 maps to v near 1, the bottom.
 */
#include "pictures.h"

#include <cmath>

#include "fixtures.h"

namespace pictures {

namespace {

using fixtures::Pixel;

std::uint8_t clampByte(double v) {
  // The value is clamped before rounding, so 255.6 gives 255 and -3 gives 0.
  return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

Pixel mix(Pixel a, Pixel b, double t) {  // t = 0 gives a, 1 gives b
  return {clampByte(a.b + (b.b - a.b) * t), clampByte(a.g + (b.g - a.g) * t),
          clampByte(a.r + (b.r - a.r) * t)};
}

// u, v in 0..1 from the top-left corner; aspect is width / height.
Pixel sky(double u, double v, double aspect) {
  const Pixel skyTop{150, 60, 40}, skyLow{120, 170, 250};
  Pixel p = mix(skyTop, skyLow, v);
  // The horizontal distance is scaled by the aspect ratio, so the sun is round in pixels.
  const double sun = std::hypot((u - 0.72) * aspect, v - 0.35);
  if (sun < 0.09) {
    p = mix(p, Pixel{120, 230, 255}, std::fmin(1.0, (0.09 - sun) * 60));
  }
  const double hill = 0.62 + 0.08 * std::sin(u * 7.0) + 0.04 * std::sin(u * 17.0 + 1.0);
  if (v > hill) {
    p = mix(Pixel{40, 110, 60}, Pixel{20, 60, 30}, (v - hill) / (1.0 - hill + 1e-9));
  }
  return p;
}

// How much of the tree covers a point, 0..1, with an edge a few hundredths wide.
double treeCover(double u, double v) {
  const double crowns[][3] = {{0.5, 0.35, 0.25}, {0.33, 0.45, 0.17}, {0.67, 0.45, 0.17}};
  double cover = 0;
  for (const auto& c : crowns) {
    const double d = std::hypot(u - c[0], v - c[1]);
    // Cover ramps from 0 at a crown's radius to 1 at 0.04 inside it, and the strongest crown wins.
    cover = std::fmax(cover, std::fmin(1.0, std::fmax(0.0, (c[2] - d) / 0.04)));
  }
  return cover;
}

double trunkCover(double u, double v) {
  if (v < 0.5) {
    return 0;
  }
  return std::fmin(1.0, std::fmax(0.0, (0.07 - std::fabs(u - 0.5)) / 0.02));
}

// Sensor noise: a cheap triangular spread of -7..7 per channel.
struct Noise {
  std::uint32_t state = 2463534242u;
  int next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // xorshift32 is used here. Two 3-bit values (0..14 together) minus 7 give -7..7, with 0 the
    // most likely.
    return static_cast<int>((state & 7) + ((state >> 3) & 7)) - 7;
  }
  Pixel operator()(Pixel p) {
    return {clampByte(p.b + next()), clampByte(p.g + next()), clampByte(p.r + next())};
  }
};

}  // namespace

std::vector<std::uint8_t> background(std::int32_t width, std::int32_t height) {
  Noise noisy;
  return fixtures::bitmap(width, height, [&](std::int32_t x, std::int32_t row) {
    return noisy(sky((x + 0.5) / width, 1.0 - (row + 0.5) / height, double(width) / height));
  });
}

std::vector<std::uint8_t> foreground(std::int32_t width, std::int32_t height) {
  Noise noisy;
  return fixtures::bitmap(width, height, [&](std::int32_t x, std::int32_t row) {
    const double u = (x + 0.5) / width, v = 1.0 - (row + 0.5) / height;
    const Pixel backdrop{225, 60, 35};
    const Pixel leaves = mix(Pixel{40, 170, 70}, Pixel{20, 110, 40}, v);
    const Pixel bark{30, 65, 105};
    Pixel p = mix(backdrop, bark, trunkCover(u, v));
    p = mix(p, leaves, treeCover(u, v));
    return noisy(p);
  });
}

}  // namespace pictures
