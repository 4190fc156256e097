/*
 * Checks how bluekey reads a bitmap header: the row stride it computes, where describeBitmap
 * places the pixel array and the colour profile for classic, V4 and V5 headers, and the reason it
 * gives when it refuses a file. Each test builds a file in memory with the fixtures helpers and
 * patches single header fields with putInt32 or raw bytes. It then reads the file back through
 * memorySource and readHeader before describeBitmap, where an empty reason means the layout was
 * filled. The last two tests drive compositeRun to show that a bad header is reported before any
 * output is written, and that a failed block allocation comes back as kMemory.
 */
#include "bitmap.h"

#include <gtest/gtest.h>

#include <climits>

#include "composite.h"
#include "fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(RowStride, RoundsThreeBytesPerPixelUpToFour) {
  // Each row holds 3 bytes per pixel, rounded up to a multiple of 4: width 5 gives 15 bytes, so
  // 16. For INT32_MAX the row is 6442450941 bytes, rounded up to 6442450944, which is more than 32
  // bits can hold.
  const std::int64_t cases[][2] = {{1, 4},  {2, 8},  {3, 12}, {4, 12},
                                   {5, 16}, {7, 24}, {8, 24}, {INT32_MAX, 6442450944}};
  for (const auto& c : cases) {
    EXPECT_EQ(bluekey::rowStride(c[0]), static_cast<std::uint64_t>(c[1])) << "width " << c[0];
  }
}

// A classic-header bitmap whose every pixel is a default fixtures::Pixel; the tests below patch
// its header fields in place.
Bytes plain(std::int32_t width, std::int32_t height) {
  return fixtures::bitmap(width, height,
                          [](std::int32_t, std::int32_t) { return fixtures::Pixel{}; });
}

// What bluekey makes of a file's header: the reason it refuses it, or else its layout.
std::string describe(const Bytes& file, bluekey::BitmapLayout& layout) {
  bluekey::ByteSource source = bluekey::memorySource(file.data(), file.size());
  bluekey::BitmapHeader header;
  // readHeader is expected to succeed even on empty or short files, so every refusal checked here,
  // the 0-byte one included, comes from describeBitmap's reason.
  EXPECT_TRUE(bluekey::readHeader(source, header));
  return bluekey::describeBitmap(header, layout);
}

TEST(DescribeBitmap, FindsThePixelArrayOfEachKindOfHeader) {
  const Bytes classic = plain(3, 2);
  Bytes lyingOffset = classic;
  // Offset 10 holds the pixel-data offset, 0 the signature and 2 the file size, as in any BMP file
  // header.
  fixtures::putInt32(lyingOffset, 10, 12345);  // the classic header's pixels start at 54 anyway
  lyingOffset[0] = 'X';                        // nor are the signature or file size looked at
  fixtures::putInt32(lyingOffset, 2, -1);
  Bytes unknownSize = fixtures::withInfoHeader(classic, 124, 9);
  // Offset 14 is the info header's size field, shared by every header kind.
  fixtures::putInt32(unknownSize, 14, 64);  // an info header size bluekey does not know: 54 too
  Bytes largest = fixtures::withInfoHeader(plain(1, 1), 124);
  // The largest file that fits: 138 + 1 073 741 789 rows of 4 bytes = 4 294 967 294 bytes.
  fixtures::putInt32(largest, 22, 1073741789);
  const struct {
    const char* name;
    Bytes file;
    // Expected start of the pixel array. With a 256-entry table it is 54 + 4 * 256 = 1078. A V5
    // header with a 1000-byte gap gives 14 + 124 + 1000 = 1138.
    std::uint64_t pixelOffset;
  } cases[] = {
      {"classic", classic, 54},
      {"classic with a lying offset field", lyingOffset, 54},
      {"unknown info header size", unknownSize, 54},
      {"V4", fixtures::withInfoHeader(classic, 108), 122},
      {"V5", fixtures::withInfoHeader(classic, 124), 138},
      {"V5 with a gap", fixtures::withInfoHeader(classic, 124, 1000), 1138},
      {"largest V5", largest, 138},
      {"colour table of 256 entries", fixtures::withColourTable(classic, 256), 1078},
      {"colour table of 300 entries", fixtures::withColourTable(classic, 300), 1254},
      {"colour table the offset misses", fixtures::withColourTable(classic, 256, false), 54},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bluekey::BitmapLayout layout;
    EXPECT_EQ(describe(c.file, layout), "");
    EXPECT_EQ(layout.pixelOffset, c.pixelOffset);
    // Only the largest case starts from a 1 x 1 picture, with a 4-byte stride; the others are 3
    // pixels wide, so 9 bytes are padded to 12.
    EXPECT_EQ(layout.width, c.name == std::string("largest V5") ? 1 : 3);
    EXPECT_EQ(layout.stride, c.name == std::string("largest V5") ? 4u : 12u);
  }
}

TEST(DescribeBitmap, RefusesWhatTheToolCannotTake) {
  const struct {
    const char* name;
    // Width, height, bit count, compression and offset sit at the same positions in classic, V4
    // and V5 headers, so one `at` serves all three.
    std::uint32_t infoSize;  // 40 keeps the classic header
    std::size_t at;          // field to change; 0 cuts the file to `value` bytes
    std::int32_t value;
    int fieldBytes;
    const char* says;
  } cases[] = {
      {"empty file", 40, 0, 0, 0, "ends inside the 54-byte bitmap header (0 bytes)"},
      {"short header", 40, 0, 53, 0, "(53 bytes)"},
      {"zero width", 40, 18, 0, 4, "width 0 is not positive"},
      {"negative width", 40, 18, -3, 4, "width -3"},
      {"zero height", 40, 22, 0, 4, "height is 0"},
      {"top-down", 40, 22, -2, 4, "top-down bitmaps are not supported, only bottom-up ones: write"},
      {"32-bit", 40, 28, 32, 2, "bit count 32 is not supported, only 24 bits per pixel: write it"},
      {"8-bit", 124, 28, 8, 2, "bit count 8"},
      {"run-length compressed", 40, 30, 1, 4, "compression 1"},
      {"bit fields", 124, 30, 3, 4, "compression 3 is not supported, only uncompressed bitmaps: "},
      {"pixel array past 4 GiB", 40, 22, 1073741811, 4, "does not fit in a bitmap file"},
      {"widest width", 40, 18, INT32_MAX, 4, "does not fit in a bitmap file"},
      {"V5 pixels past 4 GiB", 124, 22, 1073741790, 4, "from byte 138 does not fit"},
      {"V5 offset past 4 GiB", 124, 10, -2, 4, "from byte 4294967294 does not fit"},
      {"V5 offset inside the header", 124, 10, 137, 4, "offset 137 lies inside the 138-byte"},
      {"V5 offset of 54", 124, 10, 54, 4, "offset 54 lies inside the 138-byte header"},
      {"V4 offset inside the header", 108, 10, 121, 4, "offset 121 lies inside the 122-byte"},
      {"OS/2", 40, 14, 12, 4, "an OS/2 bitmap (12-byte info header) is not supported: write it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A 1 x 2 picture: rows of 4 bytes, 62 bytes in all.
    Bytes file = plain(1, 2);
    if (c.infoSize != 40) {
      file = fixtures::withInfoHeader(file, c.infoSize);
    }
    if (c.at == 0) {
      // Cutting to 0 or 53 bytes leaves less than the 54-byte header, which the "empty file" and
      // "short header" reasons report.
      file.resize(static_cast<std::size_t>(c.value));
    } else if (c.fieldBytes == 2) {
      // The bit count is a 16-bit little-endian field, written low byte first.
      file[c.at] = static_cast<std::uint8_t>(c.value);
      file[c.at + 1] = static_cast<std::uint8_t>(c.value >> 8);
    } else {
      fixtures::putInt32(file, c.at, c.value);
    }
    bluekey::BitmapLayout layout;
    const std::string problem = describe(file, layout);
    // Each case names only a distinguishing part of the reason, so it is matched as a substring.
    // "Pixel array past 4 GiB" needs 54 + 4 * 1073741811 = 4294967298 bytes. In "V5 offset past 4
    // GiB", -2 is read as the unsigned 4294967294.
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
  }
}

TEST(DescribeBitmap, CallsARefusedFileWithoutTheSignatureNotABmpFile) {
  // Text renamed .bmp: its "height" and "bit count" are letters, which would say nothing useful.
  const std::string words = "This is a plain text file that somebody renamed to end in .bmp.\n";
  Bytes text(words.begin(), words.end());
  bluekey::BitmapLayout layout;
  // The signature decides only the wording of a refusal: a file refused without "BM" is called not
  // a BMP file, whatever its other fields say.
  EXPECT_EQ(describe(text, layout), "not a BMP file");
  // A refused file that does start with "BM" keeps its own reason ...
  Bytes zeroWidth = plain(1, 2);
  fixtures::putInt32(zeroWidth, 18, 0);
  EXPECT_EQ(describe(zeroWidth, layout), "width 0 is not positive");
  // ... and the signature refuses nothing by itself: a good header under another one is taken.
  Bytes unsigned_ = plain(1, 2);
  unsigned_[0] = 'X';
  unsigned_[1] = 'Y';
  EXPECT_EQ(describe(unsigned_, layout), "");
  // A file too short for a signature is only short.
  EXPECT_NE(describe(Bytes(1, 'X'), layout).find("(1 bytes)"), std::string::npos);
}

TEST(DescribeBitmap, RefusesAnOS2BitmapShorterThanTheWindowsHeader) {
  // 14 + 12 bytes of header and one pixel: 30 bytes, as ImageMagick's BMP2: writes a 1 x 1 picture.
  Bytes os2(30, 0);
  os2[0] = 'B';
  os2[1] = 'M';
  fixtures::putInt32(os2, 10, 26);
  // The info size 12 and the pixel offset 26 (14 + 12) describe an OS/2 header. The file is 30
  // bytes, short of 54, yet it is named as OS/2 rather than as short.
  fixtures::putInt32(os2, 14, 12);
  bluekey::BitmapLayout layout;
  EXPECT_NE(describe(os2, layout).find("OS/2 bitmap"), std::string::npos);
}

TEST(DescribeBitmap, FindsTheColourProfileThatAV5HeaderNames) {
  // profileBegin and profileEnd are absolute offsets with the end excluded, so 100 bytes after
  // pixels ending at 167 give 168..268. With the lying size, the header's size field sets the end:
  // 10 - 1 = 9 bytes, 168..177. No profile gives 0..0.
  const Bytes v5 = fixtures::withInfoHeader(plain(3, 2), 124, 6);  // pixels 144..167
  const struct {
    const char* name;
    Bytes file;
    std::uint64_t begin, end;
  } cases[] = {
      {"no profile (sRGB)", v5, 0, 0},
      {"embedded, after the pixels",
       fixtures::withProfile(v5, fixtures::ProfilePlace::kAfterPixels, 100), 168, 268},
      {"linked, past them",
       fixtures::withProfile(v5, fixtures::ProfilePlace::kBeyondPixels, 20, 0, true), 197, 217},
      {"embedded, before them",
       fixtures::withProfile(v5, fixtures::ProfilePlace::kBeforePixels, 50), 138, 188},
      {"a size that lies", fixtures::withProfile(v5, fixtures::ProfilePlace::kAfterPixels, 10, -1),
       168, 177},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bluekey::BitmapLayout layout;
    EXPECT_EQ(describe(c.file, layout), "");
    EXPECT_EQ(layout.profileBegin, c.begin);
    EXPECT_EQ(layout.profileEnd, c.end);
  }
  // A profile whose end no bitmap file reaches is refused as the 4 GiB bound says.
  Bytes far = fixtures::withProfile(v5, fixtures::ProfilePlace::kAfterPixels, 100);
  // Offset 112 of a V5 info header holds the profile offset, counted from the info header. -100 is
  // read as 4294967196, so the profile starts at 14 + 4294967196 = 4294967210 and would end at
  // 4294967310, past 2^32.
  fixtures::putInt32(far, 14 + 112, -100);
  bluekey::BitmapLayout layout;
  ASSERT_EQ(describe(far, layout), "");
  bluekey::ByteSource source = bluekey::memorySource(far.data(), far.size());
  // describeBitmap still accepts the header; the profile bound is checked separately by
  // describeProfile, which is also given the source.
  EXPECT_EQ(bluekey::describeProfile(layout, source),
            "its colour profile (100 bytes from byte 4294967210) does not fit in a bitmap file "
            "(4 GiB)");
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
