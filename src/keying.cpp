#include "keying.h"

#include <algorithm>
#include <cstring>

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
  for (std::int32_t blue = -255; blue <= 255; ++blue) {
    table.opacity[blue + 255] = opacityOfBlueness(blue, thdmin, thdmax);
  }
  return table;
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

void keyAndBlend(std::uint8_t* background, const std::uint8_t* foreground, std::size_t pixels,
                 const KeyTable& table) {
  constexpr std::size_t kGroup = 16;
  std::uint8_t opacity[kGroup];
  for (std::size_t i = 0; i < pixels; i += kGroup) {
    const std::size_t count = std::min(kGroup, pixels - i);
    const std::uint8_t* f = foreground + 3 * i;
    unsigned any = 0;
    unsigned all = 255;
    for (std::size_t k = 0; k < count; ++k) {
      const unsigned m = table.opacity[blueness(f[3 * k], f[3 * k + 1], f[3 * k + 2]) + 255];
      opacity[k] = static_cast<std::uint8_t>(m);
      any |= m;
      all &= m;
    }
    if (any == 0) {
      continue;  // all transparent: the background stays
    }
    if (all == 255) {
      std::memcpy(background + 3 * i, f, 3 * count);  // all opaque
      continue;
    }
    blendSpan(background + 3 * i, f, KeyMatte{opacity, count});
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
