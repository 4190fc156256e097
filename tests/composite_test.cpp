#include "composite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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

// How a run in memory ends, and that a refused run writes nothing.
bluekey::Failure outcome(const Bytes& background, const Bytes& foreground,
                         bluekey::Operands operands, std::size_t blockBytes) {
  bluekey::ByteSource bg = bluekey::memorySource(background.data(), background.size());
  bluekey::ByteSource fg = bluekey::memorySource(foreground.data(), foreground.size());
  Bytes out;
  bluekey::ByteSink sink = bluekey::memorySink(out);
  const bluekey::Outcome outcome = bluekey::compositeRun(bg, fg, operands, sink, blockBytes);
  EXPECT_TRUE(outcome.failure == bluekey::Failure::kNone || out.empty());
  return outcome.failure;
}

TEST(CompositeRun, MatchesThePlainCompositorOnRandomPicturesPositionsAndBlockSizes) {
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
    // Classic headers with a colour table, V5 headers with a colour profile, in any place and with
    // a size field that may lie.
    for (Bytes* file : {&background, &foreground}) {
      if ((*file)[14] == 40 && between(0, 4) == 0) {
        *file = fixtures::withColourTable(*file, between(1, 300), between(0, 3) != 0);
      } else if ((*file)[14] == 124 && between(0, 2) == 0) {
        const fixtures::ProfilePlace places[] = {fixtures::ProfilePlace::kBeforePixels,
                                                 fixtures::ProfilePlace::kAfterPixels,
                                                 fixtures::ProfilePlace::kBeyondPixels};
        const std::int32_t sizeErrors[] = {0, 0, 0, -5, 3, 100000};
        *file = fixtures::withProfile(*file, places[between(0, 2)], between(0, 60),
                                      sizeErrors[between(0, 5)], between(0, 1) == 1);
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
    const Bytes expected =
        reference::composite(background, foreground, op.xpos, op.ypos, op.thdmin, op.thdmax);
    if (expected.empty()) {  // the background's colour profile is not all there
      ASSERT_EQ(outcome(background, foreground, op, block), bluekey::Failure::kBadBackground);
    } else {
      ASSERT_EQ(streamed(background, foreground, op, block), expected);
    }
  }
}

TEST(CompositeRun, ZeroesPaddingAndKeepsUncoveredPixels) {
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

TEST(CompositeRun, MissingPixelBytesReadAsWhite) {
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

TEST(CompositeRun, OneByOneBackgroundGivesFiftyEightBytes) {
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

TEST(CompositeRun, ReadsAPipedForegroundToItsEndAndAFileOnlyAsFarAsNeeded) {
  // The foreground's bottom row alone lands on the background (its first stored row), and data
  // follows its pixel array: a writer sends it, and waits until it is taken.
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
      bluekey::ByteSource fg = (pipe ? bluekey::pipedMemorySource : bluekey::memorySource)(
          foreground.data(), foreground.size());
      Bytes out;
      bluekey::ByteSink sink = bluekey::memorySink(out);
      const bluekey::Outcome outcome = bluekey::compositeRun(bg, fg, {0, -5, 40, 140}, sink, 16);
      EXPECT_EQ(outcome.failure, bluekey::Failure::kNone);
      EXPECT_EQ(out, reference::composite(background, foreground, 0, -5, 40, 140));
      if (pipe) {
        EXPECT_EQ(fg.offset, foreground.size());
      } else {
        EXPECT_LT(fg.offset, pixelsEnd - 16);  // a file is read only as far as the overlap
      }
    }
  }
}

// A stream that stands for a pipe whose reads fail once `failAt` bytes have come through, with
// EIO. The source's stream is the address of one.
struct FailingPipe {
  const Bytes* data;
  std::size_t failAt;
  std::size_t offset = 0;
};

std::ptrdiff_t readFailingPipe(std::intptr_t stream, std::uint8_t* dst, std::size_t count,
                               int& error) {
  auto& pipe = *reinterpret_cast<FailingPipe*>(stream);
  if (pipe.offset >= pipe.failAt) {
    error = EIO;
    return -1;
  }
  // Pipes hand out a little at a time.
  const std::size_t n = std::min({count, pipe.failAt - pipe.offset, std::size_t{7}});
  std::copy_n(pipe.data->begin() + static_cast<std::ptrdiff_t>(pipe.offset), n, dst);
  pipe.offset += n;
  return static_cast<std::ptrdiff_t>(n);
}

bluekey::ByteSource failingPipeSource(FailingPipe& pipe) {
  bluekey::ByteSource source;
  source.read = readFailingPipe;
  source.stream = reinterpret_cast<std::intptr_t>(&pipe);
  source.drainToEnd = true;
  return source;
}

TEST(CompositeRun, AReadThatFailsWhileDrainingAPipeIsThatInputsFailure) {
  // Both pictures with 200 bytes after their pixels, which the run reads only to drain the pipe
  // they come through; the read fails on the way, before or after the composite has been
  // written, and the failure is the piped input's, whichever it is.
  Bytes background = fixtures::randomBitmap(6, 5, 11);
  Bytes foreground = fixtures::randomBitmap(4, 3, 12);
  const std::size_t backgroundEnd = background.size();
  const std::size_t foregroundEnd = foreground.size();
  background.insert(background.end(), 200, 0x33);
  foreground.insert(foreground.end(), 200, 0x44);
  for (const bool backgroundPiped : {false, true}) {
    for (const std::size_t past : {std::size_t{0}, std::size_t{100}}) {
      SCOPED_TRACE(::testing::Message() << (backgroundPiped ? "background" : "foreground")
                                        << " piped, failing " << past << " bytes past its pixels");
      FailingPipe pipe{backgroundPiped ? &background : &foreground,
                       (backgroundPiped ? backgroundEnd : foregroundEnd) + past};
      bluekey::ByteSource bg = bluekey::memorySource(background.data(), background.size());
      bluekey::ByteSource fg = bluekey::memorySource(foreground.data(), foreground.size());
      (backgroundPiped ? bg : fg) = failingPipeSource(pipe);
      Bytes out;
      bluekey::ByteSink sink = bluekey::memorySink(out);
      const bluekey::Outcome outcome = bluekey::compositeRun(bg, fg, {1, 1, 40, 140}, sink, 16);
      EXPECT_EQ(outcome.failure, backgroundPiped ? bluekey::Failure::kBackgroundRead
                                                 : bluekey::Failure::kForegroundRead);
      EXPECT_EQ(outcome.error, EIO);
    }
  }
}

TEST(CompositeRun, CarriesTheBackgroundsColourProfileAfterThePixels) {
  // Where a V5 background keeps its profile (right after the pixels, as ImageMagick writes it;
  // further on; or before the pixels, inside the header), the output is the background's length up
  // to the profile's end, and the profile's bytes come through as they are. A foreground's profile
  // is passed over.
  const Bytes plain = fixtures::withInfoHeader(fixtures::randomBitmap(9, 7, 3), 124);
  const Bytes foreground =
      fixtures::withProfile(fixtures::withInfoHeader(fixtures::randomBitmap(4, 3, 4), 124),
                            fixtures::ProfilePlace::kAfterPixels, 500);
  for (const auto place :
       {fixtures::ProfilePlace::kAfterPixels, fixtures::ProfilePlace::kBeyondPixels,
        fixtures::ProfilePlace::kBeforePixels}) {
    for (const bool linked : {false, true}) {
      Bytes background = fixtures::withProfile(plain, place, 3024, 0, linked);
      const std::size_t length = background.size();
      background.insert(background.end(), 40, 0xEE);  // data past the profile is not the file's
      SCOPED_TRACE(::testing::Message() << static_cast<int>(place) << (linked ? " linked" : ""));
      const Bytes out = streamed(background, foreground, {2, 1, 40, 140}, 64);
      ASSERT_EQ(out.size(), length);
      EXPECT_EQ(out, reference::composite(background, foreground, 2, 1, 40, 140));
      EXPECT_TRUE(std::equal(out.end() - 3024, out.end(), background.begin() + length - 3024) ||
                  place == fixtures::ProfilePlace::kBeforePixels);
    }
  }
}

TEST(CompositeRun, ABackgroundWithoutItsWholeProfileIsRefused) {
  // A profile that runs past the end of the data: cut short, or a size field that lies. A file's
  // length shows it before anything is written; a pipe's only at its end, after the pixels.
  const Bytes whole =
      fixtures::withProfile(fixtures::withInfoHeader(fixtures::randomBitmap(5, 4, 5), 124),
                            fixtures::ProfilePlace::kAfterPixels, 300);
  const Bytes cut(whole.begin(), whole.end() - 1);
  const Bytes lying =
      fixtures::withProfile(fixtures::withInfoHeader(fixtures::randomBitmap(5, 4, 5), 124),
                            fixtures::ProfilePlace::kAfterPixels, 300, 1);
  const Bytes foreground = fixtures::randomBitmap(2, 2, 6);
  for (const Bytes* background : {&cut, &lying}) {
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << (background == &cut ? "cut" : "lying") << (pipe ? ", piped" : ""));
      bluekey::ByteSource bg = (pipe ? bluekey::pipedMemorySource : bluekey::memorySource)(
          background->data(), background->size());
      bluekey::ByteSource fg = bluekey::memorySource(foreground.data(), foreground.size());
      Bytes out;
      bluekey::ByteSink sink = bluekey::memorySink(out);
      const bluekey::Outcome outcome = bluekey::compositeRun(bg, fg, {0, 0, 40, 140}, sink);
      EXPECT_EQ(outcome.failure, bluekey::Failure::kBadBackground);
      const std::string profile = "its colour profile (" +
                                  std::to_string(300 + (background == &lying ? 1 : 0)) +
                                  " bytes from byte " + std::to_string(138 + 4 * 16) + ")";
      if (pipe) {
        EXPECT_EQ(outcome.problem, "the data ends at byte " + std::to_string(background->size()) +
                                       ", inside " + profile);
      } else {
        EXPECT_EQ(outcome.problem, profile + " runs past the end of the file (" +
                                       std::to_string(background->size()) + " bytes)");
        EXPECT_TRUE(out.empty());
      }
    }
  }
}

TEST(CompositeRun, TakesTheColourTableOfAClassicHeaderForHeader) {
  // 256 and 300 entries whose size the offset field gives: the pixels follow the table, which a
  // background keeps and a foreground passes over. An offset that does not match the table is a
  // careless writer's: the pixels are read from byte 54, as bluekey has always read such files.
  const Bytes background = fixtures::randomBitmap(7, 5, 7);
  const Bytes foreground = fixtures::randomBitmap(3, 4, 8);
  for (const std::uint32_t colours : {256u, 300u}) {
    const Bytes tabled = fixtures::withColourTable(background, colours);
    const Bytes out =
        streamed(tabled, fixtures::withColourTable(foreground, colours), {1, 1, 40, 140});
    const Bytes expected = reference::composite(background, foreground, 1, 1, 40, 140);
    ASSERT_EQ(out.size(), expected.size() + 4 * colours);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 54 + 4 * colours, tabled.begin()));
    EXPECT_TRUE(std::equal(out.begin() + 54 + 4 * colours, out.end(), expected.begin() + 54));
  }
  const Bytes careless = fixtures::withColourTable(background, 16, false);
  const Bytes out = streamed(careless, foreground, {1, 1, 40, 140});
  EXPECT_EQ(out.size(), background.size());
  EXPECT_EQ(out, reference::composite(careless, foreground, 1, 1, 40, 140));
}

TEST(CompositeRun, RejectsBadHeadersBeforeWritingOrCheckingThePosition) {
  const Bytes good =
      fixtures::bitmap(2, 2, [](std::int32_t, std::int32_t) { return fixtures::Pixel{}; });
  Bytes topDown = good;
  fixtures::putInt32(topDown, 22, -2);
  const struct {
    const Bytes& background;
    const Bytes& foreground;
    bluekey::Failure failure;
  } cases[] = {{topDown, good, bluekey::Failure::kBadBackground},
               {good, topDown, bluekey::Failure::kBadForeground},
               {topDown, topDown, bluekey::Failure::kBadBackground}};
  for (const auto& c : cases) {
    bluekey::ByteSource bg = bluekey::memorySource(c.background.data(), c.background.size());
    bluekey::ByteSource fg = bluekey::memorySource(c.foreground.data(), c.foreground.size());
    Bytes out;
    bluekey::ByteSink sink = bluekey::memorySink(out);
    // A position far off the background: the header is still what is reported.
    const bluekey::Outcome outcome = bluekey::compositeRun(bg, fg, {1000, 1000, 0, 1}, sink);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_NE(outcome.problem.find("top-down"), std::string::npos);
    EXPECT_TRUE(out.empty());
  }
}

TEST(CompositeRun, ReportsAnAllocationThatFails) {
  const Bytes picture =
      fixtures::bitmap(2, 2, [](std::int32_t, std::int32_t) { return fixtures::Pixel{}; });
  bluekey::ByteSource bg = bluekey::memorySource(picture.data(), picture.size());
  bluekey::ByteSource fg = bluekey::memorySource(picture.data(), picture.size());
  bluekey::ByteSink sink;  // counts only
  // Blocks of 2^62 bytes cannot be had anywhere.
  const bluekey::Outcome outcome =
      bluekey::compositeRun(bg, fg, {0, 0, 0, 1}, sink, std::size_t{1} << 62);
  EXPECT_EQ(outcome.failure, bluekey::Failure::kMemory);
}

}  // namespace
