// The probe: what is at a pixel of the picture drawn last, in the background and the foreground,
// with the foreground pixel's bytes, blueness and opacity as the run computes them. Where the
// pixel lies follows from the view's size: a view of the background's size shows the foreground at
// (xpos, ypos) of it, a view of the foreground's size shows the foreground from its corner.
#include <algorithm>

#include "command_line.h"
#include "state.h"

using namespace tuner;

extern "C" {

TUNER_EXPORT const TunerProbe* tuner_probe(std::int32_t x, std::int32_t y) {
  static TunerProbe probe;
  const State& s = state();
  const Canvas& c = s.canvas;
  const Picture& bgPicture = s.pictures[kSlotBackground];
  const Picture& fgPicture = s.pictures[kSlotForeground];
  if (c.view < 0 || x < 0 || y < 0 || x >= c.width || y >= c.height ||
      c.drawnFrom[0] != bgPicture.serial || c.drawnFrom[1] != fgPicture.serial) {
    return nullptr;
  }
  probe = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  const bluekey::Operands& o = c.operands;
  std::int64_t bx = x;
  std::int64_t by = y;
  std::int64_t fx = std::int64_t(x) - o.xpos;
  std::int64_t fy = std::int64_t(y) - o.ypos;
  if (kTunerViews[c.view].size == kSlotForeground) {
    fx = x;
    fy = y;
    bx = std::int64_t(x) + o.xpos;
    by = std::int64_t(y) + o.ypos;
  }
  if (bgPicture.loaded && bx >= 0 && by >= 0 && bx < bgPicture.layout.width &&
      by < bgPicture.layout.height) {
    probe.backgroundX = std::int32_t(bx);
    probe.backgroundY = std::int32_t(by);
  }
  const bluekey::BitmapLayout& fg = fgPicture.layout;
  if (!fgPicture.loaded || fx < 0 || fy < 0 || fx >= fg.width || fy >= fg.height) {
    return &probe;
  }
  probe.foregroundX = std::int32_t(fx);
  probe.foregroundY = std::int32_t(fy);
  const std::uint8_t* f =
      pixelsOf(fgPicture) + std::uint64_t(fg.height - 1 - fy) * fg.stride + 3 * std::uint64_t(fx);
  probe.blue = f[0];
  probe.green = f[1];
  probe.red = f[2];
  probe.blueness = bluekey::blueness(f[0], f[1], f[2]);
  if (bluekey::thresholdMessage(o.thdmin, o.thdmax) < 0) {
    probe.opacity = bluekey::opacityOfBlueness(probe.blueness, o.thdmin, o.thdmax);
  }
  return &probe;
}

}  // extern "C"
