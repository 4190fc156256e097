#include "keying.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bluekey {

namespace {

// x / 255 for 0 <= x <= 255 * 255, without a divide.
inline std::uint32_t divide255(std::uint32_t x) {
  return (x + 1 + (x >> 8)) >> 8;
}

}  // namespace

std::uint8_t opacityOfBlueness(std::int32_t blue, std::int32_t thdmin, std::int32_t thdmax) {
  const std::int32_t v = -blue;  // how much less blue than the mean of red and green
  const std::int32_t a = (v + thdmax) * 255 / (thdmax - thdmin);  // truncates toward zero
  return static_cast<std::uint8_t>(std::clamp(a, 0, 255));
}

std::uint8_t keyOpacity(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::int32_t thdmin,
                        std::int32_t thdmax) {
  return opacityOfBlueness(blueness(b, g, r), thdmin, thdmax);
}

KeyTable makeKeyTable(std::int32_t thdmin, std::int32_t thdmax) {
  KeyTable table;
  table.thdmin = static_cast<std::uint8_t>(thdmin);
  table.thdmax = static_cast<std::uint8_t>(thdmax);
  for (std::size_t level = 0; level < kBluenessLevels; ++level) {
    const std::int32_t blue = kLeastBlueness + static_cast<std::int32_t>(level);
    table.opacity[level] = opacityOfBlueness(blue, thdmin, thdmax);
  }
  return table;
}

void countBlueness(const std::uint8_t* pixels, std::size_t count, std::uint32_t* histogram) {
  for (std::size_t i = 0; i < count; ++i, pixels += 3) {
    ++histogram[bluenessLevel(blueness(pixels[0], pixels[1], pixels[2]))];
  }
}

void blendSpan(std::uint8_t* background, const std::uint8_t* foreground, KeyMatte matte) {
  for (std::size_t i = 0; i < matte.pixels; ++i) {
    const std::uint32_t m = matte.opacity[i];
    std::uint8_t* d = background + 3 * i;
    const std::uint8_t* f = foreground + 3 * i;
    if (m == 255) {
      d[0] = f[0];
      d[1] = f[1];
      d[2] = f[2];
    } else if (m != 0) {
      const std::uint32_t grey = m * f[1];
      const std::uint32_t keep = 255 - m;
      d[0] = static_cast<std::uint8_t>(divide255(grey + keep * d[0]));
      d[1] = static_cast<std::uint8_t>(divide255(grey + keep * d[1]));
      d[2] = static_cast<std::uint8_t>(divide255(grey + keep * d[2]));
    }
  }
}

namespace {

constexpr std::size_t kGroup = 16;

// Keys and blends up to kGroup pixels: skipped when all are transparent, copied when all are
// opaque, blended pixel by pixel otherwise.
void keyGroup(std::uint8_t* background, const std::uint8_t* foreground, std::size_t count,
              const KeyTable& table) {
  std::uint8_t opacity[kGroup];
  unsigned any = 0;
  unsigned all = 255;
  for (std::size_t k = 0; k < count; ++k) {
    const unsigned m = pixelOpacity(table, foreground + 3 * k);
    opacity[k] = static_cast<std::uint8_t>(m);
    any |= m;
    all &= m;
  }
  if (any == 0) {
    return;
  }
  if (all == 255) {
    std::memcpy(background, foreground, 3 * count);
    return;
  }
  blendSpan(background, foreground, KeyMatte{opacity, count});
}

#if defined(__SSE2__)
// floor((a + b) / 2) of each byte pair, without overflow.
inline __m128i floorAverage(__m128i a, __m128i b) {
  const __m128i half = _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(a, b), 1), _mm_set1_epi8(0x7F));
  return _mm_add_epi8(_mm_and_si128(a, b), half);
}

inline __m128i load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// What a group of sixteen pixels is, for keyAndBlend.
enum class Group { kTransparent, kOpaque, kMixed };

// What the sixteen pixels (48 bytes) at `f` are, all at once. Reads 2 bytes past them.
inline Group classify16(const std::uint8_t* f, __m128i thdmin, __m128i thdmax) {
  // Byte j is taken as a blue with bytes j + 1 and j + 2 as its green and red; only the bytes where
  // pixels start count, and every other byte is made to agree with any verdict.
  const __m128i ones = _mm_set1_epi8(-1);
  __m128i allTransparent = ones;
  __m128i allOpaque = ones;
  for (int k = 0; k < 3; ++k) {
    const __m128i blue = load16(f + 16 * k);
    const __m128i mean = floorAverage(load16(f + 16 * k + 1), load16(f + 16 * k + 2));
    // The blueness B - mean, or 0 where it is negative: thresholds are never below 0, so it is
    // >= thdmax exactly when the pixel is transparent and <= thdmin exactly when it is opaque.
    const __m128i blueness = _mm_subs_epu8(blue, mean);
    const __m128i transparent = _mm_cmpeq_epi8(_mm_max_epu8(blueness, thdmax), blueness);
    const __m128i opaque = _mm_cmpeq_epi8(_mm_max_epu8(blueness, thdmin), thdmin);
    // Pixels start at bytes 0, 3, 6, ... of the 48: in register k, at bytes j with
    // (16k + j) % 3 == 0.
    const __m128i notStart =
        k == 0   ? _mm_setr_epi8(0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0)
        : k == 1 ? _mm_setr_epi8(-1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1)
                 : _mm_setr_epi8(-1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1);
    allTransparent = _mm_and_si128(allTransparent, _mm_or_si128(transparent, notStart));
    allOpaque = _mm_and_si128(allOpaque, _mm_or_si128(opaque, notStart));
  }
  if (_mm_movemask_epi8(allTransparent) == 0xFFFF) {
    return Group::kTransparent;
  }
  if (_mm_movemask_epi8(allOpaque) == 0xFFFF) {
    return Group::kOpaque;
  }
  return Group::kMixed;
}
#endif

}  // namespace

void keyAndBlend(std::uint8_t* background, const std::uint8_t* foreground, std::size_t pixels,
                 const KeyTable& table) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Most groups of a blue-screen shot are all backdrop or all subject: 16 pixels are classified
  // at once, and only a group with an edge in it is keyed pixel by pixel.
  const __m128i thdmin = _mm_set1_epi8(static_cast<char>(table.thdmin));
  const __m128i thdmax = _mm_set1_epi8(static_cast<char>(table.thdmax));
  // A group is classified only while two more bytes follow it.
  for (; i + kGroup < pixels; i += kGroup) {
    const std::uint8_t* f = foreground + 3 * i;
    std::uint8_t* d = background + 3 * i;
    switch (classify16(f, thdmin, thdmax)) {
      case Group::kTransparent:
        break;
      case Group::kOpaque:
        std::memcpy(d, f, 3 * kGroup);
        break;
      case Group::kMixed:
        keyGroup(d, f, kGroup, table);
        break;
    }
  }
#endif
  for (; i < pixels; i += kGroup) {
    keyGroup(background + 3 * i, foreground + 3 * i, std::min(kGroup, pixels - i), table);
  }
}

bool placementOverlaps(std::int64_t w1, std::int64_t h1, std::int64_t w2, std::int64_t h2,
                       std::int64_t xpos, std::int64_t ypos) {
  return !(xpos >= w1 || ypos >= h1 || xpos <= -w2 || ypos <= -h2);
}

Placement computePlacement(std::int64_t w1, std::int64_t h1, std::int64_t w2, std::int64_t h2,
                           std::int64_t xpos, std::int64_t ypos) {
  Placement p;
  p.left = std::max<std::int64_t>(xpos, 0);
  const std::int64_t right = std::min(xpos + w2, w1);
  p.srcCol0 = p.left - xpos;
  const std::int64_t top = std::max<std::int64_t>(ypos, 0);
  const std::int64_t bottom = std::min(ypos + h2, h1);
  p.srcRow0 = std::max<std::int64_t>(0, ypos + h2 - h1);
  p.dstRow0 = h1 - bottom;
  p.cols = std::max<std::int64_t>(right - p.left, 0);
  p.rows = std::max<std::int64_t>(bottom - top, 0);
  if (p.cols == 0 || p.rows == 0) {
    p.cols = p.rows = 0;
  }
  return p;
}

}  // namespace bluekey
