// Micro-benchmarks of the key-and-blend kernel, in foreground bytes per second, on a realistic
// blue-screen foreground and on the extreme cases.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "keying.h"
#include "pictures.h"

namespace {

constexpr std::int32_t kWidth = 2000;
constexpr std::int32_t kHeight = 1000;

// Foreground pixels (no header, no padding: 2000 x 3 is a multiple of 4) of one kind.
std::vector<std::uint8_t> foregroundPixels(int kind) {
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
  const char* kinds[] = {"realistic", "backdrop", "subject", "noise"};
  for (int kind = 0; kind < 4; ++kind) {
    benchmark::RegisterBenchmark((std::string("keyAndBlend/") + kinds[kind]).c_str(), keyAndBlend)
        ->Arg(kind);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
