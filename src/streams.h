// The streams of a run: where input bytes come from (a stream read through the files layer, or a
// block of memory), where output bytes go, and a buffered reader that hands out spans in place. No
// system call is made here: a stream's reads and writes come from whoever sets it up (the driver,
// from the files layer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace bluekey {

// Where input bytes come from: a stream read through `read` (an open file), or a block of memory.
// Reads never seek, so pipes and devices work. Past the end of the data, every byte reads as 255.
struct ByteSource {
  // One read of up to `count` bytes of `stream` into `dst`: the count, 0 at the end, or -1 with
  // `error` set. Not set for a block of memory.
  std::ptrdiff_t (*read)(std::intptr_t stream, std::uint8_t* dst, std::size_t count,
                         int& error) = nullptr;
  std::intptr_t stream = -1;
  const std::uint8_t* data = nullptr;   // a block of memory: its bytes,
  std::size_t size = 0;                 // how many,
  std::size_t offset = 0;               // the next one to read,
  std::size_t mostPerRead = 0;          // and the most one read delivers, as from a pipe (0: all)
  std::optional<std::uint64_t> length;  // the data's length, where it is known before it is read
  // Read to the end once the run needs nothing more: a program that feeds a pipe waits until all
  // it sends is read.
  bool drainToEnd = false;
  bool ended = false;       // the end was seen; nothing more is asked of the stream
  int error = 0;            // the error of a failed read (see errorText)
  std::uint64_t taken = 0;  // bytes that came from the data so far, not counting the 255s
};

// A block of memory, whose length is known.
ByteSource memorySource(const std::uint8_t* data, std::size_t size);
// A block of memory that stands for a pipe: its length is known only at its end, and it is
// drained to the end.
ByteSource pipedMemorySource(const std::uint8_t* data, std::size_t size);

// Reads until at least `least` bytes are in (at most `most`) or the end is seen, with no 255s:
// the count, or -1 on a read error (`error` set).
std::ptrdiff_t readUntil(ByteSource& source, std::uint8_t* dst, std::size_t least,
                         std::size_t most);

// Reads at least `least` and at most `most` bytes into `dst`, as many as arrive without waiting
// once `least` are in. At the end of the data the rest up to `least` is filled with 255. Returns
// the count, or 0 with `error` set when a read fails.
std::size_t readSome(ByteSource& source, std::uint8_t* dst, std::size_t least, std::size_t most);

// Reads exactly `count` bytes (255 past the end). False on a read error.
bool readBlock(ByteSource& source, std::uint8_t* dst, std::size_t count);

// Reads and drops everything up to the end of the data, through `buffer`. False on a read error.
bool readToEnd(ByteSource& source, std::uint8_t* buffer, std::size_t capacity);

// Where output bytes go: a stream written through `write` (an open file); else `memory` when it is
// set; else nowhere (the bytes are only counted).
struct ByteSink {
  // Writes all `count` bytes to `stream`: false, with `error` set, when a write fails.
  bool (*write)(std::intptr_t stream, const std::uint8_t* data, std::size_t count,
                int& error) = nullptr;
  // Where the system can, copies up to `count` bytes of the stream `from` (a source's) to `stream`
  // inside the kernel and returns how many it copied (see copyFile). Not set: none is copied so.
  std::uint64_t (*copyFrom)(std::intptr_t from, std::intptr_t stream,
                            std::uint64_t count) = nullptr;
  std::intptr_t stream = -1;
  std::vector<std::uint8_t>* memory = nullptr;
  std::uint64_t written = 0;
  int error = 0;  // the error of a failed write (see errorText)
};

ByteSink memorySink(std::vector<std::uint8_t>& memory);

// Writes all `count` bytes. False, with `error` set, when a write fails.
bool writeBlock(ByteSink& sink, const std::uint8_t* data, std::size_t count);

// Copies up to `count` bytes from a source's stream to a sink's inside the kernel where the sink
// can (`copyFrom`); returns how many were copied, and leaves the rest to ordinary reads and writes.
std::uint64_t copyInKernel(ByteSource& source, ByteSink& sink, std::uint64_t count);

// A buffered reader over a source, for a stream consumed in small spans: `takeBytes` hands out the
// next `count` bytes (at most `capacity`) in place, `skipTo` passes over bytes unseen up to a
// position counted from where the reader started.
struct BlockReader {
  ByteSource* source = nullptr;
  std::uint8_t* buffer = nullptr;
  std::size_t capacity = 0;
  std::size_t position = 0;  // next byte to hand out
  std::size_t length = 0;    // bytes held
  std::uint64_t taken = 0;   // bytes handed out or passed over so far
};

const std::uint8_t* takeBytes(BlockReader& reader, std::size_t count);  // nullptr on a read error
// False on a read error; a position already passed is no error and skips nothing.
bool skipTo(BlockReader& reader, std::uint64_t position);

}  // namespace bluekey
