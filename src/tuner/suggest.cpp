// The thresholds the tool suggests from the foreground's pixels.
#include "suggest.h"

#include "state.h"

using namespace tuner;

extern "C" {

TUNER_EXPORT std::int32_t tuner_suggest(std::int32_t which) {
  const Picture& fg = state().pictures[kSlotForeground];
  if (!fg.loaded) {
    return -1;
  }
  const bluekey::Suggestion s = bluekey::suggestThresholds(
      {pixelsOf(fg), fg.layout.width, fg.layout.height, std::int64_t(fg.layout.stride)});
  if (!s.found || which < 0 || which > 1) {
    return -1;
  }
  return which == 0 ? s.thdmin : s.thdmax;
}

}  // extern "C"
