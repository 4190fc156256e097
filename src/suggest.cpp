#include "suggest.h"

#include <algorithm>

namespace bluekey {

namespace {

constexpr int kLevels = int(kBluenessLevels);

// The backdrop's foot is where its count falls under this share of its peak's.
constexpr std::uint64_t kFootShare = 20;  // 1/20
// The subject ends where its count falls under 3/2 of the floor of the edge plateau.
constexpr std::uint64_t kPlateauTimes2 = 3;

// Thresholds from the foreground's blueness histogram alone. The backdrop is the bluest large peak:
// thdmax goes to its foot on the less blue side, so that all of it keys transparent. thdmin goes to
// where the subject's own pixels end and the thin plateau of edge pixels between the two begins, so
// that the ramp spans the edges.
Suggestion fromHistogram(const std::uint32_t (&histogram)[kBluenessLevels]) {
  Suggestion s;
  if (std::all_of(histogram + bluenessLevel(1), histogram + kLevels,
                  [](std::uint32_t n) { return n == 0; })) {
    return s;
  }
  // Counts smoothed over five levels, so that noise in a sparse histogram makes no peak or foot.
  std::uint64_t count[kLevels] = {};
  for (int i = 0; i < kLevels; ++i) {
    for (int j = std::max(i - 2, 0); j <= std::min(i + 2, kLevels - 1); ++j) {
      count[i] += histogram[j];
    }
  }
  auto at = [&count](int blueness) { return count[bluenessLevel(blueness)]; };

  // The backdrop: the bluest large mass, the level of blueness 1..255 with the most count x
  // blueness, so that the many near-grey pixels of a subject do not pass for it.
  int backdrop = 1;
  for (int b = 2; b <= 255; ++b) {
    if (at(b) * std::uint64_t(b) > at(backdrop) * std::uint64_t(backdrop)) {
      backdrop = b;
    }
  }
  // thdmax: the first level below the backdrop's peak where its count falls under a twentieth of
  // the peak's. Every level of the backdrop, with its falloff and noise, then keys transparent: a
  // backdrop pixel left slightly opaque shows as a speck.
  int thdmax = backdrop;
  while (thdmax > 1 && at(thdmax) * kFootShare >= at(backdrop)) {
    --thdmax;
  }
  // Below the foot the backdrop's tail thins out down to a valley, where the edge pixels are; the
  // subject is the most frequent blueness below that valley. The least count between the two is
  // the floor of the plateau of edge pixels.
  int valley = thdmax;
  while (valley > -255 && at(valley - 1) <= at(valley)) {
    --valley;
  }
  int subject = -255;
  for (int b = -254; b < valley; ++b) {
    if (at(b) > at(subject)) {
      subject = b;
    }
  }
  std::uint64_t floor = at(valley);
  for (int b = subject; b < valley; ++b) {
    floor = std::min(floor, at(b));
  }
  // thdmin: the first level above the subject's peak where its count comes down to the plateau.
  // An edge pixel's blueness lies between its subject's and the backdrop's in proportion to its
  // opacity, so a ramp from where the subject ends to where the backdrop begins follows it; a
  // subject pixel inside the ramp loses opacity, so the ramp starts no lower.
  const std::uint64_t plateau = std::max<std::uint64_t>(floor, 1) * kPlateauTimes2;
  int thdmin = subject;
  while (thdmin < thdmax && at(thdmin) * 2 >= plateau) {
    ++thdmin;
  }
  s.found = true;
  s.thdmin = std::clamp(thdmin, 0, thdmax - 1);
  s.thdmax = thdmax;
  return s;
}

}  // namespace

Suggestion suggestThresholds(const SuggestPixels& foreground) {
  std::uint32_t histogram[kBluenessLevels] = {};
  if (foreground.rows == nullptr || foreground.width <= 0 || foreground.height <= 0) {
    return Suggestion{};
  }
  for (std::int64_t row = 0; row < foreground.height; ++row) {
    countBlueness(foreground.rows + row * foreground.stride, std::size_t(foreground.width),
                  histogram);
  }
  return fromHistogram(histogram);
}

void markOverlap(const SuggestPixels& foreground, const Suggestion&, std::uint8_t* mask) {
  if (foreground.width > 0 && foreground.height > 0) {
    std::fill(mask, mask + foreground.width * foreground.height, std::uint8_t{0});
  }
}

}  // namespace bluekey
