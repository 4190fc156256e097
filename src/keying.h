// The key matte (how opaque each foreground pixel is, from its blueness) and the blending of a span
// of foreground pixels into the background. Where the foreground lands: placement.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bluekey {

// How much bluer a pixel is than the mean of its red and green: B - floor((R + G) / 2), -255..255.
inline std::int32_t blueness(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  return std::int32_t{b} - (std::int32_t{r} + std::int32_t{g}) / 2;
}

// The levels of blueness, -255 to 255: a table by blueness holds kBluenessLevels entries, the one
// for a blueness at bluenessLevel(blueness).
inline constexpr std::int32_t kLeastBlueness = -255;
inline constexpr std::size_t kBluenessLevels = 511;
inline std::size_t bluenessLevel(std::int32_t blueness) {
  return static_cast<std::size_t>(blueness - kLeastBlueness);
}

// Adds one to `histogram` (kBluenessLevels counts) at the level of each of the `count` pixels
// (3 bytes each: blue, green, red) at `pixels`.
void countBlueness(const std::uint8_t* pixels, std::size_t count, std::uint32_t* histogram);

// The opacity of a pixel of this blueness: 255 at or below the `thdmin` blueness, 0 at or above
// `thdmax`, a linear ramp between. Needs 0 <= thdmin < thdmax <= 255. The one formula of the key:
// a pixel's opacity is that of its blueness, looked up in a KeyTable (pixelOpacity) by the run.
std::uint8_t opacityOfBlueness(std::int32_t blueness, std::int32_t thdmin, std::int32_t thdmax);

// The opacity for every blueness, at its bluenessLevel, and the thresholds it came from.
struct KeyTable {
  std::uint8_t opacity[kBluenessLevels];
  std::uint8_t thdmin;
  std::uint8_t thdmax;
};
KeyTable makeKeyTable(std::int32_t thdmin, std::int32_t thdmax);

// The opacity of the pixel at `pixel` (blue, green, red): opacityOfBlueness of its blueness, from
// the table.
inline std::uint8_t pixelOpacity(const KeyTable& table, const std::uint8_t* pixel) {
  return table.opacity[bluenessLevel(blueness(pixel[0], pixel[1], pixel[2]))];
}

// One opacity byte per foreground pixel of a span: 0 = the background shows, 255 = the foreground
// replaces it.
struct KeyMatte {
  std::uint8_t* opacity = nullptr;
  std::size_t pixels = 0;
};

// Blends `matte.pixels` foreground pixels into as many background pixels, in place. Opaque and
// transparent pixels take the foreground or keep the background exactly; a partially transparent
// one mixes in the grey at the level of its green.
void blendSpan(std::uint8_t* background, const std::uint8_t* foreground, KeyMatte matte);

// Keys and blends `pixels` foreground pixels (3 bytes each: blue, green, red) into as many
// background pixels, in place, a group of pixels at a time: a group that is all transparent is
// skipped, one that is all opaque copied whole, any other keyed and blended at once. Takes the
// fastest of the kernels below that the processor runs.
void keyAndBlend(std::uint8_t* background, const std::uint8_t* foreground, std::size_t pixels,
                 const KeyTable& table);

// The ways keyAndBlend can go, all to the same bytes: pixel by pixel through the table, 16 pixels
// at a time with SSE2 (every x86-64 processor) or WebAssembly's SIMD128, 32 at a time with AVX2.
enum class KeyKernel { kScalar, kSse2, kAvx2, kSimd128 };

// The kernel's name: "scalar", "SSE2", "AVX2" or "SIMD128".
const char* keyKernelName(KeyKernel kernel);

// True when this build has `kernel` and this processor runs it.
bool keyKernelRuns(KeyKernel kernel);

// The kernel keyAndBlend takes: the fastest that runs, unless the build was told to stop at SSE2
// or at the scalar one.
KeyKernel keyKernelInUse();

// keyAndBlend through the given kernel, which must run here (keyKernelRuns).
void keyAndBlendWith(KeyKernel kernel, std::uint8_t* background, const std::uint8_t* foreground,
                     std::size_t pixels, const KeyTable& table);

}  // namespace bluekey
