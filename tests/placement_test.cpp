/*
 * Checks bluekey's placement helpers on fixed cases: each position must count as overlapping, and
 * the clipped span it yields is compared field by field, with rows counted from the bottom as they
 * are stored.
 */
#include "placement.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// One clipping case: the background and foreground sizes (width, height), the foreground's
// top-left position on the background, and the span expected.
struct PlacementCase {
  const char* name;
  bluekey::PictureSize background, foreground;
  bluekey::Position at;
  bluekey::Placement expected;  // left, cols, srcCol0, rows, srcRow0, dstRow0
};

TEST(Placement, ClipsTheForegroundToTheBackground) {
  // In the first case a 3-row foreground at row 0 of an 8-row background fills stored rows 5..7,
  // so dstRow0 is 8 - 0 - 3 = 5.
  const PlacementCase cases[] = {
      {"inside, top-left corner", {10, 8}, {4, 3}, {0, 0}, {0, 4, 0, 3, 0, 5}},
      {"overhangs the right", {10, 8}, {4, 3}, {8, 2}, {8, 2, 0, 3, 0, 3}},
      {"overhangs the left", {10, 8}, {4, 3}, {-3, 1}, {0, 1, 3, 3, 0, 4}},
      {"overhangs the bottom", {10, 8}, {4, 3}, {0, 6}, {0, 4, 0, 2, 1, 0}},
      {"overhangs the top", {10, 8}, {4, 3}, {0, -2}, {0, 4, 0, 1, 0, 7}},
      {"larger on both axes", {4, 3}, {10, 8}, {-2, -3}, {0, 4, 2, 3, 2, 0}},
      {"last column and row", {10, 8}, {4, 3}, {9, 7}, {9, 1, 0, 1, 2, 0}},
      {"only its last column and row", {10, 8}, {4, 3}, {-3, -2}, {0, 1, 3, 1, 0, 7}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(bluekey::placementOverlaps(c.background, c.foreground, c.at));
    const bluekey::Placement p = bluekey::computePlacement(c.background, c.foreground, c.at);
    EXPECT_EQ(p.left, c.expected.left);
    EXPECT_EQ(p.cols, c.expected.cols);
    EXPECT_EQ(p.srcCol0, c.expected.srcCol0);
    EXPECT_EQ(p.rows, c.expected.rows);
    EXPECT_EQ(p.srcRow0, c.expected.srcRow0);
    EXPECT_EQ(p.dstRow0, c.expected.dstRow0);
  }
}

TEST(Placement, RejectsPositionsWithoutOverlap) {
  // Positions one past each edge, an extreme coordinate and a far corner, all as 64-bit values,
  // must all report no overlap.
  const std::int64_t rejected[][2] = {{10, 0},        {0, 8},         {-4, 0},        {0, -3},
                                      {INT32_MIN, 0}, {0, INT32_MIN}, {INT32_MAX, 0}, {11, -5}};
  for (const auto& at : rejected) {
    EXPECT_FALSE(bluekey::placementOverlaps({10, 8}, {4, 3}, {at[0], at[1]}))
        << at[0] << "," << at[1];
  }
}

}  // namespace
