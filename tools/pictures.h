// The pictures that the examples and the benchmark use: a background (sky, sun and hills) and a
// foreground shot in front of a blue backdrop (a tree with a soft edge), both with sensor noise.
// The same size always gives the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace pictures {

std::vector<std::uint8_t> background(std::int32_t width, std::int32_t height);
std::vector<std::uint8_t> foreground(std::int32_t width, std::int32_t height);

}  // namespace pictures
