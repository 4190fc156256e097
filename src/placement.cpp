/*
 * Clips a foreground placed at a top-down position to the background's edges and gives the overlap
 * in bottom-up stored rows.
 */
#include "placement.h"

#include <algorithm>

namespace bluekey {

bool placementOverlaps(PictureSize background, PictureSize foreground, Position at) {
  return !(at.x >= background.width || at.y >= background.height || at.x <= -foreground.width ||
           at.y <= -foreground.height);
}

Placement computePlacement(PictureSize background, PictureSize foreground, Position at) {
  const std::int64_t w1 = background.width;
  const std::int64_t h1 = background.height;
  Placement p;
  p.left = std::max<std::int64_t>(at.x, 0);
  const std::int64_t right = std::min(at.x + foreground.width, w1);
  p.srcCol0 = p.left - at.x;
  const std::int64_t top = std::max<std::int64_t>(at.y, 0);
  const std::int64_t bottom = std::min(at.y + foreground.height, h1);
  // With a background 100 rows high, a foreground 30 rows high and at.y 80, rows is 20, srcRow0 is
  // 10 and dstRow0 is 0: foreground stored rows 10..29 land on background rows 0..19.
  p.srcRow0 = std::max<std::int64_t>(0, at.y + foreground.height - h1);
  p.dstRow0 = h1 - bottom;
  p.cols = std::max<std::int64_t>(right - p.left, 0);
  p.rows = std::max<std::int64_t>(bottom - top, 0);
  if (p.cols == 0 || p.rows == 0) {
    p.cols = p.rows = 0;
  }
  return p;
}

}  // namespace bluekey
