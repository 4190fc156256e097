// The key-and-blend kernel compiled to WebAssembly (SIMD128) and run by node: the same inputs as
// kernel_bench.cpp, in foreground bytes per second, so that bench/wasm.sh can set the two side by
// side. Prints one line per input: its name and GB/s (the best of several timed rounds).
//
//   node wasm_kernel_bench.js [SHOT.bmp]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel_inputs.h"
#include "keying.h"

int main(int argc, char** argv) {
  const std::vector<kernel_inputs::Case> cases = kernel_inputs::cases(argc > 1 ? argv[1] : "");
  for (const kernel_inputs::Case& c : cases) {
    const bluekey::KeyTable table = bluekey::makeKeyTable(c.thdmin, c.thdmax);
    std::vector<std::uint8_t> bg(c.pixels.size(), 90);
    double best = 0;
    for (int round = 0; round < 7; ++round) {
      const auto start = std::chrono::steady_clock::now();
      int passes = 0;
      double seconds = 0;
      while (seconds < 0.2) {
        kernel_inputs::keyAll(c, bg, table);
        ++passes;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
      best = std::max(best, static_cast<double>(c.pixels.size()) * passes / seconds / 1e9);
    }
    std::printf("keyAndBlend/%s %.3f %u\n", c.name.c_str(), best, static_cast<unsigned>(bg[12345]));
  }
  return 0;
}
