// The tuner page's way into bluekey, built with Emscripten: the page hands it the two files' bytes
// and the four operands as typed, and it answers with what the tool would do (the same operand
// conversion, threshold checks, header rules and composite run), plus what the page draws: each
// picture as RGBA rows top-down, the key matte and the blueness histogram of the foreground.
//
// The page's own limit sits on top of the tool's header rules: a picture of more than kMaxPixels
// pixels, a side longer than a canvas takes or a file longer than kMaxFileBytes up to the end of
// its pixel array is refused from its header, before anything is allocated for it.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bitmap.h"
#include "command_line.h"
#include "composite.h"
#include "keying.h"
#include "text.h"

namespace {

using bluekey::BitmapHeader;
using bluekey::BitmapLayout;
using bluekey::kHeaderSize;

constexpr std::uint64_t kMaxPixels = 7680 * 4320;  // 8K UHD
constexpr std::int32_t kMaxSide = 32767;
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{128} << 20;

// A buffer whose allocation may fail without ending the page.
struct Bytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  bool resize(std::size_t bytes) {
    if (bytes > size || data == nullptr) {
      data.reset(new (std::nothrow) std::uint8_t[std::max<std::size_t>(bytes, 1)]);
      if (data == nullptr) {
        size = 0;
        return false;
      }
    }
    size = bytes;
    return true;
  }
};

// One opened picture: the file's bytes up to the end of its pixel array (padded with 255, as
// bluekey reads a file cut short), and its layout.
struct Picture {
  Bytes file;
  std::size_t length = 0;
  BitmapLayout layout;
  bool loaded = false;
};

struct Tuner {
  Picture pictures[2];  // background, foreground
  Bytes scratch;        // RGBA pixels handed in to be made into a bitmap
  std::vector<std::uint8_t> output;
  bool outputValid = false;
  Bytes view;  // RGBA rows of the last view asked for
  std::int32_t viewWidth = 0;
  std::int32_t viewHeight = 0;
  bluekey::Operands operands;
  std::uint32_t histogram[511] = {};
  std::string text;  // the last refusal reason or message, UTF-8
};

Tuner& tuner() {
  static Tuner instance;
  return instance;
}

// Where the bytes the tool reads of a bitmap end: its pixel array, or a colour profile after it.
std::uint64_t neededEnd(const BitmapLayout& layout) {
  return std::max(bluekey::pixelEnd(layout), layout.profileEnd);
}

// Why the page cannot take a bitmap that starts with these bytes (the tool's reason, or the page's
// own limit); empty when it can. Only the header is looked at.
std::string describe(const std::uint8_t* bytes, std::size_t length, BitmapLayout& layout) {
  bluekey::ByteSource source = bluekey::memorySource(bytes, length);
  BitmapHeader header;
  bluekey::readHeader(source, header);  // reads from memory, which never fails
  std::string problem = bluekey::describeBitmap(header, layout);
  if (!problem.empty()) {
    return problem;
  }
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
  if (pixels > kMaxPixels || layout.width > kMaxSide || layout.height > kMaxSide) {
    return std::to_string(layout.width) + " x " + std::to_string(layout.height) +
           " pixels is more than the page takes (at most " + std::to_string(kMaxPixels) +
           " pixels and " + std::to_string(kMaxSide) +
           " per side): composite it with the command line";
  }
  if (neededEnd(layout) > kMaxFileBytes) {
    return "the bitmap's data ends at byte " + std::to_string(neededEnd(layout)) + ", past the " +
           std::to_string(kMaxFileBytes) +
           " bytes the page reads: composite it with the command line";
  }
  return {};
}

// The RGBA view buffer for a picture of width x height, or nullptr when it cannot be had.
std::uint8_t* viewOf(std::int32_t width, std::int32_t height) {
  Tuner& t = tuner();
  if (!t.view.resize(std::size_t(width) * std::size_t(height) * 4)) {
    return nullptr;
  }
  t.viewWidth = width;
  t.viewHeight = height;
  return t.view.data.get();
}

// The stored rows of a bitmap, from `pixels`, as RGBA rows top-down.
std::uint8_t* rgbaOf(const std::uint8_t* pixels, const BitmapLayout& layout) {
  std::uint8_t* rgba = viewOf(layout.width, layout.height);
  if (rgba == nullptr) {
    return nullptr;
  }
  for (std::int32_t y = 0; y < layout.height; ++y) {
    const std::uint8_t* row = pixels + std::uint64_t(layout.height - 1 - y) * layout.stride;
    std::uint8_t* out = rgba + std::size_t(y) * std::size_t(layout.width) * 4;
    for (std::int32_t x = 0; x < layout.width; ++x) {
      out[0] = row[2];
      out[1] = row[1];
      out[2] = row[0];
      out[3] = 255;
      row += 3;
      out += 4;
    }
  }
  return rgba;
}

// The key matte of the foreground where it lands on the background, on a background-sized view:
// white opaque, black transparent (and wherever the foreground does not reach), grey between.
std::uint8_t* matteView() {
  Tuner& t = tuner();
  const BitmapLayout& bg = t.pictures[0].layout;
  const BitmapLayout& fg = t.pictures[1].layout;
  std::uint8_t* rgba = viewOf(bg.width, bg.height);
  if (rgba == nullptr) {
    return nullptr;
  }
  const std::size_t count = std::size_t(bg.width) * std::size_t(bg.height);
  for (std::size_t i = 0; i < count; ++i) {
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = 0;
    rgba[4 * i + 3] = 255;
  }
  const bluekey::Operands& o = t.operands;
  if (!bluekey::placementOverlaps(bg.width, bg.height, fg.width, fg.height, o.xpos, o.ypos)) {
    return rgba;
  }
  const bluekey::Placement p =
      bluekey::computePlacement(bg.width, bg.height, fg.width, fg.height, o.xpos, o.ypos);
  const bluekey::KeyTable table = bluekey::makeKeyTable(o.thdmin, o.thdmax);
  const std::uint8_t* pixels = t.pictures[1].file.data.get() + fg.pixelOffset;
  for (std::int64_t i = 0; i < p.rows; ++i) {
    const std::uint8_t* f = pixels + std::uint64_t(p.srcRow0 + i) * fg.stride + 3 * p.srcCol0;
    const std::int64_t y = bg.height - 1 - (p.dstRow0 + i);  // counted from the top
    std::uint8_t* out = rgba + (std::size_t(y) * std::size_t(bg.width) + std::size_t(p.left)) * 4;
    for (std::int64_t k = 0; k < p.cols; ++k, f += 3, out += 4) {
      out[0] = out[1] = out[2] = table.opacity[bluekey::blueness(f[0], f[1], f[2]) + 255];
    }
  }
  return rgba;
}

}  // namespace

extern "C" {

// A buffer of `size` bytes for slot 0 (background file), 1 (foreground file) or 2 (RGBA pixels
// to be made into a bitmap), for the page to fill; nullptr when the memory cannot be had.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tuner_buffer(int slot, std::uint32_t size) {
  Tuner& t = tuner();
  if (slot < 0 || slot > 2) {
    return nullptr;
  }
  Bytes& bytes = slot == 2 ? t.scratch : t.pictures[slot].file;
  if (slot < 2) {
    t.pictures[slot].loaded = false;
    t.outputValid = false;
  }
  return bytes.resize(size) ? bytes.data.get() : nullptr;
}

// Looks at the first bytes of a file (54 are enough): how many bytes of it the page needs (up to
// the end of its pixel array), or -1 when it cannot take it, with the reason in tuner_text().
EMSCRIPTEN_KEEPALIVE double tuner_inspect(const std::uint8_t* head, std::uint32_t length) {
  BitmapLayout layout;
  tuner().text = describe(head, length, layout);
  if (!tuner().text.empty()) {
    return -1;
  }
  return double(neededEnd(layout));
}

// Takes the `length` bytes written to slot 0 or 1 as that picture's file. 0 when the page takes
// it, -1 when it does not (reason in tuner_text()), -2 when memory ran out.
EMSCRIPTEN_KEEPALIVE int tuner_load(int slot, std::uint32_t length) {
  Tuner& t = tuner();
  if (slot < 0 || slot > 1) {
    return -1;
  }
  Picture& picture = t.pictures[slot];
  picture.loaded = false;
  t.outputValid = false;
  length = std::min<std::uint32_t>(length, std::uint32_t(picture.file.size));
  t.text = describe(picture.file.data.get(), length, picture.layout);
  if (!t.text.empty()) {
    return -1;
  }
  // The run reads the file as it is; the views read its pixels with every byte past the end 255,
  // as the tool reads them.
  const std::size_t end = std::size_t(neededEnd(picture.layout));
  if (length < end) {
    Bytes whole;
    if (!whole.resize(end)) {
      return -2;
    }
    std::memcpy(whole.data.get(), picture.file.data.get(), length);
    std::memset(whole.data.get() + length, 255, end - length);
    picture.file = std::move(whole);
  }
  picture.length = std::min<std::size_t>(length, end);
  t.text = bluekey::describeProfile(picture.layout,
                                    bluekey::memorySource(picture.file.data.get(), picture.length));
  if (!t.text.empty()) {
    return -1;
  }
  picture.loaded = true;
  if (slot == 1) {
    std::fill(std::begin(t.histogram), std::end(t.histogram), 0u);
    const BitmapLayout& fg = picture.layout;
    for (std::int32_t y = 0; y < fg.height; ++y) {
      const std::uint8_t* f =
          picture.file.data.get() + fg.pixelOffset + std::uint64_t(y) * fg.stride;
      for (std::int32_t x = 0; x < fg.width; ++x, f += 3) {
        ++t.histogram[bluekey::blueness(f[0], f[1], f[2]) + 255];
      }
    }
  }
  return 0;
}

// The run, as the tool makes it with these operands (the texts as typed): 0 when it composites
// (the output file is at tuner_output()), 1 for a threshold message (its index in tuner_message()
// and its text in tuner_text()), 2 and 3 for a background or foreground the page does not take
// (the reason in tuner_text()), 4 when the pictures do not overlap, 5 when memory ran out, 6 when
// a picture is missing.
EMSCRIPTEN_KEEPALIVE int tuner_composite(const char* xpos, const char* ypos, const char* thdmin,
                                         const char* thdmax) {
  Tuner& t = tuner();
  t.outputValid = false;
  t.text.clear();
  bluekey::Operands& o = t.operands;
  o.xpos = bluekey::parseOperand(xpos);
  o.ypos = bluekey::parseOperand(ypos);
  o.thdmin = bluekey::parseOperand(thdmin);
  o.thdmax = bluekey::parseOperand(thdmax);
  if (const int message = bluekey::thresholdMessage(o.thdmin, o.thdmax); message >= 0) {
    t.text = bluekey::utf8Of(bluekey::kMessages[message].text);
    return 1;
  }
  if (!t.pictures[0].loaded || !t.pictures[1].loaded) {
    return 6;
  }
  bluekey::ByteSource background =
      bluekey::memorySource(t.pictures[0].file.data.get(), t.pictures[0].length);
  bluekey::ByteSource foreground =
      bluekey::memorySource(t.pictures[1].file.data.get(), t.pictures[1].length);
  t.output.clear();
  t.output.reserve(std::size_t(neededEnd(t.pictures[0].layout)));  // kept from run to run
  bluekey::ByteSink sink = bluekey::memorySink(t.output);
  const bluekey::Outcome outcome = bluekey::compositeRun(background, foreground, o, sink);
  switch (outcome.failure) {
    case bluekey::Failure::kNone:
      t.outputValid = true;
      return 0;
    case bluekey::Failure::kBadBackground:
      t.text = outcome.problem;
      return 2;
    case bluekey::Failure::kBadForeground:
      t.text = outcome.problem;
      return 3;
    case bluekey::Failure::kNoOverlap:
      return 4;
    default:
      return 5;
  }
}

// The message index of the last threshold failure, the converted operands (0 xpos, 1 ypos,
// 2 thdmin, 3 thdmax), and the last text.
EMSCRIPTEN_KEEPALIVE int tuner_message() {
  const bluekey::Operands& o = tuner().operands;
  return bluekey::thresholdMessage(o.thdmin, o.thdmax);
}
EMSCRIPTEN_KEEPALIVE std::int32_t tuner_operand(int which) {
  const bluekey::Operands& o = tuner().operands;
  const std::int32_t values[4] = {o.xpos, o.ypos, o.thdmin, o.thdmax};
  return which >= 0 && which < 4 ? values[which] : 0;
}
EMSCRIPTEN_KEEPALIVE const char* tuner_text() {
  return tuner().text.c_str();
}

// The output file of the last run that composited.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tuner_output() {
  return tuner().outputValid ? tuner().output.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t tuner_output_size() {
  return tuner().outputValid ? std::uint32_t(tuner().output.size()) : 0;
}

// A loaded picture's file (slot 0 or 1), as the page saves it, and its size.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tuner_file(int slot) {
  return slot == 0 || slot == 1 ? tuner().pictures[slot].file.data.get() : nullptr;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t tuner_file_size(int slot) {
  return slot == 0 || slot == 1 ? std::uint32_t(tuner().pictures[slot].length) : 0;
}
EMSCRIPTEN_KEEPALIVE std::int32_t tuner_width(int slot) {
  return slot == 0 || slot == 1 ? tuner().pictures[slot].layout.width : 0;
}
EMSCRIPTEN_KEEPALIVE std::int32_t tuner_height(int slot) {
  return slot == 0 || slot == 1 ? tuner().pictures[slot].layout.height : 0;
}

// The foreground's blueness histogram: 511 counts, for blueness -255..255.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* tuner_histogram() {
  return tuner().histogram;
}

// Draws a view as RGBA rows top-down: 0 the composite of the last run, 1 the key matte where the
// foreground lands, 2 the foreground, 3 the background. Its size is tuner_view_width() x
// tuner_view_height(); nullptr when there is nothing to draw or no memory for it.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tuner_view(int which) {
  Tuner& t = tuner();
  switch (which) {
    case 0:
      return t.outputValid
                 ? rgbaOf(t.output.data() + t.pictures[0].layout.pixelOffset, t.pictures[0].layout)
                 : nullptr;
    case 1:
      return t.pictures[0].loaded && t.pictures[1].loaded && tuner_message() < 0 ? matteView()
                                                                                 : nullptr;
    case 2:
    case 3: {
      const Picture& picture = t.pictures[3 - which];
      return picture.loaded
                 ? rgbaOf(picture.file.data.get() + picture.layout.pixelOffset, picture.layout)
                 : nullptr;
    }
    default:
      return nullptr;
  }
}
EMSCRIPTEN_KEEPALIVE std::int32_t tuner_view_width() {
  return tuner().viewWidth;
}
EMSCRIPTEN_KEEPALIVE std::int32_t tuner_view_height() {
  return tuner().viewHeight;
}

// Makes the width x height RGBA pixels in slot 2 (as a browser decodes a PNG, JPEG or WebP,
// unpremultiplied, top row first) into a 24-bit bitmap file the tool takes, flattened onto white
// where they are transparent, and loads it into slot 0 or 1. Returns what tuner_load returns.
EMSCRIPTEN_KEEPALIVE int tuner_from_rgba(int slot, std::int32_t width, std::int32_t height) {
  Tuner& t = tuner();
  if (slot < 0 || slot > 1 || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      std::uint64_t(width) * std::uint64_t(height) > kMaxPixels ||
      t.scratch.size < std::size_t(width) * std::size_t(height) * 4) {
    t.text = std::to_string(width) + " x " + std::to_string(height) +
             " pixels is more than the page takes (at most " + std::to_string(kMaxPixels) +
             " pixels and " + std::to_string(kMaxSide) + " per side)";
    return -1;
  }
  const std::uint64_t stride = bluekey::rowStride(width);
  const std::uint64_t size = kHeaderSize + stride * std::uint64_t(height);
  std::uint8_t* file = tuner_buffer(slot, std::uint32_t(size));
  if (file == nullptr) {
    return -2;
  }
  std::memset(file, 0, std::size_t(size));
  auto put32 = [file](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      file[at + i] = std::uint8_t(value >> (8 * i));
    }
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, std::uint32_t(size));
  put32(10, kHeaderSize);
  put32(14, 40);
  put32(18, std::uint32_t(width));
  put32(22, std::uint32_t(height));
  file[26] = 1;   // planes
  file[28] = 24;  // bits per pixel
  put32(34, std::uint32_t(stride * std::uint64_t(height)));
  put32(38, 2835);  // 72 dots per inch, as pixels per metre
  put32(42, 2835);
  const std::uint8_t* rgba = t.scratch.data.get();
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* in = rgba + std::size_t(height - 1 - y) * std::size_t(width) * 4;
    std::uint8_t* out = file + kHeaderSize + std::uint64_t(y) * stride;
    for (std::int32_t x = 0; x < width; ++x, in += 4, out += 3) {
      // Over white: c * a + 255 * (255 - a), divided by 255 and rounded.
      const std::uint32_t a = in[3];
      const std::uint32_t white = 255 * (255 - a);
      out[0] = std::uint8_t((in[2] * a + white + 127) / 255);
      out[1] = std::uint8_t((in[1] * a + white + 127) / 255);
      out[2] = std::uint8_t((in[0] * a + white + 127) / 255);
    }
  }
  return tuner_load(slot, std::uint32_t(size));
}

}  // extern "C"
