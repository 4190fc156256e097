// What the tuner's module holds between the page's calls: the pictures opened (with what is made of
// them), the view drawn last, the output of the last run, and each call's record. The files of
// src/tuner/ share it; the page sees it only through the calls of tuner.h.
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
// the page refused it. What is made of it is its own, and goes with it when the slot takes another
// picture: each part is made when first asked for, and kept.
struct Picture {
  std::uint32_t serial = 0;  // which picture it is: no two pictures of a page have the same
  Bytes file;
  std::size_t length = 0;
  bluekey::BitmapLayout layout;
  bool loaded = false;
  bool refused = false;
  std::string problem;
  std::int32_t reason = kReasonNone;  // the kind of `problem`, a TunerReason

  Bytes rgba;  // its pixels as RGBA rows top-down (the background's: the views lay the foreground
               // over it)
  bool rgbaMade = false;
  std::uint32_t histogram[bluekey::kBluenessLevels] = {};  // its pixels by blueness
  bool histogramMade = false;
  // The suggestion's one analysis of it as the foreground; the suggestion and where its subject is
  // as blue as its backdrop (a byte per pixel, 1 there, in stored row order) are both drawn from
  // it, so that the mask marks exactly the pixels the suggestion counts.
  // Neither needs a flag of its own: an analysis not read and a suggestion not found are made
  // again when next asked for (a lack of memory may have passed), and once made they stay.
  bluekey::SuggestAnalysis analysis;
  bluekey::Suggestion suggestion;
  Bytes overlap;
  bool overlapMade = false;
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
  std::uint32_t drawnFrom[2] = {};  // the serials of the background and foreground it shows
  Rect foreground;  // where the foreground was drawn into it (the views that redraw only that)
  Rect dirty;       // what the last update changed
  bluekey::Operands operands;  // what the last update read, which it was drawn at
};

struct State {
  Picture pictures[kTunerSlots];            // by slot (a TunerSlot)
  std::uint32_t tickets[kTunerSlots] = {};  // by slot, the ticket of the newest opening taken
  std::uint32_t serials = 0;                // the pictures made so far
  Bytes incoming;  // what the page hands in next: a file's bytes, or RGBA pixels to make one of
  Bytes output;    // the output file of the last run or job, the size it writes
  std::size_t outputWritten = 0;
  bool outputValid = false;
  Bytes row;  // one row of pixels, blended
  Canvas canvas;
  bluekey::Operands operands;  // as read by the last check
  std::int32_t split = 500;    // where the split view changes over, in thousandths
  // Each call's record: what the last update, run or job said; what the last look at a file,
  // load or clear said; the last check of a pair of thresholds; the last suggestion asked for.
  TunerResult result = {};
  TunerOpened opened = {};
  TunerCheck check = {};
  TunerSuggestion suggested = {};
};

State& state();

// The picture in `slot`, for a slot that is one (a TunerSlot); else nullptr.
Picture* pictureIn(std::int32_t slot);

// Makes the slot hold a new picture, nothing in it yet: the one it held goes, and all that was
// made of it. The new picture's.
Picture& replacePicture(std::int32_t slot);

// Puts `text` in a record's text, cut (at a character's start) to the room there.
void setText(char (&room)[kTunerTextBytes], const std::string& text);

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
// the foreground to check: the shown one or the job's), the overlap. The result record says what
// the tool says (its outcome, and its message or the refusal's reason and kind); the outcome too.
std::int32_t checkOperands(const char* xpos, const char* ypos, const char* thdmin,
                           const char* thdmax, std::int32_t foreground);

// A loaded picture's pixels as RGBA rows top-down, into `rgba` (width x height x 4 bytes).
void picturesRgba(const Picture& picture, std::uint8_t* rgba);

// A loaded picture's pixels as RGBA rows top-down, made once and kept with it (the background's,
// which the views lay the foreground over); nullptr without memory.
const std::uint8_t* rgbaOf(Picture& picture);

// A loaded picture's blueness histogram.
const std::uint32_t* histogramOf(Picture& picture);

// The suggestion's analysis of a loaded picture as the foreground (not read without memory).
const bluekey::SuggestAnalysis& analysisOf(Picture& picture);

// The suggestion for a loaded picture as the foreground, drawn from its analysis (found false
// without one).
const bluekey::Suggestion& suggestionOf(Picture& picture);

// Where the picture's subject is as blue as its backdrop, a byte per pixel in stored row order (1
// there, else 0), drawn from its analysis: exactly the pixels its suggestion counts; nullptr where
// that cannot be had for want of memory.
const std::uint8_t* overlapOf(Picture& picture);

}  // namespace tuner
