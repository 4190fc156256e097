// A shot for the suggestion's tests and benchmarks: a foreground's pixels, read from a bitmap (a
// photographed shot, bench/photo_shot.py, or one of bench/suggest's) or drawn by a test, with its
// true matte where that is known; the threshold pair that the suggestion gives it; and the matte
// error of a pair against the true matte, with the best pair there is, found by scoring every pair
// exactly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap.h"
#include "fixtures.h"
#include "keying.h"
#include "suggest.h"

namespace shot {

struct Shot {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;  // BGR, its rows in stored order, without their padding
  std::vector<std::uint8_t> truth;   // the true opacity of each pixel, in that order; or none
};

// The shot's pixels, as the suggestion reads them.
inline bluekey::SuggestPixels pixelsOf(const Shot& shot) {
  return {shot.pixels.data(), shot.width, shot.height, 3 * std::int64_t(shot.width)};
}

// Reads the shot in the bitmap at `path` (a whole bottom-up 24-bit one); what is wrong with it, or
// "".
inline std::string readBitmap(const std::string& path, Shot& shot) {
  const std::vector<std::uint8_t> file = fixtures::readFile(path);
  bluekey::ByteSource source = bluekey::memorySource(file.data(), file.size());
  bluekey::BitmapHeader header;
  bluekey::BitmapLayout layout;
  if (!bluekey::readHeader(source, header)) {
    return "no header";
  }
  if (const std::string problem = bluekey::describeBitmap(header, layout); !problem.empty()) {
    return problem;
  }
  if (layout.height <= 0) {
    return "stored top-down";
  }
  if (file.size() < bluekey::pixelEnd(layout)) {
    return "cut short";
  }
  shot = Shot{};
  shot.width = layout.width;
  shot.height = layout.height;
  const std::size_t rowBytes = 3 * std::size_t(layout.width);
  for (std::int32_t row = 0; row < layout.height; ++row) {
    const auto at = file.begin() + std::ptrdiff_t(layout.pixelOffset + row * layout.stride);
    shot.pixels.insert(shot.pixels.end(), at, at + std::ptrdiff_t(rowBytes));
  }
  return "";
}

// The shot in the bitmap at `path`; ends the program with a message when it is not one.
inline Shot read(const std::string& path) {
  Shot shot;
  if (const std::string problem = readBitmap(path, shot); !problem.empty()) {
    std::fprintf(stderr, "%s: not a whole bottom-up 24-bit bitmap: %s\n", path.c_str(),
                 problem.c_str());
    std::exit(1);
  }
  return shot;
}

// The thresholds that the suggestion gives for the shot: the one place that asks for them.
inline bluekey::Suggestion suggestedPair(const Shot& shot) {
  return bluekey::suggestThresholds(pixelsOf(shot));
}

// The mean absolute difference of bluekey's opacity at a pair from the shot's true matte, in
// levels of 255, for any pair; and the best pair there is.
struct Scorer {
  std::uint64_t pixels = 0;
  // present[level]: whether the shot has pixels of that blueness; cost[level * 256 + opacity]: the
  // sum of |opacity - truth| over them.
  std::vector<std::uint8_t> present;
  std::vector<std::uint64_t> cost;

  explicit Scorer(const Shot& shot)
      : pixels(shot.truth.size()),
        present(bluekey::kBluenessLevels, 0),
        cost(bluekey::kBluenessLevels * 256, 0) {
    std::vector<std::uint64_t> count(bluekey::kBluenessLevels * 256, 0);  // [level * 256 + truth]
    for (std::size_t i = 0; i < shot.truth.size(); ++i) {
      const std::uint8_t* p = shot.pixels.data() + 3 * i;
      ++count[bluekey::bluenessLevel(bluekey::blueness(p[0], p[1], p[2])) * 256 + shot.truth[i]];
    }
    for (std::size_t level = 0; level < bluekey::kBluenessLevels; ++level) {
      for (int t = 0; t < 256; ++t) {
        if (const std::uint64_t n = count[level * 256 + std::size_t(t)]; n != 0) {
          present[level] = 1;
          for (int o = 0; o < 256; ++o) {
            cost[level * 256 + std::size_t(o)] += n * std::uint64_t(std::abs(o - t));
          }
        }
      }
    }
  }

  double error(std::int32_t thdmin, std::int32_t thdmax) const {
    const bluekey::KeyTable table = bluekey::makeKeyTable(thdmin, thdmax);
    std::uint64_t sum = 0;
    for (std::size_t level = 0; level < bluekey::kBluenessLevels; ++level) {
      if (present[level] != 0) {
        sum += cost[level * 256 + table.opacity[level]];
      }
    }
    return double(sum) / double(pixels);
  }

  // The pair of least error, the first met with thdmax from 1 up and, for each, thdmin from 0 up.
  struct Pair {
    std::int32_t thdmin = 0;
    std::int32_t thdmax = 1;
    double error = 0;
  };
  Pair best() const {
    Pair best{0, 1, error(0, 1)};
    for (std::int32_t thdmax = 1; thdmax <= 255; ++thdmax) {
      for (std::int32_t thdmin = 0; thdmin < thdmax; ++thdmin) {
        if (const double e = error(thdmin, thdmax); e < best.error) {
          best = {thdmin, thdmax, e};
        }
      }
    }
    return best;
  }

  // The error of the pair that the suggestion gave, or of 0 255 where it found none.
  double errorOf(const bluekey::Suggestion& s) const {
    return s.found ? error(s.thdmin, s.thdmax) : error(0, 255);
  }
};

}  // namespace shot
