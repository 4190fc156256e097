/*
 * Keeps one BlockMemory for the whole program, first set to page-aligned heap blocks;
 * useBlockMemory overwrites it and blockMemory returns whatever was set last.
 */
#include "blocks.h"

#include <new>

namespace bluekey {

namespace {

// Page-aligned, which the kernel copies into and out of fastest.
constexpr std::align_val_t kPage{4096};

std::uint8_t* heapBlock(std::size_t bytes) {
  // The nothrow form returns null on failure instead of throwing, as BlockMemory's contract asks.
  return static_cast<std::uint8_t*>(::operator new(bytes, kPage, std::nothrow));
}

void releaseHeapBlock(std::uint8_t* block, std::size_t) {
  ::operator delete(block, kPage);
}

BlockMemory& current() {
  static BlockMemory memory{heapBlock, releaseHeapBlock};
  return memory;
}

}  // namespace

BlockMemory heapBlockMemory() {
  return {heapBlock, releaseHeapBlock};
}

void useBlockMemory(const BlockMemory& memory) {
  current() = memory;
}

const BlockMemory& blockMemory() {
  return current();
}

}  // namespace bluekey
