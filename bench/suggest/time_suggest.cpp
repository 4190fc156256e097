// Times the threshold suggestion on a shot, as the page makes it when Suggest is pressed: the
// median and the fastest of several runs, in milliseconds, and the pair. Built natively and, by
// bench/suggest/wasm_time.sh, as WebAssembly with the page's flags.
//
//   time_suggest SHOT.bmp [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shot.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: time_suggest SHOT.bmp [RUNS]\n");
    return 2;
  }
  const shot::Shot picture = shot::read(argv[1]);
  const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 9;
  std::vector<double> ms;
  bluekey::Suggestion s;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    s = shot::suggestedPair(picture);
    const auto end = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%d x %d: median %.1f ms, fastest %.1f ms; pair %d %d, subject %llu, overlap %llu\n",
              picture.width, picture.height, ms[ms.size() / 2], ms[0], int(s.thdmin), int(s.thdmax),
              static_cast<unsigned long long>(s.subjectPixels),
              static_cast<unsigned long long>(s.overlapPixels));
  return 0;
}
