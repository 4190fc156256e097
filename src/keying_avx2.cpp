// The key and blend of groups of 32 pixels with AVX2. This file alone is compiled for AVX2, and
// keyAndBlend calls into it only on a processor that runs it. So that no code built for AVX2 can
// be taken for the rest of the program's, the file includes nothing that defines a function shared
// with other files: the intrinsics and the kernel, which has internal linkage.
#include <immintrin.h>

#include "key_groups.h"

namespace bluekey {

namespace {

// AVX2, for keyGroups. The widening and narrowing work within each 128-bit half, and so undo each
// other exactly.
struct Avx2 {
  using Reg = __m256i;
  static constexpr std::size_t kWidth = 32;
  static Reg set8(std::uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
  static Reg set16(std::uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static Reg ones() { return _mm256_set1_epi8(-1); }
  static Reg load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void store(std::uint8_t* p, Reg v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  static Reg bitAnd(Reg a, Reg b) { return _mm256_and_si256(a, b); }
  static Reg bitOr(Reg a, Reg b) { return _mm256_or_si256(a, b); }
  // a where mask is set (all its bits), b elsewhere
  static Reg select(Reg mask, Reg a, Reg b) { return _mm256_blendv_epi8(b, a, mask); }
  static Reg bitNot(Reg a) { return _mm256_xor_si256(a, ones()); }
  static Reg subs8(Reg a, Reg b) { return _mm256_subs_epu8(a, b); }
  static Reg max8(Reg a, Reg b) { return _mm256_max_epu8(a, b); }
  static Reg min8(Reg a, Reg b) { return _mm256_min_epu8(a, b); }
  static Reg equal8(Reg a, Reg b) { return _mm256_cmpeq_epi8(a, b); }
  static Reg floorAverage(Reg a, Reg b) {
    const Reg half =
        _mm256_and_si256(_mm256_srli_epi16(_mm256_xor_si256(a, b), 1), _mm256_set1_epi8(0x7F));
    return _mm256_add_epi8(_mm256_and_si256(a, b), half);
  }
  static bool allSet(Reg a) { return _mm256_movemask_epi8(a) == -1; }
  static Reg add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
  static Reg sub16(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
  static Reg mullo16(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
  static Reg mulhi16(Reg a, Reg b) { return _mm256_mulhi_epu16(a, b); }
  template <int kBits>
  static Reg shiftRight16(Reg a) {
    return _mm256_srli_epi16(a, kBits);
  }
  static Reg widenLow(Reg a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
  static Reg widenHigh(Reg a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
  static Reg narrow(Reg low, Reg high) { return _mm256_packus_epi16(low, high); }
};

}  // namespace

void keyGroupsAvx2(std::uint8_t* background, const std::uint8_t* foreground, std::size_t groups,
                   const RampConstants& ramp) {
  keyGroups<Avx2>(background, foreground, groups, ramp);
}

}  // namespace bluekey
