// Writes the fuzzer's starting corpus into a folder: small valid picture pairs with positions on
// and off the edges, classic, V4 and V5 headers, colour tables and colour profiles, piped inputs,
// each in the fuzz target's input layout.
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  const struct {
    int w1, h1, w2, h2, x, y, thdmin, thdmax, block, kinds, extras;
  } seeds[] = {
      {4, 3, 2, 2, 0, 0, 40, 140, 4096, 0, 0},       {5, 2, 3, 3, -1, -1, 0, 255, 7, 0x0A, 0},
      {1, 1, 1, 1, 0, 0, 0, 1, 3, 0x80, 0},          {7, 5, 9, 8, -2, -3, 10, 20, 16, 0x31, 0},
      {6, 4, 3, 2, 5, 3, 100, 200, 100, 0x86, 0},    {3, 9, 2, 1, 1, 8, 254, 255, 5, 0x04, 0},
      {6, 5, 3, 3, 1, 1, 40, 140, 64, 0x1A, 0x06},    // profiles right after the pixels
      {5, 4, 2, 3, 0, 2, 40, 140, 9, 0x2A, 0x8B},     // before and past them, piped background
      {4, 4, 4, 4, 0, 0, 40, 140, 4096, 0x2A, 0x22},  // a size field that lies
      {5, 3, 3, 2, 1, 0, 40, 140, 50, 0x2F, 0x00},    // colour tables
      {5, 3, 3, 2, 1, 0, 40, 140, 50, 0x1F, 0x10},    // colour tables the offset misses
  };
  int n = 0;
  for (const auto& s : seeds) {
    std::vector<std::uint8_t> input = {
        static_cast<std::uint8_t>(s.x),         static_cast<std::uint8_t>(s.y),
        static_cast<std::uint8_t>(s.thdmin),    static_cast<std::uint8_t>(s.thdmax),
        static_cast<std::uint8_t>(s.block - 3), static_cast<std::uint8_t>((s.block - 3) >> 8)};
    const auto bg = fixtures::randomBitmap(s.w1, s.h1, 100 + n);
    const auto fg = fixtures::randomBitmap(s.w2, s.h2, 200 + n);
    input.push_back(static_cast<std::uint8_t>(bg.size()));
    input.push_back(static_cast<std::uint8_t>(bg.size() >> 8));
    input.push_back(static_cast<std::uint8_t>(s.kinds));
    input.push_back(static_cast<std::uint8_t>(n % 2 == 0 ? 0 : 7 * n));  // short reads in some
    input.push_back(static_cast<std::uint8_t>(s.extras));
    input.insert(input.end(), bg.begin(), bg.end());
    input.insert(input.end(), fg.begin(), fg.end());
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(input.data(), 1, input.size(), f) != input.size() ||
        std::fclose(f) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
