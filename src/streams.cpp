/*
 * Reads input bytes from a ByteSource and writes output bytes to a ByteSink. A source is either a
 * block of memory, copied from `offset`, or a stream read through its `read` callback. Every read
 * funnels through readOnce and then readUntil, which sets `ended` on the first zero read; from
 * then on the source is never asked again. readSome fills any shortfall with 255. BlockReader
 * keeps a window of bytes in its buffer, and takeBytes and skipTo share its `position`, `length`
 * and `taken`.
 */
#include "streams.h"

#include <algorithm>
#include <cstring>

namespace bluekey {

namespace {

// One read of the source into dst; returns the count, 0 at the end, -1 on error.
std::ptrdiff_t readOnce(ByteSource& source, std::uint8_t* dst, std::size_t count) {
  // A memory block serves what is left, capped by mostPerRead to act like a pipe: with size 10,
  // offset 7, count 8 and mostPerRead 2, the read gives 2. Once offset reaches size, the read
  // returns 0, which readUntil takes as the end.
  if (source.read == nullptr) {
    std::size_t n = std::min(count, source.size - source.offset);
    if (source.mostPerRead != 0) {
      n = std::min(n, source.mostPerRead);
    }
    if (n > 0) {
      std::memcpy(dst, source.data + source.offset, n);
    }
    source.offset += n;
    source.taken += n;
    return static_cast<std::ptrdiff_t>(n);
  }
  const std::ptrdiff_t n = source.read(source.stream, dst, count, source.error);
  if (n > 0) {
    source.taken += static_cast<std::uint64_t>(n);
  }
  return n;
}

}  // namespace

std::ptrdiff_t readUntil(ByteSource& source, std::uint8_t* dst, std::size_t least,
                         std::size_t most) {
  std::size_t got = 0;
  // Each read asks for up to most - got, so got may pass least but never most; once ended is set,
  // the call returns 0 without reading.
  while (got < least && !source.ended) {
    const std::ptrdiff_t n = readOnce(source, dst + got, most - got);
    if (n < 0) {
      return -1;
    }
    if (n == 0) {
      source.ended = true;
    }
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::ptrdiff_t>(got);
}

ByteSource memorySource(const std::uint8_t* data, std::size_t size) {
  ByteSource source;
  source.data = data;
  source.size = size;
  source.length = size;
  return source;
}

ByteSource pipedMemorySource(const std::uint8_t* data, std::size_t size) {
  ByteSource source = memorySource(data, size);
  source.length.reset();
  source.drainToEnd = true;
  return source;
}

std::size_t readSome(ByteSource& source, std::uint8_t* dst, std::size_t least, std::size_t most) {
  const std::ptrdiff_t got = readUntil(source, dst, least, most);
  if (got < 0) {
    return 0;
  }
  const auto have = static_cast<std::size_t>(got);
  if (have >= least) {
    return have;
  }
  // With least 8 and 5 bytes in, bytes 5..7 become 255 and 8 is returned; taken still counts only
  // the 5 real bytes.
  std::memset(dst + have, 255, least - have);
  return least;
}

bool readBlock(ByteSource& source, std::uint8_t* dst, std::size_t count) {
  // A count of 0 is answered here because readSome returns 0 both for nothing asked and for an
  // error.
  return count == 0 || readSome(source, dst, count, count) == count;
}

bool readToEnd(ByteSource& source, std::uint8_t* buffer, std::size_t capacity) {
  while (!source.ended) {
    // The buffer is overwritten on each pass; with least 1, each call returns after the first read
    // that brings anything.
    if (readUntil(source, buffer, 1, capacity) < 0) {
      return false;
    }
  }
  return true;
}

ByteSink memorySink(std::vector<std::uint8_t>& memory) {
  ByteSink sink;
  sink.memory = &memory;
  return sink;
}

bool writeBlock(ByteSink& sink, const std::uint8_t* data, std::size_t count) {
  if (sink.write != nullptr) {
    if (!sink.write(sink.stream, data, count, sink.error)) {
      return false;
    }
  } else if (sink.memory != nullptr) {
    // With neither write nor memory set, the bytes are only counted in written.
    sink.memory->insert(sink.memory->end(), data, data + count);
  }
  sink.written += count;
  return true;
}

std::uint64_t copyInKernel(ByteSource& source, ByteSink& sink, std::uint64_t count) {
  // Only stream-to-stream copies apply, and an ended source has nothing left to give.
  if (source.read == nullptr || sink.copyFrom == nullptr || source.ended) {
    return 0;
  }
  const std::uint64_t copied = sink.copyFrom(source.stream, sink.stream, count);
  sink.written += copied;
  source.taken += copied;
  return copied;
}

const std::uint8_t* takeBytes(BlockReader& reader, std::size_t count) {
  // Held bytes move to the buffer's start before the rest is read in, so count must not exceed
  // capacity, and a span handed out earlier is invalid after the next call. With position 12,
  // length 14 and count 4, the 2 held bytes move to 0..1 and at least 2 more are read after them.
  const std::size_t held = reader.length - reader.position;
  if (held < count) {
    std::memmove(reader.buffer, reader.buffer + reader.position, held);
    const std::size_t got =
        readSome(*reader.source, reader.buffer + held, count - held, reader.capacity - held);
    // Here count - held is above 0, so readSome returns 0 only on a read error.
    if (got == 0) {
      return nullptr;
    }
    reader.position = 0;
    reader.length = held + got;
  }
  const std::uint8_t* bytes = reader.buffer + reader.position;
  reader.position += count;
  reader.taken += count;
  return bytes;
}

bool skipTo(BlockReader& reader, std::uint64_t position) {
  while (reader.taken < position) {
    const std::uint64_t count = position - reader.taken;
    const std::size_t held = reader.length - reader.position;
    if (held > 0) {
      const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, held));
      reader.position += step;
      reader.taken += step;
      continue;
    }
    // The buffer is empty, so the next bytes are read into it from the start.
    reader.position = reader.length = 0;
    if (reader.source->ended) {
      reader.taken = position;  // past the end every byte is 255: there is nothing to pass over
      return true;
    }
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count, reader.capacity));
    const std::size_t got = readSome(*reader.source, reader.buffer, 1, want);
    if (got == 0) {
      return false;
    }
    reader.length = got;
  }
  return true;
}

}  // namespace bluekey
