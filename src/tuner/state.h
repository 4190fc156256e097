// What the tuner's module holds between the page's calls: the pictures opened, the view drawn last,
// the output of the last run, and the words of the last check. The files of src/tuner/ share it;
// the page sees it only through the calls of tuner.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bitmap.h"
#include "composite.h"
#include "keying.h"
#include "suggest.h"
#include "tuner.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define TUNER_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define TUNER_EXPORT  // built natively, for the fuzzer and the tests: plain C functions
#endif

namespace tuner {

// A buffer whose allocation may fail without ending the page (the module has no exceptions: a
// failed allocation that throws would abort it).
struct Bytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;
  // Holds `bytes` bytes (what it held is lost when it grows); false without memory.
  bool resize(std::size_t bytes);
};

// One opened picture: the file's bytes up to the end of what the tool reads of it (padded with
// 255, as bluekey reads a file cut short), `length` of them the file's own, and its layout; or why
// the page refused it.
struct Picture {
  Bytes file;
  std::size_t length = 0;
  bluekey::BitmapLayout layout;
  bool loaded = false;
  bool refused = false;
  std::string problem;
  std::int32_t reason = kReasonNone;  // the kind of `problem`, a TunerReason
};

// A rectangle of a view, in pixels from its top-left corner.
struct Rect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};
Rect unite(const Rect& a, const Rect& b);

// The view the page last drew, kept so that the next update draws only what changes.
struct Canvas {
  Bytes rgba;
  std::int32_t view = -1;  // an index of kTunerViews, or -1 when it holds nothing to rely on
  std::int32_t width = 0;
  std::int32_t height = 0;
  Rect foreground;  // where the foreground was drawn into it (the views that redraw only that)
  Rect dirty;       // what the last update changed
  bluekey::Operands operands;  // what the last update read, which it was drawn at
};

struct State {
  Picture pictures[3];  // by slot: background, foreground; and the job's foreground (kSlotJob)
  Bytes decoded;        // RGBA pixels handed in to be made into a bitmap
  Bytes output;         // the output file of the last run or job, the size it writes
  std::size_t outputWritten = 0;
  bool outputValid = false;
  Bytes background;  // the background as RGBA rows top-down, made once per background
  bool backgroundValid = false;
  Bytes row;  // one row of pixels, blended
  Canvas canvas;
  bluekey::Operands operands;  // as read by the last check
  std::int32_t split = 500;    // where the split view changes over, in thousandths
  TunerResult result = {};     // what the last update, run or job said
  std::uint32_t histogram[bluekey::kBluenessLevels] = {};  // the foreground's
  // The suggestion's one analysis of the foreground, made when first asked for: the suggestion
  // and where its subject is as blue as its backdrop (a byte per pixel, 1 there, in stored row
  // order) are both drawn from it, so that the two always agree.
  bluekey::SuggestAnalysis analysis;
  bool analysisValid = false;
  Bytes overlap;
  bool overlapValid = false;
  std::string text;                   // the last refusal reason or message, UTF-8
  std::int32_t reason = kReasonNone;  // the kind of the last refusal
};

State& state();

// The picture in `slot`, for a slot that holds one (background, foreground, job); else nullptr.
Picture* pictureIn(std::int32_t slot);

// Where the bytes the tool reads of a bitmap end: its pixel array, or a colour profile after it.
std::uint64_t neededEnd(const bluekey::BitmapLayout& layout);

// The stored pixel rows of a loaded picture.
inline const std::uint8_t* pixelsOf(const Picture& picture) {
  return picture.file.data.get() + picture.layout.pixelOffset;
}

// BGR pixels as RGBA.
void toRgba(const std::uint8_t* bgr, std::uint8_t* rgba, std::int64_t pixels);

// The tool's checks, in its order, on the pictures as loaded: the operands as read (into the
// state), the thresholds, the background's header, the foreground's (`foreground` is the slot of
// the foreground to check: the shown one or the job's), the overlap. A TunerOutcome; the result's
// message and reason, and the state's text, say more.
std::int32_t checkOperands(const char* xpos, const char* ypos, const char* thdmin,
                           const char* thdmax, std::int32_t foreground);

// Forgets what was loaded into a picture's slot, and all that was made of it.
void forget(std::int32_t slot);

// The suggestion's analysis of the foreground loaded (not read without one, or without memory).
const bluekey::SuggestAnalysis& analysisFor(State& s);

// Where the foreground's subject is as blue as its backdrop, as its analysis found: a byte per
// pixel in stored row order (1 there, else 0); nullptr without memory for it.
const std::uint8_t* overlapOf(State& s);

}  // namespace tuner
