// Runs of pixels and the patches they make: the runs that touch (8-connected) joined into patches,
// those large enough to see kept, and drawn as a mask. The suggestion keeps where a foreground's
// subject is as blue as its backdrop so (suggest/blue_patches.cpp finds the runs).
#pragma once

#include <cstdint>
#include <memory>

#include "suggest/tuning.h"

namespace bluekey {

// The least size of a patch worth a warning in a subject of `subjectPixels` pixels.
inline std::uint64_t visiblePatchPixels(std::uint64_t subjectPixels) {
  const suggest::Tuning& t = suggest::kTuning;
  const std::uint64_t share = subjectPixels * t.visiblePerMille / 1000;
  const std::uint64_t least = share < t.visiblePixels ? share : t.visiblePixels;
  return least > t.leastVisible ? least : t.leastVisible;
}

// Pixels first..end - 1 of a stored row; whether a patch that holds them is worth keeping (a
// seed), and the patch they belong to (once patches are found).
struct PixelRun {
  std::int32_t row = 0;
  std::int32_t first = 0;
  std::int32_t end = 0;
  std::int32_t patch = 0;
  bool seed = true;
};

// Runs, added in row order and, within a row, from left to right; a list that grows as they are
// found and may run out of memory.
struct PixelRuns {
  std::unique_ptr<PixelRun[]> runs;
  std::int64_t count = 0;
  std::int64_t capacity = 0;
  std::uint64_t pixels = 0;
  std::int32_t patches = 0;  // the patches they make, numbered from 0
  // False without memory.
  bool add(std::int32_t row, std::int32_t first, std::int32_t end, std::int32_t patch = 0,
           bool seed = true);
};

// The runs of `found` that lie in patches (8-connected) of at least `least` pixels that hold a
// seed, in the same order, into `patches` (emptied first), each with the number of its patch.
// False without memory.
bool keepPatches(const PixelRuns& found, std::uint64_t least, PixelRuns& patches);

// Sets mask[row * width + column] to 1 on the pixels of the runs, 0 elsewhere; the mask holds
// width * height bytes, rows in stored order.
void drawRuns(const PixelRuns& runs, std::int64_t width, std::int64_t height, std::uint8_t* mask);

}  // namespace bluekey
