// An update: the tool's checks on the operands as typed, and the view asked for drawn where the
// inputs as they stand give it. Whether they do is the view's row: a view that needs a composite is
// drawn only where the tool composites, any other wherever the picture of its size is open.
#include <algorithm>

#include "state.h"

using namespace tuner;

extern "C" {

TUNER_EXPORT const TunerResult* tuner_update(const char* xpos, const char* ypos, const char* thdmin,
                                             const char* thdmax, std::int32_t view,
                                             std::int32_t split) {
  State& s = state();
  s.outputValid = false;
  s.split = std::clamp(split, 0, 1000);
  TunerResult& r = s.result;
  r.outcome = checkOperands(xpos, ypos, thdmin, thdmax, kSlotForeground);
  bool drawn = false;
  if (view >= 0 && view < kTunerViewCount) {
    const TunerView& row = kTunerViews[view];
    const bool given = row.needsComposite ? r.outcome == kComposited : pictureIn(row.size)->loaded;
    drawn = given && row.draw(s, view);
    if (given && !drawn) {
      // The inputs give the picture, but the page has no memory to draw it: said, never shown
      // half drawn.
      r.outcome = kNoMemory;
    }
  }
  if (!drawn) {
    s.canvas.view = -1;  // what the page shows now is no result: draw it all next time
  }
  Canvas& c = s.canvas;
  c.operands = s.operands;
  if (c.view >= 0) {
    r.width = c.width;
    r.height = c.height;
    r.dirtyX = std::int32_t(c.dirty.x);
    r.dirtyY = std::int32_t(c.dirty.y);
    r.dirtyWidth = std::int32_t(c.dirty.width);
    r.dirtyHeight = std::int32_t(c.dirty.height);
  }
  return &r;
}

TUNER_EXPORT const std::uint8_t* tuner_view() {
  return state().canvas.view >= 0 ? state().canvas.rgba.data.get() : nullptr;
}

}  // extern "C"
