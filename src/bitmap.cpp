#include "bitmap.h"

#include <algorithm>
#include <cstring>

namespace bluekey {

namespace {

std::uint32_t readUint32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

void putUint32(std::uint8_t* p, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) {
    p[k] = static_cast<std::uint8_t>(value >> (8 * k));
  }
}

std::int32_t readInt32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(readUint32(p));  // two's complement, as stored
}

// The info header's colour-space types that name a profile stored in the file: an embedded
// profile ("MBED") and the file name of a linked one ("LINK").
constexpr std::uint32_t kEmbeddedProfile = 0x4D424544;
constexpr std::uint32_t kLinkedProfile = 0x4C494E4B;

std::string profileText(const BitmapLayout& layout) {
  return "its colour profile (" + std::to_string(layout.profileEnd - layout.profileBegin) +
         " bytes from byte " + std::to_string(layout.profileBegin) + ")";
}

// A reason, its kind put in `kind`.
std::string refuse(Refusal& kind, Refusal why, std::string reason) {
  kind = why;
  return reason;
}

// Why bluekey cannot take the header, and the reason's kind in `kind`; empty when it can.
std::string describeHeader(const BitmapHeader& header, BitmapLayout& layout, Refusal& kind) {
  // What the refusals suggest: the guide "Preparing pictures" (docs/preparing-pictures.md) gives
  // the commands.
  static const std::string kRewrite =
      ": write it again as a 24-bit bitmap (see \"Preparing pictures\")";
  const std::uint32_t infoSize = readUint32(header.bytes + kInfoSizeAt);
  if (header.length >= kInfoSizeAt + 4 && infoSize == kOs2InfoSize) {
    // Its width, height and bit count sit elsewhere: read as a Windows header they are nonsense.
    return refuse(kind, Refusal::kOs2,
                  "an OS/2 bitmap (12-byte info header) is not supported" + kRewrite);
  }
  if (header.length < kHeaderSize) {
    return refuse(kind, Refusal::kShortHeader,
                  "the file ends inside the 54-byte bitmap header (" +
                      std::to_string(header.length) + " bytes)");
  }
  const std::int32_t width = readInt32(header.bytes + kWidthAt);
  const std::int32_t height = readInt32(header.bytes + kHeightAt);
  if (width <= 0) {
    return refuse(kind, Refusal::kWidth, "width " + std::to_string(width) + " is not positive");
  }
  if (height < 0) {
    return refuse(kind, Refusal::kTopDown,
                  "height " + std::to_string(height) +
                      " is negative: top-down bitmaps are not supported, only bottom-up ones" +
                      kRewrite);
  }
  if (height == 0) {
    return refuse(kind, Refusal::kNoRows, "height is 0: the bitmap has no rows");
  }
  const unsigned bitCount = header.bytes[kBitCountAt] | header.bytes[kBitCountAt + 1] << 8;
  if (bitCount != 24) {
    return refuse(kind, Refusal::kBitCount,
                  "bit count " + std::to_string(bitCount) +
                      " is not supported, only 24 bits per pixel" + kRewrite);
  }
  const std::uint32_t compression = readUint32(header.bytes + kCompressionAt);
  if (compression != 0) {
    return refuse(kind, Refusal::kCompression,
                  "compression " + std::to_string(compression) +
                      " is not supported, only uncompressed bitmaps" + kRewrite);
  }
  const std::uint32_t offsetField = readUint32(header.bytes + kPixelOffsetAt);
  std::uint64_t pixelOffset = kHeaderSize;
  if (infoSize == kV4InfoSize || infoSize == kV5InfoSize) {
    // V4 and V5 headers: the pixels start where the offset field says, after the whole info
    // header and whatever the writer put between it and them.
    pixelOffset = offsetField;
    const std::uint64_t headerEnd = kFileHeaderSize + std::uint64_t{infoSize};
    if (pixelOffset < headerEnd) {
      return refuse(kind, Refusal::kPixelOffset,
                    "pixel array offset " + std::to_string(pixelOffset) + " lies inside the " +
                        std::to_string(headerEnd) + "-byte header");
    }
  } else if (infoSize == kClassicInfoSize) {
    // A colour table (the colours-used field counts its 4-byte entries) that the offset field
    // steps over exactly: the pixels follow it. Any other offset is taken for a careless writer's
    // and the pixels are read from byte 54, so that the files bluekey has always taken still
    // composite the same.
    const std::uint32_t colours = readUint32(header.bytes + kColoursUsedAt);
    if (colours != 0 && offsetField == kHeaderSize + 4 * std::uint64_t{colours}) {
      pixelOffset = offsetField;
    }
  }
  const std::uint64_t stride = rowStride(width);
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(height) * stride;
  if (pixelOffset + pixelBytes > 0xFFFFFFFFu) {
    return refuse(kind, Refusal::kPixelsTooLarge,
                  "a pixel array of " + std::to_string(height) + " rows of " +
                      std::to_string(stride) + " bytes from byte " + std::to_string(pixelOffset) +
                      " does not fit in a bitmap file (4 GiB)");
  }
  layout.width = width;
  layout.height = height;
  layout.stride = stride;
  layout.pixelOffset = pixelOffset;
  layout.profileBegin = layout.profileEnd = 0;
  const std::uint32_t colourSpace = readUint32(header.bytes + kColourSpaceAt);
  if (infoSize == kV5InfoSize &&
      (colourSpace == kEmbeddedProfile || colourSpace == kLinkedProfile)) {
    // The profile's offset counts from the start of the info header.
    layout.profileBegin =
        kFileHeaderSize + std::uint64_t{readUint32(header.bytes + kProfileDataAt)};
    layout.profileEnd = layout.profileBegin + readUint32(header.bytes + kProfileSizeAt);
  }
  kind = Refusal::kNone;
  return {};
}

}  // namespace

std::string describeBitmap(const BitmapHeader& header, BitmapLayout& layout, Refusal* kind) {
  Refusal found = Refusal::kNone;
  std::string problem = describeHeader(header, layout, found);
  // A refused file that does not even start with the signature is not a bitmap that bluekey
  // cannot take but no bitmap at all: its "width" or "bit count" would only mislead. (The
  // signature refuses nothing by itself: what is taken today is still taken.)
  if (!problem.empty() && header.length >= 2 &&
      (header.bytes[0] != 'B' || header.bytes[1] != 'M')) {
    found = Refusal::kNotBitmap;
    problem = "not a BMP file";
  }
  if (kind != nullptr) {
    *kind = found;
  }
  return problem;
}

std::uint64_t rowStride(std::int64_t width) {
  if (width <= 0) {
    return 0;
  }
  return (3 * static_cast<std::uint64_t>(width) + 3) / 4 * 4;
}

void writeBitmapHeader(std::uint8_t* header, std::int32_t width, std::int32_t height) {
  const std::uint64_t pixelBytes = rowStride(width) * static_cast<std::uint64_t>(height);
  std::memset(header, 0, kHeaderSize);
  header[0] = 'B';
  header[1] = 'M';
  putUint32(header + kFileSizeAt, static_cast<std::uint32_t>(kHeaderSize + pixelBytes));
  putUint32(header + kPixelOffsetAt, kHeaderSize);
  putUint32(header + kInfoSizeAt, kClassicInfoSize);
  putUint32(header + kWidthAt, static_cast<std::uint32_t>(width));
  putUint32(header + kHeightAt, static_cast<std::uint32_t>(height));
  header[kPlanesAt] = 1;
  header[kBitCountAt] = 24;
  putUint32(header + kImageSizeAt, static_cast<std::uint32_t>(pixelBytes));
  putUint32(header + kXResolutionAt, 2835);  // 72 dots per inch, as pixels per metre
  putUint32(header + kYResolutionAt, 2835);
}

void rgbaOverWhite(const std::uint8_t* rgba, std::size_t count, std::uint8_t* bgr) {
  for (std::size_t i = 0; i < count; ++i, rgba += 4, bgr += 3) {
    const std::uint32_t a = rgba[3];
    const std::uint32_t white = 255 * (255 - a);
    bgr[0] = static_cast<std::uint8_t>((rgba[2] * a + white + 127) / 255);
    bgr[1] = static_cast<std::uint8_t>((rgba[1] * a + white + 127) / 255);
    bgr[2] = static_cast<std::uint8_t>((rgba[0] * a + white + 127) / 255);
  }
}

bool readHeader(ByteSource& source, BitmapHeader& header) {
  header = BitmapHeader{};
  const std::ptrdiff_t got = readUntil(source, header.bytes, kHeaderSize, kHeaderSize);
  if (got < 0) {
    return false;
  }
  header.length = static_cast<std::size_t>(got);
  const std::uint32_t infoSize = readUint32(header.bytes + kInfoSizeAt);
  if (header.length == kHeaderSize && (infoSize == kV4InfoSize || infoSize == kV5InfoSize)) {
    const std::size_t rest = kFileHeaderSize + infoSize - kHeaderSize;
    if (!readBlock(source, header.bytes + kHeaderSize, rest)) {
      return false;
    }
    header.length += rest;
  }
  return true;
}

std::string describeProfile(const BitmapLayout& layout, const ByteSource& source, Refusal* kind) {
  Refusal found = Refusal::kNone;
  std::string problem;
  if (layout.profileEnd > 0xFFFFFFFFu) {
    found = Refusal::kProfileTooLarge;
    problem = profileText(layout) + " does not fit in a bitmap file (4 GiB)";
  } else if (layout.profileEnd != 0 && source.length && *source.length < layout.profileEnd) {
    found = Refusal::kProfilePastEnd;
    problem = profileText(layout) + " runs past the end of the file (" +
              std::to_string(*source.length) + " bytes)";
  }
  if (kind != nullptr) {
    *kind = found;
  }
  return problem;
}

std::string describeMissingProfile(const BitmapLayout& layout, const ByteSource& source,
                                   Refusal* kind) {
  const bool missing = layout.profileEnd != 0 && source.taken < layout.profileEnd;
  if (kind != nullptr) {
    *kind = missing ? Refusal::kProfileCutShort : Refusal::kNone;
  }
  if (!missing) {
    return {};
  }
  return "the data ends at byte " + std::to_string(source.taken) + ", inside " +
         profileText(layout);
}

}  // namespace bluekey
