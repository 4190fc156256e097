// The key-and-blend kernel compiled to WebAssembly (SIMD) and run by node: the same inputs as
// kernel_bench.cpp, in foreground bytes per second, so that bench/wasm.sh can set the two side by
// side. Prints one line per input: its name and GB/s (the best of several timed rounds).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "keying.h"
#include "pictures.h"

namespace {

constexpr std::int32_t kWidth = 2000;
constexpr std::int32_t kHeight = 1000;

std::vector<std::uint8_t> foregroundPixels(int kind) {
  if (kind == 0) {
    const std::vector<std::uint8_t> file = pictures::foreground(kWidth, kHeight);
    return {file.begin() + 54, file.end()};
  }
  std::vector<std::uint8_t> pixels(3 * std::size_t{kWidth} * kHeight);
  std::mt19937 random(1);
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    switch (kind) {
      case 1:
        pixels[i] = 230, pixels[i + 1] = 50, pixels[i + 2] = 40;
        break;
      case 2:
        pixels[i] = 40, pixels[i + 1] = 160, pixels[i + 2] = 70;
        break;
      default:
        for (int c = 0; c < 3; ++c) {
          pixels[i + c] = static_cast<std::uint8_t>(random());
        }
    }
  }
  return pixels;
}

}  // namespace

int main() {
  const char* kinds[] = {"realistic", "backdrop", "subject", "noise"};
  const bluekey::KeyTable table = bluekey::makeKeyTable(40, 140);
  const std::size_t rowBytes = 3 * std::size_t{kWidth};
  for (int kind = 0; kind < 4; ++kind) {
    const std::vector<std::uint8_t> fg = foregroundPixels(kind);
    std::vector<std::uint8_t> bg(fg.size(), 90);
    double best = 0;
    for (int round = 0; round < 7; ++round) {
      const auto start = std::chrono::steady_clock::now();
      int passes = 0;
      double seconds = 0;
      while (seconds < 0.2) {
        for (std::size_t at = 0; at < fg.size(); at += rowBytes) {
          bluekey::keyAndBlend(bg.data() + at, fg.data() + at, kWidth, table);
        }
        ++passes;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
      best = std::max(best, static_cast<double>(fg.size()) * passes / seconds / 1e9);
    }
    std::printf("keyAndBlend/%s %.3f %u\n", kinds[kind], best, static_cast<unsigned>(bg[12345]));
  }
  return 0;
}
