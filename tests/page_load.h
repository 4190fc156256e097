// A file loaded into the tuner's module as the page loads it: the header first, which says how far
// to read, then that much, handed in and loaded. Shared by the module's tests and its fuzzer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap.h"
#include "tuner.h"

// Loads `file` into `slot` as opening `ticket`; what the load says, or nullptr when the module had
// no room for the bytes to hand in.
inline const TunerOpened* loadAsPage(std::int32_t slot, const std::vector<std::uint8_t>& file,
                                     std::uint32_t ticket) {
  const std::size_t head = std::min<std::size_t>(file.size(), bluekey::kLongestHeader);
  const TunerOpened& inspected = *tuner_inspect(file.data(), std::uint32_t(head));
  const std::size_t length =
      inspected.load != kLoadTaken
          ? head
          : std::min<std::size_t>(file.size(), std::size_t(inspected.needed));
  std::uint8_t* target = tuner_incoming(std::uint32_t(length));
  if (target == nullptr) {
    return nullptr;
  }
  if (length > 0) {
    std::memcpy(target, file.data(), length);
  }
  return tuner_load(slot, std::uint32_t(length), ticket);
}
