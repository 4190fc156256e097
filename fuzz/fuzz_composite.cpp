// libFuzzer target: the whole run after the operands, in memory, on arbitrary header and pixel
// bytes, positions, thresholds and block sizes. Whenever the run composites a small enough picture,
// its bytes are checked against the plain whole-picture compositor.
//
// Input: xpos (int8), ypos (int8), thdmin, thdmax, block size (2 bytes), split (2 bytes), the
// header kinds, the most bytes a read delivers (0: all), the extras, then the background file's
// bytes up to the split and the foreground file's after it. The bytes after the fields are also
// keyed as a span of pixels by every keying kernel, each held to the scalar one.
// - The header kinds byte turns either file's classic header (bits 0-1 for the background, 2-3 for
//   the foreground) into a V4 one (1), a V5 one (2), or gives it a colour table (3), with a gap
//   before the pixels or that many colours (bits 4-6); bit 7 makes the foreground a pipe.
// - The extras byte gives a V5 file a colour profile (bits 0-1 for the background, 2-3 for the
//   foreground: before the pixels, right after them, or past them), linked rather than embedded,
//   and a colour table an offset that does not match it (bit 4), a size field that lies (bits 5-6:
//   more bytes than there are, or fewer), and bit 7 makes the background a pipe.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "bitmap.h"
#include "composite.h"
#include "fixtures.h"
#include "keying.h"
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

// The file as the kind and extras bits say: a V4 or V5 header in place of its classic one, with a
// gap and a colour profile, or a colour table; 0 keeps it.
std::vector<std::uint8_t> withKind(const std::uint8_t* file, std::size_t size, unsigned kind,
                                   unsigned gap, unsigned profile, unsigned extras) {
  std::vector<std::uint8_t> bytes(file, file + size);
  if (kind == 0 || size < bluekey::kHeaderSize) {
    return bytes;
  }
  if (kind == 3) {
    return fixtures::withColourTable(bytes, 1 + 37 * gap, (extras & 0x10) == 0);
  }
  bytes = fixtures::withInfoHeader(bytes, kind == 1 ? 108 : 124, 5 * gap);
  if (kind != 2 || profile == 0) {
    return bytes;
  }
  const fixtures::ProfilePlace places[] = {fixtures::ProfilePlace::kBeforePixels,
                                           fixtures::ProfilePlace::kAfterPixels,
                                           fixtures::ProfilePlace::kBeyondPixels};
  const std::int32_t sizeErrors[] = {0, 0, 1000, -3};
  return fixtures::withProfile(bytes, places[profile - 1], 3 + 41 * gap,
                               sizeErrors[(extras >> 5) & 3], (extras & 0x10) != 0);
}

// The files' bytes taken as a span of foreground pixels that ends where the input does, keyed and
// blended over the same bytes backwards by every kernel the processor runs: each must give what the
// scalar one gives.
void keyWithEveryKernel(const std::uint8_t* bytes, std::size_t size, std::int32_t thdmin,
                        std::int32_t thdmax) {
  const std::size_t pixels = size / 3;
  const std::uint8_t* foreground = bytes + size % 3;
  const std::vector<std::uint8_t> background(std::make_reverse_iterator(bytes + size),
                                             std::make_reverse_iterator(bytes + size - 3 * pixels));
  const bluekey::KeyTable table = bluekey::makeKeyTable(thdmin, thdmax);
  std::vector<std::uint8_t> expected = background;
  bluekey::keyAndBlendWith(bluekey::KeyKernel::kScalar, expected.data(), foreground, pixels, table);
  for (const bluekey::KeyKernel kernel :
       {bluekey::KeyKernel::kSse2, bluekey::KeyKernel::kAvx2, bluekey::KeyKernel::kSimd128}) {
    if (bluekey::keyKernelRuns(kernel)) {
      std::vector<std::uint8_t> got = background;
      bluekey::keyAndBlendWith(kernel, got.data(), foreground, pixels, table);
      if (got != expected) {
        std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kFields = 11;
  if (size < kFields) {
    return 0;
  }
  bluekey::Operands operands;
  operands.xpos = static_cast<std::int8_t>(data[0]);
  operands.ypos = static_cast<std::int8_t>(data[1]);
  operands.thdmin = data[2];
  operands.thdmax = data[3];
  const std::size_t blockBytes = 3 + (data[4] | data[5] << 8) % 4096;
  const unsigned kinds = data[8];
  const unsigned extras = data[10];
  const std::uint8_t* files = data + kFields;
  const std::size_t filesSize = size - kFields;
  const std::size_t split = (data[6] | data[7] << 8) % (filesSize + 1);
  if (operands.thdmin >= operands.thdmax) {
    return 0;  // the driver stops before reading anything
  }
  keyWithEveryKernel(files, filesSize, operands.thdmin, operands.thdmax);
  const unsigned gap = (kinds >> 4) & 7;
  const std::vector<std::uint8_t> background =
      withKind(files, split, kinds & 3, gap, extras & 3, extras);
  const std::vector<std::uint8_t> foreground =
      withKind(files + split, filesSize - split, (kinds >> 2) & 3, gap, (extras >> 2) & 3, extras);
  const std::uint64_t backgroundBytes = pictureBytes(background.data(), background.size());
  const std::uint64_t foregroundBytes = pictureBytes(foreground.data(), foreground.size());
  if (backgroundBytes > kLargestPicture) {
    return 0;  // a legal but long run: 255s to the end
  }

  const bool fgPiped = (kinds & 0x80) != 0;
  const bool bgPiped = (extras & 0x80) != 0;
  bluekey::ByteSource bg = (bgPiped ? bluekey::pipedMemorySource : bluekey::memorySource)(
      background.data(), background.size());
  bluekey::ByteSource fg = (fgPiped ? bluekey::pipedMemorySource : bluekey::memorySource)(
      foreground.data(), foreground.size());
  bg.mostPerRead = fg.mostPerRead = data[9];  // short reads, as pipes deliver them
  std::vector<std::uint8_t> out;
  bluekey::ByteSink sink = bluekey::memorySink(out);
  const bluekey::Outcome outcome = bluekey::compositeRun(bg, fg, operands, sink, blockBytes);
  const bool small = foregroundBytes <= kLargestPicture;
  const std::vector<std::uint8_t> expected =
      outcome.failure == bluekey::Failure::kNone && small
          ? reference::composite(background, foreground, operands.xpos, operands.ypos,
                                 operands.thdmin, operands.thdmax)
          : std::vector<std::uint8_t>{};
  if (outcome.failure != bluekey::Failure::kNone) {
    // A rejected run writes nothing, but for a piped background that turns out at its end not to
    // hold its colour profile.
    const bool foundAtTheEnd = bgPiped && outcome.failure == bluekey::Failure::kBadBackground &&
                               outcome.problem.rfind("the data ends at byte ", 0) == 0;
    if (!out.empty() && !foundAtTheEnd) {
      std::abort();
    }
    return 0;
  }
  // Pipes are read to their end.
  if ((fgPiped && fg.offset != foreground.size()) || (bgPiped && bg.offset != background.size())) {
    std::abort();
  }
  if (small && out != expected) {
    std::abort();  // also when the plain compositor refuses the background's missing profile
  }
  return 0;
}
