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

// The share of the subject, in percent, from which its pixels as blue as the backdrop are worth a
// warning. Below it, what the suggestion counts was mostly noise, or the backdrop seen through gaps
// in the subject, on the suggestion bench's shots (whose true matte says how much of each subject
// is as blue as its backdrop): chosen on the bench's tune half, which prints the test half's
// figures.
inline constexpr std::uint64_t kOverlapWarningPercent = 2;

// The least size of a patch of the subject as blue as the backdrop that is worth a warning: this
// many pixels, or this share of the subject (in thousandths), whichever is smaller.
inline constexpr std::uint64_t kVisiblePatchPixels = 300;
inline constexpr std::uint64_t kVisiblePatchPerMille = 2;

// Whether the suggestion found enough of the subject as blue as the backdrop to say that no pair
// keys the shot.
inline bool overlapWorthAWarning(const Suggestion& suggestion) {
  return suggestion.found && suggestion.overlapPixels > 0 &&
         suggestion.overlapPixels * 100 >= suggestion.subjectPixels * kOverlapWarningPercent;
}

// Sets mask[row * width + column] (rows in stored order) to 1 for each pixel counted in
// overlapPixels, 0 elsewhere; `mask` holds width * height bytes.
void markOverlap(const SuggestPixels& foreground, const Suggestion& suggestion, std::uint8_t* mask);

}  // namespace bluekey
