// What the threshold suggestion reads of a foreground, once per foreground: the samples that the
// pair is chosen from (suggest/choice.h) and the patches of the subject as blue as the backdrop
// that the warning counts and the view marks (suggest/pixel_runs.h).
#pragma once

#include <cstdint>
#include <memory>

#include "suggest/choice.h"
#include "suggest/pixel_runs.h"

namespace bluekey {

// A foreground's pixels as stored: `height` rows of `width` BGR pixels, `stride` bytes apart.
struct SuggestPixels {
  const std::uint8_t* rows = nullptr;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t stride = 0;
};

struct SuggestAnalysis {
  bool read = false;           // false when there were no pixels to read, or no memory
  bool noMemory = false;       // not read for want of memory (the pixels were there to read)
  bool backdropFound = false;  // the border showed a backdrop, which `samples` read from
  std::int64_t width = 0;
  std::int64_t height = 0;
  // With a backdrop: each sampled pixel by its blueness and the opacity it should have.
  std::unique_ptr<PairSamples> samples;
  // Without one: the blueness histogram of all pixels (kBluenessLevels counts).
  std::unique_ptr<std::uint32_t[]> histogram;
  std::uint64_t subjectPixels = 0;  // the subject's size: its pixels, the partly opaque in part
  PixelRuns overlap;                // its patches as blue as the backdrop, large enough to see
};

// Reads the foreground into `analysis`, a pure function of the pixels. False, with `read` false,
// when there are no pixels (no rows, or a stride shorter than a row) or no memory (`noMemory`).
bool analyse(const SuggestPixels& foreground, SuggestAnalysis& analysis);

}  // namespace bluekey
