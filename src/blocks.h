// The memory of a run's buffers: a few large blocks, page-aligned, asked for before the first byte
// goes out and given back at the end. The heap's by default; a program that has better memory (the
// tool's files layer maps pages at once where the system can) hands it in once, before its first
// run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bluekey {

// Where blocks come from: `allocate` gives a page-aligned block of `bytes`, or null when the memory
// cannot be had; `release` gives it back, with the size it was asked for.
struct BlockMemory {
  std::uint8_t* (*allocate)(std::size_t bytes);
  void (*release)(std::uint8_t* block, std::size_t bytes);
};

// Page-aligned blocks from the heap, null when the heap has no room: what runs use unless told
// otherwise.
BlockMemory heapBlockMemory();

// Makes the runs that follow take their blocks from `memory`.
void useBlockMemory(const BlockMemory& memory);

// Where the runs take their blocks from now.
const BlockMemory& blockMemory();

}  // namespace bluekey
