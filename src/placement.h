// Where the foreground lands on the background: the overlap of two pictures, one placed on the
// other with its top-left corner at a position, in the stored (bottom-up) rows of both.
#pragma once

#include <cstdint>

namespace bluekey {

// A picture's width and height in pixels.
struct PictureSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Where the foreground's top-left corner goes: a background column (0: its left edge) and a row
// counted down from the background's top (0: its top edge). Either may be negative.
struct Position {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// The visible overlap, in stored (bottom-up) row order: foreground stored row srcRow0 + i lands on
// background stored row dstRow0 + i, foreground column srcCol0 + k on background column left + k.
// Empty (cols or rows 0) when the two do not meet.
struct Placement {
  std::int64_t left = 0;
  std::int64_t cols = 0;
  std::int64_t srcCol0 = 0;
  std::int64_t rows = 0;
  std::int64_t srcRow0 = 0;
  std::int64_t dstRow0 = 0;
};

// True when the foreground overlaps the background by at least one pixel:
// -foreground.width < at.x < background.width and -foreground.height < at.y < background.height,
// on exact values.
bool placementOverlaps(PictureSize background, PictureSize foreground, Position at);

// The overlap of the foreground placed at `at` on the background.
Placement computePlacement(PictureSize background, PictureSize foreground, Position at);

}  // namespace bluekey
