// The tuner page's way into bluekey, built with Emscripten: the page hands it the two files' bytes
// and the four operands as typed, and it answers with what the tool would do (the same operand
// conversion, threshold checks, header rules and composite run), plus what the page draws: each
// picture as RGBA rows top-down, the key matte and the blueness histogram of the foreground.
//
// The page's own limit sits on top of the tool's header rules: a picture of more than kMaxPixels
// pixels, a side longer than a canvas takes or a file longer than kMaxFileBytes up to the end of
// its pixel array is refused from its header, before anything is allocated for it.
//
// What crosses to the page is named here once, by the enums below (the page's engine.js mirrors
// them in one table and checks the mirror against tuner_name at start).
//
// An update costs the foreground's area, not the background's: the views are kept from one update
// to the next, and only the rectangle the foreground covered before and the one it covers now are
// drawn again (the page redraws just that part of its canvas). The saved file comes from the
// tool's own run, tuner_run, which the fuzzer holds the drawn composite to.
#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
// Built natively, for the fuzzer: plain C functions.
#define EMSCRIPTEN_KEEPALIVE
#endif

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
#include "suggest.h"
#include "text.h"

// What an update or a run says of the inputs as they stand, in the order the tool checks them.
enum TunerOutcome : int {
  kComposited = 0,        // the tool composites: the picture is its result
  kThresholdMessage = 1,  // the tool prints a threshold message (tuner_message, tuner_text)
  kBadBackground = 2,     // the background is refused (its reason in tuner_text)
  kBadForeground = 3,     // the foreground is refused (its reason in tuner_text)
  kNoOverlap = 4,         // the pictures do not overlap: status 1, no message
  kNoMemory = 5,          // the page ran out of memory
  kMissingPicture = 6,    // a picture is not opened yet
};
inline constexpr int kOutcomeCount = 7;

// The pictures the page can show.
enum TunerView : int {
  kViewComposite = 0,   // the composite; needs kComposited
  kViewMatte = 1,       // the key matte where the foreground lands; needs kComposited
  kViewForeground = 2,  // the foreground as the tool reads it
  kViewBackground = 3,  // the background as the tool reads it
  // The composite left of the split (tuner_split) and the background right of it; needs
  // kComposited.
  kViewSplit = 4,
  // The key matte with the partly transparent pixels tinted, red (nearly transparent) to yellow
  // (nearly opaque); needs kComposited.
  kViewTint = 5,
  // The foreground keyed and blended by the tool over black, white or a checkerboard, at the
  // foreground's size; needs kComposited.
  kViewOverBlack = 6,
  kViewOverWhite = 7,
  kViewOverChecker = 8,
};
inline constexpr int kViewCount = 9;

// The buffers the page fills.
enum TunerSlot : int {
  kSlotBackground = 0,  // the background's file
  kSlotForeground = 1,  // the foreground's file
  kSlotDecoded = 2,     // RGBA pixels that a browser decoded, to be made into a bitmap
};
inline constexpr int kSlotCount = 3;

// What loading a picture says.
enum TunerLoad : int {
  kLoadTaken = 0,
  kLoadRefused = -1,  // the reason in tuner_text
  kLoadNoMemory = -2,
};

// What tuner_probe tells of the pixel under the pointer, field by field (-1 where it has none).
enum TunerProbe : int {
  kProbeBackgroundX = 0,  // its place in the background, from the top-left corner
  kProbeBackgroundY = 1,
  kProbeForegroundX = 2,  // its place in the foreground, from the top-left corner
  kProbeForegroundY = 3,
  kProbeBlue = 4,  // the foreground pixel's bytes
  kProbeGreen = 5,
  kProbeRed = 6,
  kProbeBlueness = 7,  // its blueness, -255..255 (-1 is a blueness too: read it with a place)
  kProbeOpacity = 8,  // its opacity at the thresholds as they stand (-1 when the tool refuses them)
};
inline constexpr int kProbeCount = 9;

// The kinds of value tuner_name names.
enum TunerKind : int {
  kKindOutcome = 0,
  kKindView = 1,
  kKindSlot = 2,
  kKindLoad = 3,
  kKindProbe = 4
};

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
// bluekey reads a file cut short), and its layout; or why the page refused it.
struct Picture {
  Bytes file;
  std::size_t length = 0;
  BitmapLayout layout;
  bool loaded = false;
  bool refused = false;
  std::string problem;
};

// A rectangle of a view, in pixels from its top-left corner.
struct Rect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

Rect unite(const Rect& a, const Rect& b) {
  if (a.width == 0 || a.height == 0) {
    return b;
  }
  if (b.width == 0 || b.height == 0) {
    return a;
  }
  const std::int64_t x = std::min(a.x, b.x);
  const std::int64_t y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.width, b.x + b.width) - x,
          std::max(a.y + a.height, b.y + b.height) - y};
}

// The view the page last drew, kept so that the next update draws only what changes.
struct Shown {
  Bytes rgba;
  int view = -1;  // a TunerView, or -1 when the buffer holds nothing the page may rely on
  std::int32_t width = 0;
  std::int32_t height = 0;
  Rect foreground;  // where the foreground was drawn into it (composite and matte views)
  Rect dirty;       // what the last update changed
};

struct Tuner {
  Picture pictures[2];  // background, foreground
  Bytes scratch;        // RGBA pixels handed in to be made into a bitmap
  std::vector<std::uint8_t> output;
  bool outputValid = false;
  Bytes background;  // the background as RGBA rows top-down, made once per background
  bool backgroundValid = false;
  Bytes row;  // one row of the background's pixels, blended
  Shown shown;
  bluekey::Operands operands;
  std::int32_t split = 500;  // where the split view changes over, in thousandths of the width
  int outcome = kMissingPicture;
  std::uint32_t histogram[bluekey::kBluenessLevels] = {};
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

// BGR pixels as RGBA.
void toRgba(const std::uint8_t* bgr, std::uint8_t* rgba, std::int64_t pixels) {
  for (std::int64_t x = 0; x < pixels; ++x, bgr += 3, rgba += 4) {
    rgba[0] = bgr[2];
    rgba[1] = bgr[1];
    rgba[2] = bgr[0];
    rgba[3] = 255;
  }
}

// The stored rows of a bitmap, from `pixels`, as RGBA rows top-down into `rgba`.
void rgbaOf(const std::uint8_t* pixels, const BitmapLayout& layout, std::uint8_t* rgba) {
  for (std::int32_t y = 0; y < layout.height; ++y) {
    toRgba(pixels + std::uint64_t(layout.height - 1 - y) * layout.stride,
           rgba + std::size_t(y) * std::size_t(layout.width) * 4, layout.width);
  }
}

const std::uint8_t* pixelsOf(const Picture& picture) {
  return picture.file.data.get() + picture.layout.pixelOffset;
}

// The background as RGBA, made once per background.
const std::uint8_t* backgroundRgba() {
  Tuner& t = tuner();
  const BitmapLayout& bg = t.pictures[kSlotBackground].layout;
  if (!t.backgroundValid) {
    if (!t.background.resize(std::size_t(bg.width) * std::size_t(bg.height) * 4)) {
      return nullptr;
    }
    rgbaOf(pixelsOf(t.pictures[kSlotBackground]), bg, t.background.data.get());
    t.backgroundValid = true;
  }
  return t.background.data.get();
}

// Makes the shown buffer hold `view` at width x height, all of it to be drawn; false without
// memory.
bool startView(int view, std::int32_t width, std::int32_t height) {
  Shown& s = tuner().shown;
  s.view = -1;
  if (!s.rgba.resize(std::size_t(width) * std::size_t(height) * 4)) {
    return false;
  }
  s.view = view;
  s.width = width;
  s.height = height;
  s.foreground = {};
  s.dirty = {0, 0, width, height};
  return true;
}

// How keyRows draws the foreground where it lands.
enum class Keyed {
  kBlend,  // blended onto the background by the tool
  kMatte,  // the key matte: white opaque, black transparent, grey between
  kTint,   // the key matte with the partly transparent pixels red (nearly transparent) to yellow
};

// Draws the first `cols` columns of the overlap `p` into the shown background-sized view, row by
// row, with the tool's key (and blend). False without memory.
bool keyRows(const bluekey::Placement& p, std::int64_t cols, Keyed how,
             const bluekey::KeyTable& table) {
  Tuner& t = tuner();
  const BitmapLayout& bg = t.pictures[kSlotBackground].layout;
  const BitmapLayout& fg = t.pictures[kSlotForeground].layout;
  if (how == Keyed::kBlend && !t.row.resize(std::size_t(cols) * 3)) {
    return false;
  }
  const std::size_t rowBytes = std::size_t(bg.width) * 4;
  const std::uint8_t* foreground = pixelsOf(t.pictures[kSlotForeground]);
  const std::uint8_t* background = pixelsOf(t.pictures[kSlotBackground]);
  for (std::int64_t i = 0; i < p.rows; ++i) {
    const std::uint8_t* f =
        foreground + std::uint64_t(p.srcRow0 + i) * fg.stride + 3 * std::uint64_t(p.srcCol0);
    const std::int64_t y = bg.height - 1 - (p.dstRow0 + i);  // counted from the top
    std::uint8_t* out =
        t.shown.rgba.data.get() + std::size_t(y) * rowBytes + std::size_t(p.left) * 4;
    if (how == Keyed::kBlend) {
      std::uint8_t* row = t.row.data.get();
      std::memcpy(row,
                  background + std::uint64_t(p.dstRow0 + i) * bg.stride + 3 * std::uint64_t(p.left),
                  std::size_t(cols) * 3);
      bluekey::keyAndBlend(row, f, std::size_t(cols), table);
      toRgba(row, out, cols);
      continue;
    }
    for (std::int64_t k = 0; k < cols; ++k, f += 3, out += 4) {
      const std::uint8_t m = bluekey::pixelOpacity(table, f);
      const bool tinted = how == Keyed::kTint && m != 0 && m != 255;
      out[0] = tinted ? 255 : m;
      out[1] = m;
      out[2] = tinted ? 0 : m;
      out[3] = 255;
    }
  }
  return true;
}

// Draws the composite or the key matte where the foreground now lands, after putting back what
// the last update drew over: the background (composite) or black (matte) there. Only those two
// rectangles are touched; the blending is the tool's own, on one row of background pixels at a
// time, so the composite drawn is the tool's.
bool drawKeyed(int view) {
  Tuner& t = tuner();
  const BitmapLayout& bg = t.pictures[kSlotBackground].layout;
  const BitmapLayout& fg = t.pictures[kSlotForeground].layout;
  const std::uint8_t* base = nullptr;
  if (view == kViewComposite && (base = backgroundRgba()) == nullptr) {
    return false;
  }
  Shown& s = t.shown;
  if (s.view != view || s.width != bg.width || s.height != bg.height) {
    if (!startView(view, bg.width, bg.height)) {
      return false;
    }
    s.foreground = {0, 0, bg.width, bg.height};  // all of it is put back below
  } else {
    s.dirty = {};
  }
  const std::size_t rowBytes = std::size_t(bg.width) * 4;
  const Rect old = s.foreground;
  const bluekey::Operands& o = t.operands;
  const bluekey::Placement p =
      bluekey::computePlacement(bg.width, bg.height, fg.width, fg.height, o.xpos, o.ypos);
  const Rect now = {p.left, bg.height - (p.dstRow0 + p.rows), p.cols, p.rows};
  // Puts back columns [from, to) of row y: the background, or black.
  auto putBack = [&](std::int64_t y, std::int64_t from, std::int64_t to) {
    if (from >= to) {
      return;
    }
    const std::size_t at = std::size_t(y) * rowBytes + std::size_t(from) * 4;
    std::uint8_t* out = s.rgba.data.get() + at;
    if (base != nullptr) {
      std::memcpy(out, base + at, std::size_t(to - from) * 4);
    } else {
      for (std::int64_t k = from; k < to; ++k, out += 4) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 255;
      }
    }
  };
  // Only what the foreground covered and no longer covers: the rest is drawn over below.
  for (std::int64_t y = old.y; y < old.y + old.height; ++y) {
    if (y >= now.y && y < now.y + now.height) {
      putBack(y, old.x, std::min(old.x + old.width, now.x));
      putBack(y, std::max(old.x, now.x + now.width), old.x + old.width);
    } else {
      putBack(y, old.x, old.x + old.width);
    }
  }
  s.dirty = unite(s.dirty, old);
  const bluekey::KeyTable table = bluekey::makeKeyTable(o.thdmin, o.thdmax);
  if (!keyRows(p, p.cols, view == kViewComposite ? Keyed::kBlend : Keyed::kMatte, table)) {
    s.view = -1;
    return false;
  }
  s.foreground = now;
  s.dirty = unite(s.dirty, now);
  return true;
}

// Draws a picture as the tool reads it, unless the shown buffer holds it already.
bool drawPicture(int view, int slot) {
  Tuner& t = tuner();
  const BitmapLayout& layout = t.pictures[slot].layout;
  Shown& s = t.shown;
  if (s.view == view && s.width == layout.width && s.height == layout.height) {
    s.dirty = {};
    return true;
  }
  if (!startView(view, layout.width, layout.height)) {
    return false;
  }
  rgbaOf(pixelsOf(t.pictures[slot]), layout, s.rgba.data.get());
  return true;
}

// Draws one of the views that show the key up close, whole: the split, the tint and the keyed
// foreground over a plain backdrop. Every pixel is the tool's key and blend, or a picture as read.
bool drawCloseUp(int view) {
  Tuner& t = tuner();
  const BitmapLayout& bg = t.pictures[kSlotBackground].layout;
  const BitmapLayout& fg = t.pictures[kSlotForeground].layout;
  const bluekey::Operands& o = t.operands;
  const bluekey::KeyTable table = bluekey::makeKeyTable(o.thdmin, o.thdmax);
  const std::uint8_t* foreground = pixelsOf(t.pictures[kSlotForeground]);
  Shown& s = t.shown;
  if (view >= kViewOverBlack) {
    if (!startView(view, fg.width, fg.height) || !t.row.resize(std::size_t(fg.width) * 3)) {
      s.view = -1;
      return false;
    }
    std::uint8_t* row = t.row.data.get();
    for (std::int32_t y = 0; y < fg.height; ++y) {
      for (std::int32_t x = 0; x < fg.width; ++x) {
        const bool light = ((x / 8) + (y / 8)) % 2 == 0;
        const std::uint8_t v = view == kViewOverBlack   ? 0
                               : view == kViewOverWhite ? 255
                               : light                  ? 0x99
                                                        : 0x66;
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
      }
      bluekey::keyAndBlend(row, foreground + std::uint64_t(fg.height - 1 - y) * fg.stride,
                           std::size_t(fg.width), table);
      toRgba(row, s.rgba.data.get() + std::size_t(y) * std::size_t(fg.width) * 4, fg.width);
    }
    return true;
  }
  const std::uint8_t* base = nullptr;
  if (view == kViewSplit && (base = backgroundRgba()) == nullptr) {
    return false;
  }
  if (!startView(view, bg.width, bg.height)) {
    return false;
  }
  const std::size_t rowBytes = std::size_t(bg.width) * 4;
  if (base != nullptr) {
    std::memcpy(s.rgba.data.get(), base, rowBytes * std::size_t(bg.height));
  } else {
    for (std::size_t i = 0; i < std::size_t(bg.width) * std::size_t(bg.height); ++i) {
      std::uint8_t* out = s.rgba.data.get() + 4 * i;
      out[0] = out[1] = out[2] = 0;
      out[3] = 255;
    }
  }
  const bluekey::Placement p =
      bluekey::computePlacement(bg.width, bg.height, fg.width, fg.height, o.xpos, o.ypos);
  // The split view blends only the columns left of the split.
  const std::int64_t splitColumn = std::int64_t(bg.width) * t.split / 1000;
  const std::int64_t cols =
      view == kViewSplit ? std::clamp<std::int64_t>(splitColumn - p.left, 0, p.cols) : p.cols;
  if (!keyRows(p, cols, view == kViewSplit ? Keyed::kBlend : Keyed::kTint, table)) {
    s.view = -1;
    return false;
  }
  return true;
}

// The outcome of the tool's checks, in its order, on the pictures as loaded: the thresholds, the
// background's header, the foreground's, the overlap. (The headers were checked when loaded, by
// the same rules the run applies.)
int checkOperands(const char* xpos, const char* ypos, const char* thdmin, const char* thdmax) {
  Tuner& t = tuner();
  t.text.clear();
  bluekey::Operands& o = t.operands;
  o.xpos = bluekey::parseOperand(xpos);
  o.ypos = bluekey::parseOperand(ypos);
  o.thdmin = bluekey::parseOperand(thdmin);
  o.thdmax = bluekey::parseOperand(thdmax);
  if (const int message = bluekey::thresholdMessage(o.thdmin, o.thdmax); message >= 0) {
    t.text = bluekey::utf8Of(bluekey::kMessages[message].text);
    return kThresholdMessage;
  }
  for (const int slot : {kSlotBackground, kSlotForeground}) {
    const Picture& picture = t.pictures[slot];
    if (picture.refused) {
      t.text = picture.problem;
      return slot == kSlotBackground ? kBadBackground : kBadForeground;
    }
    if (!picture.loaded) {
      return kMissingPicture;
    }
  }
  const BitmapLayout& bg = t.pictures[kSlotBackground].layout;
  const BitmapLayout& fg = t.pictures[kSlotForeground].layout;
  if (!bluekey::placementOverlaps(bg.width, bg.height, fg.width, fg.height, o.xpos, o.ypos)) {
    return kNoOverlap;
  }
  return kComposited;
}

// Forgets what was loaded into a slot, and all that was made of it.
void forget(int slot) {
  Tuner& t = tuner();
  Picture& picture = t.pictures[slot];
  picture.loaded = false;
  picture.refused = false;
  picture.problem.clear();
  t.outputValid = false;
  t.shown.view = -1;
  if (slot == kSlotBackground) {
    t.backgroundValid = false;
  } else {
    std::fill(std::begin(t.histogram), std::end(t.histogram), 0u);
  }
}

int refuse(Picture& picture, std::string reason) {
  picture.refused = true;
  picture.problem = reason;
  tuner().text = std::move(reason);
  return kLoadRefused;
}

}  // namespace

extern "C" {

// The name of a value that crosses to the page (`kind` a TunerKind): "composited",
// "threshold-message", ... as engine.js names them; "" for a value that has no name.
EMSCRIPTEN_KEEPALIVE const char* tuner_name(int kind, int value) {
  static const char* const outcomes[kOutcomeCount] = {
      "composited", "threshold-message", "bad-background", "bad-foreground",
      "no-overlap", "no-memory",         "missing-picture"};
  static const char* const views[kViewCount] = {"composite",  "matte",      "foreground",
                                                "background", "split",      "tint",
                                                "over-black", "over-white", "over-checker"};
  static const char* const slots[kSlotCount] = {"background", "foreground", "decoded"};
  static const char* const loads[3] = {"taken", "refused", "no-memory"};
  static const char* const probes[kProbeCount] = {"background-x", "background-y", "foreground-x",
                                                  "foreground-y", "blue",         "green",
                                                  "red",          "blueness",     "opacity"};
  switch (kind) {
    case kKindOutcome:
      return value >= 0 && value < kOutcomeCount ? outcomes[value] : "";
    case kKindView:
      return value >= 0 && value < kViewCount ? views[value] : "";
    case kKindSlot:
      return value >= 0 && value < kSlotCount ? slots[value] : "";
    case kKindLoad:
      return value <= 0 && value > -3 ? loads[-value] : "";
    case kKindProbe:
      return value >= 0 && value < kProbeCount ? probes[value] : "";
    default:
      return "";
  }
}

// How many of a file's first bytes tuner_inspect needs to say everything about its header.
EMSCRIPTEN_KEEPALIVE std::uint32_t tuner_header_bytes() {
  return std::uint32_t(bluekey::kLongestHeader);
}

// A buffer of `size` bytes for a TunerSlot, for the page to fill; nullptr when the memory cannot
// be had. A picture's slot forgets the picture it held.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tuner_buffer(int slot, std::uint32_t size) {
  Tuner& t = tuner();
  if (slot < 0 || slot >= kSlotCount) {
    return nullptr;
  }
  Bytes& bytes = slot == kSlotDecoded ? t.scratch : t.pictures[slot].file;
  if (slot != kSlotDecoded) {
    forget(slot);
  }
  return bytes.resize(size) ? bytes.data.get() : nullptr;
}

// Says that the page could not make a picture of what was opened into a slot (the browser cannot
// decode it, or it cannot be read): the slot holds no picture, and the update says it is missing.
EMSCRIPTEN_KEEPALIVE void tuner_clear(int slot) {
  if (slot == kSlotBackground || slot == kSlotForeground) {
    forget(slot);
  }
}

// Looks at the first bytes of a file (tuner_header_bytes() are enough): how many bytes of it the
// page needs (up to the end of its pixel array), or -1 when it cannot take it, with the reason in
// tuner_text().
EMSCRIPTEN_KEEPALIVE double tuner_inspect(const std::uint8_t* head, std::uint32_t length) {
  BitmapLayout layout;
  tuner().text = describe(head, length, layout);
  if (!tuner().text.empty()) {
    return -1;
  }
  return double(neededEnd(layout));
}

// Takes the `length` bytes written to a picture's slot as that picture's file: a TunerLoad.
EMSCRIPTEN_KEEPALIVE int tuner_load(int slot, std::uint32_t length) {
  Tuner& t = tuner();
  if (slot != kSlotBackground && slot != kSlotForeground) {
    return kLoadRefused;
  }
  Picture& picture = t.pictures[slot];
  forget(slot);
  length = std::min<std::uint32_t>(length, std::uint32_t(picture.file.size));
  if (std::string problem = describe(picture.file.data.get(), length, picture.layout);
      !problem.empty()) {
    return refuse(picture, std::move(problem));
  }
  // The run reads the file as it is; the views read its pixels with every byte past the end 255,
  // as the tool reads them.
  const std::size_t end = std::size_t(neededEnd(picture.layout));
  if (length < end) {
    Bytes whole;
    if (!whole.resize(end)) {
      return kLoadNoMemory;
    }
    std::memcpy(whole.data.get(), picture.file.data.get(), length);
    std::memset(whole.data.get() + length, 255, end - length);
    picture.file = std::move(whole);
  }
  picture.length = std::min<std::size_t>(length, end);
  if (std::string problem = bluekey::describeProfile(
          picture.layout, bluekey::memorySource(picture.file.data.get(), picture.length));
      !problem.empty()) {
    return refuse(picture, std::move(problem));
  }
  picture.loaded = true;
  t.text.clear();
  if (slot == kSlotForeground) {
    const BitmapLayout& fg = picture.layout;
    for (std::int32_t y = 0; y < fg.height; ++y) {
      bluekey::countBlueness(pixelsOf(picture) + std::uint64_t(y) * fg.stride,
                             std::size_t(fg.width), t.histogram);
    }
  }
  return kLoadTaken;
}

// An update: the tool's checks with these operands (the texts as typed), and `view` (a TunerView)
// drawn where the inputs give it. Returns a TunerOutcome; the operands as read are in
// tuner_operand(), a message or reason in tuner_text(). The picture is tuner_view_width() x
// tuner_view_height() RGBA pixels at tuner_view(), of which only tuner_dirty() changed; its width
// is 0 when the inputs as they stand give no such picture (or memory ran out).
EMSCRIPTEN_KEEPALIVE int tuner_update(const char* xpos, const char* ypos, const char* thdmin,
                                      const char* thdmax, int view) {
  Tuner& t = tuner();
  t.outputValid = false;
  t.outcome = checkOperands(xpos, ypos, thdmin, thdmax);
  bool drawn = false;
  switch (view) {
    case kViewComposite:
    case kViewMatte:
      drawn = t.outcome == kComposited && drawKeyed(view);
      break;
    case kViewForeground:
    case kViewBackground: {
      const int slot = view == kViewForeground ? kSlotForeground : kSlotBackground;
      drawn = t.pictures[slot].loaded && drawPicture(view, slot);
      break;
    }
    case kViewSplit:
    case kViewTint:
    case kViewOverBlack:
    case kViewOverWhite:
    case kViewOverChecker:
      drawn = t.outcome == kComposited && drawCloseUp(view);
      break;
    default:
      break;
  }
  if (!drawn) {
    t.shown.view = -1;  // what the page shows now is no result: draw it all next time
  }
  return t.outcome;
}

// The run, as the tool makes it with these operands (the texts as typed): a TunerOutcome, and for
// kComposited the output file at tuner_output().
EMSCRIPTEN_KEEPALIVE int tuner_run(const char* xpos, const char* ypos, const char* thdmin,
                                   const char* thdmax) {
  Tuner& t = tuner();
  t.outputValid = false;
  const int checked = checkOperands(xpos, ypos, thdmin, thdmax);
  if (checked != kComposited && checked != kNoOverlap) {
    return checked;
  }
  bluekey::ByteSource background = bluekey::memorySource(
      t.pictures[kSlotBackground].file.data.get(), t.pictures[kSlotBackground].length);
  bluekey::ByteSource foreground = bluekey::memorySource(
      t.pictures[kSlotForeground].file.data.get(), t.pictures[kSlotForeground].length);
  t.output.clear();
  t.output.reserve(std::size_t(neededEnd(t.pictures[kSlotBackground].layout)));
  bluekey::ByteSink sink = bluekey::memorySink(t.output);
  const bluekey::Outcome outcome = bluekey::compositeRun(background, foreground, t.operands, sink);
  switch (outcome.failure) {
    case bluekey::Failure::kNone:
      t.outputValid = true;
      return kComposited;
    case bluekey::Failure::kBadBackground:
      t.text = outcome.problem;
      return kBadBackground;
    case bluekey::Failure::kBadForeground:
      t.text = outcome.problem;
      return kBadForeground;
    case bluekey::Failure::kNoOverlap:
      return kNoOverlap;
    default:
      return kNoMemory;
  }
}

// The message index of the last threshold failure (-1 for none), the operands as read (0 xpos,
// 1 ypos, 2 thdmin, 3 thdmax), and the last text.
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

// A loaded picture's file, as the page saves it, and its size.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tuner_file(int slot) {
  return slot == kSlotBackground || slot == kSlotForeground ? tuner().pictures[slot].file.data.get()
                                                            : nullptr;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t tuner_file_size(int slot) {
  return slot == kSlotBackground || slot == kSlotForeground
             ? std::uint32_t(tuner().pictures[slot].length)
             : 0;
}
EMSCRIPTEN_KEEPALIVE std::int32_t tuner_width(int slot) {
  return slot == kSlotBackground || slot == kSlotForeground ? tuner().pictures[slot].layout.width
                                                            : 0;
}
EMSCRIPTEN_KEEPALIVE std::int32_t tuner_height(int slot) {
  return slot == kSlotBackground || slot == kSlotForeground ? tuner().pictures[slot].layout.height
                                                            : 0;
}

// The foreground's blueness histogram: 511 counts, for blueness -255..255 (all 0 without a
// foreground).
EMSCRIPTEN_KEEPALIVE const std::uint32_t* tuner_histogram() {
  return tuner().histogram;
}

// Where the split view changes from the composite to the background: `thousandths` of the
// background's width from its left edge, 0..1000. Takes effect at the next update.
EMSCRIPTEN_KEEPALIVE void tuner_split(std::int32_t thousandths) {
  tuner().split = std::clamp(thousandths, 0, 1000);
}

// The thresholds the tool suggests from the foreground's histogram: thdmin for 0, thdmax for 1;
// -1 when there is no suggestion (no foreground, or none of its pixels is bluer than grey).
EMSCRIPTEN_KEEPALIVE std::int32_t tuner_suggest(int which) {
  const bluekey::Suggestion s = bluekey::suggestThresholds(tuner().histogram);
  if (!s.found || which < 0 || which > 1) {
    return -1;
  }
  return which == 0 ? s.thdmin : s.thdmax;
}

// What is at pixel (x, y) of the picture the last update drew, counted from its top-left corner:
// its place in the background and in the foreground, and where the foreground is, that pixel's
// bytes, blueness and opacity at the operands of that update, as the run computes them. A field
// of kProbeCount int32 values named by TunerProbe, -1 where there is none (nothing drawn, off the
// picture, off the foreground); nullptr when nothing is drawn or (x, y) is off the picture.
EMSCRIPTEN_KEEPALIVE const std::int32_t* tuner_probe(std::int32_t x, std::int32_t y) {
  static std::int32_t fields[kProbeCount];
  Tuner& t = tuner();
  const Shown& s = t.shown;
  if (s.view < 0 || x < 0 || y < 0 || x >= s.width || y >= s.height) {
    return nullptr;
  }
  std::fill(std::begin(fields), std::end(fields), -1);
  const bluekey::Operands& o = t.operands;
  const Picture& bgPicture = t.pictures[kSlotBackground];
  const Picture& fgPicture = t.pictures[kSlotForeground];
  // The composite, the matte and the background are drawn over the background; the foreground
  // alone is the foreground, placed at (xpos, ypos) of the background.
  std::int64_t bx = x;
  std::int64_t by = y;
  std::int64_t fx = std::int64_t(x) - o.xpos;
  std::int64_t fy = std::int64_t(y) - o.ypos;
  if (s.view == kViewForeground || s.view >= kViewOverBlack) {  // the foreground's size
    fx = x;
    fy = y;
    bx = std::int64_t(x) + o.xpos;
    by = std::int64_t(y) + o.ypos;
  }
  if (bgPicture.loaded && bx >= 0 && by >= 0 && bx < bgPicture.layout.width &&
      by < bgPicture.layout.height) {
    fields[kProbeBackgroundX] = std::int32_t(bx);
    fields[kProbeBackgroundY] = std::int32_t(by);
  }
  const BitmapLayout& fg = fgPicture.layout;
  if (!fgPicture.loaded || fx < 0 || fy < 0 || fx >= fg.width || fy >= fg.height) {
    return fields;
  }
  fields[kProbeForegroundX] = std::int32_t(fx);
  fields[kProbeForegroundY] = std::int32_t(fy);
  const std::uint8_t* f =
      pixelsOf(fgPicture) + std::uint64_t(fg.height - 1 - fy) * fg.stride + 3 * std::uint64_t(fx);
  fields[kProbeBlue] = f[0];
  fields[kProbeGreen] = f[1];
  fields[kProbeRed] = f[2];
  fields[kProbeBlueness] = bluekey::blueness(f[0], f[1], f[2]);
  if (bluekey::thresholdMessage(o.thdmin, o.thdmax) < 0) {
    fields[kProbeOpacity] = bluekey::keyOpacity(f[0], f[1], f[2], o.thdmin, o.thdmax);
  }
  return fields;
}

// The tool's threshold message (its index, the text in tuner_text) for the pair thdmin, thdmax,
// or -1 when the tool takes it: how the page checks a picked threshold before setting it.
EMSCRIPTEN_KEEPALIVE int tuner_check_thresholds(std::int32_t thdmin, std::int32_t thdmax) {
  const int message = bluekey::thresholdMessage(thdmin, thdmax);
  tuner().text = message < 0 ? std::string() : bluekey::utf8Of(bluekey::kMessages[message].text);
  return message;
}

// The picture of the last update: RGBA rows top-down, width 0 when there is none.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tuner_view() {
  return tuner().shown.view >= 0 ? tuner().shown.rgba.data.get() : nullptr;
}
EMSCRIPTEN_KEEPALIVE std::int32_t tuner_view_width() {
  return tuner().shown.view >= 0 ? tuner().shown.width : 0;
}
EMSCRIPTEN_KEEPALIVE std::int32_t tuner_view_height() {
  return tuner().shown.view >= 0 ? tuner().shown.height : 0;
}
// The part of it that the last update changed: 0 x, 1 y, 2 width, 3 height.
EMSCRIPTEN_KEEPALIVE std::int32_t tuner_dirty(int which) {
  const Rect& r = tuner().shown.dirty;
  const std::int64_t values[4] = {r.x, r.y, r.width, r.height};
  return which >= 0 && which < 4 && tuner().shown.view >= 0 ? std::int32_t(values[which]) : 0;
}

// Makes the width x height RGBA pixels in the decoded slot (as a browser decodes a PNG, JPEG or
// WebP, unpremultiplied, top row first) into a 24-bit bitmap file the tool takes, flattened onto
// white where they are transparent, and loads it into the background or foreground slot. Returns
// what tuner_load returns.
EMSCRIPTEN_KEEPALIVE int tuner_from_rgba(int slot, std::int32_t width, std::int32_t height) {
  Tuner& t = tuner();
  if (slot != kSlotBackground && slot != kSlotForeground) {
    return kLoadRefused;
  }
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      std::uint64_t(width) * std::uint64_t(height) > kMaxPixels ||
      t.scratch.size < std::size_t(width) * std::size_t(height) * 4) {
    forget(slot);
    return refuse(t.pictures[slot], std::to_string(width) + " x " + std::to_string(height) +
                                        " pixels is more than the page takes (at most " +
                                        std::to_string(kMaxPixels) + " pixels and " +
                                        std::to_string(kMaxSide) + " per side)");
  }
  const std::uint64_t stride = bluekey::rowStride(width);
  const std::uint64_t size = kHeaderSize + stride * std::uint64_t(height);
  std::uint8_t* file = tuner_buffer(slot, std::uint32_t(size));
  if (file == nullptr) {
    return kLoadNoMemory;
  }
  // Row padding stays zero: the rows below write only their pixels.
  std::memset(file, 0, std::size_t(size));
  bluekey::writeBitmapHeader(file, width, height);
  const std::uint8_t* rgba = t.scratch.data.get();
  for (std::int32_t y = 0; y < height; ++y) {
    bluekey::rgbaOverWhite(rgba + std::size_t(height - 1 - y) * std::size_t(width) * 4,
                           std::size_t(width), file + kHeaderSize + std::uint64_t(y) * stride);
  }
  return tuner_load(slot, std::uint32_t(size));
}

}  // extern "C"
