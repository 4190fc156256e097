// Checks that hold a key-and-blend kernel to the scalar one, byte for byte, over the whole space of
// its inputs: every blueness at every threshold pair, and every opacity with every pair of
// foreground and background byte. Each returns "" when the two agree, or what differs first. Used
// by the unit tests, natively, and by the WebAssembly build's test under node.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "keying.h"

namespace kernel_checks {

// The kernels this processor runs, the scalar one first.
inline std::vector<bluekey::KeyKernel> kernelsThatRun() {
  std::vector<bluekey::KeyKernel> kernels;
  for (const bluekey::KeyKernel kernel :
       {bluekey::KeyKernel::kScalar, bluekey::KeyKernel::kSse2, bluekey::KeyKernel::kAvx2,
        bluekey::KeyKernel::kSimd128}) {
    if (bluekey::keyKernelRuns(kernel)) {
      kernels.push_back(kernel);
    }
  }
  return kernels;
}

// Blends `foreground` into a copy of `background` with `kernel` and with the scalar kernel; ""
// when the two copies are equal, else where they first differ.
inline std::string sameAsScalar(bluekey::KeyKernel kernel,
                                const std::vector<std::uint8_t>& foreground,
                                const std::vector<std::uint8_t>& background,
                                const bluekey::KeyTable& table, const std::string& what) {
  std::vector<std::uint8_t> expected = background;
  std::vector<std::uint8_t> got = background;
  const std::size_t pixels = foreground.size() / 3;
  bluekey::keyAndBlendWith(bluekey::KeyKernel::kScalar, expected.data(), foreground.data(), pixels,
                           table);
  bluekey::keyAndBlendWith(kernel, got.data(), foreground.data(), pixels, table);
  const auto differ = std::mismatch(got.begin(), got.end(), expected.begin());
  if (differ.first == got.end()) {
    return "";
  }
  const std::size_t at = static_cast<std::size_t>(differ.first - got.begin()) / 3 * 3;
  return std::string(bluekey::keyKernelName(kernel)) + ", " + what + ", thd " +
         std::to_string(table.thdmin) + ".." + std::to_string(table.thdmax) + ": pixel " +
         std::to_string(at / 3) + " (" + std::to_string(foreground[at]) + "," +
         std::to_string(foreground[at + 1]) + "," + std::to_string(foreground[at + 2]) +
         ") over (" + std::to_string(background[at]) + "," + std::to_string(background[at + 1]) +
         "," + std::to_string(background[at + 2]) + ") gives (" + std::to_string(got[at]) + "," +
         std::to_string(got[at + 1]) + "," + std::to_string(got[at + 2]) +
         "), the scalar kernel (" + std::to_string(expected[at]) + "," +
         std::to_string(expected[at + 1]) + "," + std::to_string(expected[at + 2]) + ")";
}

// A pixel of the given blueness (-255..255), its other freedoms (the mean of red and green, the
// odd half of their sum, the split between them) drawn at random.
inline void randomPixelOfBlueness(std::mt19937& random, std::int32_t blue, std::uint8_t* pixel) {
  const std::int32_t low = std::max(0, -blue);
  const std::int32_t high = std::min(255, 255 - blue);
  const std::int32_t s = low + static_cast<std::int32_t>(random() % std::uint32_t(high - low + 1));
  const std::int32_t sum = std::min(510, 2 * s + static_cast<std::int32_t>(random() % 2));
  const std::int32_t least = std::max(0, sum - 255);
  const std::int32_t g =
      least + static_cast<std::int32_t>(random() % std::uint32_t(std::min(sum, 255) - least + 1));
  pixel[0] = static_cast<std::uint8_t>(blue + s);
  pixel[1] = static_cast<std::uint8_t>(g);
  pixel[2] = static_cast<std::uint8_t>(sum - g);
}

// Every blueness against every threshold pair, in two rows: one pixel of each blueness in order
// (blue alone, or equal red and green, over white: the output shows each opacity plainly, and the
// groups at either end are all opaque or all transparent), and rows of every blueness drawn at
// random and shuffled over random backgrounds (mixed groups of every kind).
inline std::string everyBluenessAtEveryPair(bluekey::KeyKernel kernel) {
  constexpr std::int32_t kLevels = static_cast<std::int32_t>(bluekey::kBluenessLevels);
  std::vector<std::uint8_t> ordered(3 * bluekey::kBluenessLevels);
  for (std::int32_t level = 0; level < kLevels; ++level) {
    const std::int32_t blue = bluekey::kLeastBlueness + level;
    std::uint8_t* p = &ordered[3 * std::size_t(level)];
    p[0] = static_cast<std::uint8_t>(std::max(blue, 0));
    p[1] = p[2] = static_cast<std::uint8_t>(std::max(-blue, 0));
  }
  const std::vector<std::uint8_t> white(ordered.size(), 255);
  std::mt19937 random(26);
  std::vector<std::uint8_t> shuffled;
  std::vector<std::uint8_t> shuffledBackground;
  for (int copy = 0; copy < 3; ++copy) {
    std::vector<std::int32_t> order(bluekey::kBluenessLevels);
    for (std::int32_t level = 0; level < kLevels; ++level) {
      order[std::size_t(level)] = bluekey::kLeastBlueness + level;
    }
    std::shuffle(order.begin(), order.end(), random);
    for (const std::int32_t blue : order) {
      std::uint8_t pixel[3];
      randomPixelOfBlueness(random, blue, pixel);
      shuffled.insert(shuffled.end(), pixel, pixel + 3);
      for (int c = 0; c < 3; ++c) {
        shuffledBackground.push_back(static_cast<std::uint8_t>(random()));
      }
    }
  }
  for (std::int32_t thdmin = 0; thdmin < 256; ++thdmin) {
    for (std::int32_t thdmax = thdmin + 1; thdmax < 256; ++thdmax) {
      const bluekey::KeyTable table = bluekey::makeKeyTable(thdmin, thdmax);
      std::string problem = sameAsScalar(kernel, ordered, white, table, "every blueness in order");
      if (problem.empty()) {
        problem =
            sameAsScalar(kernel, shuffled, shuffledBackground, table, "every blueness shuffled");
      }
      if (!problem.empty()) {
        return problem;
      }
    }
  }
  return "";
}

// Every opacity against every pair of foreground and background byte: for each opacity 1..254, a
// threshold pair and a blueness that give it, and a row of pixels of that blueness with every green
// over every background byte (on each channel); for 255 and 0, every byte of a grey or of a blue
// over every background byte, each beside a partly transparent pixel so that the groups are mixed.
inline std::string everyOpacityAndBytePair(bluekey::KeyKernel kernel) {
  // Bluenesses 1..128 leave room for any green: blue = blueness + floor(green / 2) <= 255.
  struct Way {
    bool found = false;
    std::int32_t thdmin = 0, thdmax = 0, blue = 0;
  };
  Way ways[256];
  for (std::int32_t thdmin = 0; thdmin < 256; ++thdmin) {
    for (std::int32_t thdmax = thdmin + 1; thdmax < 256; ++thdmax) {
      for (std::int32_t blue = std::max(1, thdmin + 1); blue <= std::min(128, thdmax - 1); ++blue) {
        Way& way = ways[bluekey::opacityOfBlueness(blue, thdmin, thdmax)];
        if (!way.found) {
          way = {true, thdmin, thdmax, blue};
        }
      }
    }
  }
  std::vector<std::uint8_t> foreground;
  std::vector<std::uint8_t> background;
  for (std::int32_t m = 1; m < 255; ++m) {
    if (!ways[m].found) {
      return "no threshold pair gives opacity " + std::to_string(m) + " at a blueness of 1..128";
    }
    foreground.clear();
    background.clear();
    for (std::int32_t green = 0; green < 256; ++green) {
      for (std::int32_t back = 0; back < 256; ++back) {
        foreground.insert(foreground.end(), {static_cast<std::uint8_t>(ways[m].blue + green / 2),
                                             static_cast<std::uint8_t>(green), 0});
        background.insert(background.end(),
                          {static_cast<std::uint8_t>(back), static_cast<std::uint8_t>(255 - back),
                           static_cast<std::uint8_t>(back ^ 0x5A)});
      }
    }
    const std::string problem = sameAsScalar(kernel, foreground, background,
                                             bluekey::makeKeyTable(ways[m].thdmin, ways[m].thdmax),
                                             "opacity " + std::to_string(m));
    if (!problem.empty()) {
      return problem;
    }
  }
  // Opaque greys (blueness 0) and transparent blues (blueness 255) at 0 255, each followed by a
  // pixel of blueness 100 (opacity 155).
  for (const bool opaque : {true, false}) {
    foreground.clear();
    background.clear();
    for (std::int32_t byte = 0; byte < 256; ++byte) {
      for (std::int32_t back = 0; back < 256; ++back) {
        const auto f = static_cast<std::uint8_t>(byte);
        if (opaque) {
          foreground.insert(foreground.end(), {f, f, f});
        } else {
          foreground.insert(foreground.end(), {255, 0, 0});
        }
        foreground.insert(foreground.end(), {100, 0, 0});
        background.insert(
            background.end(),
            {static_cast<std::uint8_t>(back), static_cast<std::uint8_t>(255 - back),
             static_cast<std::uint8_t>(back ^ 0x5A), f, static_cast<std::uint8_t>(back), 7});
      }
    }
    const std::string problem =
        sameAsScalar(kernel, foreground, background, bluekey::makeKeyTable(0, 255),
                     opaque ? "opacity 255" : "opacity 0");
    if (!problem.empty()) {
      return problem;
    }
  }
  return "";
}

}  // namespace kernel_checks
