// The pair with the least error on the samples, found by scoring every pair: the error of a
// sample is how far the opacity a pair keys it at lies from the opacity it should have. Levels at
// or below thdmin key opaque and levels at or above thdmax transparent whatever the pair, so that
// their errors are sums kept up to and from each level; only the levels inside a pair's ramp are
// added one by one.
#include "suggest/choice.h"

#include <algorithm>
#include <memory>
#include <new>

#include "suggest/tuning.h"

namespace bluekey {

namespace {

constexpr std::int32_t kLevels = std::int32_t(kBluenessLevels);

std::uint64_t distance(std::int32_t a, std::int32_t b) {
  return std::uint64_t(a > b ? a - b : b - a);
}

// The error of the samples of one level keyed at `opacity`.
std::uint64_t levelError(const std::uint64_t (&count)[kTargets], std::int32_t opacity) {
  std::uint64_t sum = 0;
  for (std::int32_t k = 0; k < kTargets; ++k) {
    sum += count[k] * distance(opacity, targetOpacity(k));
  }
  return sum;
}

}  // namespace

std::uint64_t pairError(const PairSamples& samples, std::int32_t thdmin, std::int32_t thdmax) {
  std::uint64_t sum = 0;
  for (std::int32_t i = 0; i < kLevels; ++i) {
    sum += levelError(samples.count[i], opacityOfBlueness(i + kLeastBlueness, thdmin, thdmax));
  }
  return sum;
}

ThresholdPair choosePair(const PairSamples& samples) {
  ThresholdPair best;
  // Each level's error keyed opaque and transparent, summed up to and from each level.
  std::uint64_t opaqueUpTo[kLevels];
  std::uint64_t transparentFrom[kLevels + 1];
  std::uint64_t sum = 0;
  bool any = false;
  for (std::int32_t i = 0; i < kLevels; ++i) {
    sum += levelError(samples.count[i], 255);
    opaqueUpTo[i] = sum;
    for (std::int32_t k = 0; k < kTargets && !any; ++k) {
      any = samples.count[i][k] != 0;
    }
  }
  if (!any) {
    return best;
  }
  transparentFrom[kLevels] = 0;
  for (std::int32_t i = kLevels - 1; i >= 0; --i) {
    transparentFrom[i] = transparentFrom[i + 1] + levelError(samples.count[i], 0);
  }
  // The levels inside any ramp (blueness 1..254) that hold samples, each with its error at every
  // opacity; and for each blueness the first of them at or above it.
  std::int32_t present[256];
  std::int32_t count = 0;
  for (std::int32_t v = 1; v < 255; ++v) {
    const std::uint64_t* c = samples.count[bluenessLevel(v)];
    if (std::any_of(c, c + kTargets, [](std::uint64_t n) { return n != 0; })) {
      present[count++] = v;
    }
  }
  std::unique_ptr<std::uint64_t[]> error(new (std::nothrow)
                                             std::uint64_t[std::size_t(count) * 256]);
  if (count > 0 && !error) {
    best.noMemory = true;
    return best;
  }
  for (std::int32_t k = 0; k < count; ++k) {
    // From opacity o to o + 1, each sample meant to have o or less grows one further off, each
    // of the others one nearer.
    const std::uint64_t(&c)[kTargets] = samples.count[bluenessLevel(present[k])];
    std::uint64_t total = 0;
    for (const std::uint64_t n : c) {
      total += n;
    }
    std::uint64_t e = levelError(c, 0);
    std::uint64_t atMost = 0;
    for (std::int32_t o = 0, step = 0; o < 256; ++o) {
      while (step < kTargets && targetOpacity(step) <= o) {
        atMost += c[step++];
      }
      error[std::size_t(k) * 256 + std::size_t(o)] = e;
      e = e + atMost - (total - atMost);
    }
  }
  std::int32_t next[257];
  for (std::int32_t v = 256, k = count; v >= 0; --v) {
    while (k > 0 && present[k - 1] >= v) {
      --k;
    }
    next[v] = k;
  }
  std::uint64_t reciprocals[256] = {};  // 2^32 / n, rounded up
  for (std::uint64_t n = 1; n < 256; ++n) {
    reciprocals[n] = ((std::uint64_t{1} << 32) + n - 1) / n;
  }
  std::uint64_t least = UINT64_MAX;
  for (std::int32_t thdmax = 255; thdmax >= 1; --thdmax) {
    for (std::int32_t thdmin = 0; thdmin < thdmax; ++thdmin) {
      std::uint64_t cost =
          opaqueUpTo[bluenessLevel(thdmin)] + transparentFrom[bluenessLevel(thdmax)];
      const std::uint64_t reciprocal = reciprocals[thdmax - thdmin];
      for (std::int32_t k = next[thdmin + 1]; k < count && present[k] < thdmax && cost < least;
           ++k) {
        // opacityOfBlueness(v, thdmin, thdmax), (thdmax - v) * 255 / (thdmax - thdmin), without
        // the division: exact for a numerator under 2^16 and a divisor under 2^8.
        const std::uint64_t o = (std::uint64_t(thdmax - present[k]) * 255 * reciprocal) >> 32;
        cost += error[std::size_t(k) * 256 + o];
      }
      if (cost < least) {
        least = cost;
        best.found = true;
        best.thdmin = thdmin;
        best.thdmax = thdmax;
      }
    }
  }
  return best;
}

ThresholdPair pairFromHistogram(const std::uint32_t* histogram) {
  ThresholdPair s;
  if (std::all_of(histogram + bluenessLevel(1), histogram + kLevels,
                  [](std::uint32_t n) { return n == 0; })) {
    return s;
  }
  const suggest::Tuning& tuning = suggest::kTuning;
  // Counts smoothed over a few levels, so that noise in a sparse histogram makes no peak or foot.
  std::uint64_t count[kLevels] = {};
  for (std::int32_t i = 0; i < kLevels; ++i) {
    for (std::int32_t j = std::max(i - tuning.smoothReach, 0);
         j <= std::min(i + tuning.smoothReach, kLevels - 1); ++j) {
      count[i] += histogram[j];
    }
  }
  auto at = [&count](std::int32_t blueness) { return count[bluenessLevel(blueness)]; };
  // The backdrop: the bluest large mass, the level of blueness 1..255 with the most count x
  // blueness, so that the many near-grey pixels of a subject do not pass for it.
  std::int32_t backdrop = 1;
  for (std::int32_t b = 2; b <= 255; ++b) {
    if (at(b) * std::uint64_t(b) > at(backdrop) * std::uint64_t(backdrop)) {
      backdrop = b;
    }
  }
  // thdmax: the first level below the backdrop's peak where its count falls under 1 / footShare
  // of the peak's, so that every level of the backdrop, with its falloff and noise, keys
  // transparent.
  std::int32_t thdmax = backdrop;
  while (thdmax > 1 && at(thdmax) * tuning.footShare >= at(backdrop)) {
    --thdmax;
  }
  // Below the foot the backdrop's tail thins out down to a valley, where the edge pixels are; the
  // subject is the most frequent blueness below that valley. The least count between the two is
  // the floor of the plateau of edge pixels.
  std::int32_t valley = thdmax;
  while (valley > -255 && at(valley - 1) <= at(valley)) {
    --valley;
  }
  std::int32_t subject = -255;
  for (std::int32_t b = -254; b < valley; ++b) {
    if (at(b) > at(subject)) {
      subject = b;
    }
  }
  std::uint64_t floor = at(valley);
  for (std::int32_t b = subject; b < valley; ++b) {
    floor = std::min(floor, at(b));
  }
  // thdmin: the first level above the subject's peak where its count comes down to plateauHalves
  // / 2 times the plateau, so that the ramp spans the edges and no subject pixel inside it loses
  // opacity.
  const std::uint64_t plateau = std::max<std::uint64_t>(floor, 1) * tuning.plateauHalves;
  std::int32_t thdmin = subject;
  while (thdmin < thdmax && at(thdmin) * 2 >= plateau) {
    ++thdmin;
  }
  s.found = true;
  s.thdmin = std::clamp(thdmin, 0, thdmax - 1);
  s.thdmax = thdmax;
  return s;
}

}  // namespace bluekey
