// The thresholds the tool suggests from the foreground's blueness histogram.
#include "suggest.h"

#include "state.h"

using namespace tuner;

extern "C" {

TUNER_EXPORT std::int32_t tuner_suggest(std::int32_t which) {
  const bluekey::Suggestion s = bluekey::suggestThresholds(state().histogram);
  if (!s.found || which < 0 || which > 1) {
    return -1;
  }
  return which == 0 ? s.thdmin : s.thdmax;
}

}  // extern "C"
