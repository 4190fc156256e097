// A photographed shot for the benchmarks (bench/photo_shot.py makes one), read from its bitmap, and
// the threshold pair that the suggestion gives for it.
#pragma once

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
  std::vector<std::uint8_t> pixels;  // its rows in stored order, without their padding
};

// The shot in the bitmap at `path`; ends the program with a message when it is not one.
inline Shot read(const std::string& path) {
  const std::vector<std::uint8_t> file = fixtures::readFile(path);
  bluekey::ByteSource source = bluekey::memorySource(file.data(), file.size());
  bluekey::BitmapHeader header;
  bluekey::BitmapLayout layout;
  const bool read = bluekey::readHeader(source, header);
  const std::string problem = read ? bluekey::describeBitmap(header, layout) : "no header";
  if (!problem.empty() || layout.height <= 0 || file.size() < bluekey::pixelEnd(layout)) {
    std::fprintf(stderr, "%s: not a whole bottom-up 24-bit bitmap: %s\n", path.c_str(),
                 problem.c_str());
    std::exit(1);
  }
  Shot shot;
  shot.width = layout.width;
  shot.height = layout.height;
  const std::size_t rowBytes = 3 * std::size_t(layout.width);
  for (std::int32_t row = 0; row < layout.height; ++row) {
    const auto at = file.begin() + std::ptrdiff_t(layout.pixelOffset + row * layout.stride);
    shot.pixels.insert(shot.pixels.end(), at, at + std::ptrdiff_t(rowBytes));
  }
  return shot;
}

// The thresholds that the suggestion gives for the shot: the one place that asks for them.
inline bluekey::Suggestion suggestedPair(const Shot& shot) {
  return bluekey::suggestThresholds(
      {shot.pixels.data(), shot.width, shot.height, 3 * std::int64_t(shot.width)});
}

}  // namespace shot
