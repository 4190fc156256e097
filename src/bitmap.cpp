#include "bitmap.h"

#include <algorithm>
#include <cstring>

namespace bluekey {

namespace {

std::int32_t readInt32(const std::uint8_t* p) {
  const std::uint32_t u = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                          std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  return static_cast<std::int32_t>(u);  // two's complement, as stored
}

// One read of the source into dst; returns the count, 0 at the end, -1 on error.
std::ptrdiff_t readOnce(ByteSource& source, std::uint8_t* dst, std::size_t count) {
  if (source.file.handle < 0) {
    std::size_t n = std::min(count, source.size - source.offset);
    if (source.chunk != 0) {
      n = std::min(n, source.chunk);
    }
    if (n > 0) {
      std::memcpy(dst, source.data + source.offset, n);
    }
    source.offset += n;
    return static_cast<std::ptrdiff_t>(n);
  }
  return readFile(source.file, dst, count, source.error);
}

// Reads until at least `least` bytes are in (at most `most`) or the end is seen; -1 on a read
// error.
std::ptrdiff_t readUntil(ByteSource& source, std::uint8_t* dst, std::size_t least,
                         std::size_t most) {
  std::size_t got = 0;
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

}  // namespace

std::string describeBitmap(const BitmapHeader& header, BitmapLayout& layout) {
  // What the refusals suggest: the README's "Preparing pictures" gives the commands.
  static const std::string kRewrite =
      ": write it again as a 24-bit bitmap (see \"Preparing pictures\")";
  if (header.length < kHeaderSize) {
    return "the file ends inside the 54-byte bitmap header (" + std::to_string(header.length) +
           " bytes)";
  }
  const std::int32_t width = readInt32(header.bytes + 18);
  const std::int32_t height = readInt32(header.bytes + 22);
  if (width <= 0) {
    return "width " + std::to_string(width) + " is not positive";
  }
  if (height < 0) {
    return "height " + std::to_string(height) +
           " is negative: top-down bitmaps are not supported, only bottom-up ones" + kRewrite;
  }
  if (height == 0) {
    return "height is 0: the bitmap has no rows";
  }
  const unsigned bitCount = header.bytes[28] | header.bytes[29] << 8;
  if (bitCount != 24) {
    return "bit count " + std::to_string(bitCount) + " is not supported, only 24 bits per pixel" +
           kRewrite;
  }
  const std::uint32_t compression = static_cast<std::uint32_t>(readInt32(header.bytes + 30));
  if (compression != 0) {
    return "compression " + std::to_string(compression) +
           " is not supported, only uncompressed bitmaps" + kRewrite;
  }
  const auto infoSize = static_cast<std::uint32_t>(readInt32(header.bytes + 14));
  std::uint64_t pixelOffset = kHeaderSize;
  if (infoSize == 108 || infoSize == 124) {
    // V4 and V5 headers: the pixels start where the offset field says, after the whole info
    // header and whatever the writer put between it and them.
    pixelOffset = static_cast<std::uint32_t>(readInt32(header.bytes + 10));
    const std::uint64_t headerEnd = 14 + std::uint64_t{infoSize};
    if (pixelOffset < headerEnd) {
      return "pixel array offset " + std::to_string(pixelOffset) + " lies inside the " +
             std::to_string(headerEnd) + "-byte header";
    }
  }
  const std::uint64_t stride = rowStride(width);
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(height) * stride;
  if (pixelOffset + pixelBytes > 0xFFFFFFFFu) {
    return "a pixel array of " + std::to_string(height) + " rows of " + std::to_string(stride) +
           " bytes from byte " + std::to_string(pixelOffset) +
           " does not fit in a bitmap file (4 GiB)";
  }
  layout.width = width;
  layout.height = height;
  layout.stride = stride;
  layout.pixelOffset = pixelOffset;
  return {};
}

std::uint64_t rowStride(std::int64_t width) {
  if (width <= 0) {
    return 0;
  }
  return (3 * static_cast<std::uint64_t>(width) + 3) / 4 * 4;
}

ByteSource fileSource(File file, bool pipe) {
  ByteSource source;
  source.file = file;
  source.pipe = pipe;
  return source;
}

ByteSource memorySource(const std::uint8_t* data, std::size_t size) {
  ByteSource source;
  source.data = data;
  source.size = size;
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
  std::memset(dst + have, 255, least - have);
  return least;
}

bool readBlock(ByteSource& source, std::uint8_t* dst, std::size_t count) {
  return count == 0 || readSome(source, dst, count, count) == count;
}

bool readHeader(ByteSource& source, BitmapHeader& header) {
  header = BitmapHeader{};
  const std::ptrdiff_t got = readUntil(source, header.bytes, kHeaderSize, kHeaderSize);
  header.length = got < 0 ? 0 : static_cast<std::size_t>(got);
  return got >= 0;
}

ByteSink fileSink(File file) {
  ByteSink sink;
  sink.file = file;
  return sink;
}

ByteSink memorySink(std::vector<std::uint8_t>& memory) {
  ByteSink sink;
  sink.memory = &memory;
  return sink;
}

bool writeBlock(ByteSink& sink, const std::uint8_t* data, std::size_t count) {
  if (sink.file.handle < 0) {
    if (sink.memory != nullptr) {
      sink.memory->insert(sink.memory->end(), data, data + count);
    }
  } else if (!writeFile(sink.file, data, count, sink.error)) {
    return false;
  }
  sink.written += count;
  return true;
}

std::uint64_t copyInKernel(ByteSource& source, ByteSink& sink, std::uint64_t count) {
  if (source.file.handle < 0 || sink.file.handle < 0 || source.ended) {
    return 0;
  }
  const std::uint64_t copied = copyFile(source.file, sink.file, count);
  sink.written += copied;
  return copied;
}

const std::uint8_t* takeBytes(BlockReader& reader, std::size_t count) {
  const std::size_t held = reader.length - reader.position;
  if (held < count) {
    std::memmove(reader.buffer, reader.buffer + reader.position, held);
    const std::size_t got =
        readSome(*reader.source, reader.buffer + held, count - held, reader.capacity - held);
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
