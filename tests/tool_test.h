// A test fixture for runs of the built tool: a fresh folder holding a background and a foreground
// made from seeds, and the path where the output goes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "run_tool.h"

class ToolTest : public ::testing::Test {
 protected:
  ToolTest(std::int32_t w1, std::int32_t h1, std::int32_t w2, std::int32_t h2, std::uint32_t seed)
      : background_(fixtures::randomBitmap(w1, h1, seed)),
        foreground_(fixtures::randomBitmap(w2, h2, seed + 1)) {
    fixtures::writeFile(bg(), background_);
    fixtures::writeFile(fg(), foreground_);
  }
  std::string bg() const { return dir_.path("background.bmp"); }
  std::string fg() const { return dir_.path("foreground.bmp"); }
  std::string out() const { return dir_.path("out.bmp"); }

  process::TempDir dir_;
  std::vector<std::uint8_t> background_;
  std::vector<std::uint8_t> foreground_;
};
