// The part of the 24-bit bottom-up bitmap format that bluekey relies on, and the block I/O that
// moves pixel rows between streams (or memory) and the compositor. No system call is made here:
// a stream's reads and writes come from whoever sets it up (the driver, from the files layer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bluekey {

// The file header and the part of the info header that every kind shares.
inline constexpr std::size_t kHeaderSize = 54;
// The file header and the longest info header bluekey reads whole, the V5 one.
inline constexpr std::size_t kLongestHeader = 14 + 124;

// The start of a bitmap file, exactly as read: its first 54 bytes, and for a V4 (108-byte) or V5
// (124-byte) info header the whole of it, as far as the file goes (past its end every byte is 255,
// as for pixels). A file shorter than 54 bytes leaves the remaining bytes zero. `length` says how
// many bytes are held: fewer than 54 only when the file is that short.
struct BitmapHeader {
  std::uint8_t bytes[kLongestHeader] = {};
  std::size_t length = 0;
};

// A bitmap bluekey can take, as its header describes it.
struct BitmapLayout {
  std::int32_t width = 0;   // bytes 18..21, signed little-endian
  std::int32_t height = 0;  // bytes 22..25; positive: rows stored bottom-up
  std::uint64_t stride = 0;
  // Where the pixel array starts; every byte before it is header. The offset field (bytes 10..13)
  // for the V4 (108-byte) and V5 (124-byte) info headers, whose extra fields, and any gap or colour
  // profile before the pixels, follow the first 54 bytes; and for a classic 40-byte header with a
  // colour table whose size the offset field matches exactly. Else 54, whatever the offset field
  // says, so that the files bluekey has always taken still composite the same.
  std::uint64_t pixelOffset = kHeaderSize;
  // A colour profile that a V5 header says the file holds (embedded, or the name of a linked one):
  // bytes [profileBegin, profileEnd) of the file; both 0 when there is none. Readers look for it
  // there, so an output that carries the header must carry the profile too.
  std::uint64_t profileBegin = 0;
  std::uint64_t profileEnd = 0;
};

// The end of the pixel array.
inline std::uint64_t pixelEnd(const BitmapLayout& layout) {
  return layout.pixelOffset + static_cast<std::uint64_t>(layout.height) * layout.stride;
}

// The kinds of reason that bluekey gives for a bitmap it cannot take, one for each sentence of
// describeBitmap, describeProfile and describeMissingProfile, so that a reader can say the reason
// in another language without reading the English.
enum class Refusal : std::uint8_t {
  kNone,
  kNotBitmap,        // not a BMP file
  kShortHeader,      // the file ends inside the 54-byte header
  kOs2,              // an OS/2 bitmap
  kWidth,            // a width of 0 or less
  kTopDown,          // a negative height: rows stored top-down
  kNoRows,           // a height of 0
  kBitCount,         // not 24 bits per pixel
  kCompression,      // compressed
  kPixelOffset,      // the pixel array starts inside the header
  kPixelsTooLarge,   // the pixel array ends past 4 GiB
  kProfileTooLarge,  // the colour profile ends past 4 GiB
  kProfilePastEnd,   // the colour profile runs past the end of a file of known length
  kProfileCutShort,  // the data ended inside the colour profile (a pipe)
};

// Why bluekey cannot take a bitmap with this header, in a few plain words, with the way out where
// there is one; empty when it can, and then `layout` describes the bitmap. The length, width,
// height, bit count, compression, info header size, pixel offset and colour count are looked at,
// and the whole file up to the end of the pixel array must fit a bitmap file: at most
// 4 294 967 295 bytes. The reason's kind goes to `kind` where it is given (kNone when there is
// none).
std::string describeBitmap(const BitmapHeader& header, BitmapLayout& layout,
                           Refusal* kind = nullptr);

// Bytes per stored row: the smallest multiple of 4 that holds 3 bytes per pixel. Zero for a width
// of zero or less, which has no pixels to store.
std::uint64_t rowStride(std::int64_t width);

// Writes the 54-byte header of a classic 24-bit bottom-up bitmap of width x height pixels (both
// positive) into `header`: the file header and a 40-byte info header with one plane, no
// compression, the sizes of the file and of its pixel array (rowStride(width) x height bytes, right
// after the header) and 72 dots per inch. The one bitmap writer of bluekey's own code.
void writeBitmapHeader(std::uint8_t* header, std::int32_t width, std::int32_t height);

// Lays `count` RGBA pixels (unpremultiplied, as a browser decodes a picture) over white, as a
// bitmap's pixels: blue, green, red, each c x a + 255 x (255 - a) divided by 255 and rounded to
// the nearest whole number.
void rgbaOverWhite(const std::uint8_t* rgba, std::size_t count, std::uint8_t* bgr);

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

// Reads at least `least` and at most `most` bytes into `dst`, as many as arrive without waiting
// once `least` are in. At the end of the data the rest up to `least` is filled with 255. Returns
// the count, or 0 with `error` set when a read fails.
std::size_t readSome(ByteSource& source, std::uint8_t* dst, std::size_t least, std::size_t most);

// Reads exactly `count` bytes (255 past the end). False on a read error.
bool readBlock(ByteSource& source, std::uint8_t* dst, std::size_t count);

// Reads and drops everything up to the end of the data, through `buffer`. False on a read error.
bool readToEnd(ByteSource& source, std::uint8_t* buffer, std::size_t capacity);

// Reads the first 54 bytes, stopping early at the end of the data, and the rest of a V4 or V5 info
// header (see BitmapHeader). False on a read error.
bool readHeader(ByteSource& source, BitmapHeader& header);

// Why the file behind `source` cannot give the colour profile that its header (`layout`) places in
// it: the profile ends past 4 GiB, or past the end of a file whose length is known. Empty when
// there is no profile, or nothing yet says it is missing. Its kind to `kind`, as describeBitmap.
std::string describeProfile(const BitmapLayout& layout, const ByteSource& source,
                            Refusal* kind = nullptr);

// The same, found once the data has been read as far as the end of the profile: the data ended
// before it (a pipe, whose length nothing tells beforehand). Empty when the profile is all there.
std::string describeMissingProfile(const BitmapLayout& layout, const ByteSource& source,
                                   Refusal* kind = nullptr);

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
