/*
 * Builds bitmap files in memory for the tests and moves them to and from disk. `bitmap` lays a
 * 24-bit pixel array after a 54-byte header from the tool's own `writeBitmapHeader`, with rows
 * `rowStride` apart. `withInfoHeader`, `withColourTable` and `withProfile` take such a file,
 * splice bytes in after byte 54 or at the end, then rewrite the size and offset fields with
 * `putInt32` so they agree with the new layout. `randomBitmap` feeds `bitmap` from one seeded
 * generator, so a seed and size always give the same file.
 */
#include "fixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "bitmap.h"

namespace fixtures {

void putInt32(std::vector<std::uint8_t>& file, std::size_t at, std::int32_t value) {
  // The unsigned cast lets negative values shift without sign extension; bytes go least
  // significant first, and at + 4 must not pass the file's end.
  const auto u = static_cast<std::uint32_t>(value);
  for (std::size_t k = 0; k < 4; ++k) {
    file[at + k] = static_cast<std::uint8_t>(u >> (8 * k));
  }
}

std::vector<std::uint8_t> bitmap(std::int32_t width, std::int32_t height,
                                 const std::function<Pixel(std::int32_t, std::int32_t)>& pixel,
                                 std::uint8_t padding) {
  const auto stride = static_cast<std::size_t>(bluekey::rowStride(width));
  // The loop writes only the first 3 * width bytes of each row, so the rest of every row keeps
  // `padding`.
  std::vector<std::uint8_t> file(54 + stride * static_cast<std::size_t>(height), padding);
  bluekey::writeBitmapHeader(file.data(), width, height);
  for (std::int32_t row = 0; row < height; ++row) {
    for (std::int32_t x = 0; x < width; ++x) {
      const Pixel p = pixel(x, row);
      // Stored row 0 is the first after the header; each pixel is stored blue, green, red.
      std::uint8_t* at =
          &file[54 + static_cast<std::size_t>(row) * stride + 3 * static_cast<std::size_t>(x)];
      at[0] = p.b;
      at[1] = p.g;
      at[2] = p.r;
    }
  }
  return file;
}

std::vector<std::uint8_t> withInfoHeader(const std::vector<std::uint8_t>& classic,
                                         std::uint32_t infoSize, std::size_t gap) {
  // Header bytes beyond the classic 40: a V5 header (124) adds 84, so its pixels start at 54 + 84
  // + gap.
  const std::size_t extra = infoSize - 40;
  std::vector<std::uint8_t> file(classic.size() + extra + gap, 0);
  // The 14-byte file header and 40-byte info header carry over; the added header bytes start as
  // zero.
  std::copy(classic.begin(), classic.begin() + 54, file.begin());
  std::fill_n(file.begin() + 54 + static_cast<std::ptrdiff_t>(extra), gap, 0xC5);
  std::copy(classic.begin() + 54, classic.end(),
            file.begin() + 54 + static_cast<std::ptrdiff_t>(extra + gap));
  putInt32(file, 2, static_cast<std::int32_t>(file.size()));
  // The pixel offset: for a V5 header with a gap of 10 it is 14 + 124 + 10 = 148.
  putInt32(file, 10, static_cast<std::int32_t>(14 + infoSize + gap));
  putInt32(file, 14, static_cast<std::int32_t>(infoSize));
  // The fields past the classic 40 bytes: colour masks, the colour space "sRGB" (its end points
  // and gamma then unused), and for V5 the rendering intent and an empty profile.
  putInt32(file, 54, 0x00FF0000);
  putInt32(file, 58, 0x0000FF00);
  putInt32(file, 62, 0x000000FF);
  putInt32(file, 70, 0x73524742);
  if (infoSize >= 124) {
    // Byte 108 of the info header, counted from its start at byte 14.
    putInt32(file, 54 + 68, 4);
  }
  return file;
}

std::vector<std::uint8_t> withColourTable(const std::vector<std::uint8_t>& classic,
                                          std::uint32_t count, bool offsetAgrees) {
  std::vector<std::uint8_t> file(classic.begin(), classic.begin() + 54);
  for (std::uint32_t k = 0; k < count; ++k) {  // entries blue, green, red, 0
    file.insert(file.end(), {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k * 7),
                             static_cast<std::uint8_t>(255 - k), 0});
  }
  file.insert(file.end(), classic.begin() + 54, classic.end());
  putInt32(file, 2, static_cast<std::int32_t>(file.size()));
  // With two entries and no agreement the field says 64 while the pixels start at 62.
  putInt32(file, 10, static_cast<std::int32_t>(54 + 4 * count + (offsetAgrees ? 0 : 2)));
  putInt32(file, 46, static_cast<std::int32_t>(count));
  return file;
}

std::vector<std::uint8_t> withProfile(const std::vector<std::uint8_t>& v5, ProfilePlace place,
                                      std::size_t bytes, std::int32_t sizeError, bool linked) {
  std::vector<std::uint8_t> profile(bytes);
  for (std::size_t k = 0; k < bytes; ++k) {
    profile[k] = static_cast<std::uint8_t>(k * 31 + 7);
  }
  std::vector<std::uint8_t> file = v5;
  std::size_t at = file.size();
  switch (place) {
    case ProfilePlace::kBeforePixels: {
      at = 138;
      file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), profile.begin(), profile.end());
      // Byte 138 is just past a V5 header, so the profile lands before any gap and the old pixel
      // offset moves by its size.
      const std::uint32_t offset = static_cast<std::uint32_t>(file[10]) | file[11] << 8 |
                                   file[12] << 16 | static_cast<std::uint32_t>(file[13]) << 24;
      putInt32(file, 10, static_cast<std::int32_t>(offset + bytes));
      break;
    }
    case ProfilePlace::kBeyondPixels:
      // The 29 filler bytes come first and `at` points past them, so the profile falls through to
      // be appended after them.
      file.insert(file.end(), 29, 0x77);
      at = file.size();
      [[fallthrough]];
    case ProfilePlace::kAfterPixels:
      file.insert(file.end(), profile.begin(), profile.end());
      break;
  }
  putInt32(file, 2, static_cast<std::int32_t>(file.size()));
  putInt32(file, 14 + 56, linked ? 0x4C494E4B : 0x4D424544);  // "LINK" or "MBED"
  // The profile offset counts from the info header's start, so a profile at 138 is recorded as
  // 124.
  putInt32(file, 14 + 112, static_cast<std::int32_t>(at - 14));
  putInt32(file, 14 + 116, static_cast<std::int32_t>(bytes) + sizeError);
  return file;
}

std::vector<std::uint8_t> randomBitmap(std::int32_t width, std::int32_t height, std::uint32_t seed,
                                       std::uint8_t padding) {
  std::mt19937 random(seed);
  // A braced list evaluates its elements left to right, so each pixel's draws come in a fixed
  // order and the file depends only on seed and size.
  auto byte = [&](int low, int high) {
    return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(low, high)(random));
  };
  return bitmap(
      width, height,
      [&](std::int32_t, std::int32_t) -> Pixel {
        switch (random() % 4) {
          case 0:  // backdrop blue with noise
            return {byte(180, 255), byte(0, 70), byte(0, 70)};
          case 1:  // subject
            return {byte(0, 120), byte(40, 255), byte(40, 255)};
          case 2:  // an edge, part way between
            return {byte(100, 220), byte(30, 160), byte(20, 140)};
          default:
            return {byte(0, 255), byte(0, 255), byte(0, 255)};
        }
      },
      padding);
}

std::filesystem::path pathOf(const std::string& utf8) {
  // Building the path from char8_t makes it read the bytes as UTF-8, not in the narrow code page.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(pathOf(path), std::ios::binary);
  // A file that cannot be opened yields no bytes, so an absent output reads as empty.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Truncates any earlier content; a failed open or write is not reported.
  std::ofstream out(pathOf(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fixtures
