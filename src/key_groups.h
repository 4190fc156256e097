// The key and blend of whole groups of pixels in vector registers, written once over a handful of
// vector operations: each instruction set (SSE2, AVX2, WebAssembly's SIMD128) supplies them in a
// struct of its own and instantiates keyGroups with it. Only keying.cpp and the files of the wider
// instruction sets include this; the rest of the tool calls keyAndBlend.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bluekey {

// What the vector kernels need of a key: the thresholds, the width of the ramp between them, and
// 255 / span in fixed point (ceil(255 * 65536 / span), split into its high and low 16 bits).
struct RampConstants {
  std::uint8_t thdmin = 0;
  std::uint8_t thdmax = 0;
  std::uint8_t span = 0;
  std::uint16_t scaleHigh = 0;
  std::uint16_t scaleLow = 0;
};

// Keys and blends `groups` groups of 32 pixels with AVX2; built into x86-64 builds, called only on
// a processor that runs AVX2. Needs what keyGroups needs.
void keyGroupsAvx2(std::uint8_t* background, const std::uint8_t* foreground, std::size_t groups,
                   const RampConstants& ramp);

// Internal linkage on purpose: each file compiles this for its own instruction set, and no copy
// compiled for a wider one may stand in for another's.
namespace {

// 0xFF at the bytes of a row of pixels that are a pixel's byte `phase` (0 blue, 1 green, 2 red),
// over three registers of the widest kind (96 bytes, 32 pixels).
struct PhaseMasks {
  std::uint8_t at[3][96];
};
constexpr PhaseMasks makePhaseMasks() {
  PhaseMasks masks{};
  for (int phase = 0; phase < 3; ++phase) {
    for (int j = 0; j < 96; ++j) {
      masks.at[phase][j] = j % 3 == phase ? 0xFF : 0x00;
    }
  }
  return masks;
}
constexpr PhaseMasks kPhase = makePhaseMasks();

// Keys and blends the group of V::kWidth pixels at `foreground` into `background`, and the groups
// after it while the last one had a partly transparent pixel (along a soft edge or over a
// backdrop in the ramp they come in runs), at most `groups` in all; returns how many. Reads 2 bytes
// before the group and 2 bytes after the last.
template <class V>
[[gnu::noinline]] std::size_t blendMixedGroups(std::uint8_t* background,
                                               const std::uint8_t* foreground, std::size_t groups,
                                               const RampConstants& ramp) {
  using Reg = typename V::Reg;
  constexpr std::size_t kWidth = V::kWidth;
  const Reg thdmax = V::set8(ramp.thdmax);
  const Reg span = V::set8(ramp.span);
  const Reg scaleHigh = V::set16(ramp.scaleHigh);
  const Reg scaleLow = V::set16(ramp.scaleLow);
  const Reg zero = V::set8(0);
  const Reg full = V::set16(255);
  const Reg by255 = V::set16(0x8081);  // x / 255 = (x * 0x8081) >> 23 for every 16-bit x
  std::size_t group = 0;
  while (group < groups) {
    const std::uint8_t* f = foreground + 3 * kWidth * group;
    std::uint8_t* d = background + 3 * kWidth * group;
    ++group;
    // Every byte gets its own pixel's blue, green and red (from the register loaded 2, 1 or 0
    // bytes before or after it, by its place in the pixel), so that the opacity and the grey come
    // out at every byte, ready for the blend.
    Reg anyPartly = zero;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint8_t* at = f + kWidth * k;
      const Reg before2 = V::load(at - 2);
      const Reg before1 = V::load(at - 1);
      const Reg here = V::load(at);
      const Reg after1 = V::load(at + 1);
      const Reg after2 = V::load(at + 2);
      const Reg isBlue = V::load(kPhase.at[0] + kWidth * k);
      const Reg isGreen = V::load(kPhase.at[1] + kWidth * k);
      const auto pick = [&](Reg atBlue, Reg atGreen, Reg atRed) {
        return V::select(isBlue, atBlue, V::select(isGreen, atGreen, atRed));
      };
      const Reg b = pick(here, before1, before2);
      const Reg g = pick(after1, here, before1);
      const Reg r = pick(after2, after1, here);
      const Reg blue = V::subs8(b, V::floorAverage(g, r));
      // thdmax - blueness, held within 0..span: the opacity is floor(ramp * 255 / span), 255
      // exactly when ramp is span.
      const Reg ramp8 = V::min8(V::subs8(thdmax, blue), span);
      const Reg opaque = V::equal8(ramp8, span);
      // Not 0 where the pixel is partly transparent: 0 < ramp < span.
      anyPartly = V::bitOr(anyPartly, V::min8(ramp8, V::subs8(span, ramp8)));
      // An opaque pixel gives its own bytes, a partly transparent one the grey at its green.
      const Reg source = V::select(opaque, here, g);
      const Reg back = V::load(d + kWidth * k);
      const auto blend = [&](Reg ramp16, Reg source16, Reg back16) {
        const Reg m = V::add16(V::mullo16(ramp16, scaleHigh), V::mulhi16(ramp16, scaleLow));
        const Reg x = V::add16(V::mullo16(m, source16), V::mullo16(V::sub16(full, m), back16));
        return V::template shiftRight16<7>(V::mulhi16(x, by255));
      };
      const Reg low = blend(V::widenLow(ramp8), V::widenLow(source), V::widenLow(back));
      const Reg high = blend(V::widenHigh(ramp8), V::widenHigh(source), V::widenHigh(back));
      V::store(d + kWidth * k, V::narrow(low, high));
    }
    if (V::allSet(V::equal8(anyPartly, zero))) {
      break;
    }
  }
  return group;
}

// Keys and blends `groups` groups of V::kWidth pixels (3 registers of V::kWidth bytes each) of
// `foreground` into `background`, in place, exactly as the per-pixel rule does. A group whose
// pixels are all transparent is skipped, one whose pixels are all opaque is copied, and any other
// is keyed and blended whole. Reads 2 bytes before the first group and 2 bytes after the last.
template <class V>
inline void keyGroups(std::uint8_t* background, const std::uint8_t* foreground, std::size_t groups,
                      const RampConstants& ramp) {
  using Reg = typename V::Reg;
  constexpr std::size_t kWidth = V::kWidth;
  const Reg thdmin = V::set8(ramp.thdmin);
  const Reg thdmax = V::set8(ramp.thdmax);
  std::size_t group = 0;
  while (group < groups) {
    const std::uint8_t* f = foreground + 3 * kWidth * group;
    std::uint8_t* d = background + 3 * kWidth * group;
    // The verdict on the whole group, from each pixel's first byte: byte j is taken as a blue with
    // bytes j + 1 and j + 2 as its green and red, and every other byte is made to agree with any
    // verdict.
    Reg allTransparent = V::ones();
    Reg allOpaque = V::ones();
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint8_t* at = f + kWidth * k;
      // The blueness B - mean, or 0 where it is negative: thresholds are never below 0, so it is
      // >= thdmax exactly when the pixel is transparent and <= thdmin exactly when it is opaque.
      const Reg blue = V::subs8(V::load(at), V::floorAverage(V::load(at + 1), V::load(at + 2)));
      const Reg notStart = V::bitNot(V::load(kPhase.at[0] + kWidth * k));
      allTransparent =
          V::bitAnd(allTransparent, V::bitOr(V::equal8(V::max8(blue, thdmax), blue), notStart));
      allOpaque =
          V::bitAnd(allOpaque, V::bitOr(V::equal8(V::max8(blue, thdmin), thdmin), notStart));
    }
    if (V::allSet(allTransparent)) {
      ++group;
    } else if (V::allSet(allOpaque)) {
      for (std::size_t k = 0; k < 3; ++k) {
        V::store(d + kWidth * k, V::load(f + kWidth * k));
      }
      ++group;
    } else {
      group += blendMixedGroups<V>(d, f, groups - group, ramp);
    }
  }
}

}  // namespace

}  // namespace bluekey
