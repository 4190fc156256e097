// A first guess at the two thresholds, read from the foreground's pixels.
#pragma once

#include <cstdint>

#include "keying.h"

namespace bluekey {

// A foreground's pixels as stored: `height` rows of `width` BGR pixels, `stride` bytes apart.
struct SuggestPixels {
  const std::uint8_t* rows = nullptr;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t stride = 0;
};

struct Suggestion {
  bool found = false;  // false when there is no backdrop to go by
  std::int32_t thdmin = 0;
  std::int32_t thdmax = 0;
  std::uint64_t subjectPixels = 0;  // the pixels the suggestion took for the subject
  std::uint64_t overlapPixels = 0;  // of those, the ones as blue as the backdrop: no pair keys
                                    // them opaque while it keys the backdrop transparent
};

// Thresholds for the foreground: the pair with the least matte error on the backdrop found from the
// picture's border, the subject inside it and the edge pixels between. When found,
// 0 <= thdmin < thdmax <= 255. A pure function of the pixels; found = false when no pixel is bluer
// than grey, and when it runs out of memory.
Suggestion suggestThresholds(const SuggestPixels& foreground);

// Sets mask[row * width + column] (rows in stored order) to 1 for each pixel counted in
// overlapPixels, 0 elsewhere; `mask` holds width * height bytes.
void markOverlap(const SuggestPixels& foreground, const Suggestion& suggestion, std::uint8_t* mask);

}  // namespace bluekey
