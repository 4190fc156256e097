// libFuzzer target: the whole run after the operands, in memory, on arbitrary header and pixel
// bytes, positions, thresholds and block sizes. Whenever the run composites a small enough picture,
// its bytes are checked against the plain whole-picture compositor.
//
// Input: xpos (int8), ypos (int8), thdmin, thdmax, block size (2 bytes), split (2 bytes), then the
// background file's bytes up to the split and the foreground file's after it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bitmap.h"
#include "composite.h"
#include "reference.h"

namespace {

constexpr std::uint64_t kLargestPicture = 1 << 20;  // bytes of pixels worth compositing here

std::uint64_t pictureBytes(const std::uint8_t* file, std::size_t size) {
  bluekey::ByteSource source = bluekey::memorySource(file, size);
  bluekey::BitmapHeader header;
  bluekey::readHeader(source, header);
  if (!bluekey::headerProblem(header).empty()) {
    return 0;  // rejected before any pixel is read
  }
  return static_cast<std::uint64_t>(bluekey::headerHeight(header)) *
         bluekey::rowStride(bluekey::headerWidth(header));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) {
    return 0;
  }
  bluekey::Operands operands;
  operands.xpos = static_cast<std::int8_t>(data[0]);
  operands.ypos = static_cast<std::int8_t>(data[1]);
  operands.thdmin = data[2];
  operands.thdmax = data[3];
  const std::size_t blockBytes = 3 + (data[4] | data[5] << 8) % 4096;
  const std::uint8_t* files = data + 8;
  const std::size_t filesSize = size - 8;
  const std::size_t split = (data[6] | data[7] << 8) % (filesSize + 1);
  if (operands.thdmin >= operands.thdmax) {
    return 0;  // the driver stops before reading anything
  }
  const std::uint8_t* background = files;
  const std::uint8_t* foreground = files + split;
  const std::size_t foregroundSize = filesSize - split;
  const std::uint64_t backgroundBytes = pictureBytes(background, split);
  const std::uint64_t foregroundBytes = pictureBytes(foreground, foregroundSize);
  if (backgroundBytes > kLargestPicture) {
    return 0;  // a legal but long run: 255s to the end
  }

  bluekey::ByteSource bg = bluekey::memorySource(background, split);
  bluekey::ByteSource fg = bluekey::memorySource(foreground, foregroundSize);
  std::vector<std::uint8_t> out;
  bluekey::ByteSink sink = bluekey::memorySink(out);
  const bluekey::Outcome outcome = bluekey::compositeRun(bg, fg, operands, sink, blockBytes);
  if (outcome.failure != bluekey::Failure::kNone) {
    if (!out.empty()) {
      std::abort();  // a rejected run writes nothing
    }
    return 0;
  }
  if (foregroundBytes <= kLargestPicture) {
    const std::vector<std::uint8_t> expected =
        reference::composite(std::vector<std::uint8_t>(background, background + split),
                             std::vector<std::uint8_t>(foreground, foreground + foregroundSize),
                             operands.xpos, operands.ypos, operands.thdmin, operands.thdmax);
    if (out != expected) {
      std::abort();
    }
  }
  return 0;
}
