// The thresholds the tool suggests from the foreground's pixels, and where its subject is as blue
// as its backdrop: both from the tool's one analysis of the foreground, made once per foreground.
#include "suggest.h"

#include "state.h"

namespace tuner {

namespace {

bluekey::SuggestPixels pixelsFor(const Picture& picture) {
  return {pixelsOf(picture), picture.layout.width, picture.layout.height,
          std::int64_t(picture.layout.stride)};
}

}  // namespace

const bluekey::SuggestAnalysis& analysisFor(State& s) {
  const Picture& foreground = s.pictures[kSlotForeground];
  if (!foreground.loaded) {
    s.analysis = {};
    s.analysisValid = false;
    return s.analysis;
  }
  // An analysis that ran out of memory is made again when next asked for: the memory it needs
  // may be there by then.
  if (!s.analysisValid || !s.analysis.read) {
    bluekey::analyse(pixelsFor(foreground), s.analysis);
    s.analysisValid = true;
    s.overlapValid = false;
  }
  return s.analysis;
}

const std::uint8_t* overlapOf(State& s) {
  const bluekey::SuggestAnalysis& analysis = analysisFor(s);
  if (!s.overlapValid) {
    const bluekey::BitmapLayout& fg = s.pictures[kSlotForeground].layout;
    if (!s.overlap.resize(std::size_t(fg.width) * std::size_t(fg.height))) {
      return nullptr;
    }
    // Without an analysis (no memory for it), nothing is marked, as nothing is counted.
    bluekey::drawOverlap(analysis, s.overlap.data.get());
    s.overlapValid = analysis.read;
  }
  return s.overlap.data.get();
}

}  // namespace tuner

using namespace tuner;

extern "C" {

TUNER_EXPORT const TunerSuggestion* tuner_suggest() {
  static TunerSuggestion said;
  const bluekey::Suggestion s = bluekey::suggestionOf(analysisFor(state()));
  const bool warning = bluekey::overlapWorthAWarning(s);
  said = {s.found ? 1 : 0,
          s.found ? s.thdmin : -1,
          s.found ? s.thdmax : -1,
          std::int32_t(s.subjectPixels),
          std::int32_t(s.overlapPixels),
          warning ? 1 : 0};
  return &said;
}

}  // extern "C"
