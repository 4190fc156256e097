// libFuzzer target: the whole run after the operands, in memory, on arbitrary header and pixel
// bytes, positions, thresholds and block sizes. Whenever the run composites a small enough picture,
// its bytes are checked against the plain whole-picture compositor.
//
// Input: xpos (int8), ypos (int8), thdmin, thdmax, block size (2 bytes), split (2 bytes), the
// header kinds, the most bytes a read delivers (0: all), then the background file's bytes up to the
// split and the foreground file's after it. The header kinds byte turns either file's classic
// header into a V4 or V5 one with a gap before the pixels (bits 0-1 and 2-3: 1 is V4, 2 and 3 are
// V5; bits 4-6: the gap), and bit 7 makes the foreground a pipe, which is read to its end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bitmap.h"
#include "composite.h"
#include "fixtures.h"
#include "reference.h"

namespace {

constexpr std::uint64_t kLargestPicture = 1 << 20;  // bytes of pixels worth compositing here

std::uint64_t pictureBytes(const std::uint8_t* file, std::size_t size) {
  bluekey::ByteSource source = bluekey::memorySource(file, size);
  bluekey::BitmapHeader header;
  bluekey::BitmapLayout layout;
  bluekey::readHeader(source, header);
  if (!bluekey::describeBitmap(header, layout).empty()) {
    return 0;  // rejected before any pixel is read
  }
  // Header bytes past the first 54 are streamed like pixels.
  return layout.pixelOffset + static_cast<std::uint64_t>(layout.height) * layout.stride;
}

// The file with a V4 or V5 header in place of its classic one, as `kind` says (0 keeps it).
std::vector<std::uint8_t> withKind(const std::uint8_t* file, std::size_t size, unsigned kind,
                                   std::size_t gap) {
  std::vector<std::uint8_t> bytes(file, file + size);
  if (kind == 0 || size < bluekey::kHeaderSize) {
    return bytes;
  }
  return fixtures::withInfoHeader(bytes, kind == 1 ? 108 : 124, gap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) {
    return 0;
  }
  bluekey::Operands operands;
  operands.xpos = static_cast<std::int8_t>(data[0]);
  operands.ypos = static_cast<std::int8_t>(data[1]);
  operands.thdmin = data[2];
  operands.thdmax = data[3];
  const std::size_t blockBytes = 3 + (data[4] | data[5] << 8) % 4096;
  const unsigned kinds = data[8];
  const std::uint8_t* files = data + 10;
  const std::size_t filesSize = size - 10;
  const std::size_t split = (data[6] | data[7] << 8) % (filesSize + 1);
  if (operands.thdmin >= operands.thdmax) {
    return 0;  // the driver stops before reading anything
  }
  const std::size_t gap = 5 * ((kinds >> 4) & 7);
  const std::vector<std::uint8_t> background = withKind(files, split, kinds & 3, gap);
  const std::vector<std::uint8_t> foreground =
      withKind(files + split, filesSize - split, (kinds >> 2) & 3, gap);
  const std::uint64_t backgroundBytes = pictureBytes(background.data(), background.size());
  const std::uint64_t foregroundBytes = pictureBytes(foreground.data(), foreground.size());
  if (backgroundBytes > kLargestPicture) {
    return 0;  // a legal but long run: 255s to the end
  }

  bluekey::ByteSource bg = bluekey::memorySource(background.data(), background.size());
  bluekey::ByteSource fg = bluekey::memorySource(foreground.data(), foreground.size());
  fg.pipe = (kinds & 0x80) != 0;
  bg.chunk = fg.chunk = data[9];  // short reads, as pipes deliver them
  std::vector<std::uint8_t> out;
  bluekey::ByteSink sink = bluekey::memorySink(out);
  const bluekey::Outcome outcome = bluekey::compositeRun(bg, fg, operands, sink, blockBytes);
  if (outcome.failure != bluekey::Failure::kNone) {
    if (!out.empty()) {
      std::abort();  // a rejected run writes nothing
    }
    return 0;
  }
  if (fg.pipe && fg.offset < std::min<std::uint64_t>(foregroundBytes, foreground.size())) {
    std::abort();  // a piped foreground is read to the end of its pixel array
  }
  if (foregroundBytes <= kLargestPicture) {
    const std::vector<std::uint8_t> expected = reference::composite(
        background, foreground, operands.xpos, operands.ypos, operands.thdmin, operands.thdmax);
    if (out != expected) {
      std::abort();
    }
  }
  return 0;
}
