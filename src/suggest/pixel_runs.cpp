// Runs of pixels in a list that grows as they are found, joined into patches and drawn as a mask.
// Patches from runs: each run is joined to the runs of the row below it that it touches (their
// columns overlap once widened by one, so that corners touch too), and a patch is a set of joined
// runs.
#include "suggest/pixel_runs.h"

#include <algorithm>
#include <new>

namespace bluekey {

bool PixelRuns::add(std::int32_t row, std::int32_t first, std::int32_t end, std::int32_t patch,
                    bool seed) {
  if (count == capacity) {
    const std::int64_t grown = std::max<std::int64_t>(64, capacity * 2);
    std::unique_ptr<PixelRun[]> more(new (std::nothrow) PixelRun[std::size_t(grown)]);
    if (!more) {
      return false;
    }
    std::copy(runs.get(), runs.get() + count, more.get());
    runs = std::move(more);
    capacity = grown;
  }
  runs[std::size_t(count++)] = {row, first, end, patch, seed};
  pixels += std::uint64_t(end - first);
  return true;
}

namespace {

std::int64_t rootOf(std::int64_t* parent, std::int64_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

}  // namespace

bool keepPatches(const PixelRuns& found, std::uint64_t least, PixelRuns& patches) {
  patches.count = 0;
  patches.pixels = 0;
  patches.patches = 0;
  const std::int64_t n = found.count;
  if (n == 0) {
    return true;
  }
  std::unique_ptr<std::int64_t[]> parent(new (std::nothrow) std::int64_t[std::size_t(n)]);
  std::unique_ptr<std::uint64_t[]> size(new (std::nothrow) std::uint64_t[std::size_t(n)]);
  if (!parent || !size) {
    return false;
  }
  const PixelRun* run = found.runs.get();
  for (std::int64_t i = 0; i < n; ++i) {
    parent[i] = i;
  }
  // The runs of the row below, from `belowStart` to `belowEnd`; those from `j` on may touch the
  // run at hand or later ones.
  std::int64_t belowStart = 0;
  std::int64_t belowEnd = 0;
  std::int64_t rowStart = 0;
  std::int64_t j = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (i == 0 || run[i].row != run[i - 1].row) {
      const bool adjacent = i > 0 && run[i - 1].row == run[i].row - 1;
      belowStart = adjacent ? rowStart : i;
      belowEnd = i;
      rowStart = i;
      j = belowStart;
    }
    while (j < belowEnd && run[j].end < run[i].first) {
      ++j;
    }
    for (std::int64_t k = j; k < belowEnd && run[k].first <= run[i].end; ++k) {
      const std::int64_t a = rootOf(parent.get(), i);
      const std::int64_t b = rootOf(parent.get(), k);
      if (a != b) {
        parent[std::max(a, b)] = std::min(a, b);
      }
    }
  }
  // Each root's size, and whether its patch holds a seed.
  std::unique_ptr<std::uint8_t[]> seeded(new (std::nothrow) std::uint8_t[std::size_t(n)]);
  if (!seeded) {
    return false;
  }
  std::fill(size.get(), size.get() + n, 0);
  std::fill(seeded.get(), seeded.get() + n, std::uint8_t{0});
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t root = rootOf(parent.get(), i);
    size[root] += std::uint64_t(run[i].end - run[i].first);
    seeded[root] = seeded[root] || run[i].seed;
  }
  // Each patch kept is numbered where its first run is met.
  std::unique_ptr<std::int32_t[]> number(new (std::nothrow) std::int32_t[std::size_t(n)]);
  if (!number) {
    return false;
  }
  std::fill(number.get(), number.get() + n, -1);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t root = rootOf(parent.get(), i);
    if (!seeded[root] || size[root] < least) {
      continue;
    }
    if (number[root] < 0) {
      number[root] = patches.patches++;
    }
    if (!patches.add(run[i].row, run[i].first, run[i].end, number[root])) {
      return false;
    }
  }
  return true;
}

void drawRuns(const PixelRuns& runs, std::int64_t width, std::int64_t height, std::uint8_t* mask) {
  std::fill(mask, mask + width * height, std::uint8_t{0});
  for (std::int64_t i = 0; i < runs.count; ++i) {
    const PixelRun& r = runs.runs[std::size_t(i)];
    std::fill(mask + r.row * width + r.first, mask + r.row * width + r.end, std::uint8_t{1});
  }
}

}  // namespace bluekey
