#include "bitmap.h"

#include <gtest/gtest.h>

#include <climits>

#include "composite.h"
#include "fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RowStride, RoundsThreeBytesPerPixelUpToFour) {
  const std::int64_t cases[][2] = {{1, 4},  {2, 8},  {3, 12}, {4, 12},
                                   {5, 16}, {7, 24}, {8, 24}, {INT32_MAX, 6442450944}};
  for (const auto& c : cases) {
    EXPECT_EQ(bluekey::rowStride(c[0]), static_cast<std::uint64_t>(c[1])) << "width " << c[0];
  }
}

bluekey::BitmapHeader headerOf(const Bytes& file) {
  bluekey::ByteSource source = bluekey::memorySource(file.data(), file.size());
  bluekey::BitmapHeader header;
  EXPECT_TRUE(bluekey::readHeader(source, header));
  return header;
}

TEST(HeaderProblem, AcceptsWhatTheToolCanCompositeWhateverTheOtherFieldsSay) {
  Bytes file = fixtures::bitmap(3, 2, [](std::int32_t, std::int32_t) { return fixtures::Pixel{}; });
  EXPECT_EQ(bluekey::headerProblem(headerOf(file)), "");
  file[0] = 'X';                        // signature
  fixtures::putInt32(file, 2, -1);      // file size
  fixtures::putInt32(file, 10, 12345);  // pixel-array offset
  EXPECT_EQ(bluekey::headerProblem(headerOf(file)), "");
  // The largest pixel array that fits: 54 + 1 073 741 810 rows of 4 bytes = 4 294 967 294 bytes.
  fixtures::putInt32(file, 18, 1);
  fixtures::putInt32(file, 22, 1073741810);
  EXPECT_EQ(bluekey::headerProblem(headerOf(file)), "");
}

TEST(HeaderProblem, RejectsWhatTheToolCannotTake) {
  const struct {
    const char* name;
    std::size_t at;  // field to change; 0 cuts the file to `value` bytes
    std::int32_t value;
    int fieldBytes;
    const char* says;
  } cases[] = {
      {"empty file", 0, 0, 0, "ends inside the 54-byte bitmap header (0 bytes)"},
      {"short header", 0, 53, 0, "(53 bytes)"},
      {"zero width", 18, 0, 4, "width 0 is not positive"},
      {"negative width", 18, -3, 4, "width -3"},
      {"zero height", 22, 0, 4, "height is 0"},
      {"top-down", 22, -2, 4, "top-down"},
      {"32-bit", 28, 32, 2, "bit count 32"},
      {"8-bit", 28, 8, 2, "bit count 8"},
      {"run-length compressed", 30, 1, 4, "compression 1"},
      {"bit fields", 30, 3, 4, "compression 3"},
      {"pixel array past 4 GiB", 22, 1073741811, 4, "does not fit in a bitmap file"},
      {"widest width", 18, INT32_MAX, 4, "does not fit in a bitmap file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file =
        fixtures::bitmap(1, 2, [](std::int32_t, std::int32_t) { return fixtures::Pixel{}; });
    if (c.at == 0) {
      file.resize(static_cast<std::size_t>(c.value));
    } else if (c.fieldBytes == 2) {
      file[c.at] = static_cast<std::uint8_t>(c.value);
      file[c.at + 1] = static_cast<std::uint8_t>(c.value >> 8);
    } else {
      fixtures::putInt32(file, c.at, c.value);
    }
    EXPECT_NE(bluekey::headerProblem(headerOf(file)).find(c.says), std::string::npos)
        << bluekey::headerProblem(headerOf(file));
  }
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
