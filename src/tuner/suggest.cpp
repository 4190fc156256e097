// The thresholds the tool suggests from the foreground's pixels, and where its subject is as blue
// as its backdrop: the tool's own suggestion, worked out once per foreground and kept with it, and
// its mask, which marks exactly the pixels the suggestion counts, or is not had at all.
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

const bluekey::Suggestion& suggestionOf(Picture& picture) {
  // A suggestion that was not found is worked out again when next asked for: the memory the
  // suggestion needs may be there by then.
  if (!picture.suggestionMade || !picture.suggestion.found) {
    picture.suggestion =
        picture.loaded ? bluekey::suggestThresholds(pixelsFor(picture)) : bluekey::Suggestion{};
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
    const std::size_t pixels = std::size_t(picture.layout.width) * picture.layout.height;
    if (suggestionLackedMemory(picture) || !picture.overlap.resize(pixels)) {
      return nullptr;
    }
    std::uint8_t* mask = picture.overlap.data.get();
    std::fill(mask, mask + pixels, std::uint8_t{0});
    bluekey::markOverlap(pixelsFor(picture), suggestion, mask);
    // A mask that marks other than the pixels the suggestion counts is no view of them: the
    // analysis it is made from ran out of memory.
    if (std::uint64_t(std::count(mask, mask + pixels, std::uint8_t{1})) !=
        suggestion.overlapPixels) {
      return nullptr;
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
