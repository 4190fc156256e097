// The foregrounds the key-and-blend kernel is measured on, natively and as WebAssembly: a realistic
// blue-screen foreground and the extreme cases, 2000 x 1000 pixels with no header and no padding
// (2000 x 3 is a multiple of 4).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "pictures.h"

namespace kernel_inputs {

constexpr std::int32_t kWidth = 2000;
constexpr std::int32_t kHeight = 1000;
inline const char* const kKinds[] = {"realistic", "backdrop", "subject", "noise"};

// The pixels of one kind, an index into kKinds.
inline std::vector<std::uint8_t> foregroundPixels(int kind) {
  if (kind == 0) {
    const std::vector<std::uint8_t> file = pictures::foreground(kWidth, kHeight);
    return {file.begin() + 54, file.end()};
  }
  std::vector<std::uint8_t> pixels(3 * std::size_t{kWidth} * kHeight);
  std::mt19937 random(1);
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    switch (kind) {
      case 1:  // backdrop only
        pixels[i] = 230, pixels[i + 1] = 50, pixels[i + 2] = 40;
        break;
      case 2:  // subject only
        pixels[i] = 40, pixels[i + 1] = 160, pixels[i + 2] = 70;
        break;
      default:  // noise: every pixel a coin toss between the three cases
        for (int c = 0; c < 3; ++c) {
          pixels[i + c] = static_cast<std::uint8_t>(random());
        }
    }
  }
  return pixels;
}

}  // namespace kernel_inputs
