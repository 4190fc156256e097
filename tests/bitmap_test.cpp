#include "bitmap.h"

#include <gtest/gtest.h>

#include <climits>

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

Bytes plain(std::int32_t width, std::int32_t height) {
  return fixtures::bitmap(width, height,
                          [](std::int32_t, std::int32_t) { return fixtures::Pixel{}; });
}

// What bluekey makes of a file's header: the reason it refuses it, or else its layout.
std::string describe(const Bytes& file, bluekey::BitmapLayout& layout) {
  bluekey::ByteSource source = bluekey::memorySource(file.data(), file.size());
  bluekey::BitmapHeader header;
  EXPECT_TRUE(bluekey::readHeader(source, header));
  return bluekey::describeBitmap(header, layout);
}

TEST(DescribeBitmap, FindsThePixelArrayOfEachKindOfHeader) {
  const Bytes classic = plain(3, 2);
  Bytes lyingOffset = classic;
  fixtures::putInt32(lyingOffset, 10, 12345);  // the classic header's pixels start at 54 anyway
  lyingOffset[0] = 'X';                        // nor are the signature or file size looked at
  fixtures::putInt32(lyingOffset, 2, -1);
  Bytes unknownSize = fixtures::withInfoHeader(classic, 124, 9);
  fixtures::putInt32(unknownSize, 14, 64);  // an info header size bluekey does not know: 54 too
  Bytes largest = fixtures::withInfoHeader(plain(1, 1), 124);
  // The largest file that fits: 138 + 1 073 741 789 rows of 4 bytes = 4 294 967 294 bytes.
  fixtures::putInt32(largest, 22, 1073741789);
  const struct {
    const char* name;
    Bytes file;
    std::uint64_t pixelOffset;
    std::int32_t width;
    std::uint64_t stride;
  } cases[] = {
      {"classic", classic, 54, 3, 12},
      {"classic with a lying offset field", lyingOffset, 54, 3, 12},
      {"unknown info header size", unknownSize, 54, 3, 12},
      {"V4", fixtures::withInfoHeader(classic, 108), 122, 3, 12},
      {"V5", fixtures::withInfoHeader(classic, 124), 138, 3, 12},
      {"V5 with a gap", fixtures::withInfoHeader(classic, 124, 1000), 1138, 3, 12},
      {"largest V5", largest, 138, 1, 4},
      {"colour table of 256 entries", fixtures::withColourTable(classic, 256), 1078, 3, 12},
      {"colour table of 300 entries", fixtures::withColourTable(classic, 300), 1254, 3, 12},
      {"colour table the offset misses", fixtures::withColourTable(classic, 256, false), 54, 3, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bluekey::BitmapLayout layout;
    EXPECT_EQ(describe(c.file, layout), "");
    EXPECT_EQ(layout.pixelOffset, c.pixelOffset);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.stride, c.stride);
  }
}

TEST(DescribeBitmap, RefusesWhatTheToolCannotTake) {
  const struct {
    const char* name;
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
    Bytes file = plain(1, 2);
    if (c.infoSize != 40) {
      file = fixtures::withInfoHeader(file, c.infoSize);
    }
    if (c.at == 0) {
      file.resize(static_cast<std::size_t>(c.value));
    } else if (c.fieldBytes == 2) {
      file[c.at] = static_cast<std::uint8_t>(c.value);
      file[c.at + 1] = static_cast<std::uint8_t>(c.value >> 8);
    } else {
      fixtures::putInt32(file, c.at, c.value);
    }
    bluekey::BitmapLayout layout;
    const std::string problem = describe(file, layout);
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
  }
}

TEST(DescribeBitmap, CallsARefusedFileWithoutTheSignatureNotABmpFile) {
  // Text renamed .bmp: its "height" and "bit count" are letters, which would say nothing useful.
  const std::string words = "This is a plain text file that somebody renamed to end in .bmp.\n";
  Bytes text(words.begin(), words.end());
  bluekey::BitmapLayout layout;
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
  fixtures::putInt32(os2, 14, 12);
  bluekey::BitmapLayout layout;
  EXPECT_NE(describe(os2, layout).find("OS/2 bitmap"), std::string::npos);
}

TEST(DescribeBitmap, FindsTheColourProfileThatAV5HeaderNames) {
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
  fixtures::putInt32(far, 14 + 112, -100);
  bluekey::BitmapLayout layout;
  ASSERT_EQ(describe(far, layout), "");
  bluekey::ByteSource source = bluekey::memorySource(far.data(), far.size());
  EXPECT_EQ(bluekey::describeProfile(layout, source),
            "its colour profile (100 bytes from byte 4294967210) does not fit in a bitmap file "
            "(4 GiB)");
}

TEST(WriteBitmapHeader, WritesTheClassicHeaderOfA24BitBitmap) {
  // 5 x 3 pixels: rows of 16 bytes, 48 bytes of pixels, 102 bytes in all.
  Bytes header(54, 0xEE);
  bluekey::writeBitmapHeader(header.data(), 5, 3);
  const Bytes expected = {
      'B', 'M', 102, 0, 0,  0,         // the file's size
      0,   0,   0,   0,                // reserved
      54,  0,   0,   0,                // where the pixels start
      40,  0,   0,   0,                // the info header's size
      5,   0,   0,   0, 3,  0,  0, 0,  // width, height
      1,   0,   24,  0,                // planes, bits per pixel
      0,   0,   0,   0,                // no compression
      48,  0,   0,   0,                // the pixels' size
      19,  11,  0,   0, 19, 11, 0, 0,  // 2835 pixels per metre each way
      0,   0,   0,   0, 0,  0,  0, 0,  // colours used and important
  };
  EXPECT_EQ(header, expected);
  bluekey::BitmapLayout layout;
  EXPECT_EQ(describe(header, layout), "");
  EXPECT_EQ(layout.width, 5);
  EXPECT_EQ(layout.height, 3);
  EXPECT_EQ(layout.pixelOffset, 54u);
}

TEST(RgbaOverWhite, RoundsEachChannelToTheNearest) {
  const struct {
    std::uint8_t rgba[4];
    std::uint8_t bgr[3];
  } cases[] = {
      {{10, 20, 30, 255}, {30, 20, 10}},    // opaque: the colour, in the bitmap's order
      {{10, 20, 30, 0}, {255, 255, 255}},   // transparent: white
      {{1, 1, 1, 127}, {128, 128, 128}},    // 32767 / 255 = 128.498: 128, not 129
      {{0, 0, 0, 128}, {127, 127, 127}},    // 32385 / 255 = 127 exactly
      {{0, 100, 255, 1}, {255, 254, 254}},  // 64770 / 255 = 254; 64870 / 255 = 254.4
      {{200, 0, 0, 200}, {55, 55, 212}},    // 14025 / 255 = 55; 54025 / 255 = 211.9
  };
  for (const auto& c : cases) {
    std::uint8_t bgr[3] = {};
    bluekey::rgbaOverWhite(c.rgba, 1, bgr);
    EXPECT_EQ(Bytes(bgr, bgr + 3), Bytes(c.bgr, c.bgr + 3))
        << int{c.rgba[0]} << "," << int{c.rgba[1]} << "," << int{c.rgba[2]} << ","
        << int{c.rgba[3]};
  }
}

}  // namespace
