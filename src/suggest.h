// A first guess at the two thresholds, read from the foreground's pixels, and where no pair can
// key the foreground: the suggestion's one analysis of a foreground (suggest/analysis.h), the
// pair chosen from it (suggest/choice.h) and the patches it found (suggest/pixel_runs.h).
#pragma once

#include <cstdint>

#include "suggest/analysis.h"

namespace bluekey {

struct Suggestion {
  bool found = false;  // false when there is nothing to go by, or no memory
  std::int32_t thdmin = 0;
  std::int32_t thdmax = 0;
  std::uint64_t subjectPixels = 0;  // the size of what the suggestion took for the subject
  // Its pixels in patches as blue as the backdrop, large enough to see: no pair keys them opaque
  // while it keys the backdrop transparent.
  std::uint64_t overlapPixels = 0;
  bool noMemory = false;  // not found for want of memory, not for want of bluish pixels
};

// The pair for an analysed foreground: the one with the least matte error on what the analysis
// sampled, or, where the border showed no backdrop, the pair read from the blueness histogram
// alone. When found, 0 <= thdmin < thdmax <= 255. A pure function of the analysis; found = false
// for an analysis that was not read, one with nothing bluer than grey, and without memory.
Suggestion suggestionOf(const SuggestAnalysis& analysis);

// analyse, then suggestionOf: the suggestion for a foreground.
Suggestion suggestThresholds(const SuggestPixels& foreground);

// Whether the suggestion found a patch of the subject as blue as the backdrop, large enough to
// see (visiblePatchPixels): that no pair keys the shot.
inline bool overlapWorthAWarning(const Suggestion& suggestion) {
  return suggestion.found && suggestion.overlapPixels > 0;
}

// Sets mask[row * width + column] (rows in stored order) to 1 on each pixel of the analysis's
// patches, those counted in overlapPixels, and 0 elsewhere; `mask` holds width * height bytes of
// the analysed foreground.
void drawOverlap(const SuggestAnalysis& analysis, std::uint8_t* mask);

}  // namespace bluekey
