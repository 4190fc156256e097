// The tool's checks on the operands and the pictures as loaded, in the tool's order, and the words
// they put in the records for the page.
#include <string>

#include "command_line.h"
#include "state.h"
#include "text.h"

namespace tuner {

std::int32_t checkOperands(const char* xpos, const char* ypos, const char* thdmin,
                           const char* thdmax, std::int32_t foreground) {
  State& s = state();
  bluekey::Operands& o = s.operands;
  o = bluekey::parseOperands(xpos, ypos, thdmin, thdmax);
  TunerResult& r = s.result;
  r = {};
  r.message = -1;
  r.reason = kReasonNone;
  r.xpos = o.xpos;
  r.ypos = o.ypos;
  r.thdmin = o.thdmin;
  r.thdmax = o.thdmax;
  if (const int message = bluekey::thresholdMessage(o.thdmin, o.thdmax); message >= 0) {
    setText(r.text, bluekey::utf8Of(bluekey::kMessages[message].text));
    r.message = message;
    return r.outcome = kThresholdMessage;
  }
  // The headers were checked when loaded, by the same rules the run applies.
  for (const std::int32_t slot : {std::int32_t(kSlotBackground), foreground}) {
    const Picture& picture = *pictureIn(slot);
    if (picture.refused) {
      setText(r.text, picture.problem);
      r.reason = picture.reason;
      return r.outcome = slot == kSlotBackground ? kBadBackground : kBadForeground;
    }
    if (!picture.loaded) {
      return r.outcome = kMissingPicture;
    }
  }
  const bluekey::BitmapLayout& bg = pictureIn(kSlotBackground)->layout;
  const bluekey::BitmapLayout& fg = pictureIn(foreground)->layout;
  if (!bluekey::placementOverlaps(bluekey::sizeOf(bg), bluekey::sizeOf(fg),
                                  bluekey::positionOf(o))) {
    return r.outcome = kNoOverlap;
  }
  return r.outcome = kComposited;
}

}  // namespace tuner

using namespace tuner;

extern "C" {

TUNER_EXPORT const TunerCheck* tuner_check_thresholds(std::int32_t thdmin, std::int32_t thdmax) {
  TunerCheck& c = state().check;
  c = {};
  c.message = bluekey::thresholdMessage(thdmin, thdmax);
  if (c.message >= 0) {
    setText(c.text, bluekey::utf8Of(bluekey::kMessages[c.message].text));
  }
  return &c;
}

}  // extern "C"
