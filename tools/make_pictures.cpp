// Makes a pair of pictures for bluekey: a background (sky, sun and hills) and a foreground shot in
// front of a blue backdrop (a tree with a soft edge), both with sensor noise.
//
//   make_pictures BACKGROUND.bmp W1 H1 FOREGROUND.bmp W2 H2
//
// The same sizes always give the same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures.h"

namespace {

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: make_pictures BACKGROUND.bmp W1 H1 FOREGROUND.bmp W2 H2\n");
    return 2;
  }
  const int w1 = std::atoi(argv[2]), h1 = std::atoi(argv[3]);
  const int w2 = std::atoi(argv[5]), h2 = std::atoi(argv[6]);
  if (w1 <= 0 || h1 <= 0 || w2 <= 0 || h2 <= 0) {
    std::fprintf(stderr, "make_pictures: sizes must be positive\n");
    return 2;
  }
  if (!write(argv[1], pictures::background(w1, h1)) ||
      !write(argv[4], pictures::foreground(w2, h2))) {
    std::perror("make_pictures");
    return 1;
  }
  return 0;
}
