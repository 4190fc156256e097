#include "suggest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace {

using Histogram = std::uint32_t[511];

// Adds `pixels` pixels around blueness `centre`, spread as sensor noise spreads them.
void addPeak(Histogram& h, double centre, double spread, double pixels) {
  for (int b = -255; b <= 255; ++b) {
    const double z = (b - centre) / spread;
    h[b + 255] += static_cast<std::uint32_t>(
        std::lround(pixels * std::exp(-0.5 * z * z) / (spread * std::sqrt(2 * std::numbers::pi))));
  }
}

// Adds `perLevel` edge pixels at every blueness from `from` to `to`.
void addEdges(Histogram& h, int from, int to, std::uint32_t perLevel) {
  for (int b = from; b <= to; ++b) {
    h[b + 255] += perLevel;
  }
}

TEST(SuggestThresholds, RampRunsFromWhereTheSubjectEndsToWhereTheBackdropBegins) {
  // An orange subject around -40, a backdrop around 150 and edge pixels between.
  Histogram h = {};
  addPeak(h, -40, 10, 80000);
  addPeak(h, 150, 6, 120000);
  addEdges(h, -20, 140, 30);
  const bluekey::Suggestion s = bluekey::suggestThresholds(h);
  ASSERT_TRUE(s.found);
  // The backdrop's noise stays transparent (its count at 4 spreads below the peak is 1/3000 of the
  // peak's), and none of the plateau of edges below 125 is keyed out.
  EXPECT_GE(s.thdmax, 125);
  EXPECT_LE(s.thdmax, 150 - 12);
  // The subject's mass stays opaque, and the ramp starts before the edges do.
  EXPECT_GE(s.thdmin, -40 + 20);
  EXPECT_LE(s.thdmin, 0);
}

TEST(SuggestThresholds, FindsADimBackdropBesideAGreySubjectThreeTimesItsSize) {
  Histogram h = {};
  addPeak(h, 2, 4, 300000);   // grey subject, just above blueness 0
  addPeak(h, 40, 4, 100000);  // a dim blue backdrop
  addEdges(h, 10, 30, 40);
  const bluekey::Suggestion s = bluekey::suggestThresholds(h);
  ASSERT_TRUE(s.found);
  EXPECT_GE(s.thdmax, 40 - 16);
  EXPECT_LE(s.thdmax, 40 - 8);
  EXPECT_GE(s.thdmin, 2 + 8);
  EXPECT_LT(s.thdmin, s.thdmax);
}

TEST(SuggestThresholds, KeepsASubjectThatHoldsBlueOpaque) {
  // A subject with a sky around blueness 70 in it, over a backdrop around 170.
  Histogram h = {};
  addPeak(h, -30, 12, 60000);
  addPeak(h, 70, 6, 40000);
  addPeak(h, 170, 8, 150000);
  addEdges(h, -10, 160, 25);
  const bluekey::Suggestion s = bluekey::suggestThresholds(h);
  ASSERT_TRUE(s.found);
  EXPECT_GE(s.thdmin, 70 + 12);  // the sky's noise stays out of the ramp
  EXPECT_GE(s.thdmax, 170 - 32);
  EXPECT_LE(s.thdmax, 170 - 16);
  EXPECT_LT(s.thdmin, s.thdmax);
}

TEST(SuggestThresholds, NothingBluerThanGreyGivesNoSuggestion) {
  Histogram empty = {};
  EXPECT_FALSE(bluekey::suggestThresholds(empty).found);
  Histogram subjectOnly = {};
  addPeak(subjectOnly, -80, 10, 100000);
  subjectOnly[255] = 5000;  // grey
  EXPECT_FALSE(bluekey::suggestThresholds(subjectOnly).found);
}

TEST(SuggestThresholds, ABackdropAloneIsKeyedWhole) {
  Histogram h = {};
  addPeak(h, 120, 5, 100000);
  const bluekey::Suggestion s = bluekey::suggestThresholds(h);
  ASSERT_TRUE(s.found);
  EXPECT_EQ(s.thdmin, 0);
  EXPECT_GE(s.thdmax, 120 - 15);
  EXPECT_LE(s.thdmax, 120 - 8);

  Histogram barelyBlue = {};  // every pixel at blueness 1: only 0..1 separates anything
  barelyBlue[256] = 1000;
  const bluekey::Suggestion t = bluekey::suggestThresholds(barelyBlue);
  ASSERT_TRUE(t.found);
  EXPECT_EQ(t.thdmin, 0);
  EXPECT_EQ(t.thdmax, 1);
}

TEST(SuggestThresholds, AlwaysGivesThresholdsTheToolTakes) {
  std::mt19937 random(19);
  for (int round = 0; round < 2000; ++round) {
    Histogram h = {};
    const int filled = 1 + int(random() % 12);
    for (int i = 0; i < filled; ++i) {
      // Sparse levels with any count, the largest included.
      h[random() % 511] = round % 7 == 0 ? UINT32_MAX : std::uint32_t(random() % 100000);
    }
    const bluekey::Suggestion s = bluekey::suggestThresholds(h);
    bool blue = false;
    for (int i = 256; i < 511; ++i) {
      blue = blue || h[i] != 0;
    }
    ASSERT_EQ(s.found, blue) << "round " << round;
    if (s.found) {
      ASSERT_LE(0, s.thdmin) << "round " << round;
      ASSERT_LT(s.thdmin, s.thdmax) << "round " << round;
      ASSERT_LE(s.thdmax, 255) << "round " << round;
    }
  }
}

}  // namespace
