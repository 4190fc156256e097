// The part of the 24-bit bottom-up bitmap format that bluekey relies on: what a header says, why
// bluekey cannot take one, and the header bytes read from a stream (streams.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "placement.h"
#include "streams.h"

namespace bluekey {

// Where the header fields that bluekey reads or writes sit, in bytes from the start of the file;
// every field is little-endian. The 14-byte file header comes first, then the info header, whose
// first field is its own size, which tells its kind.
inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::size_t kFileSizeAt = 2;      // 4 bytes: the file's length
inline constexpr std::size_t kPixelOffsetAt = 10;  // 4 bytes: where the pixel array starts
inline constexpr std::size_t kInfoSizeAt = 14;     // 4 bytes: the info header's size
inline constexpr std::size_t kWidthAt = 18;        // 4 bytes, signed
inline constexpr std::size_t kHeightAt = 22;       // 4 bytes, signed; positive: rows bottom-up
inline constexpr std::size_t kPlanesAt = 26;       // 2 bytes
inline constexpr std::size_t kBitCountAt = 28;     // 2 bytes: bits per pixel
inline constexpr std::size_t kCompressionAt = 30;  // 4 bytes
inline constexpr std::size_t kImageSizeAt = 34;    // 4 bytes: the pixel array's length
inline constexpr std::size_t kXResolutionAt = 38;  // 4 bytes: pixels per metre
inline constexpr std::size_t kYResolutionAt = 42;  // 4 bytes
inline constexpr std::size_t kColoursUsedAt = 46;  // 4 bytes: the colour table's entries
// A V5 info header's colour space (its type) and the colour profile it names: where the profile
// starts, counted from the start of the info header, and its length.
inline constexpr std::size_t kColourSpaceAt = kFileHeaderSize + 56;
inline constexpr std::size_t kProfileDataAt = kFileHeaderSize + 112;
inline constexpr std::size_t kProfileSizeAt = kFileHeaderSize + 116;

// The sizes of the info headers that bluekey tells apart.
inline constexpr std::uint32_t kOs2InfoSize = 12;
inline constexpr std::uint32_t kClassicInfoSize = 40;
inline constexpr std::uint32_t kV4InfoSize = 108;
inline constexpr std::uint32_t kV5InfoSize = 124;

// The file header and the part of the info header that every kind shares.
inline constexpr std::size_t kHeaderSize = 54;
// The file header and the longest info header bluekey reads whole, the V5 one.
inline constexpr std::size_t kLongestHeader = kFileHeaderSize + kV5InfoSize;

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

// The picture's width and height, as placement takes them.
inline PictureSize sizeOf(const BitmapLayout& layout) {
  return {layout.width, layout.height};
}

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

}  // namespace bluekey
