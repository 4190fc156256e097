// Makes a pair of pictures for bluekey: a background (sky, sun and hills) and a foreground shot in
// front of a blue backdrop (a tree with a soft edge, with sensor noise everywhere).
//
//   make_pictures BACKGROUND.bmp W1 H1 FOREGROUND.bmp W2 H2
//
// The same sizes always give the same bytes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "fixtures.h"

namespace {

using fixtures::Pixel;

std::uint8_t clampByte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

Pixel mix(Pixel a, Pixel b, double t) {  // t = 0 gives a, 1 gives b
  return {clampByte(a.b + (b.b - a.b) * t), clampByte(a.g + (b.g - a.g) * t),
          clampByte(a.r + (b.r - a.r) * t)};
}

// u, v in 0..1 from the top-left corner; aspect is width / height.
Pixel background(double u, double v, double aspect) {
  const Pixel skyTop{150, 60, 40}, skyLow{120, 170, 250};
  Pixel p = mix(skyTop, skyLow, v);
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

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: make_pictures BACKGROUND.bmp W1 H1 FOREGROUND.bmp W2 H2\n");
    return 2;
  }
  const int w1 = std::atoi(argv[2]), h1 = std::atoi(argv[3]);
  const int w2 = std::atoi(argv[5]), h2 = std::atoi(argv[6]);
  if (w1 <= 0 || h1 <= 0 || w2 <= 0 || h2 <= 0) {
    std::fprintf(stderr, "make_pictures: sizes must be positive\n");
    return 2;
  }
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 4.0);
  auto noisy = [&](Pixel p) {
    return Pixel{clampByte(p.b + noise(random)), clampByte(p.g + noise(random)),
                 clampByte(p.r + noise(random))};
  };
  const auto bg = fixtures::bitmap(w1, h1, [&](std::int32_t x, std::int32_t row) {
    return noisy(background((x + 0.5) / w1, 1.0 - (row + 0.5) / h1, double(w1) / h1));
  });
  const auto fg = fixtures::bitmap(w2, h2, [&](std::int32_t x, std::int32_t row) {
    const double u = (x + 0.5) / w2, v = 1.0 - (row + 0.5) / h2;
    const Pixel backdrop{225, 60, 35};
    const Pixel leaves = mix(Pixel{40, 170, 70}, Pixel{20, 110, 40}, v);
    const Pixel bark{30, 65, 105};
    Pixel p = mix(backdrop, bark, trunkCover(u, v));
    p = mix(p, leaves, treeCover(u, v));
    return noisy(p);
  });
  if (!write(argv[1], bg) || !write(argv[4], fg)) {
    std::perror("make_pictures");
    return 1;
  }
  return 0;
}
