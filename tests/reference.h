// A plain whole-picture compositor written straight from the rules, with no streaming, no tables
// and no shortcuts: the oracle that the tests and the benchmark hold bluekey's output against.
#pragma once

#include <cstdint>
#include <vector>

namespace reference {

// The output file for the given input files; empty when the background's header names a colour
// profile that the file does not hold to its end. The position must overlap the background and the
// thresholds must be valid (0 <= thdmin < thdmax <= 255).
std::vector<std::uint8_t> composite(const std::vector<std::uint8_t>& background,
                                    const std::vector<std::uint8_t>& foreground, std::int32_t xpos,
                                    std::int32_t ypos, std::int32_t thdmin, std::int32_t thdmax);

// The opacity of one pixel, by the formula.
std::uint8_t opacity(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::int32_t thdmin,
                     std::int32_t thdmax);

}  // namespace reference
