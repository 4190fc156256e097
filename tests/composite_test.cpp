#include "composite.h"

#include <gtest/gtest.h>

#include <random>

#include "fixtures.h"
#include "keying.h"
#include "reference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the streamed compositor in memory, as the tool would once the operands are checked.
Bytes streamed(const Bytes& background, const Bytes& foreground, bluekey::Operands operands,
               std::size_t blockBytes = bluekey::kBlockBytes) {
  bluekey::ByteSource bg = bluekey::memorySource(background.data(), background.size());
  bluekey::ByteSource fg = bluekey::memorySource(foreground.data(), foreground.size());
  Bytes out;
  bluekey::ByteSink sink = bluekey::memorySink(out);
  const bluekey::Outcome outcome = bluekey::compositeRun(bg, fg, operands, sink, blockBytes);
  EXPECT_EQ(outcome.failure, bluekey::Failure::kNone) << outcome.problem;
  return out;
}

TEST(CompositeStream, MatchesThePlainCompositorOnRandomPicturesPositionsAndBlockSizes) {
  std::mt19937 random(20261213);
  auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const std::size_t blockSizes[] = {3, 4, 5, 7, 16, 31, 100, 1000, bluekey::kBlockBytes};
  for (int trial = 0; trial < 3000; ++trial) {
    const std::int32_t w1 = between(1, 30), h1 = between(1, 20);
    const std::int32_t w2 = between(1, 40), h2 = between(1, 25);
    Bytes background = fixtures::randomBitmap(w1, h1, random());
    Bytes foreground = fixtures::randomBitmap(w2, h2, random());
    // Classic, V4 or V5 headers, in any pair, with a gap before the pixels now and then.
    const std::uint32_t infoSizes[] = {40, 108, 124};
    for (Bytes* file : {&background, &foreground}) {
      const std::uint32_t infoSize = infoSizes[between(0, 2)];
      if (infoSize != 40) {
        *file = fixtures::withInfoHeader(*file, infoSize, between(0, 3) == 0 ? between(1, 40) : 0);
      }
    }
    switch (between(0, 5)) {  // the ways a file may differ from a tidy one
      case 0:
        background.resize(between(54, static_cast<int>(background.size())));
        break;
      case 1:
        foreground.resize(between(54, static_cast<int>(foreground.size())));
        break;
      case 2:
        background.insert(background.end(), 17, 0x3C);  // data after the pixel array
        if (background[14] == 40) {
          fixtures::putInt32(background, 10, 1078);  // a classic header's offset field is not read
        }
        break;
      default:
        break;
    }
    bluekey::Operands op;
    op.xpos = between(-w2 + 1, w1 - 1);
    op.ypos = between(-h2 + 1, h1 - 1);
    op.thdmin = between(0, 254);
    op.thdmax = between(op.thdmin + 1, 255);
    const std::size_t block = blockSizes[between(0, std::size(blockSizes) - 1)];
    SCOPED_TRACE(::testing::Message()
                 << "trial " << trial << ": " << w1 << "x" << h1 << " and " << w2 << "x" << h2
                 << " at " << op.xpos << "," << op.ypos << " block " << block);
    ASSERT_EQ(streamed(background, foreground, op, block),
              reference::composite(background, foreground, op.xpos, op.ypos, op.thdmin, op.thdmax));
  }
}

TEST(CompositeStream, ZeroesPaddingAndKeepsUncoveredPixels) {
  // Widths 1, 4 and 5: 1, 0 and 1 padding bytes per row. A fully transparent foreground leaves
  // every pixel as read; the 0xEE padding must come out as zeros.
  const struct {
    std::int32_t width;
    std::size_t rowBytes;
  } cases[] = {{1, 4}, {4, 12}, {5, 16}};
  for (const auto& c : cases) {
    const Bytes background = fixtures::bitmap(
        c.width, 2,
        [](std::int32_t x, std::int32_t row) {
          return fixtures::Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(row), 7};
        },
        0xEE);
    const Bytes foreground = fixtures::bitmap(1, 1, [](std::int32_t, std::int32_t) {
      return fixtures::Pixel{255, 0, 0};
    });
    const Bytes out = streamed(background, foreground, {0, 0, 10, 20});
    ASSERT_EQ(out.size(), 54 + 2 * c.rowBytes);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 54, background.begin()));
    for (std::size_t row = 0; row < 2; ++row) {
      for (std::size_t k = 0; k < c.rowBytes; ++k) {
        const std::size_t at = 54 + row * c.rowBytes + k;
        const std::uint8_t expected =
            k < 3 * static_cast<std::size_t>(c.width) ? background[at] : 0;
        EXPECT_EQ(out[at], expected) << "width " << c.width << " row " << row << " byte " << k;
      }
    }
  }
}

TEST(CompositeStream, MissingPixelBytesReadAsWhite) {
  // A 2 x 2 background cut off after its first pixel: the rest is white, padding still zero.
  Bytes background = fixtures::bitmap(2, 2, [](std::int32_t, std::int32_t) {
    return fixtures::Pixel{1, 2, 3};
  });
  background.resize(57);
  const Bytes foreground = fixtures::bitmap(1, 1, [](std::int32_t, std::int32_t) {
    return fixtures::Pixel{255, 0, 0};
  });
  const Bytes out = streamed(background, foreground, {0, 0, 0, 1});
  const Bytes pixels(out.begin() + 54, out.end());
  EXPECT_EQ(pixels, (Bytes{1, 2, 3, 255, 255, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0}));
}

TEST(CompositeStream, OneByOneBackgroundGivesFiftyEightBytes) {
  const Bytes background = fixtures::bitmap(1, 1, [](std::int32_t, std::int32_t) {
    return fixtures::Pixel{10, 20, 30};
  });
  const Bytes foreground = fixtures::bitmap(1, 1, [](std::int32_t, std::int32_t) {
    return fixtures::Pixel{100, 60, 20};
  });
  const Bytes out = streamed(background, foreground, {0, 0, 0, 255});
  ASSERT_EQ(out.size(), 58u);
  EXPECT_EQ(Bytes(out.begin() + 54, out.end()), (Bytes{48, 50, 52, 0}));
}

TEST(CompositeStream, ReadsAPipedForegroundToTheEndOfItsPixelArrayAndNoFurther) {
  // The foreground's bottom row alone lands on the background (its first stored row), and data
  // follows its pixel array.
  const Bytes background = fixtures::randomBitmap(4, 3, 1);
  for (const std::uint32_t infoSize : {40u, 124u}) {
    Bytes foreground = fixtures::randomBitmap(5, 6, 2);
    if (infoSize != 40) {
      foreground = fixtures::withInfoHeader(foreground, infoSize, 7);
    }
    const std::size_t pixelsEnd = foreground.size();
    foreground.insert(foreground.end(), 100, 0x5A);
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "info header " << infoSize << (pipe ? ", piped" : ""));
      bluekey::ByteSource bg = bluekey::memorySource(background.data(), background.size());
      bluekey::ByteSource fg = bluekey::memorySource(foreground.data(), foreground.size());
      fg.pipe = pipe;
      Bytes out;
      bluekey::ByteSink sink = bluekey::memorySink(out);
      const bluekey::Outcome outcome = bluekey::compositeRun(bg, fg, {0, -5, 40, 140}, sink, 16);
      EXPECT_EQ(outcome.failure, bluekey::Failure::kNone);
      EXPECT_EQ(out, reference::composite(background, foreground, 0, -5, 40, 140));
      if (pipe) {
        EXPECT_EQ(fg.offset, pixelsEnd);
      } else {
        EXPECT_LT(fg.offset, pixelsEnd - 16);  // a file is read only as far as the overlap
      }
    }
  }
}

}  // namespace
