// The benchmark's baseline: a straightforward compositor that reads both whole pictures a byte at a
// time through stdio, composites them in memory with the tests' plain compositor and writes the
// result a byte at a time. Takes bluekey's operands; expects valid ones.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "reference.h"

namespace {

bool slurp(const char* path, std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    return false;
  }
  for (int c; (c = std::getc(f)) != EOF;) {
    bytes.push_back(static_cast<std::uint8_t>(c));
  }
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: baseline inputfile1 inputfile2 outputfile xpos ypos thdmin thdmax\n");
    return 1;
  }
  std::vector<std::uint8_t> background;
  std::vector<std::uint8_t> foreground;
  if (!slurp(argv[1], background) || !slurp(argv[2], foreground)) {
    std::perror("baseline");
    return 1;
  }
  const std::vector<std::uint8_t> out =
      reference::composite(background, foreground, std::atoi(argv[4]), std::atoi(argv[5]),
                           std::atoi(argv[6]), std::atoi(argv[7]));
  std::FILE* f = std::fopen(argv[3], "wb");
  if (f == nullptr) {
    std::perror("baseline");
    return 1;
  }
  for (const std::uint8_t byte : out) {
    std::putc(byte, f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
