// Micro-benchmarks of the key-and-blend kernel, in foreground bytes per second, on a realistic
// blue-screen foreground and on the extreme cases.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel_inputs.h"
#include "keying.h"

namespace {

using kernel_inputs::foregroundPixels;
using kernel_inputs::kKinds;
using kernel_inputs::kWidth;

void keyAndBlend(benchmark::State& state) {
  const std::vector<std::uint8_t> fg = foregroundPixels(static_cast<int>(state.range(0)));
  std::vector<std::uint8_t> bg(fg.size(), 90);
  const bluekey::KeyTable table = bluekey::makeKeyTable(40, 140);
  const std::size_t rowBytes = 3 * std::size_t{kWidth};
  for (auto _ : state) {
    for (std::size_t at = 0; at < fg.size(); at += rowBytes) {
      bluekey::keyAndBlend(bg.data() + at, fg.data() + at, kWidth, table);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fg.size()));
}

}  // namespace

int main(int argc, char** argv) {
  for (int kind = 0; kind < 4; ++kind) {
    benchmark::RegisterBenchmark((std::string("keyAndBlend/") + kKinds[kind]).c_str(), keyAndBlend)
        ->Arg(kind);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
