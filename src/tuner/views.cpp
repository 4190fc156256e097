// The views: each picture the page can show, drawn into the canvas with the tool's own key and
// blend, so that every pixel shown is one the tool makes (or a picture as the tool reads it).
// An update costs the foreground's area, not the background's: the composite and the key matte
// are kept from one update to the next, and only the rectangle the foreground covered before and
// the one it covers now are drawn again.
#include <algorithm>
#include <cstring>

#include "state.h"

namespace tuner {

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

void toRgba(const std::uint8_t* bgr, std::uint8_t* rgba, std::int64_t pixels) {
  for (std::int64_t x = 0; x < pixels; ++x, bgr += 3, rgba += 4) {
    rgba[0] = bgr[2];
    rgba[1] = bgr[1];
    rgba[2] = bgr[0];
    rgba[3] = 255;
  }
}

namespace {

// The overlap view's grey for the foreground: this plus a sixth of the sum of its bytes, so that
// it stays clear of black and white and the magenta marks stand out.
constexpr int kOverlapGreyBase = 40;

Picture& background(State& s) {
  return s.pictures[kSlotBackground];
}
Picture& foreground(State& s) {
  return s.pictures[kSlotForeground];
}
const Picture& background(const State& s) {
  return s.pictures[kSlotBackground];
}
const Picture& foreground(const State& s) {
  return s.pictures[kSlotForeground];
}

// The background as RGBA, made once per background; nullptr without memory.
const std::uint8_t* backgroundRgba(State& s) {
  return rgbaOf(background(s));
}

// Makes the canvas hold `view` at width x height, of the pictures loaded now, all of it to be
// drawn; false without memory.
bool startView(State& s, std::int32_t view, std::int32_t width, std::int32_t height) {
  Canvas& c = s.canvas;
  c.view = -1;
  if (!c.rgba.resize(std::size_t(width) * std::size_t(height) * 4)) {
    return false;
  }
  c.view = view;
  c.width = width;
  c.height = height;
  c.drawnFrom[0] = background(s).serial;
  c.drawnFrom[1] = foreground(s).serial;
  c.foreground = {};
  c.dirty = {0, 0, width, height};
  return true;
}

// Whether the canvas holds `view` at width x height already, of the pictures loaded now.
bool holds(const State& s, std::int32_t view, std::int32_t width, std::int32_t height) {
  const Canvas& c = s.canvas;
  return c.view == view && c.width == width && c.height == height &&
         c.drawnFrom[0] == background(s).serial && c.drawnFrom[1] == foreground(s).serial;
}

// Where the foreground lands on the background at the operands as read.
bluekey::Placement placement(const State& s) {
  const bluekey::BitmapLayout& bg = background(s).layout;
  const bluekey::BitmapLayout& fg = foreground(s).layout;
  return bluekey::computePlacement(bluekey::sizeOf(bg), bluekey::sizeOf(fg),
                                   bluekey::positionOf(s.operands));
}

// How keyRows draws the foreground where it lands.
enum class Keyed {
  kBlend,  // blended onto the background by the tool
  kMatte,  // the key matte: white opaque, black transparent, grey between
  kTint,   // the key matte with the partly transparent pixels red (nearly transparent) to yellow
};

// Draws the first `cols` columns of the overlap `p` into the background-sized canvas, row by row,
// with the tool's key (and blend). False without memory.
bool keyRows(State& s, const bluekey::Placement& p, std::int64_t cols, Keyed how,
             const bluekey::KeyTable& table) {
  const bluekey::BitmapLayout& bg = background(s).layout;
  const bluekey::BitmapLayout& fg = foreground(s).layout;
  if (how == Keyed::kBlend && !s.row.resize(std::size_t(cols) * 3)) {
    return false;
  }
  const std::size_t rowBytes = std::size_t(bg.width) * 4;
  const std::uint8_t* fgPixels = pixelsOf(foreground(s));
  const std::uint8_t* bgPixels = pixelsOf(background(s));
  for (std::int64_t i = 0; i < p.rows; ++i) {
    const std::uint8_t* f =
        fgPixels + std::uint64_t(p.srcRow0 + i) * fg.stride + 3 * std::uint64_t(p.srcCol0);
    const std::int64_t y = bg.height - 1 - (p.dstRow0 + i);  // counted from the top
    std::uint8_t* out =
        s.canvas.rgba.data.get() + std::size_t(y) * rowBytes + std::size_t(p.left) * 4;
    if (how == Keyed::kBlend) {
      std::uint8_t* row = s.row.data.get();
      std::memcpy(row,
                  bgPixels + std::uint64_t(p.dstRow0 + i) * bg.stride + 3 * std::uint64_t(p.left),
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

// Draws the composite (`blend`) or the key matte where the foreground now lands, after putting
// back what the last update drew over: the background (composite) or black (matte) there. Only
// those two rectangles are touched; the blending is the tool's own, on one row of background
// pixels at a time, so the composite drawn is the tool's.
bool drawKeyed(State& s, std::int32_t view, bool blend) {
  const bluekey::BitmapLayout& bg = background(s).layout;
  const std::uint8_t* base = nullptr;
  if (blend && (base = backgroundRgba(s)) == nullptr) {
    return false;
  }
  Canvas& c = s.canvas;
  if (!holds(s, view, bg.width, bg.height)) {
    if (!startView(s, view, bg.width, bg.height)) {
      return false;
    }
    c.foreground = {0, 0, bg.width, bg.height};  // all of it is put back below
  } else {
    c.dirty = {};
  }
  const std::size_t rowBytes = std::size_t(bg.width) * 4;
  const Rect old = c.foreground;
  const bluekey::Placement p = placement(s);
  const Rect now = {p.left, bg.height - (p.dstRow0 + p.rows), p.cols, p.rows};
  // Puts back columns [from, to) of row y: the background, or black.
  auto putBack = [&](std::int64_t y, std::int64_t from, std::int64_t to) {
    if (from >= to) {
      return;
    }
    const std::size_t at = std::size_t(y) * rowBytes + std::size_t(from) * 4;
    std::uint8_t* out = c.rgba.data.get() + at;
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
  c.dirty = unite(c.dirty, old);
  const bluekey::KeyTable table = bluekey::makeKeyTable(s.operands.thdmin, s.operands.thdmax);
  if (!keyRows(s, p, p.cols, blend ? Keyed::kBlend : Keyed::kMatte, table)) {
    c.view = -1;
    return false;
  }
  c.foreground = now;
  c.dirty = unite(c.dirty, now);
  return true;
}

// Draws a picture as the tool reads it, unless the canvas holds it already.
bool drawPicture(State& s, std::int32_t view, const Picture& picture) {
  const bluekey::BitmapLayout& layout = picture.layout;
  if (holds(s, view, layout.width, layout.height)) {
    s.canvas.dirty = {};
    return true;
  }
  if (!startView(s, view, layout.width, layout.height)) {
    return false;
  }
  picturesRgba(picture, s.canvas.rgba.data.get());
  return true;
}

// Draws the whole background-sized canvas: the background (`base`) or black, with the first
// `cols` columns of the overlap keyed over it.
bool drawOverBackground(State& s, std::int32_t view, const std::uint8_t* base, Keyed how,
                        std::int64_t cols) {
  const bluekey::BitmapLayout& bg = background(s).layout;
  if (!startView(s, view, bg.width, bg.height)) {
    return false;
  }
  const std::size_t pixels = std::size_t(bg.width) * std::size_t(bg.height);
  if (base != nullptr) {
    std::memcpy(s.canvas.rgba.data.get(), base, pixels * 4);
  } else {
    for (std::size_t i = 0; i < pixels; ++i) {
      std::uint8_t* out = s.canvas.rgba.data.get() + 4 * i;
      out[0] = out[1] = out[2] = 0;
      out[3] = 255;
    }
  }
  const bluekey::Placement p = placement(s);
  if (!keyRows(s, p, std::min(cols, p.cols), how,
               bluekey::makeKeyTable(s.operands.thdmin, s.operands.thdmax))) {
    s.canvas.view = -1;
    return false;
  }
  return true;
}

// Draws the foreground keyed and blended by the tool over a plain backdrop at its own size: the
// backdrop's grey at pixel (x, y) is `grey(x, y)`.
template <typename Grey>
bool drawOver(State& s, std::int32_t view, Grey grey) {
  const bluekey::BitmapLayout& fg = foreground(s).layout;
  if (!startView(s, view, fg.width, fg.height) || !s.row.resize(std::size_t(fg.width) * 3)) {
    s.canvas.view = -1;
    return false;
  }
  const bluekey::KeyTable table = bluekey::makeKeyTable(s.operands.thdmin, s.operands.thdmax);
  std::uint8_t* row = s.row.data.get();
  for (std::int32_t y = 0; y < fg.height; ++y) {
    for (std::int32_t x = 0; x < fg.width; ++x) {
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey(x, y);
    }
    bluekey::keyAndBlend(row,
                         pixelsOf(foreground(s)) + std::uint64_t(fg.height - 1 - y) * fg.stride,
                         std::size_t(fg.width), table);
    toRgba(row, s.canvas.rgba.data.get() + std::size_t(y) * std::size_t(fg.width) * 4, fg.width);
  }
  return true;
}

bool drawComposite(State& s, std::int32_t view) {
  return drawKeyed(s, view, true);
}

bool drawMatte(State& s, std::int32_t view) {
  return drawKeyed(s, view, false);
}

bool drawForeground(State& s, std::int32_t view) {
  return drawPicture(s, view, foreground(s));
}

bool drawBackground(State& s, std::int32_t view) {
  return drawPicture(s, view, background(s));
}

// The composite left of the split and the background right of it.
bool drawSplit(State& s, std::int32_t view) {
  const std::uint8_t* base = backgroundRgba(s);
  if (base == nullptr) {
    return false;
  }
  const std::int64_t splitColumn = std::int64_t(background(s).layout.width) * s.split / 1000;
  const bluekey::Placement p = placement(s);
  return drawOverBackground(s, view, base, Keyed::kBlend,
                            std::clamp<std::int64_t>(splitColumn - p.left, 0, p.cols));
}

// The key matte with the partly transparent pixels tinted, red (nearly transparent) to yellow
// (nearly opaque).
bool drawTint(State& s, std::int32_t view) {
  return drawOverBackground(s, view, nullptr, Keyed::kTint, placement(s).cols);
}

// The foreground in grey, dimmed, with the pixels of its subject that are as blue as its backdrop
// in magenta: where no pair of thresholds keys the subject opaque while it keys the backdrop
// transparent.
bool drawOverlap(State& s, std::int32_t view) {
  Picture& picture = foreground(s);
  const bluekey::BitmapLayout& fg = picture.layout;
  if (holds(s, view, fg.width, fg.height)) {
    s.canvas.dirty = {};
    return true;
  }
  const std::uint8_t* overlap = overlapOf(picture);
  if (overlap == nullptr || !startView(s, view, fg.width, fg.height)) {
    s.canvas.view = -1;
    return false;
  }
  for (std::int32_t y = 0; y < fg.height; ++y) {
    const std::int64_t row = fg.height - 1 - y;  // stored bottom row first
    const std::uint8_t* bgr = pixelsOf(picture) + std::uint64_t(row) * fg.stride;
    const std::uint8_t* marked = overlap + std::size_t(row) * std::size_t(fg.width);
    std::uint8_t* out = s.canvas.rgba.data.get() + std::size_t(y) * std::size_t(fg.width) * 4;
    for (std::int32_t x = 0; x < fg.width; ++x, bgr += 3, out += 4) {
      if (marked[x] != 0) {
        out[0] = 255;
        out[1] = 0;
        out[2] = 255;
      } else {
        out[0] = out[1] = out[2] = std::uint8_t(kOverlapGreyBase + (bgr[0] + bgr[1] + bgr[2]) / 6);
      }
      out[3] = 255;
    }
  }
  return true;
}

bool drawOverBlack(State& s, std::int32_t view) {
  return drawOver(s, view, [](std::int32_t, std::int32_t) { return std::uint8_t{0}; });
}

bool drawOverWhite(State& s, std::int32_t view) {
  return drawOver(s, view, [](std::int32_t, std::int32_t) { return std::uint8_t{255}; });
}

// Checks of 8 x 8 pixels, light at the top-left corner.
bool drawOverChecker(State& s, std::int32_t view) {
  return drawOver(s, view, [](std::int32_t x, std::int32_t y) {
    return std::uint8_t((x / 8 + y / 8) % 2 == 0 ? 0x99 : 0x66);
  });
}

}  // namespace

}  // namespace tuner

// The first is the one the page shows first.
const TunerView kTunerViews[] = {
    {"composite", kSlotBackground, true, true, tuner::drawComposite},
    {"matte", kSlotBackground, true, true, tuner::drawMatte},
    {"foreground", kSlotForeground, false, false, tuner::drawForeground},
    {"background", kSlotBackground, false, false, tuner::drawBackground},
    {"split", kSlotBackground, true, true, tuner::drawSplit},
    {"tint", kSlotBackground, true, true, tuner::drawTint},
    {"overlap", kSlotForeground, false, false, tuner::drawOverlap},
    {"over-black", kSlotForeground, true, false, tuner::drawOverBlack},
    {"over-white", kSlotForeground, true, false, tuner::drawOverWhite},
    {"over-checker", kSlotForeground, true, false, tuner::drawOverChecker},
};
const std::int32_t kTunerViewCount = std::int32_t(std::size(kTunerViews));
