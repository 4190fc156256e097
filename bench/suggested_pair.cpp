// Prints the threshold pair that the suggestion gives for a shot, "thdmin thdmax", for
// bench/run.sh's frames.
//
//   suggested_pair SHOT.bmp
#include <cstdio>

#include "shot.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: suggested_pair SHOT.bmp\n");
    return 2;
  }
  const bluekey::Suggestion pair = shot::suggestedPair(shot::read(argv[1]));
  if (!pair.found) {
    std::fprintf(stderr, "%s: the suggestion finds no backdrop\n", argv[1]);
    return 1;
  }
  std::printf("%d %d\n", int(pair.thdmin), int(pair.thdmax));
  return 0;
}
