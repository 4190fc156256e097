#include "keying.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "kernel_checks.h"
#include "reference.h"

namespace {

using bluekey::KeyMatte;

struct OpacityCase {
  std::int32_t thdmin, thdmax;
  std::uint8_t b, g, r;
  std::uint8_t expected;
};

TEST(Opacity, FollowsTheRampAndItsEnds) {
  const OpacityCase cases[] = {
      {0, 1, 255, 0, 0, 0},         // backdrop blue is transparent
      {0, 255, 255, 0, 0, 0},       // ... whatever thdmax
      {0, 1, 128, 128, 128, 255},   // grey is opaque when thdmin is 0
      {0, 10, 255, 255, 255, 255},  // white
      {0, 10, 0, 0, 0, 255},        // black
      {0, 1, 1, 0, 0, 0},           // blueness 1 with no ramp
      {0, 255, 100, 0, 0, 155},     // 255 - blueness
      {10, 20, 15, 0, 0, 127},      // floor(5 * 255 / 10)
      {10, 20, 10, 0, 0, 255},      // at thdmin
      {10, 20, 20, 0, 0, 0},        // at thdmax
      {10, 20, 11, 0, 0, 229},      // 229.5 truncated
      {10, 20, 19, 0, 0, 25},       // 25.5 truncated
      {0, 1, 1, 0, 1, 0},           // (R + G) / 2 drops the half: blueness 1, not 0
      {0, 1, 0, 0, 1, 255},         // R = 1 alone: blueness 0
      {0, 1, 0, 255, 255, 255},     // the least blue pixel there is
      {254, 255, 0, 255, 255, 255}, {0, 150, 249, 200, 0, 1},
      {156, 255, 255, 100, 0, 128}, {0, 255, 100, 60, 20, 195},
  };
  for (const OpacityCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "thd " << c.thdmin << ".." << c.thdmax << " pixel "
                                      << int{c.b} << "," << int{c.g} << "," << int{c.r});
    EXPECT_EQ(bluekey::opacityOfBlueness(bluekey::blueness(c.b, c.g, c.r), c.thdmin, c.thdmax),
              c.expected);
    const bluekey::KeyTable table = bluekey::makeKeyTable(c.thdmin, c.thdmax);
    const std::uint8_t pixel[3] = {c.b, c.g, c.r};
    EXPECT_EQ(bluekey::pixelOpacity(table, pixel), c.expected);
  }
}

TEST(Opacity, TableMatchesTheFormulaForEveryThresholdPairAndBlueness) {
  for (std::int32_t thdmin = 0; thdmin < 256; ++thdmin) {
    for (std::int32_t thdmax = thdmin + 1; thdmax < 256; ++thdmax) {
      const bluekey::KeyTable table = bluekey::makeKeyTable(thdmin, thdmax);
      for (std::int32_t blue = -255; blue <= 255; ++blue) {
        // Blue alone for positive blueness, equal red and green for negative.
        const auto b = static_cast<std::uint8_t>(blue > 0 ? blue : 0);
        const auto rg = static_cast<std::uint8_t>(blue < 0 ? -blue : 0);
        ASSERT_EQ(table.opacity[blue + 255], reference::opacity(b, rg, rg, thdmin, thdmax))
            << thdmin << ".." << thdmax << " blueness " << blue;
      }
    }
  }
}

TEST(CountBlueness, AddsOneAtTheLevelOfEachPixel) {
  // Blueness 255, -255 twice, and 10 - floor(1 / 2) = 10: levels 510, 0 and 265 of 0..510.
  const std::uint8_t pixels[] = {255, 0, 0, 0, 255, 255, 0, 255, 255, 10, 1, 0};
  std::vector<std::uint32_t> histogram(bluekey::kBluenessLevels, 7);
  bluekey::countBlueness(pixels, 4, histogram.data());
  std::vector<std::uint32_t> expected(511, 7);
  expected[510] = 8;
  expected[0] = 9;
  expected[265] = 8;
  EXPECT_EQ(histogram, expected);
}

struct BlendCase {
  std::uint8_t m;
  std::uint8_t f[3];
  std::uint8_t d[3];
  std::uint8_t expected[3];
};

TEST(BlendSpan, WorkedExamples) {
  const BlendCase cases[] = {
      {1, {249, 200, 0}, {10, 10, 10}, {10, 10, 10}},    // 10.7 truncated
      {128, {255, 100, 0}, {0, 0, 0}, {50, 50, 50}},     // grey from green alone
      {195, {100, 60, 20}, {10, 20, 30}, {48, 50, 52}},  // (195 * 60 + 60 * D) / 255
      {255, {1, 2, 3}, {9, 9, 9}, {1, 2, 3}},            // opaque copies the foreground
      {0, {1, 2, 3}, {9, 8, 7}, {9, 8, 7}},              // transparent keeps the background
      {254, {0, 255, 0}, {255, 255, 255}, {255, 255, 255}},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(int{c.m});
    std::uint8_t matte = c.m;
    std::uint8_t d[3] = {c.d[0], c.d[1], c.d[2]};
    bluekey::blendSpan(d, c.f, KeyMatte{&matte, 1});
    EXPECT_EQ(d[0], c.expected[0]);
    EXPECT_EQ(d[1], c.expected[1]);
    EXPECT_EQ(d[2], c.expected[2]);
  }
}

TEST(BlendSpan, PartialOpacityRoundsDownForEveryInput) {
  // Every opacity, foreground green and background byte: the mix is floor of the exact quotient.
  for (std::uint32_t m = 1; m < 255; ++m) {
    for (std::uint32_t green = 0; green < 256; green += 1) {
      for (std::uint32_t back = 0; back < 256; ++back) {
        const std::uint8_t f[3] = {0, static_cast<std::uint8_t>(green), 0};
        std::uint8_t d[3] = {static_cast<std::uint8_t>(back), static_cast<std::uint8_t>(back),
                             static_cast<std::uint8_t>(back)};
        std::uint8_t matte = static_cast<std::uint8_t>(m);
        bluekey::blendSpan(d, f, KeyMatte{&matte, 1});
        const std::uint32_t expected = (m * green + (255 - m) * back) / 255;
        ASSERT_EQ(d[0], expected) << m << " " << green << " " << back;
        ASSERT_EQ(d[2], expected);
      }
    }
  }
}

}  // namespace

namespace {

// A row with runs of one kind of pixel, so that whole groups come out transparent, opaque, or
// mixed.
std::vector<std::uint8_t> runsOfPixels(std::mt19937& random, std::size_t pixels) {
  std::vector<std::uint8_t> row;
  while (row.size() < 3 * pixels) {
    const std::size_t run = 1 + random() % 40;
    const unsigned kind = random() % 4;
    for (std::size_t k = 0; k < run && row.size() < 3 * pixels; ++k) {
      const std::uint8_t noise = static_cast<std::uint8_t>(random() % 8);
      switch (kind) {
        case 0:  // backdrop
          row.insert(row.end(), {static_cast<std::uint8_t>(240 + noise), 40, 30});
          break;
        case 1:  // subject
          row.insert(row.end(), {static_cast<std::uint8_t>(30 + noise), 170, 90});
          break;
        default:  // anything at all
          row.insert(row.end(),
                     {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                      static_cast<std::uint8_t>(random())});
      }
    }
  }
  return row;
}

TEST(KeyAndBlend, EveryKernelMatchesThePerPixelFormulaOnEveryLengthAndAlignment) {
  // Rows of runs of backdrop, subject, edge and any pixels, of every length up to a few of the
  // widest groups and at every alignment of the foreground, against the formula, pixel by pixel.
  std::mt19937 random(4);
  for (const bluekey::KeyKernel kernel : kernel_checks::kernelsThatRun()) {
    SCOPED_TRACE(bluekey::keyKernelName(kernel));
    for (std::size_t pixels = 0; pixels < 140; ++pixels) {
      for (std::size_t fgOffset = 0; fgOffset < 32; ++fgOffset) {
        const std::size_t bgOffset = random() % 32;
        const std::int32_t thdmin = static_cast<std::int32_t>(random() % 255);
        const std::int32_t thdmax =
            thdmin + 1 + static_cast<std::int32_t>(random() % (255 - thdmin));
        std::vector<std::uint8_t> fg(fgOffset);
        const std::vector<std::uint8_t> row = runsOfPixels(random, pixels);
        fg.insert(fg.end(), row.begin(), row.end());
        std::vector<std::uint8_t> bg(bgOffset + 3 * pixels + 3);
        for (std::uint8_t& byte : bg) {
          byte = static_cast<std::uint8_t>(random());
        }
        std::vector<std::uint8_t> expected = bg;
        for (std::size_t i = 0; i < pixels; ++i) {
          const std::uint8_t* f = &fg[fgOffset + 3 * i];
          const std::int32_t m = reference::opacity(f[0], f[1], f[2], thdmin, thdmax);
          for (int c = 0; c < 3; ++c) {
            std::uint8_t& d = expected[bgOffset + 3 * i + static_cast<std::size_t>(c)];
            const std::int32_t source = (m == 0 || m == 255) ? f[c] : f[1];
            d = static_cast<std::uint8_t>((m * source + (255 - m) * d) / 255);
          }
        }
        // A block that ends where the pixels do, so that the sanitizers catch a read past them
        // (or, at offset 0, before them).
        const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[fg.size()]);
        std::copy(fg.begin(), fg.end(), exact.get());
        bluekey::keyAndBlendWith(kernel, bg.data() + bgOffset, exact.get() + fgOffset, pixels,
                                 bluekey::makeKeyTable(thdmin, thdmax));
        ASSERT_EQ(bg, expected) << pixels << " pixels at offset " << fgOffset << ", thd " << thdmin
                                << ".." << thdmax;
      }
    }
  }
}

TEST(KeyAndBlend, EveryKernelKeysEveryBluenessAtEveryThresholdPairAsTheScalarOne) {
  for (const bluekey::KeyKernel kernel : kernel_checks::kernelsThatRun()) {
    EXPECT_EQ(kernel_checks::everyBluenessAtEveryPair(kernel), "");
  }
}

TEST(KeyAndBlend, EveryKernelBlendsEveryOpacityAndBytePairAsTheScalarOne) {
  for (const bluekey::KeyKernel kernel : kernel_checks::kernelsThatRun()) {
    EXPECT_EQ(kernel_checks::everyOpacityAndBytePair(kernel), "");
  }
}

TEST(KeyAndBlend, TheKernelInUseRuns) {
  const bluekey::KeyKernel kernel = bluekey::keyKernelInUse();
  EXPECT_TRUE(bluekey::keyKernelRuns(kernel));
  std::string run;
  for (const bluekey::KeyKernel k : kernel_checks::kernelsThatRun()) {
    run += ' ';
    run += bluekey::keyKernelName(k);
  }
  RecordProperty("kernels", run);
  std::printf("kernel in use: %s; kernels this processor runs:%s\n", bluekey::keyKernelName(kernel),
              run.c_str());
}

}  // namespace

namespace {

TEST(KeyAndBlend, GroupsOfOneBluenessAtEveryThresholdEdge) {
  // 34 pixels of the same blueness, just around either threshold, for every threshold pair and
  // every kernel: a group (of 16 or 32, after the first pixel) is skipped or copied whole only when
  // each of its pixels is transparent or opaque.
  constexpr std::size_t kPixels = 34;
  std::mt19937 random(5);
  std::vector<std::uint8_t> fg(3 * kPixels);
  std::vector<std::uint8_t> bg(3 * kPixels);
  const std::vector<bluekey::KeyKernel> kernels = kernel_checks::kernelsThatRun();
  for (std::int32_t thdmin = 0; thdmin < 256; ++thdmin) {
    for (std::int32_t thdmax = thdmin + 1; thdmax < 256; ++thdmax) {
      const bluekey::KeyTable table = bluekey::makeKeyTable(thdmin, thdmax);
      for (const std::int32_t blue :
           {thdmin - 1, thdmin, thdmin + 1, thdmax - 1, thdmax, thdmax + 1, -255, 255}) {
        if (blue < -255 || blue > 255) {
          continue;
        }
        for (std::size_t k = 0; k < kPixels; ++k) {
          kernel_checks::randomPixelOfBlueness(random, blue, &fg[3 * k]);
        }
        for (std::uint8_t& byte : bg) {
          byte = static_cast<std::uint8_t>(random());
        }
        std::vector<std::uint8_t> expected = bg;
        for (std::size_t k = 0; k < kPixels; ++k) {
          const std::int32_t m =
              reference::opacity(fg[3 * k], fg[3 * k + 1], fg[3 * k + 2], thdmin, thdmax);
          for (std::size_t c = 0; c < 3; ++c) {
            const std::int32_t source = (m == 0 || m == 255) ? fg[3 * k + c] : fg[3 * k + 1];
            expected[3 * k + c] =
                static_cast<std::uint8_t>((m * source + (255 - m) * bg[3 * k + c]) / 255);
          }
        }
        for (const bluekey::KeyKernel kernel : kernels) {
          std::vector<std::uint8_t> out = bg;
          bluekey::keyAndBlendWith(kernel, out.data(), fg.data(), kPixels, table);
          ASSERT_EQ(out, expected) << bluekey::keyKernelName(kernel) << ", " << thdmin << ".."
                                   << thdmax << " blueness " << blue;
        }
      }
    }
  }
}

}  // namespace
