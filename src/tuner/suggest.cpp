// The thresholds the tool suggests from the foreground's pixels, and where its subject is as blue
// as its backdrop: the tool's own suggestion, worked out once per foreground.
#include "suggest.h"

#include "state.h"

namespace tuner {

namespace {

bluekey::SuggestPixels pixelsFor(const Picture& picture) {
  return {pixelsOf(picture), picture.layout.width, picture.layout.height,
          std::int64_t(picture.layout.stride)};
}

}  // namespace

const bluekey::Suggestion& suggestionFor(State& s) {
  const Picture& foreground = s.pictures[kSlotForeground];
  if (!foreground.loaded) {
    s.suggestion = {};
    return s.suggestion;
  }
  // A suggestion that was not found is worked out again when next asked for: the memory the
  // suggestion needs may be there by then.
  if (!s.suggestionValid || !s.suggestion.found) {
    s.suggestion = bluekey::suggestThresholds(pixelsFor(foreground));
    s.suggestionValid = true;
  }
  return s.suggestion;
}

const std::uint8_t* overlapOf(State& s) {
  const Picture& foreground = s.pictures[kSlotForeground];
  if (!s.overlapValid) {
    const bluekey::BitmapLayout& fg = foreground.layout;
    if (!s.overlap.resize(std::size_t(fg.width) * std::size_t(fg.height))) {
      return nullptr;
    }
    const bluekey::Suggestion& suggestion = suggestionFor(s);
    bluekey::markOverlap(pixelsFor(foreground), suggestion, s.overlap.data.get());
    s.overlapValid = suggestion.found;
  }
  return s.overlap.data.get();
}

}  // namespace tuner

using namespace tuner;

extern "C" {

TUNER_EXPORT const TunerSuggestion* tuner_suggest() {
  static TunerSuggestion said;
  const bluekey::Suggestion& s = suggestionFor(state());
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
