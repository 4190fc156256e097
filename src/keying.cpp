/*
 * Keys and blends a span of foreground pixels into the background through one of several kernels:
 * the table path pixel by pixel, or keyGroups over SSE2 or SIMD128 registers, with AVX2 groups
 * ahead of it where the build has them. keyAndBlendWith keys pixel 0 alone, hands whole groups to
 * the widest kernel, then to the narrower one, and leaves the tail to the table path.
 * keyKernelInUse picks the kernel once, on its first call.
 */
#include "keying.h"

#include <algorithm>
#include <cstring>

#include "key_groups.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bluekey {

namespace {

// x / 255 for 0 <= x <= 255 * 255, without a divide.
inline std::uint32_t divide255(std::uint32_t x) {
  // Adding x / 256 and 1 before the shift turns a divide by 256 into one by 255 over this range: x
  // = 65025 (255 * 255) gives (65025 + 1 + 254) >> 8 = 255, and x = 254 gives 0.
  return (x + 1 + (x >> 8)) >> 8;
}

}  // namespace

std::uint8_t opacityOfBlueness(std::int32_t blueness, std::int32_t thdmin, std::int32_t thdmax) {
  const std::int32_t v = -blueness;  // how much less blue than the mean of red and green
  // At blueness thdmax the sum is 0 and so is the opacity; at thdmin the sum is the span and the
  // opacity is 255. With thdmin 20 and thdmax 60, blueness 40 gives 20 * 255 / 40 = 127. Outside
  // the ramp the clamp pins the value, and the product stays within int32, at most 510 * 255.
  const std::int32_t a = (v + thdmax) * 255 / (thdmax - thdmin);  // truncates toward zero
  return static_cast<std::uint8_t>(std::clamp(a, 0, 255));
}

KeyTable makeKeyTable(std::int32_t thdmin, std::int32_t thdmax) {
  KeyTable table;
  table.thdmin = static_cast<std::uint8_t>(thdmin);
  table.thdmax = static_cast<std::uint8_t>(thdmax);
  for (std::size_t level = 0; level < kBluenessLevels; ++level) {
    table.opacity[level] =
        opacityOfBlueness(kLeastBlueness + static_cast<std::int32_t>(level), thdmin, thdmax);
  }
  return table;
}

void countBlueness(const std::uint8_t* pixels, std::size_t count, std::uint32_t* histogram) {
  // The counts add up across calls, since nothing here clears the histogram, so the caller must
  // zero it first.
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
      // The foreground's green stands for all three channels, so a partly transparent pixel mixes
      // in a grey. With m 128, green 200 and a background byte of 100: divide255(25600 + 127 *
      // 100) = divide255(38300) = 150.
      const std::uint32_t grey = m * f[1];
      const std::uint32_t keep = 255 - m;
      d[0] = static_cast<std::uint8_t>(divide255(grey + keep * d[0]));
      d[1] = static_cast<std::uint8_t>(divide255(grey + keep * d[1]));
      d[2] = static_cast<std::uint8_t>(divide255(grey + keep * d[2]));
    }
  }
}

namespace {

// The scalar group size is also the pixel count of one SSE2 or SIMD128 group (kWidth 16), and
// keyAndBlendWith counts vector groups in units of it, AVX2's as 2 * kGroup.
constexpr std::size_t kGroup = 16;

// Keys and blends up to kGroup pixels through the table: skipped when all are transparent, copied
// when all are opaque, blended pixel by pixel otherwise.
void keyGroup(std::uint8_t* background, const std::uint8_t* foreground, std::size_t count,
              const KeyTable& table) {
  std::uint8_t opacity[kGroup];
  unsigned any = 0;
  unsigned all = 255;
  for (std::size_t k = 0; k < count; ++k) {
    const unsigned m = pixelOpacity(table, foreground + 3 * k);
    opacity[k] = static_cast<std::uint8_t>(m);
    // The OR of the opacities is 0 only when all of them are 0, and the AND is 255 only when all
    // are 255. With count 0 the group is taken as transparent and nothing is written.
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

void keyScalar(std::uint8_t* background, const std::uint8_t* foreground, std::size_t pixels,
               const KeyTable& table) {
  for (std::size_t i = 0; i < pixels; i += kGroup) {
    keyGroup(background + 3 * i, foreground + 3 * i, std::min(kGroup, pixels - i), table);
  }
}

RampConstants rampOf(const KeyTable& table) {
  RampConstants ramp;
  ramp.thdmin = table.thdmin;
  ramp.thdmax = table.thdmax;
  ramp.span = static_cast<std::uint8_t>(table.thdmax - table.thdmin);
  // Rounds 255 * 65536 / span up; the kernels form ramp * scaleHigh + (ramp * scaleLow >> 16) from
  // it. With span 40 the scale is 417792, so scaleHigh is 6 and scaleLow is 0x6000, and ramp 20
  // gives 120 + 7 = 127, the table's floor(20 * 255 / 40). This needs thdmin < thdmax.
  const std::uint32_t scale = (255u * 65536u + ramp.span - 1) / ramp.span;
  ramp.scaleHigh = static_cast<std::uint16_t>(scale >> 16);
  ramp.scaleLow = static_cast<std::uint16_t>(scale & 0xFFFF);
  return ramp;
}

#if defined(__wasm_simd128__)
// WebAssembly's SIMD128, for keyGroups.
struct Simd128 {
  using Reg = v128_t;
  static constexpr std::size_t kWidth = 16;
  static Reg set8(std::uint8_t v) { return wasm_u8x16_splat(v); }
  static Reg set16(std::uint16_t v) { return wasm_u16x8_splat(v); }
  static Reg ones() { return wasm_i8x16_splat(-1); }
  static Reg load(const std::uint8_t* p) { return wasm_v128_load(p); }
  static void store(std::uint8_t* p, Reg v) { wasm_v128_store(p, v); }
  static Reg bitAnd(Reg a, Reg b) { return wasm_v128_and(a, b); }
  static Reg bitOr(Reg a, Reg b) { return wasm_v128_or(a, b); }
  // a where mask is set, b elsewhere
  static Reg select(Reg mask, Reg a, Reg b) { return wasm_v128_bitselect(a, b, mask); }
  static Reg bitNot(Reg a) { return wasm_v128_not(a); }
  static Reg subs8(Reg a, Reg b) { return wasm_u8x16_sub_sat(a, b); }
  static Reg max8(Reg a, Reg b) { return wasm_u8x16_max(a, b); }
  static Reg min8(Reg a, Reg b) { return wasm_u8x16_min(a, b); }
  static Reg equal8(Reg a, Reg b) { return wasm_i8x16_eq(a, b); }
  static Reg floorAverage(Reg a, Reg b) {  // the rounded-up average, less the odd half
    return wasm_i8x16_sub(wasm_u8x16_avgr(a, b),
                          wasm_v128_and(wasm_v128_xor(a, b), wasm_i8x16_splat(1)));
  }
  static bool allSet(Reg a) { return wasm_i8x16_all_true(a); }
  static Reg add16(Reg a, Reg b) { return wasm_i16x8_add(a, b); }
  static Reg sub16(Reg a, Reg b) { return wasm_i16x8_sub(a, b); }
  static Reg mullo16(Reg a, Reg b) { return wasm_i16x8_mul(a, b); }
  static Reg mulhi16(Reg a, Reg b) {
    return wasm_u16x8_narrow_i32x4(wasm_u32x4_shr(wasm_u32x4_extmul_low_u16x8(a, b), 16),
                                   wasm_u32x4_shr(wasm_u32x4_extmul_high_u16x8(a, b), 16));
  }
  template <int kBits>
  static Reg shiftRight16(Reg a) {
    return wasm_u16x8_shr(a, kBits);
  }
  static Reg widenLow(Reg a) { return wasm_u16x8_extend_low_u8x16(a); }
  static Reg widenHigh(Reg a) { return wasm_u16x8_extend_high_u8x16(a); }
  static Reg narrow(Reg low, Reg high) { return wasm_u8x16_narrow_i16x8(low, high); }
};
#elif defined(__SSE2__)
// SSE2, for keyGroups.
struct Sse2 {
  using Reg = __m128i;
  static constexpr std::size_t kWidth = 16;
  static Reg set8(std::uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
  static Reg set16(std::uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static Reg ones() { return _mm_set1_epi8(-1); }
  static Reg load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void store(std::uint8_t* p, Reg v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static Reg bitAnd(Reg a, Reg b) { return _mm_and_si128(a, b); }
  static Reg bitOr(Reg a, Reg b) { return _mm_or_si128(a, b); }
  // a where mask is set, b elsewhere
  static Reg select(Reg mask, Reg a, Reg b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  }
  static Reg bitNot(Reg a) { return _mm_xor_si128(a, ones()); }
  static Reg subs8(Reg a, Reg b) { return _mm_subs_epu8(a, b); }
  static Reg max8(Reg a, Reg b) { return _mm_max_epu8(a, b); }
  static Reg min8(Reg a, Reg b) { return _mm_min_epu8(a, b); }
  static Reg equal8(Reg a, Reg b) { return _mm_cmpeq_epi8(a, b); }
  static Reg floorAverage(Reg a, Reg b) {
    // The 16-bit shift lets each byte's low bit fall into the byte below, and the 0x7F mask clears
    // it. (a & b) plus that half is floor((a + b) / 2) without a 9-bit sum: 3 and 4 give 0 + 3 =
    // 3.
    const Reg half = _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(a, b), 1), _mm_set1_epi8(0x7F));
    return _mm_add_epi8(_mm_and_si128(a, b), half);
  }
  static bool allSet(Reg a) { return _mm_movemask_epi8(a) == 0xFFFF; }
  static Reg add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
  static Reg sub16(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
  static Reg mullo16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
  static Reg mulhi16(Reg a, Reg b) { return _mm_mulhi_epu16(a, b); }
  template <int kBits>
  static Reg shiftRight16(Reg a) {
    return _mm_srli_epi16(a, kBits);
  }
  static Reg widenLow(Reg a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
  static Reg widenHigh(Reg a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
  static Reg narrow(Reg low, Reg high) { return _mm_packus_epi16(low, high); }
};
#endif

#if defined(__wasm_simd128__)
using Vector = Simd128;
// This is a constant so that keyKernelRuns can use it as a case label; a build has only one of the
// two vector kernels.
constexpr KeyKernel kVectorKernel = KeyKernel::kSimd128;
#elif defined(__SSE2__)
using Vector = Sse2;
constexpr KeyKernel kVectorKernel = KeyKernel::kSse2;
#endif

// The fastest kernel this processor runs, within what the build allows.
KeyKernel chooseKeyKernel() {
#if defined(BLUEKEY_KEY_KERNEL_SCALAR)
  return KeyKernel::kScalar;
#else
#if defined(BLUEKEY_HAVE_AVX2_KERNEL) && !defined(BLUEKEY_KEY_KERNEL_SSE2)
  // AVX2 is taken only where its file was built, the build does not stop at SSE2, and this
  // processor and system run it.
  if (keyKernelRuns(KeyKernel::kAvx2)) {
    return KeyKernel::kAvx2;
  }
#endif
#if defined(__wasm_simd128__) || defined(__SSE2__)
  return kVectorKernel;
#else
  return KeyKernel::kScalar;
#endif
#endif
}

}  // namespace

const char* keyKernelName(KeyKernel kernel) {
  switch (kernel) {
    case KeyKernel::kScalar:
      return "scalar";
    case KeyKernel::kSse2:
      return "SSE2";
    case KeyKernel::kAvx2:
      return "AVX2";
    case KeyKernel::kSimd128:
      return "SIMD128";
  }
  return "?";
}

bool keyKernelRuns(KeyKernel kernel) {
  switch (kernel) {
    case KeyKernel::kScalar:
      return true;
#if defined(__wasm_simd128__) || defined(__SSE2__)
    // Only this build's own vector kernel matches here: an SSE2 build sends kSimd128 to default,
    // and a WebAssembly build does the same with kSse2.
    case kVectorKernel:
      return true;
#endif
#if defined(BLUEKEY_HAVE_AVX2_KERNEL)
    case KeyKernel::kAvx2:
      // The processor's word, and the system's: the check covers the saving of the wide registers.
      return __builtin_cpu_supports("avx2");
#endif
    default:
      return false;
  }
}

KeyKernel keyKernelInUse() {
  // A function-local static, whose initialization C++ makes thread-safe, runs chooseKeyKernel on
  // the first call only.
  static const KeyKernel kernel = chooseKeyKernel();
  return kernel;
}

void keyAndBlendWith(KeyKernel kernel, std::uint8_t* background, const std::uint8_t* foreground,
                     std::size_t pixels, const KeyTable& table) {
  // The vector kernels read 2 bytes on either side of their groups: the first pixel is keyed
  // alone, and a group is taken only while another pixel follows it.
  if (kernel == KeyKernel::kScalar || pixels < kGroup + 2) {
    keyScalar(background, foreground, pixels, table);
    return;
  }
#if defined(__wasm_simd128__) || defined(__SSE2__)
  keyGroup(background, foreground, 1, table);
  std::size_t i = 1;
  const RampConstants ramp = rampOf(table);
#if defined(BLUEKEY_HAVE_AVX2_KERNEL)
  if (kernel == KeyKernel::kAvx2) {
    // Subtracting one keeps at least one pixel after the last group. With 100 pixels, pixel 0 goes
    // alone, (100 - 1 - 1) / 32 = 3 AVX2 groups cover pixels 1..96, (100 - 97 - 1) / 16 = 0 SSE2
    // groups follow, and the table path takes pixels 97..99.
    const std::size_t groups = (pixels - i - 1) / (2 * kGroup);
    keyGroupsAvx2(background + 3 * i, foreground + 3 * i, groups, ramp);
    i += groups * 2 * kGroup;
  }
#endif
  // Without AVX2 the same 100 pixels give (100 - 1 - 1) / 16 = 6 groups, for pixels 1..96. After
  // AVX2 fewer than 33 pixels remain, so this finds at most one group.
  const std::size_t groups = (pixels - i - 1) / kGroup;
  keyGroups<Vector>(background + 3 * i, foreground + 3 * i, groups, ramp);
  i += groups * kGroup;
  keyScalar(background + 3 * i, foreground + 3 * i, pixels - i, table);
#else
  keyScalar(background, foreground, pixels, table);
#endif
}

void keyAndBlend(std::uint8_t* background, const std::uint8_t* foreground, std::size_t pixels,
                 const KeyTable& table) {
  keyAndBlendWith(keyKernelInUse(), background, foreground, pixels, table);
}

}  // namespace bluekey
