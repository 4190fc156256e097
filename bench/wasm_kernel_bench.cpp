// The key-and-blend kernel compiled to WebAssembly (SIMD) and run by node: the same inputs as
// kernel_bench.cpp, in foreground bytes per second, so that bench/wasm.sh can set the two side by
// side. Prints one line per input: its name and GB/s (the best of several timed rounds).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "kernel_inputs.h"
#include "keying.h"

namespace {

using kernel_inputs::foregroundPixels;
using kernel_inputs::kKinds;
using kernel_inputs::kWidth;

}  // namespace

int main() {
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
    std::printf("keyAndBlend/%s %.3f %u\n", kKinds[kind], best, static_cast<unsigned>(bg[12345]));
  }
  return 0;
}
