// Small bitmaps built in memory for the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fixtures {

struct Pixel {
  std::uint8_t b, g, r;
};

// Stores a 32-bit little-endian value at `at`.
void putInt32(std::vector<std::uint8_t>& file, std::size_t at, std::int32_t value);

// A complete 24-bit bottom-up bitmap file of width x height; `pixel(x, storedRow)` gives each
// pixel and every padding byte is `padding`.
std::vector<std::uint8_t> bitmap(std::int32_t width, std::int32_t height,
                                 const std::function<Pixel(std::int32_t, std::int32_t)>& pixel,
                                 std::uint8_t padding = 0);

// The same bitmap with a V4 (108-byte) or V5 (124-byte) info header, as ImageMagick and GIMP write
// them, and `gap` bytes of 0xC5 between the header and the pixel array; the offset and size fields
// say so.
std::vector<std::uint8_t> withInfoHeader(const std::vector<std::uint8_t>& classic,
                                         std::uint32_t infoSize, std::size_t gap = 0);

// The same classic bitmap with a colour table of `count` 4-byte entries between the header and the
// pixel array, as the colour count (bytes 46..49) says. The offset field steps over the table
// exactly, or, without `offsetAgrees`, says 2 bytes more, as a careless writer's might.
std::vector<std::uint8_t> withColourTable(const std::vector<std::uint8_t>& classic,
                                          std::uint32_t count, bool offsetAgrees = true);

// Where withProfile puts a colour profile: between the info header and the pixel array, right at
// the end of the file (after the pixels, as ImageMagick writes it), or 29 bytes past the end.
enum class ProfilePlace { kBeforePixels, kAfterPixels, kBeyondPixels };

// A V5 bitmap (made by withInfoHeader) with a colour profile of `bytes` bytes placed as `place`
// says: its colour-space type says embedded ("MBED") or, with `linked`, linked ("LINK"), its offset
// field says where it is, and its size field says `bytes + sizeError`.
std::vector<std::uint8_t> withProfile(const std::vector<std::uint8_t>& v5, ProfilePlace place,
                                      std::size_t bytes, std::int32_t sizeError = 0,
                                      bool linked = false);

// A bitmap of noisy blue backdrop, subject colours and edge pixels in between, from `seed`.
std::vector<std::uint8_t> randomBitmap(std::int32_t width, std::int32_t height, std::uint32_t seed,
                                       std::uint8_t padding = 0xA5);

// A path from UTF-8 text, whatever the platform's code page.
std::filesystem::path pathOf(const std::string& utf8);

// Reading and writing whole files; paths are UTF-8.
std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace fixtures
