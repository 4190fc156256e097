// The thresholds the tool suggests from the foreground's pixels, and where its subject is as blue
// as its backdrop: both drawn from the tool's one analysis of the foreground, made once per
// foreground and kept with it; the mask marks exactly the pixels the suggestion counts, or is not
// had at all.
#include "suggest.h"

#include <algorithm>

#include "state.h"

namespace tuner {

namespace {

bluekey::SuggestPixels pixelsFor(const Picture& picture) {
  return {pixelsOf(picture), picture.layout.width, picture.layout.height,
          std::int64_t(picture.layout.stride)};
}

}  // namespace

const bluekey::SuggestAnalysis& analysisOf(Picture& picture) {
  // An analysis that ran out of memory is made again when next asked for: the memory it needs
  // may be there by then. What was drawn from the one before goes with it.
  if (!picture.analysisMade || !picture.analysis.read) {
    if (picture.loaded) {
      bluekey::analyse(pixelsFor(picture), picture.analysis);
    } else {
      picture.analysis = bluekey::SuggestAnalysis{};
    }
    picture.analysisMade = true;
    picture.suggestionMade = false;
    picture.overlapMade = false;
  }
  return picture.analysis;
}

const bluekey::Suggestion& suggestionOf(Picture& picture) {
  const bluekey::SuggestAnalysis& analysis = analysisOf(picture);
  // A pair that was not found is chosen again when next asked for: the choice needs memory too.
  if (!picture.suggestionMade || !picture.suggestion.found) {
    picture.suggestion = bluekey::suggestionOf(analysis);
    picture.suggestionMade = true;
  }
  return picture.suggestion;
}

bool suggestionLackedMemory(Picture& picture) {
  if (!picture.loaded || !picture.suggestionMade || picture.suggestion.found) {
    return false;
  }
  // The suggestion finds none only where no pixel is bluer than grey, or for want of memory.
  const std::uint32_t* histogram = histogramOf(picture);
  const std::size_t grey = std::size_t(0 - bluekey::kLeastBlueness);
  return std::any_of(histogram + grey + 1, histogram + bluekey::kBluenessLevels,
                     [](std::uint32_t count) { return count > 0; });
}

const std::uint8_t* overlapOf(Picture& picture) {
  if (!picture.overlapMade) {
    const bluekey::Suggestion& suggestion = suggestionOf(picture);
    const bluekey::SuggestAnalysis& analysis = picture.analysis;
    const std::size_t pixels = std::size_t(picture.layout.width) * picture.layout.height;
    // Without the analysis, or without the pair chosen from it, nothing the suggestion counts can
    // be shown: that is a lack of memory, not a subject with no such patch.
    if (suggestionLackedMemory(picture) || (pixels > 0 && !analysis.read) ||
        !picture.overlap.resize(pixels)) {
      return nullptr;
    }
    std::uint8_t* mask = picture.overlap.data.get();
    std::fill(mask, mask + pixels, std::uint8_t{0});
    if (suggestion.found) {
      bluekey::drawOverlap(analysis, mask);
    }
    picture.overlapMade = true;
  }
  return picture.overlap.data.get();
}

}  // namespace tuner

using namespace tuner;

extern "C" {

TUNER_EXPORT const TunerSuggestion* tuner_suggest() {
  Picture& foreground = state().pictures[kSlotForeground];
  const bluekey::Suggestion& s = suggestionOf(foreground);
  const bool warning = bluekey::overlapWorthAWarning(s);
  TunerSuggestion& said = state().suggested;
  said = {s.found ? 1 : 0,
          s.found ? s.thdmin : -1,
          s.found ? s.thdmax : -1,
          std::int32_t(s.subjectPixels),
          std::int32_t(s.overlapPixels),
          warning ? 1 : 0,
          suggestionLackedMemory(foreground) ? 1 : 0};
  return &said;
}

}  // extern "C"
