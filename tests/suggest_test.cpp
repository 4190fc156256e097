#include "suggest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using Histogram = std::uint32_t[511];

// A square picture with the pixels counted in `h`, laid out from the bluest at the border to the
// least blue in the middle: the backdrop round the picture, the subject inside, edges between.
// The border is filled up with more of the bluest pixel, to make the square.
struct Picture {
  std::vector<std::uint8_t> bgr;
  std::int64_t side = 0;
  bluekey::SuggestPixels pixels() const { return {bgr.data(), side, side, 3 * side}; }
};
Picture pictureOf(const Histogram& h) {
  std::vector<int> blueness;
  for (int level = 510; level >= 0; --level) {
    blueness.insert(blueness.end(), h[level], level - 255);
  }
  Picture p;
  p.side = std::max<std::int64_t>(1, std::int64_t(std::ceil(std::sqrt(double(blueness.size())))));
  blueness.insert(blueness.begin(), std::size_t(p.side * p.side) - blueness.size(),
                  blueness.empty() ? 0 : blueness.front());
  // The positions ring by ring from the border inwards, each ring clockwise from its top left.
  std::vector<std::int64_t> order;
  order.reserve(blueness.size());
  for (std::int64_t d = 0; 2 * d < p.side; ++d) {
    const std::int64_t last = p.side - 1 - d;
    if (last == d) {
      order.push_back(d * p.side + d);
      break;
    }
    for (std::int64_t x = d; x < last; ++x) {
      order.push_back(d * p.side + x);
    }
    for (std::int64_t y = d; y < last; ++y) {
      order.push_back(y * p.side + last);
    }
    for (std::int64_t x = last; x > d; --x) {
      order.push_back(last * p.side + x);
    }
    for (std::int64_t y = last; y > d; --y) {
      order.push_back(y * p.side + d);
    }
  }
  p.bgr.assign(blueness.size() * 3, 0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Blueness v is B = v over black when v >= 0, grey -v under no blue when v < 0.
    const int v = blueness[i];
    std::uint8_t* px = p.bgr.data() + 3 * order[i];
    px[0] = std::uint8_t(std::max(v, 0));
    px[1] = px[2] = std::uint8_t(std::max(-v, 0));
  }
  return p;
}

bluekey::Suggestion suggestFor(const Histogram& h) {
  const Picture p = pictureOf(h);
  return bluekey::suggestThresholds(p.pixels());
}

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

// The mean opacity that the pair gives the pixels of a peak added by addPeak, as a share of 255.
double meanOpacityOfPeak(const bluekey::Suggestion& s, double centre, double spread) {
  double sum = 0;
  double weight = 0;
  for (int b = -255; b <= 255; ++b) {
    const double z = (b - centre) / spread;
    const double w = std::exp(-0.5 * z * z);
    sum += w * bluekey::opacityOfBlueness(b, s.thdmin, s.thdmax);
    weight += w;
  }
  return sum / weight / 255;
}

TEST(SuggestThresholds, RampRunsFromWhereTheSubjectEndsToWhereTheBackdropBegins) {
  // An orange subject around -40, a backdrop around 150 and edge pixels between.
  Histogram h = {};
  addPeak(h, -40, 10, 80000);
  addPeak(h, 150, 6, 120000);
  addEdges(h, -20, 140, 30);
  const bluekey::Suggestion s = suggestFor(h);
  ASSERT_TRUE(s.found);
  // The backdrop's noise stays transparent (its count at 4 spreads below the peak is 1/3000 of the
  // peak's), and none of the plateau of edges below 125 is keyed out.
  EXPECT_GE(s.thdmax, 125);
  EXPECT_LE(meanOpacityOfPeak(s, 150, 6), 0.001) << s.thdmin << " " << s.thdmax;
  // The subject's mass stays opaque, and the ramp starts before the edges do.
  EXPECT_GE(s.thdmin, -40 + 20);
  EXPECT_LE(s.thdmin, 0);
}

TEST(SuggestThresholds, FindsADimBackdropBesideAGreySubjectThreeTimesItsSize) {
  Histogram h = {};
  addPeak(h, 2, 4, 300000);   // grey subject, just above blueness 0
  addPeak(h, 40, 4, 100000);  // a dim blue backdrop
  addEdges(h, 10, 30, 40);
  const bluekey::Suggestion s = suggestFor(h);
  ASSERT_TRUE(s.found);
  // The bulk of the backdrop keys transparent (its pixels more than one spread below its peak
  // may keep a little opacity, as the edges between do), the subject opaque but for the farthest
  // of its noise.
  EXPECT_GE(s.thdmax, 40 - 16);
  EXPECT_LE(s.thdmax, 40 - 4);
  EXPECT_GE(meanOpacityOfPeak(s, 2, 4), 0.99) << s.thdmin << " " << s.thdmax;
  EXPECT_LT(s.thdmin, s.thdmax);
}

TEST(SuggestThresholds, KeepsASubjectThatHoldsBlueOpaque) {
  // A subject with a sky around blueness 70 in it, over a backdrop around 170.
  Histogram h = {};
  addPeak(h, -30, 12, 60000);
  addPeak(h, 70, 6, 40000);
  addPeak(h, 170, 8, 150000);
  addEdges(h, -10, 160, 25);
  const bluekey::Suggestion s = suggestFor(h);
  ASSERT_TRUE(s.found);
  // The sky keeps nearly all its opacity: its bluest noise, where the subject meets its edge, at
  // most a little less.
  EXPECT_GE(meanOpacityOfPeak(s, 70, 6), 0.95) << s.thdmin << " " << s.thdmax;
  EXPECT_GE(meanOpacityOfPeak(s, -30, 12), 0.999) << s.thdmin << " " << s.thdmax;
  EXPECT_GE(s.thdmax, 170 - 32);
  EXPECT_LE(meanOpacityOfPeak(s, 170, 8), 0.001) << s.thdmin << " " << s.thdmax;
  EXPECT_LT(s.thdmin, s.thdmax);
}

TEST(SuggestThresholds, NothingBluerThanGreyGivesNoSuggestion) {
  Histogram empty = {};
  EXPECT_FALSE(suggestFor(empty).found);
  Histogram subjectOnly = {};
  addPeak(subjectOnly, -80, 10, 100000);
  subjectOnly[255] = 5000;  // grey
  EXPECT_FALSE(suggestFor(subjectOnly).found);
}

TEST(SuggestThresholds, ABackdropAloneIsKeyedWhole) {
  Histogram h = {};
  addPeak(h, 120, 5, 100000);
  const bluekey::Suggestion s = suggestFor(h);
  ASSERT_TRUE(s.found);
  // Every pixel of it keys transparent but for its least blue, and the ramp ends about where its
  // least blue pixel is (at about four spreads below its peak).
  EXPECT_LE(meanOpacityOfPeak(s, 120, 5), 0.005) << s.thdmin << " " << s.thdmax;
  EXPECT_GE(s.thdmax, 120 - 22);
  EXPECT_LE(s.thdmax, 120 - 8);

  Histogram barelyBlue = {};  // every pixel at blueness 1: only 0..1 separates anything
  barelyBlue[256] = 1000;
  const bluekey::Suggestion t = suggestFor(barelyBlue);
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
      // Sparse levels with any count, some large.
      h[random() % 511] = round % 7 == 0 ? 5000 : std::uint32_t(random() % 2000);
    }
    const bluekey::Suggestion s = suggestFor(h);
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

// The pair with the least error, found the plain way: every pair in the order of the choice
// (thdmax from 255 down, thdmin from 0 up), each sample's opacity from the key's own function.
bluekey::ThresholdPair bruteForce(const bluekey::PairSamples& samples, std::uint64_t& least) {
  std::vector<int> levels;  // those that hold samples
  for (int i = 0; i < int(bluekey::kBluenessLevels); ++i) {
    for (int k = 0; k < bluekey::kTargets; ++k) {
      if (samples.count[i][k] != 0) {
        levels.push_back(i);
        break;
      }
    }
  }
  bluekey::ThresholdPair best;
  least = UINT64_MAX;
  for (int thdmax = 255; thdmax >= 1 && !levels.empty(); --thdmax) {
    for (int thdmin = 0; thdmin < thdmax; ++thdmin) {
      std::uint64_t error = 0;
      for (const int i : levels) {
        const int o = bluekey::opacityOfBlueness(i + bluekey::kLeastBlueness, thdmin, thdmax);
        for (int k = 0; k < bluekey::kTargets; ++k) {
          error += samples.count[i][k] * std::uint64_t(std::abs(o - bluekey::targetOpacity(k)));
        }
      }
      if (error < least) {
        least = error;
        best = {true, thdmin, thdmax};
      }
    }
  }
  return best;
}

TEST(PairChoice, IsTheBruteForcesPair) {
  std::mt19937 random(34);
  const auto below = [&](std::uint32_t n) { return std::uint32_t(random() % n); };
  for (int round = 0; round < 24; ++round) {
    auto samples = std::make_unique<bluekey::PairSamples>();
    // A backdrop, a subject and pixels between, or samples anywhere: sparse levels, targets and
    // counts from a few to millions, some rounds all at one level.
    const bool anywhere = round % 3 == 2;
    const int levels = round % 8 == 7 ? 1 : 2 + int(below(40));
    for (int j = 0; j < levels; ++j) {
      const int blueness = anywhere ? int(below(511)) - 255 : int(below(296)) - 40;
      const int target = anywhere         ? int(below(bluekey::kTargets))
                         : blueness > 150 ? 0
                         : blueness < 10  ? bluekey::kTargets - 1
                                          : int(below(bluekey::kTargets));
      samples->count[bluekey::bluenessLevel(blueness)][target] +=
          round % 5 == 0 ? 1 + below(5) : below(3000000);
    }
    std::uint64_t least = 0;
    const bluekey::ThresholdPair expected = bruteForce(*samples, least);
    const bluekey::ThresholdPair chosen = bluekey::choosePair(*samples);
    ASSERT_EQ(chosen.found, expected.found) << "round " << round;
    EXPECT_EQ(chosen.thdmin, expected.thdmin) << "round " << round;
    EXPECT_EQ(chosen.thdmax, expected.thdmax) << "round " << round;
    if (chosen.found) {
      EXPECT_EQ(bluekey::pairError(*samples, chosen.thdmin, chosen.thdmax), least);
    }
  }
}

TEST(PairChoice, NothingToGoByIsNoPair) {
  const auto none = std::make_unique<bluekey::PairSamples>();
  EXPECT_FALSE(bluekey::choosePair(*none).found);
  // Samples with no say in any ramp (all at blueness 0 or less, all meant opaque) take the
  // highest thdmax and the lowest thdmin.
  auto opaque = std::make_unique<bluekey::PairSamples>();
  opaque->count[bluekey::bluenessLevel(-20)][bluekey::kTargets - 1] = 50;
  const bluekey::ThresholdPair pair = bluekey::choosePair(*opaque);
  ASSERT_TRUE(pair.found);
  EXPECT_EQ(pair.thdmin, 0);
  EXPECT_EQ(pair.thdmax, 255);
}

// The runs of a mask drawn as text, a row a line (row 0 first), '#' for a pixel of a run.
bluekey::PixelRuns runsOf(const std::vector<std::string>& rows) {
  bluekey::PixelRuns runs;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t x = 0; x < rows[row].size(); ++x) {
      if (rows[row][x] == '#' && (x == 0 || rows[row][x - 1] != '#')) {
        std::size_t end = x;
        while (end < rows[row].size() && rows[row][end] == '#') {
          ++end;
        }
        EXPECT_TRUE(runs.add(std::int32_t(row), std::int32_t(x), std::int32_t(end)));
      }
    }
  }
  return runs;
}

std::vector<std::string> drawn(const bluekey::PixelRuns& runs, std::size_t width,
                               std::size_t height) {
  std::vector<std::uint8_t> mask(width * height, 7);
  bluekey::drawRuns(runs, std::int64_t(width), std::int64_t(height), mask.data());
  std::vector<std::string> rows(height, std::string(width, '.'));
  for (std::size_t i = 0; i < mask.size(); ++i) {
    EXPECT_LE(mask[i], 1);
    if (mask[i] == 1) {
      rows[i / width][i % width] = '#';
    }
  }
  return rows;
}

TEST(Patches, KeepsThePatchesOfPixelsThatTouchFromTheLeastSizeOn) {
  // Pixels touch by a side or a corner: the chain on the left is one patch of 6; the pair at the
  // top right, a column apart from the pixel below them, and the lone pixels are patches of 2 and
  // 1; the block at the bottom right is a patch of 4.
  const std::vector<std::string> mask = {
      "##......##..", "..#.........", "...#......#.",
      "..##........", ".........##.", "#........##.",
  };
  const bluekey::PixelRuns found = runsOf(mask);
  bluekey::PixelRuns kept;
  ASSERT_TRUE(bluekey::keepPatches(found, 4, kept));
  EXPECT_EQ(kept.patches, 2);
  EXPECT_EQ(kept.pixels, 10u);
  EXPECT_EQ(drawn(kept, 12, 6), (std::vector<std::string>{
                                    "##..........",
                                    "..#.........",
                                    "...#........",
                                    "..##........",
                                    ".........##.",
                                    ".........##.",
                                }));
  ASSERT_TRUE(bluekey::keepPatches(found, 1, kept));
  EXPECT_EQ(kept.patches, 5);
  EXPECT_EQ(drawn(kept, 12, 6), mask);
  ASSERT_TRUE(bluekey::keepPatches(found, 7, kept));
  EXPECT_EQ(kept.count, 0);
  EXPECT_EQ(drawn(kept, 12, 6), std::vector<std::string>(6, std::string(12, '.')));

  // A patch is kept only when one of its runs is a seed (a pixel of the sure subject).
  bluekey::PixelRuns unseeded;
  for (std::int64_t i = 0; i < found.count; ++i) {
    const bluekey::PixelRun& r = found.runs[std::size_t(i)];
    ASSERT_TRUE(unseeded.add(r.row, r.first, r.end, 0, r.row == 3));  // the chain's last run
  }
  ASSERT_TRUE(bluekey::keepPatches(unseeded, 1, kept));
  EXPECT_EQ(kept.patches, 1);
  EXPECT_EQ(kept.pixels, 6u);
}

TEST(Patches, TheSizeWorthAWarning) {
  // A few hundred pixels, or 0.2% of the subject when that is smaller, but never a handful.
  EXPECT_EQ(bluekey::visiblePatchPixels(10000000), bluekey::suggest::kTuning.visiblePixels);
  EXPECT_EQ(bluekey::visiblePatchPixels(50000), 100u);
  EXPECT_EQ(bluekey::visiblePatchPixels(2000), bluekey::suggest::kTuning.leastVisible);
}

// A subject of a pale blue, nearly as blue as the backdrop but far from its hue (its blueness is
// less than half its blue, the backdrop's nearly all of it), in a dimmer, saturated backdrop.
// Blueness alone would take it for the backdrop, lit a little less there; its hue keeps it out,
// and the suggestion keys it opaque: in the middle of a frame, and in a strip too low for the
// backdrop's light to be fitted, where the first search for the backdrop is the last.
TEST(SuggestThresholds, APaleBlueSubjectIsNotTakenForTheBackdrop) {
  struct Case {
    const char* name;
    std::int64_t width, height;
    std::int64_t left, top, right, bottom;  // the subject
  };
  const int subjectBlueness = 250 - 150;  // B G R 250 150 150
  for (const Case& c :
       {Case{"a frame", 160, 120, 50, 35, 110, 85}, Case{"a strip", 160, 2, 50, 0, 110, 2}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bgr(std::size_t(c.width * c.height) * 3);
    std::uint64_t subjectArea = 0;
    for (std::int64_t y = 0; y < c.height; ++y) {
      for (std::int64_t x = 0; x < c.width; ++x) {
        std::uint8_t* px = bgr.data() + 3 * (y * c.width + x);
        const bool subject = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        // The backdrop, B G R 150 20 20 (blueness 130), with a little noise.
        const std::uint8_t noise = std::uint8_t((x * 7 + y * 13) % 5);
        px[0] = subject ? 250 : std::uint8_t(148 + noise);
        px[1] = subject ? 150 : std::uint8_t(18 + noise);
        px[2] = subject ? 150 : std::uint8_t(22 - noise);
        subjectArea += subject;
      }
    }
    const bluekey::Suggestion s =
        bluekey::suggestThresholds({bgr.data(), c.width, c.height, 3 * c.width});
    ASSERT_TRUE(s.found);
    EXPECT_GE(s.thdmin, subjectBlueness) << "the subject is keyed partly transparent";
    EXPECT_LE(s.thdmax, 130);
    EXPECT_GE(s.subjectPixels, subjectArea / 2) << "the subject was taken for the backdrop";
  }
}

}  // namespace
