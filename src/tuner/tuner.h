// The tuner page's way into bluekey: what crosses between the page's script and the tool's code,
// named once, here. The page hands the module the files' bytes and the four operands as typed; the
// module answers with what the tool would do of them (the same operand conversion, threshold
// checks, header rules and composite run) and with what the page draws: a view of the pictures as
// RGBA rows top-down, and the foreground's blueness histogram.
//
// Built with Emscripten for the page, and natively for the fuzzer and the tests, which include this
// header as the page's engine reads it: every enum below has one table of its names and values
// (kTunerTables), the views have one table (kTunerViews), and the module hands both to the page
// (tuner_table_*, tuner_view_*), so the script holds no copy of a number.
//
// The page's own limits sit on top of the tool's header rules: a picture of more than
// kTunerMaxPixels pixels, a side longer than kTunerMaxSide or a file longer than kTunerMaxFileBytes
// up to the end of what the tool reads of it is refused from its header, before anything is
// allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap.h"
#include "command_line.h"
#include "keying.h"
#include "suggest.h"

inline constexpr std::uint64_t kTunerMaxPixels = 7680 * 4320;  // 8K UHD
inline constexpr std::int32_t kTunerMaxSide = 32767;
inline constexpr std::uint64_t kTunerMaxFileBytes = std::uint64_t{128} << 20;

// A name and the value it stands for; one table of them per enum.
struct TunerName {
  const char* name;
  std::int32_t value;
};

// What an update, a run or a job says of the inputs as they stand, in the order the tool checks
// them.
enum TunerOutcome : std::int32_t {
  kComposited,        // the tool composites: the picture is its result
  kThresholdMessage,  // the tool prints a threshold message (its id and text in the result)
  kBadBackground,     // the background is refused (the reason and its kind in the result)
  kBadForeground,     // the foreground is refused (the same)
  kNoOverlap,         // the pictures do not overlap: status 1, no message
  kNoMemory,          // the page ran out of memory
  kMissingPicture,    // a picture is not opened yet
  kRunFailed,         // the run could not read an input or write the output (why in the result)
};
inline constexpr TunerName kOutcomeNames[] = {
    {"composited", kComposited},          {"threshold-message", kThresholdMessage},
    {"bad-background", kBadBackground},   {"bad-foreground", kBadForeground},
    {"no-overlap", kNoOverlap},           {"no-memory", kNoMemory},
    {"missing-picture", kMissingPicture}, {"run-failed", kRunFailed},
};

// The pictures the module holds, by slot, each an index of its array of pictures: the two shown,
// and the job's foreground, which a job runs on without touching what is shown.
enum TunerSlot : std::int32_t {
  kSlotBackground,
  kSlotForeground,
  kSlotJob,
};
inline constexpr std::int32_t kTunerSlots = 3;
inline constexpr TunerName kSlotNames[] = {
    {"background", kSlotBackground},
    {"foreground", kSlotForeground},
    {"job", kSlotJob},
};

// What loading a picture says.
enum TunerLoad : std::int32_t {
  kLoadTaken = 0,
  kLoadRefused = -1,  // the reason and its kind in the record
  kLoadNoMemory = -2,
  kLoadStale = -3,  // a newer opening for the slot came first: nothing changed
};
inline constexpr TunerName kLoadNames[] = {
    {"taken", kLoadTaken},
    {"refused", kLoadRefused},
    {"no-memory", kLoadNoMemory},
    {"stale", kLoadStale},
};

// What the page needs to know of files before it reads them: how many of a file's first bytes
// tuner_inspect needs to say everything about its header.
inline constexpr TunerName kFileNames[] = {
    {"headerBytes", std::int32_t(bluekey::kLongestHeader)},
};

// The kind of reason a picture is refused for: the tool's (bluekey::Refusal, the same numbers),
// then the page's own limits. The page says each kind in its other language by this name.
enum TunerReason : std::int32_t {
  kReasonNone = std::int32_t(bluekey::Refusal::kNone),
  kReasonPagePixels = std::int32_t(bluekey::Refusal::kProfileCutShort) + 1,  // too many pixels
  kReasonPageBytes,  // a file longer than the page reads
};
inline constexpr TunerName kReasonNames[] = {
    {"none", kReasonNone},
    {"not-bmp", std::int32_t(bluekey::Refusal::kNotBitmap)},
    {"short-header", std::int32_t(bluekey::Refusal::kShortHeader)},
    {"os2", std::int32_t(bluekey::Refusal::kOs2)},
    {"width", std::int32_t(bluekey::Refusal::kWidth)},
    {"top-down", std::int32_t(bluekey::Refusal::kTopDown)},
    {"no-rows", std::int32_t(bluekey::Refusal::kNoRows)},
    {"bit-count", std::int32_t(bluekey::Refusal::kBitCount)},
    {"compression", std::int32_t(bluekey::Refusal::kCompression)},
    {"pixel-offset", std::int32_t(bluekey::Refusal::kPixelOffset)},
    {"pixels-too-large", std::int32_t(bluekey::Refusal::kPixelsTooLarge)},
    {"profile-too-large", std::int32_t(bluekey::Refusal::kProfileTooLarge)},
    {"profile-past-end", std::int32_t(bluekey::Refusal::kProfilePastEnd)},
    {"profile-cut-short", std::int32_t(bluekey::Refusal::kProfileCutShort)},
    {"page-pixels", kReasonPagePixels},
    {"page-bytes", kReasonPageBytes},
};

// The tool's messages, by their ids (bluekey::MessageId).
inline constexpr TunerName kMessageNames[] = {
    {"wrong-count", bluekey::kMessageWrongCount},
    {"usage", bluekey::kMessageUsage},
    {"thdmin-range", bluekey::kMessageThdminRange},
    {"thdmax-range", bluekey::kMessageThdmaxRange},
    {"threshold-order", bluekey::kMessageThresholdOrder},
};

// The levels of blueness: the histogram's length and its lowest blueness.
inline constexpr TunerName kBluenessNames[] = {
    {"levels", std::int32_t(bluekey::kBluenessLevels)},
    {"least", bluekey::kLeastBlueness},
};

// The index of each field of a record of int32 values, as the tables of the records name them.
// A record that says something in words carries them too, in its last field, `text`: UTF-8 ended
// by a NUL, at the index its table gives under "text" (every reason and message of the tool's and
// the page's is far shorter than the room). Each call's record is its own: what one call says
// stays in its record until that call is made again.
constexpr std::int32_t tunerField(std::size_t offset) {
  return std::int32_t(offset / sizeof(std::int32_t));
}
inline constexpr std::size_t kTunerTextBytes = 512;

// What an update, a run or a job says: the same for all three, bar the picture, which only an
// update draws.
struct TunerResult {
  std::int32_t outcome;  // a TunerOutcome
  std::int32_t message;  // for kThresholdMessage, the message's id (kMessageNames); else -1
  std::int32_t reason;   // for kBadBackground and kBadForeground, a TunerReason; else kReasonNone
  std::int32_t xpos;     // the operands as the tool read them from the texts
  std::int32_t ypos;
  std::int32_t thdmin;
  std::int32_t thdmax;
  std::int32_t width;   // the picture drawn: width x height RGBA pixels at tuner_view(); 0 x 0 for
  std::int32_t height;  // none (the inputs as they stand give no such picture)
  std::int32_t dirtyX;  // the rectangle of it that this update changed, from its top-left corner
  std::int32_t dirtyY;
  std::int32_t dirtyWidth;
  std::int32_t dirtyHeight;
  char text[kTunerTextBytes];  // the message, the refusal's reason, or why the run failed; else ""
};
inline constexpr TunerName kResultFields[] = {
    {"outcome", tunerField(offsetof(TunerResult, outcome))},
    {"message", tunerField(offsetof(TunerResult, message))},
    {"reason", tunerField(offsetof(TunerResult, reason))},
    {"xpos", tunerField(offsetof(TunerResult, xpos))},
    {"ypos", tunerField(offsetof(TunerResult, ypos))},
    {"thdmin", tunerField(offsetof(TunerResult, thdmin))},
    {"thdmax", tunerField(offsetof(TunerResult, thdmax))},
    {"width", tunerField(offsetof(TunerResult, width))},
    {"height", tunerField(offsetof(TunerResult, height))},
    {"dirtyX", tunerField(offsetof(TunerResult, dirtyX))},
    {"dirtyY", tunerField(offsetof(TunerResult, dirtyY))},
    {"dirtyWidth", tunerField(offsetof(TunerResult, dirtyWidth))},
    {"dirtyHeight", tunerField(offsetof(TunerResult, dirtyHeight))},
    {"text", tunerField(offsetof(TunerResult, text))},
};

// What looking at a file's first bytes, loading a picture into a slot or clearing a slot says.
struct TunerOpened {
  std::int32_t load;    // a TunerLoad
  std::int32_t reason;  // for kLoadRefused, a TunerReason; else kReasonNone
  std::int32_t needed;  // tuner_inspect: how many bytes of the file the page reads; else 0
  std::int32_t width;   // the picture taken, its width and height; else 0
  std::int32_t height;
  char text[kTunerTextBytes];  // for kLoadRefused, the tool's (or the page's) reason; else ""
};
inline constexpr TunerName kOpenedFields[] = {
    {"load", tunerField(offsetof(TunerOpened, load))},
    {"reason", tunerField(offsetof(TunerOpened, reason))},
    {"needed", tunerField(offsetof(TunerOpened, needed))},
    {"width", tunerField(offsetof(TunerOpened, width))},
    {"height", tunerField(offsetof(TunerOpened, height))},
    {"text", tunerField(offsetof(TunerOpened, text))},
};
static_assert(kTunerMaxFileBytes <= std::uint64_t(INT32_MAX), "what the page reads fits `needed`");

// The tool's threshold message for a pair of thresholds.
struct TunerCheck {
  std::int32_t message;        // its id (kMessageNames), or -1 when the tool takes the pair
  char text[kTunerTextBytes];  // its text, "" for none
};
inline constexpr TunerName kCheckFields[] = {
    {"message", tunerField(offsetof(TunerCheck, message))},
    {"text", tunerField(offsetof(TunerCheck, text))},
};

// What tuner_probe tells of a pixel of the picture drawn, -1 where it has nothing to tell.
struct TunerProbe {
  std::int32_t backgroundX;  // its place in the background, from the top-left corner
  std::int32_t backgroundY;
  std::int32_t foregroundX;  // its place in the foreground, from the top-left corner
  std::int32_t foregroundY;
  std::int32_t blue;  // the foreground pixel's bytes
  std::int32_t green;
  std::int32_t red;
  std::int32_t blueness;  // -255..255 (-1 is a blueness too: read it with a place)
  std::int32_t opacity;   // at the thresholds of the update (-1 when the tool refuses them)
};
inline constexpr TunerName kProbeFields[] = {
    {"backgroundX", tunerField(offsetof(TunerProbe, backgroundX))},
    {"backgroundY", tunerField(offsetof(TunerProbe, backgroundY))},
    {"foregroundX", tunerField(offsetof(TunerProbe, foregroundX))},
    {"foregroundY", tunerField(offsetof(TunerProbe, foregroundY))},
    {"blue", tunerField(offsetof(TunerProbe, blue))},
    {"green", tunerField(offsetof(TunerProbe, green))},
    {"red", tunerField(offsetof(TunerProbe, red))},
    {"blueness", tunerField(offsetof(TunerProbe, blueness))},
    {"opacity", tunerField(offsetof(TunerProbe, opacity))},
};

// The thresholds the tool suggests from the whole foreground (tuner_suggest), and how much of the
// subject it found as blue as the backdrop: pixels that no pair keys opaque while it keys the
// backdrop transparent. The counts fit: a picture holds at most kTunerMaxPixels pixels.
struct TunerSuggestion {
  std::int32_t found;  // 1 for a suggestion; 0 for none (no foreground, or no backdrop to go by)
  std::int32_t thdmin;
  std::int32_t thdmax;
  std::int32_t subjectPixels;  // the size of what the suggestion took for the subject, in pixels
  std::int32_t overlapPixels;  // its pixels in patches as blue as the backdrop, large enough to see
  std::int32_t warning;        // 1 when there is such a patch
  std::int32_t noMemory;       // 1 when there is none for want of memory (found is 0)
};
static_assert(kTunerMaxPixels <= std::uint64_t(INT32_MAX));
inline constexpr TunerName kSuggestionFields[] = {
    {"found", tunerField(offsetof(TunerSuggestion, found))},
    {"thdmin", tunerField(offsetof(TunerSuggestion, thdmin))},
    {"thdmax", tunerField(offsetof(TunerSuggestion, thdmax))},
    {"subjectPixels", tunerField(offsetof(TunerSuggestion, subjectPixels))},
    {"overlapPixels", tunerField(offsetof(TunerSuggestion, overlapPixels))},
    {"warning", tunerField(offsetof(TunerSuggestion, warning))},
    {"noMemory", tunerField(offsetof(TunerSuggestion, noMemory))},
};

// The tables above, by name, as the page reads them.
struct TunerTable {
  const char* name;
  const TunerName* entries;
  std::int32_t count;
};
template <std::size_t N>
constexpr TunerTable tunerTable(const char* name, const TunerName (&entries)[N]) {
  return {name, entries, std::int32_t(N)};
}
inline constexpr TunerTable kTunerTables[] = {
    tunerTable("outcome", kOutcomeNames), tunerTable("slot", kSlotNames),
    tunerTable("load", kLoadNames),       tunerTable("reason", kReasonNames),
    tunerTable("message", kMessageNames), tunerTable("blueness", kBluenessNames),
    tunerTable("file", kFileNames),       tunerTable("result", kResultFields),
    tunerTable("opened", kOpenedFields),  tunerTable("check", kCheckFields),
    tunerTable("probe", kProbeFields),    tunerTable("suggestion", kSuggestionFields),
};

// The pictures the page can show, one row each: adding a view is a row here (in views.cpp), its
// drawing function, and its name in the page's two languages.
namespace tuner {
struct State;
}
struct TunerView {
  const char* name;
  TunerSlot size;        // whose size it has: kSlotBackground or kSlotForeground
  bool needsComposite;   // drawn only where the tool composites; else wherever its picture is open
  bool foregroundMoves;  // it shows the foreground at (xpos, ypos) of the background: a drag moves
                         // it
  // Draws the view (its index in kTunerViews) from the state's pictures and operands into the
  // state's canvas; false without memory.
  bool (*draw)(tuner::State& state, std::int32_t view);
};
extern const TunerView kTunerViews[];
extern const std::int32_t kTunerViewCount;

// The calls, in the order the page makes them.
extern "C" {

// The tables: how many, and each one's name, length, and entries' names and values ("" and 0 out
// of range).
std::int32_t tuner_table_count();
const char* tuner_table_name(std::int32_t table);
std::int32_t tuner_table_size(std::int32_t table);
const char* tuner_entry_name(std::int32_t table, std::int32_t entry);
std::int32_t tuner_entry_value(std::int32_t table, std::int32_t entry);

// The views: how many, and each one's name, size (a TunerSlot), and whether it needs a composite
// and moves the foreground (1 or 0).
std::int32_t tuner_view_count();
const char* tuner_view_name(std::int32_t view);
std::int32_t tuner_view_size(std::int32_t view);
std::int32_t tuner_view_needs_composite(std::int32_t view);
std::int32_t tuner_view_foreground_moves(std::int32_t view);

// Looks at the first bytes of a file (the file table's headerBytes are enough): kLoadTaken with
// how many bytes of it the page needs (up to the end of what the tool reads), or kLoadRefused with
// the reason the page cannot take it.
const TunerOpened* tuner_inspect(const std::uint8_t* head, std::uint32_t length);

// A buffer of `size` bytes for what the page hands in next: a file's bytes for tuner_load, or a
// decoded picture's RGBA pixels for tuner_from_rgba; nullptr when the memory cannot be had. What
// the pictures hold is not touched.
std::uint8_t* tuner_incoming(std::uint32_t size);

// Each opening of a file into a slot has a ticket, larger than any before it for that slot: the
// page numbers its openings as they start, and they may end in another order. The module takes
// an opening only when no newer one for its slot has come first (else kLoadStale, and nothing
// changes), so that it always holds the picture of the newest opening that reached it.

// Takes the first `length` bytes handed in as the file of the picture in `slot`: kLoadTaken with
// its width and height, or why not. The picture the slot held goes, and all that was made of it.
const TunerOpened* tuner_load(std::int32_t slot, std::uint32_t length, std::uint32_t ticket);

// Makes the width x height RGBA pixels handed in (as a browser decodes a PNG, JPEG or WebP,
// unpremultiplied, top row first) into a 24-bit bitmap file the tool takes, flattened onto white
// where they are transparent, and loads it into `slot`, as tuner_load does.
const TunerOpened* tuner_from_rgba(std::int32_t slot, std::int32_t width, std::int32_t height,
                                   std::uint32_t ticket);

// Whether the page takes a picture of width x height pixels (1) or refuses it for its size (0),
// as tuner_from_rgba would: asked before a decoded picture's pixels are read back.
std::int32_t tuner_fits(std::int32_t width, std::int32_t height);
// Whether the pictures shown are those of these openings of the background and the foreground (1),
// or a newer opening of either has come (0): a call made of what the page showed answers as stale
// when they are not.
std::int32_t tuner_current(std::uint32_t background, std::uint32_t foreground);
// Says that the page could not make a picture of its opening `ticket` into `slot`: the slot holds
// none (kLoadTaken), unless a newer opening came first (kLoadStale).
const TunerOpened* tuner_clear(std::int32_t slot, std::uint32_t ticket);

// An update: the tool's checks on these operands (the texts as typed), and view `view` (an index
// of kTunerViews) drawn where the inputs give it, with the split view changing over at `split`
// thousandths of the width (0..1000). Only the rectangle that changed is drawn again.
const TunerResult* tuner_update(const char* xpos, const char* ypos, const char* thdmin,
                                const char* thdmax, std::int32_t view, std::int32_t split);

// The pixels of the picture the last update drew (RGBA rows top-down), nullptr for none.
const std::uint8_t* tuner_view();

// The run, as the tool makes it with these operands (the texts as typed): for kComposited the
// output file at tuner_output().
const TunerResult* tuner_run(const char* xpos, const char* ypos, const char* thdmin,
                             const char* thdmax);

// The run on the job's foreground (its slot) against the loaded background, with these operands:
// what is shown, the foreground and its histogram stay as they are. For kComposited the output
// file at tuner_output().
const TunerResult* tuner_job(const char* xpos, const char* ypos, const char* thdmin,
                             const char* thdmax);

// The output file of the last run or job that composited, and its size.
const std::uint8_t* tuner_output();
std::uint32_t tuner_output_size();

// A loaded picture's file (as the page saves it), its size, and the picture's width and height.
const std::uint8_t* tuner_file(std::int32_t slot);
std::uint32_t tuner_file_size(std::int32_t slot);
std::int32_t tuner_width(std::int32_t slot);
std::int32_t tuner_height(std::int32_t slot);

// The foreground's blueness histogram: a count for each level of blueness (kBluenessNames), all 0
// without a foreground.
const std::uint32_t* tuner_histogram();

// The thresholds the tool suggests from the foreground's pixels, as the tool's suggestion gives
// them (the same call as its tests and its benchmark make), with how much of the subject is as blue
// as the backdrop. Worked out once per foreground, and kept with it (again when asked, where the
// memory was missing).
const TunerSuggestion* tuner_suggest();

// What is at pixel (x, y) of the picture the last update drew, counted from its top-left corner,
// at the operands of that update, as the run computes it; nullptr off the picture, when nothing
// is drawn, or when a picture it was drawn from has been replaced since.
const TunerProbe* tuner_probe(std::int32_t x, std::int32_t y);

// The tool's threshold message for the pair, if it has one: how the page checks a picked threshold
// before setting it.
const TunerCheck* tuner_check_thresholds(std::int32_t thdmin, std::int32_t thdmax);

}  // extern "C"
