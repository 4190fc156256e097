// A first guess at the two thresholds, from the foreground's blueness histogram alone.
#pragma once

#include <cstdint>

#include "keying.h"

namespace bluekey {

struct Suggestion {
  bool found = false;  // false when no pixel is bluer than grey: there is no backdrop to go by
  std::int32_t thdmin = 0;
  std::int32_t thdmax = 0;
};

// Thresholds for a foreground whose blueness histogram is `histogram` (the number of pixels of
// each blueness, at its bluenessLevel). The backdrop is the bluest large peak: `thdmax` goes
// to its foot on the less blue side, so that all of it keys transparent. `thdmin` goes to where
// the subject's own pixels end and the thin plateau of edge pixels between the two begins, so that
// the ramp spans the edges. When found, 0 <= thdmin < thdmax <= 255.
Suggestion suggestThresholds(const std::uint32_t (&histogram)[kBluenessLevels]);

}  // namespace bluekey
