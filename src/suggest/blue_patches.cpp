// The patches of the subject as blue as the backdrop: the runs of such pixels in the sure subject
// and its edge (a patch must reach into the sure subject), and which of their patches are the
// backdrop seen through a gap in the subject.
//
// Where the backdrop shows through a gap, the gap's edge fades into the subject over pixels, as the
// subject's own edge does; a sticker or a print on the subject has a hard edge. So the pixels
// next to a patch are measured against the subject three pixels out: a patch whose next pixels
// are already a good part of the way to the floor fades, and is a gap.
#include <algorithm>

#include "suggest/cells.h"

namespace bluekey::suggest {

bool findBlue(const SuggestPixels& fg, const Cells& cells, std::int32_t floor,
              std::int64_t sampleStep, PixelRuns& runs) {
  const std::int64_t w = cells.columns;
  const std::int64_t h = cells.rows;
  auto reaches = [&](std::int64_t x, std::int64_t y) {
    if (sampleStep == 1) {
      return cells.top[y * w + x] >= floor;
    }
    for (std::int64_t ny = std::max<std::int64_t>(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
      for (std::int64_t nx = std::max<std::int64_t>(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
        if (cells.top[ny * w + nx] >= floor) {
          return true;
        }
      }
    }
    return false;
  };
  std::unique_ptr<std::uint8_t[]> look = allocate<std::uint8_t>(w);
  if (!look) {
    return false;
  }
  for (std::int64_t cellRow = 0; cellRow < h; ++cellRow) {
    bool any = false;
    for (std::int64_t x = 0; x < w; ++x) {
      const std::uint8_t kind = cells.kind[cellRow * w + x];
      // 2 for the sure subject, where a patch must have a pixel; 1 for its edge, where it may
      // reach.
      look[x] = std::uint8_t(reaches(x, cellRow) ? (sure(kind) ? 2 : kind == kEdge ? 1 : 0) : 0);
      any = any || look[x];
    }
    if (!any) {
      continue;
    }
    const std::int64_t lastRow = std::min(fg.height, (cellRow + 1) * cells.size);
    for (std::int64_t row = cellRow * cells.size; row < lastRow; ++row) {
      const std::uint8_t* line = fg.rows + row * fg.stride;
      std::int64_t start = -1;  // where the run at hand began
      bool seed = false;        // whether it has a pixel in the sure subject
      for (std::int64_t x = 0; x < w; ++x) {
        const std::int64_t end = std::min(fg.width, (x + 1) * cells.size);
        if (look[x] == 0) {
          if (start >= 0 && !runs.add(std::int32_t(row), std::int32_t(start),
                                      std::int32_t(x * cells.size), 0, seed)) {
            return false;
          }
          start = -1;
          continue;
        }
        for (std::int64_t px = x * cells.size; px < end; ++px) {
          const std::uint8_t* p = line + 3 * px;
          const bool blue = blueness(p[0], p[1], p[2]) >= floor;
          if (blue && start < 0) {
            start = px;
            seed = false;
          } else if (!blue && start >= 0) {
            if (!runs.add(std::int32_t(row), std::int32_t(start), std::int32_t(px), 0, seed)) {
              return false;
            }
            start = -1;
          }
          seed = seed || (blue && look[x] == 2);
        }
      }
      if (start >= 0 &&
          !runs.add(std::int32_t(row), std::int32_t(start), std::int32_t(fg.width), 0, seed)) {
        return false;
      }
    }
  }
  return true;
}

bool dropGaps(const SuggestPixels& fg, const Cells& cells, std::int32_t floor, std::int32_t noise,
              const Tuning& tuning, PixelRuns& patches) {
  const std::int32_t n = patches.patches;
  if (n == 0) {
    return true;
  }
  struct Box {
    std::int64_t left, top, right, bottom;  // inclusive
  };
  std::unique_ptr<Box[]> boxes = allocate<Box>(n);
  std::unique_ptr<std::int64_t[]> start = allocate<std::int64_t>(std::int64_t(n) + 1);
  std::unique_ptr<std::int64_t[]> order = allocate<std::int64_t>(patches.count);
  std::unique_ptr<std::uint8_t[]> keep = allocate<std::uint8_t>(n);
  if (!boxes || !start || !order || !keep) {
    return false;
  }
  for (std::int32_t k = 0; k < n; ++k) {
    boxes[k] = {fg.width, fg.height, -1, -1};
    start[k] = 0;
  }
  start[n] = 0;
  for (std::int64_t i = 0; i < patches.count; ++i) {
    const PixelRun& r = patches.runs[std::size_t(i)];
    Box& b = boxes[r.patch];
    b.left = std::min<std::int64_t>(b.left, r.first);
    b.right = std::max<std::int64_t>(b.right, r.end - 1);
    b.top = std::min<std::int64_t>(b.top, r.row);
    b.bottom = std::max<std::int64_t>(b.bottom, r.row);
    ++start[r.patch + 1];
  }
  for (std::int32_t k = 0; k < n; ++k) {
    start[k + 1] += start[k];
  }
  {
    std::unique_ptr<std::int64_t[]> at = allocate<std::int64_t>(n);
    if (!at) {
      return false;
    }
    std::copy(start.get(), start.get() + n, at.get());
    for (std::int64_t i = 0; i < patches.count; ++i) {
      order[at[patches.runs[std::size_t(i)].patch]++] = i;
    }
  }
  constexpr std::int64_t kRingsOut = 3;
  for (std::int32_t k = 0; k < n; ++k) {
    const Box& b = boxes[k];
    const std::int64_t left = std::max<std::int64_t>(0, b.left - kRingsOut);
    const std::int64_t top = std::max<std::int64_t>(0, b.top - kRingsOut);
    const std::int64_t right = std::min(fg.width - 1, b.right + kRingsOut);
    const std::int64_t bottom = std::min(fg.height - 1, b.bottom + kRingsOut);
    const std::int64_t w = right - left + 1;
    const std::int64_t h = bottom - top + 1;
    std::unique_ptr<std::uint8_t[]> ring = allocate<std::uint8_t>(w * h);
    if (!ring) {
      return false;
    }
    std::fill(ring.get(), ring.get() + w * h, std::uint8_t{0});
    for (std::int64_t j = start[k]; j < start[k + 1]; ++j) {
      const PixelRun& r = patches.runs[std::size_t(order[j])];
      std::fill(ring.get() + (r.row - top) * w + (r.first - left),
                ring.get() + (r.row - top) * w + (r.end - left), std::uint8_t{1});
    }
    // Ring d + 1 is the pixels next to ring d (8 neighbours) in none yet.
    std::int64_t sum[kRingsOut + 2] = {};
    std::int64_t count[kRingsOut + 2] = {};
    std::int64_t holes = 0;  // pixels of the first ring mostly surrounded by the patch
    for (std::uint8_t d = 1; d <= kRingsOut; ++d) {
      for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
          if (ring[y * w + x] != 0) {
            continue;
          }
          int next = 0;
          for (std::int64_t ny = std::max<std::int64_t>(y - 1, 0); ny <= std::min(y + 1, h - 1);
               ++ny) {
            for (std::int64_t nx = std::max<std::int64_t>(x - 1, 0); nx <= std::min(x + 1, w - 1);
                 ++nx) {
              next += ring[ny * w + nx] == d;
            }
          }
          if (next > 0) {
            holes += d == 1 && next >= tuning.holeNeighbours;
            ring[y * w + x] = std::uint8_t(d + 1);
            const std::uint8_t* p = fg.rows + (top + y) * fg.stride + 3 * (left + x);
            sum[d + 1] += blueness(p[0], p[1], p[2]);
            ++count[d + 1];
          }
        }
      }
    }
    const std::int64_t rings = kRingsOut + 1;
    if (count[2] == 0 || count[rings] == 0) {
      keep[k] = 1;  // the patch fills the frame: no edge to go by
      continue;
    }
    // The backdrop seen through the gaps of hair or curls lies mostly in the edge and the soft
    // matter; a sticker or a print, in the subject.
    std::int64_t pixels = 0;
    std::int64_t deep = 0;
    for (std::int64_t j = start[k]; j < start[k + 1]; ++j) {
      const PixelRun& r = patches.runs[std::size_t(order[j])];
      pixels += r.end - r.first;
      const std::uint8_t* kinds = cells.kind.get() + (r.row / cells.size) * cells.columns;
      for (std::int64_t x = r.first; x < r.end; ++x) {
        deep += sure(kinds[x / cells.size]);
      }
    }
    if (deep * 100 < pixels * tuning.deepShare) {
      keep[k] = 0;
      continue;
    }
    const double next = double(sum[2]) / double(count[2]);
    const double out = double(sum[rings]) / double(count[rings]);
    // A patch full of holes is the speckled top of something a little less blue than the floor:
    // a part of the subject, whatever its edge.
    // Around a patch whose surroundings are within the noise as blue as the floor, what passes
    // the floor is the noise's peaks.
    keep[k] = (floor - out) * 40 > double(noise * tuning.noiseSpreads) &&
              (holes * 100 > count[2] * tuning.holeShare ||
               (next - out) * 100 < (floor - out) * tuning.hardEdge);
  }
  PixelRuns kept;
  std::unique_ptr<std::int32_t[]> number = allocate<std::int32_t>(n);
  if (!number) {
    return false;
  }
  std::int32_t numbered = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    number[k] = keep[k] ? numbered++ : -1;
  }
  for (std::int64_t i = 0; i < patches.count; ++i) {
    const PixelRun& r = patches.runs[std::size_t(i)];
    if (number[r.patch] >= 0 && !kept.add(r.row, r.first, r.end, number[r.patch])) {
      return false;
    }
  }
  kept.patches = numbered;
  patches = std::move(kept);
  return true;
}

}  // namespace bluekey::suggest
