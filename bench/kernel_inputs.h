// The foregrounds the key-and-blend kernel is measured on, natively and as WebAssembly, each with
// its threshold pair: the generated picture of the frames benchmark and the extreme cases (2000 x
// 1000 pixels with no header and no padding), and, where the benchmark is given one, a photographed
// shot (bench/photo_shot.py) at the pair the suggestion gives it, at 0 255 (every pixel that is not
// plainly opaque partly transparent) and at 254 255 (nearly every pixel opaque).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "keying.h"
#include "pictures.h"
#include "shot.h"

namespace kernel_inputs {

struct Case {
  std::string name;
  std::int32_t width = 0;            // pixels a row; the kernel is called row by row
  std::vector<std::uint8_t> pixels;  // rows of 3 * width bytes
  std::int32_t thdmin = 0;
  std::int32_t thdmax = 0;
};

inline std::string pairName(std::int32_t thdmin, std::int32_t thdmax) {
  return std::to_string(thdmin) + "-" + std::to_string(thdmax);
}

// The cases, the shot's when `shotPath` is not empty.
inline std::vector<Case> cases(const std::string& shotPath) {
  constexpr std::int32_t kWidth = 2000;
  constexpr std::int32_t kHeight = 1000;
  std::vector<Case> all;
  const std::vector<std::uint8_t> file = pictures::foreground(kWidth, kHeight);
  all.push_back({"generated/40-140", kWidth, {file.begin() + 54, file.end()}, 40, 140});
  const char* const extremes[] = {"backdrop", "subject", "noise"};
  for (int kind = 0; kind < 3; ++kind) {
    std::vector<std::uint8_t> pixels(3 * std::size_t{kWidth} * kHeight);
    std::mt19937 random(1);
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
      switch (kind) {
        case 0:  // backdrop only
          pixels[i] = 230, pixels[i + 1] = 50, pixels[i + 2] = 40;
          break;
        case 1:  // subject only
          pixels[i] = 40, pixels[i + 1] = 160, pixels[i + 2] = 70;
          break;
        default:  // noise: every pixel a coin toss between the three cases
          for (int c = 0; c < 3; ++c) {
            pixels[i + c] = static_cast<std::uint8_t>(random());
          }
      }
    }
    all.push_back({std::string(extremes[kind]) + "/40-140", kWidth, pixels, 40, 140});
  }
  if (!shotPath.empty()) {
    const shot::Shot photo = shot::read(shotPath);
    const bluekey::Suggestion pair = shot::suggestedPair(photo);
    if (pair.found) {
      all.push_back({"shot/" + pairName(pair.thdmin, pair.thdmax), photo.width, photo.pixels,
                     pair.thdmin, pair.thdmax});
    }
    all.push_back({"shot/0-255", photo.width, photo.pixels, 0, 255});
    all.push_back({"shot/254-255", photo.width, photo.pixels, 254, 255});
  }
  return all;
}

// Keys and blends the whole case into `background` once, row by row.
inline void keyAll(const Case& c, std::vector<std::uint8_t>& background,
                   const bluekey::KeyTable& table) {
  const std::size_t rowBytes = 3 * std::size_t(c.width);
  for (std::size_t at = 0; at < c.pixels.size(); at += rowBytes) {
    bluekey::keyAndBlend(background.data() + at, c.pixels.data() + at, std::size_t(c.width), table);
  }
}

}  // namespace kernel_inputs
