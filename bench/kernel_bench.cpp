// Micro-benchmarks of the key-and-blend kernel, in foreground bytes per second, on the generated
// blue-screen foreground, the extreme cases and, given --shot=SHOT.bmp, a photographed shot at the
// suggested pair and at either extreme. Prints the kernel that keyAndBlend takes on this processor.
//
//   kernel_bench [--shot=SHOT.bmp] [Google Benchmark's options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_inputs.h"
#include "keying.h"

namespace {

void keyAndBlend(benchmark::State& state, const kernel_inputs::Case& c) {
  std::vector<std::uint8_t> bg(c.pixels.size(), 90);
  const bluekey::KeyTable table = bluekey::makeKeyTable(c.thdmin, c.thdmax);
  for (auto _ : state) {
    kernel_inputs::keyAll(c, bg, table);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.pixels.size()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string shotPath;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--shot=", 7) == 0) {
      shotPath = argv[i] + 7;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  static const std::vector<kernel_inputs::Case> cases = kernel_inputs::cases(shotPath);
  for (const kernel_inputs::Case& c : cases) {
    benchmark::RegisterBenchmark(("keyAndBlend/" + c.name).c_str(), keyAndBlend, c);
  }
  std::printf("kernel: %s\n", bluekey::keyKernelName(bluekey::keyKernelInUse()));
  std::fflush(stdout);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
