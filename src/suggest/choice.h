// The choice of a threshold pair from what the suggestion's analysis read of a foreground: pure
// functions of a few tables, with no picture and no memory of their own.
#pragma once

#include <cstdint>

#include "keying.h"

namespace bluekey {

// The opacities a sample may be meant to have: kTargets steps from 0 to 255, step k standing for
// targetOpacity(k) (0, 8, 16, ... 248, 255).
inline constexpr std::int32_t kTargets = 33;
inline constexpr std::int32_t targetOpacity(std::int32_t step) {
  return step * 8 < 255 ? step * 8 : 255;
}
// The step nearest to an opacity of 0..255.
inline constexpr std::int32_t targetStep(std::int32_t opacity) {
  return (opacity + 4) / 8;
}

// The pixels the analysis sampled, by blueness (at bluenessLevel) and by the opacity each should
// have: samples[level][step] pixels of that blueness should key at targetOpacity(step).
struct PairSamples {
  std::uint64_t count[kBluenessLevels][kTargets] = {};
};

struct ThresholdPair {
  bool found = false;  // false when there is nothing to go by, or no memory
  std::int32_t thdmin = 0;
  std::int32_t thdmax = 0;
  bool noMemory = false;  // not found for want of memory
};

// The sum over the samples of the difference of the opacity the pair keys them at from the
// opacity each should have: the pair's error. Needs 0 <= thdmin < thdmax <= 255.
std::uint64_t pairError(const PairSamples& samples, std::int32_t thdmin, std::int32_t thdmax);

// The pair with the least error on the samples, every pair scored exactly; of pairs as good, the
// one with the highest thdmax, then the lowest thdmin. Not found when there are no samples.
ThresholdPair choosePair(const PairSamples& samples);

// A pair from a foreground's blueness histogram alone (kBluenessLevels counts), for a picture
// whose border shows no backdrop to sample: thdmax at the foot of the bluest large peak, thdmin
// where the less blue peak below it ends. Not found when no pixel is bluer than grey.
ThresholdPair pairFromHistogram(const std::uint32_t* histogram);

}  // namespace bluekey
