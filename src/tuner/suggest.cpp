// The thresholds the tool suggests from the foreground's pixels, and where its subject is as blue
// as its backdrop: both drawn from the tool's one analysis of the foreground, made once per
// foreground and kept with it; the mask marks exactly the pixels the suggestion counts, or is not
// had at all.
#include "suggest.h"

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
  if (!picture.analysis.read) {
    if (picture.loaded) {
      bluekey::analyse(pixelsFor(picture), picture.analysis);
    } else {
      picture.analysis = bluekey::SuggestAnalysis{};
    }
    picture.overlapMade = false;
  }
  return picture.analysis;
}

const bluekey::Suggestion& suggestionOf(Picture& picture) {
  const bluekey::SuggestAnalysis& analysis = analysisOf(picture);
  // A pair that was not found is chosen again when next asked for: the choice needs memory too.
  if (!picture.suggestion.found) {
    picture.suggestion = bluekey::suggestionOf(analysis);
  }
  return picture.suggestion;
}

const std::uint8_t* overlapOf(Picture& picture) {
  if (!picture.overlapMade) {
    const bluekey::Suggestion& suggestion = suggestionOf(picture);
    const bluekey::SuggestAnalysis& analysis = picture.analysis;
    const std::size_t pixels = std::size_t(picture.layout.width) * picture.layout.height;
    // Without the analysis, or without the pair chosen from it, nothing the suggestion counts can
    // be shown: that is a lack of memory, not a subject with no such patch.
    if (suggestion.noMemory || (pixels > 0 && !analysis.read) || !picture.overlap.resize(pixels)) {
      return nullptr;
    }
    // The whole mask is drawn: an analysis read is of all `pixels`, one not read of none. An
    // analysis from which no pair was found (but for want of memory) found no patch either.
    bluekey::drawOverlap(analysis, picture.overlap.data.get());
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
          s.noMemory ? 1 : 0};
  return &said;
}

}  // extern "C"
