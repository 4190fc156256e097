// The tuner page's module, natively, through its header as the page's engine reads it: the tables
// it names things by, the probe in every view, the suggestion and the view of where it finds the
// subject as blue as the backdrop, the kind of every refusal, a job beside what is shown, and a run
// that runs out of memory.
#include "tuner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "blocks.h"
#include "composite.h"
#include "fixtures.h"
#include "page_load.h"

// Memory that runs out where a test says: while a test arms it, the nth allocation that may fail
// (a nothrow new, as the module's are) fails; the others are the usual ones.
namespace {
std::int64_t failing = 0;  // which allocation from the arming fails: 1 the next; 0 none
std::int64_t asked = 0;    // the allocations asked for since the arming

bool failsNow() noexcept {
  return failing > 0 && ++asked == failing;
}
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return failsNow() ? nullptr : ::operator new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return failsNow() ? nullptr : ::operator new[](size);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs `work` with the nth allocation that may fail (1 the first) failing; whether `work` asked for
// that many.
template <typename Work>
bool withAllocationFailing(std::int64_t n, Work work) {
  failing = n;
  asked = 0;
  work();
  failing = 0;
  return asked >= n;
}

// The page's openings of each slot, numbered as the page numbers them.
std::uint32_t tickets[kTunerSlots] = {};

// Loads a file as the page does, as the slot's newest opening (or as opening `ticket`). What the
// load says; the module must have had room for the file (a failure, and a load of no memory, if
// not).
const TunerOpened& loaded(std::int32_t slot, const Bytes& file, std::uint32_t ticket = 0) {
  const TunerOpened* opened = loadAsPage(slot, file, ticket == 0 ? ++tickets[slot] : ticket);
  EXPECT_NE(opened, nullptr) << "no room to hand the file in";
  static TunerOpened noRoom = {};
  noRoom.load = kLoadNoMemory;
  return opened != nullptr ? *opened : noRoom;
}
std::int32_t load(std::int32_t slot, const Bytes& file, std::uint32_t ticket = 0) {
  return loaded(slot, file, ticket).load;
}

std::int32_t viewNamed(const std::string& name) {
  for (std::int32_t v = 0; v < kTunerViewCount; ++v) {
    if (kTunerViews[v].name == name) {
      return v;
    }
  }
  ADD_FAILURE() << "no view " << name;
  return 0;
}

const TunerResult& update(std::int32_t xpos, std::int32_t ypos, std::int32_t view,
                          std::int32_t split = 500) {
  return *tuner_update(std::to_string(xpos).c_str(), std::to_string(ypos).c_str(), "40", "140",
                       view, split);
}

// A foreground whose every pixel tells where it is: blue 200 + x, green y, red 3 x y.
fixtures::Pixel marked(std::int32_t x, std::int32_t row, std::int32_t height) {
  const std::int32_t y = height - 1 - row;
  return {std::uint8_t(200 + x), std::uint8_t(y), std::uint8_t(3 * x * y)};
}

Bytes pictureOf(std::int32_t width, std::int32_t height) {
  return fixtures::bitmap(width, height, [](std::int32_t x, std::int32_t row) {
    return fixtures::Pixel{std::uint8_t(x * 5), std::uint8_t(row * 7), 90};
  });
}

// The size of the foreground of marked pixels that the probe's tests load.
constexpr std::int32_t kMarkedWidth = 10;
constexpr std::int32_t kMarkedHeight = 8;

// Loads that foreground over a 40 x 30 background.
void loadMarkedOverBackground() {
  const Bytes fg = fixtures::bitmap(
      kMarkedWidth, kMarkedHeight,
      [](std::int32_t x, std::int32_t row) { return marked(x, row, kMarkedHeight); });
  ASSERT_EQ(load(kSlotBackground, pictureOf(40, 30)), kLoadTaken);
  ASSERT_EQ(load(kSlotForeground, fg), kLoadTaken);
}

TEST(Tables, NameEachValueOnce) {
  for (const TunerTable& table : kTunerTables) {
    std::set<std::string> names;
    std::set<std::int32_t> values;
    for (std::int32_t i = 0; i < table.count; ++i) {
      names.insert(table.entries[i].name);
      values.insert(table.entries[i].value);
    }
    EXPECT_EQ(names.size(), std::size_t(table.count)) << table.name;
    EXPECT_EQ(values.size(), std::size_t(table.count)) << table.name;
  }
  std::set<std::string> views;
  for (std::int32_t v = 0; v < kTunerViewCount; ++v) {
    views.insert(kTunerViews[v].name);
    EXPECT_NE(kTunerViews[v].draw, nullptr);
    EXPECT_TRUE(kTunerViews[v].size == kSlotBackground || kTunerViews[v].size == kSlotForeground);
  }
  EXPECT_EQ(views.size(), std::size_t(kTunerViewCount));
}

// In every view the probe tells of the pixel drawn there: a view of the background's size shows
// the foreground at (xpos, ypos), one of the foreground's size shows it from its corner.
TEST(Probe, TellsOfThePixelEachViewDraws) {
  ASSERT_NO_FATAL_FAILURE(loadMarkedOverBackground());
  for (std::int32_t v = 0; v < kTunerViewCount; ++v) {
    const TunerView& view = kTunerViews[v];
    SCOPED_TRACE(view.name);
    const TunerResult& drawn = update(7, 5, v);
    ASSERT_EQ(drawn.outcome, kComposited);
    EXPECT_EQ(drawn.width, view.size == kSlotForeground ? kMarkedWidth : 40);
    // Foreground pixel (3, 2), which lies on background pixel (10, 7).
    const TunerProbe* probe = view.size == kSlotForeground ? tuner_probe(3, 2) : tuner_probe(10, 7);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->foregroundX, 3);
    EXPECT_EQ(probe->foregroundY, 2);
    EXPECT_EQ(probe->backgroundX, 10);
    EXPECT_EQ(probe->backgroundY, 7);
    EXPECT_EQ(probe->blue, 203);
    EXPECT_EQ(probe->green, 2);
    EXPECT_EQ(probe->red, 18);
    EXPECT_EQ(probe->blueness, 203 - (2 + 18) / 2);
  }
}

// The probe stops at the last pixel of each picture: past the right or bottom edge of the picture
// drawn it tells of nothing, and past the background's or the foreground's it tells of no pixel of
// that one, in a view of either size.
TEST(Probe, StopsAtEachPicturesRightAndBottomEdge) {
  ASSERT_NO_FATAL_FAILURE(loadMarkedOverBackground());
  struct Case {
    const char* name;
    const char* view;
    std::int32_t xpos, ypos;  // where the foreground is placed
    std::int32_t x, y;        // the pixel of the view probed
    bool drawn;               // whether the view has that pixel
    std::int32_t backgroundX, backgroundY, foregroundX, foregroundY;  // -1: not on that picture
  };
  const Case cases[] = {
      {"the composite's last pixel", "composite", 7, 5, 39, 29, true, 39, 29, -1, -1},
      {"past the composite's right edge", "composite", 7, 5, 40, 29, false, 0, 0, 0, 0},
      {"past the composite's bottom edge", "composite", 7, 5, 39, 30, false, 0, 0, 0, 0},
      {"the foreground's last pixel", "composite", 7, 5, 16, 12, true, 16, 12, 9, 7},
      {"past the foreground's right edge", "composite", 7, 5, 17, 12, true, 17, 12, -1, -1},
      {"past the foreground's bottom edge", "composite", 7, 5, 16, 13, true, 16, 13, -1, -1},
      {"the foreground view's last pixel", "foreground", 7, 5, 9, 7, true, 16, 12, 9, 7},
      {"past the foreground view's right edge", "foreground", 7, 5, 10, 7, false, 0, 0, 0, 0},
      {"past the foreground view's bottom edge", "foreground", 7, 5, 9, 8, false, 0, 0, 0, 0},
      {"the background's last pixel", "foreground", 30, 22, 9, 7, true, 39, 29, 9, 7},
      {"past the background's right edge", "foreground", 31, 21, 9, 7, true, -1, -1, 9, 7},
      {"past the background's bottom edge", "foreground", 29, 23, 9, 7, true, -1, -1, 9, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(update(c.xpos, c.ypos, viewNamed(c.view)).outcome, kComposited);
    const TunerProbe* probe = tuner_probe(c.x, c.y);
    if (!c.drawn) {
      EXPECT_EQ(probe, nullptr);
      continue;
    }
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->backgroundX, c.backgroundX);
    EXPECT_EQ(probe->backgroundY, c.backgroundY);
    EXPECT_EQ(probe->foregroundX, c.foregroundX);
    EXPECT_EQ(probe->foregroundY, c.foregroundY);
    if (c.foregroundX < 0) {
      EXPECT_EQ(probe->blue, -1);
    } else {
      EXPECT_EQ(probe->blue, 200 + c.foregroundX);
      EXPECT_EQ(probe->green, c.foregroundY);
    }
  }
}

// The suggestion the page shows and the view that shows where its subject is as blue as its
// backdrop agree: the view marks (in magenta) exactly the pixels the record counts, all of them in
// the subject's patch of the backdrop's blue, wherever in the subject the patch lies, next to its
// edge too; and the record and the view are those of the foreground loaded now.
// A patch of a shot's subject, from its top-left corner.
struct Patch {
  const char* name;
  std::int32_t left, top, right, bottom;
  bool holds(std::int32_t x, std::int32_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
};
// The patches the tests put in a shot's subject (shotWithPatch).
constexpr Patch kPatchInTheMiddle = {"in the middle", 40, 30, 56, 42};
constexpr Patch kPatchNextToTheEdge = {"next to the edge", 27, 19, 45, 30};
constexpr Patch kNoPatch = {"none", 0, 0, 0, 0};
constexpr std::int32_t kShotWidth = 96;
constexpr std::int32_t kShotHeight = 72;

// A 96 x 72 shot on a blue backdrop, its subject spanning x 24..71, y 16..55, with `patch` of the
// subject the backdrop's own blue; the backdrop's blue varies by up to `grain` from pixel to pixel,
// as a camera's noise makes it.
Bytes shotWithPatch(const Patch& patch, std::int32_t grain = 0) {
  return fixtures::bitmap(kShotWidth, kShotHeight, [&](std::int32_t x, std::int32_t row) {
    const std::int32_t y = kShotHeight - 1 - row;
    const bool subject = x >= 24 && x < 72 && y >= 16 && y < 56;
    const std::int32_t noise = grain > 0 ? (x * 37 + y * 101 + x * y * 13) % (grain + 1) : 0;
    const fixtures::Pixel backdrop = {std::uint8_t(210 - noise), 60, 40};
    return !subject || patch.holds(x, y) ? backdrop
                                         : fixtures::Pixel{std::uint8_t(90 + (x * 7 + y * 3) % 9),
                                                           std::uint8_t(120 + y % 5), 170};
  });
}

// The pixels the picture drawn last marks in magenta, as (x, y).
std::vector<std::pair<std::int32_t, std::int32_t>> magenta(const TunerResult& shown) {
  std::vector<std::pair<std::int32_t, std::int32_t>> marked;
  for (std::int32_t y = 0; y < shown.height; ++y) {
    for (std::int32_t x = 0; x < shown.width; ++x) {
      const std::uint8_t* pixel = tuner_view() + 4 * (std::size_t(y) * shown.width + x);
      if (pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255) {
        marked.emplace_back(x, y);
      }
    }
  }
  return marked;
}

TEST(Suggestion, TheViewMarksWhatTheRecordCounts) {
  const std::int32_t width = kShotWidth;
  for (const Patch& patch : {kPatchInTheMiddle, kPatchNextToTheEdge, kNoPatch}) {
    SCOPED_TRACE(patch.name);
    ASSERT_EQ(load(kSlotForeground, shotWithPatch(patch)), kLoadTaken);
    const TunerSuggestion said = *tuner_suggest();
    ASSERT_EQ(said.found, 1);
    EXPECT_LE(said.overlapPixels, said.subjectPixels);
    EXPECT_EQ(said.warning, patch.right > 0 ? 1 : 0);  // any patch is warned of
    const TunerResult& shown = update(0, 0, viewNamed("overlap"));
    ASSERT_EQ(shown.width, width);
    const auto marked = magenta(shown);
    for (const auto& [x, y] : marked) {
      EXPECT_TRUE(patch.holds(x, y)) << x << ", " << y;
    }
    EXPECT_EQ(std::int32_t(marked.size()), said.overlapPixels);
    if (patch.right > 0) {
      EXPECT_GT(marked.size(), 0u);
    }
  }
}

// Without memory, whichever allocation fails: the view of where the subject is as blue as the
// backdrop marks exactly the pixels the suggestion counted, or says that there is no memory, never
// fewer marks (an empty view under a warning); and the suggestion that cannot be worked out for
// want of memory says so, not that the shot has no bluish pixels.
TEST(Suggestion, TheViewAndTheCountAgreeWithoutMemory) {
  const Bytes shot = shotWithPatch(kPatchInTheMiddle);
  const std::int32_t overlap = viewNamed("overlap");
  ASSERT_EQ(load(kSlotBackground, pictureOf(40, 30)), kLoadTaken);
  std::int32_t saidNoMemory = 0;
  for (std::int64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(load(kSlotForeground, shot), kLoadTaken);  // all that was made of it, made again
    const TunerSuggestion said = *tuner_suggest();
    ASSERT_EQ(said.found, 1);
    ASSERT_EQ(said.warning, 1);
    const TunerResult* shown = nullptr;
    const bool reached = withAllocationFailing(n, [&] { shown = &update(0, 0, overlap); });
    if (shown->width > 0) {
      EXPECT_EQ(shown->outcome, kComposited);
      EXPECT_EQ(std::int32_t(magenta(*shown).size()), said.overlapPixels);
    } else {
      EXPECT_EQ(shown->outcome, kNoMemory);
      ++saidNoMemory;
    }
    if (!reached) {
      break;  // no allocation of the update's failed: every one has been tried
    }
  }
  EXPECT_GT(saidNoMemory, 0);
  // The suggestion itself without memory: none, said as a lack of memory (the shot has bluish
  // pixels), or the very one it works out with memory enough, said as found: never one worked out
  // from part of its analysis (a backdrop's grain taken for none, its patch lost). Asked again with
  // the memory there, it is the full one.
  for (const Bytes& foreground :
       {shot, shotWithPatch(kPatchInTheMiddle, 12), shotWithPatch(kPatchNextToTheEdge, 12)}) {
    ASSERT_EQ(load(kSlotForeground, foreground), kLoadTaken);
    const TunerSuggestion full = *tuner_suggest();
    ASSERT_EQ(full.found, 1);
    ASSERT_GT(full.overlapPixels, 0);
    std::int32_t lacked = 0;
    for (std::int64_t n = 1;; ++n) {
      SCOPED_TRACE(n);
      ASSERT_EQ(load(kSlotForeground, foreground), kLoadTaken);
      TunerSuggestion said = {};
      const bool reached = withAllocationFailing(n, [&] { said = *tuner_suggest(); });
      EXPECT_EQ(said.noMemory, said.found == 1 ? 0 : 1);
      if (said.found == 1) {
        EXPECT_EQ(said.thdmin, full.thdmin);
        EXPECT_EQ(said.thdmax, full.thdmax);
        EXPECT_EQ(said.subjectPixels, full.subjectPixels);
        EXPECT_EQ(said.overlapPixels, full.overlapPixels);
      }
      lacked += said.noMemory;
      const TunerSuggestion again = *tuner_suggest();
      EXPECT_EQ(again.found, 1);
      EXPECT_EQ(again.overlapPixels, full.overlapPixels);
      EXPECT_EQ(again.thdmax, full.thdmax);
      if (!reached) {
        break;
      }
    }
    EXPECT_GT(lacked, 0);
  }
  // A shot with no pixel bluer than grey has no suggestion, and that is no lack of memory.
  ASSERT_EQ(load(kSlotForeground, pictureOf(8, 8)), kLoadTaken);
  EXPECT_EQ(tuner_suggest()->found, 0);
  EXPECT_EQ(tuner_suggest()->noMemory, 0);
}

// A shot with no pixel bluer than grey whose analysis runs out of memory, whichever allocation
// fails: no suggestion, said as a lack of memory; asked again with the memory there, none, and no
// lack of memory.
TEST(Suggestion, NoBluishPixelsAndNoMemorySaysNoMemory) {
  const Bytes grey = pictureOf(8, 8);
  for (std::int64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(load(kSlotForeground, grey), kLoadTaken);
    TunerSuggestion said = {};
    const bool reached = withAllocationFailing(n, [&] { said = *tuner_suggest(); });
    EXPECT_EQ(said.found, 0);
    EXPECT_EQ(said.noMemory, reached ? 1 : 0);
    EXPECT_EQ(tuner_suggest()->noMemory, 0);
    if (!reached) {
      EXPECT_GT(n, 1);  // the analysis asked for memory
      break;
    }
  }
}

// A picture's slot that takes another picture drops all that was made of the one it held: the
// background's RGBA copy (a composite drawn over the old background's pixels), the foreground's
// histogram, suggestion and mask; a probe answers nothing of a picture drawn before.
TEST(Pictures, WhatIsMadeOfAPictureGoesWithIt) {
  const Bytes first = fixtures::randomBitmap(30, 20, 7);
  const Bytes second = fixtures::randomBitmap(30, 20, 8);  // the same size, other pixels
  const std::int32_t composite = viewNamed("composite");
  ASSERT_EQ(load(kSlotForeground, fixtures::randomBitmap(10, 8, 9)), kLoadTaken);
  ASSERT_EQ(load(kSlotBackground, first), kLoadTaken);
  // Between a new picture in either slot (a clip's next frame, too) and its drawing, the probe of
  // a pixel that showed the foreground tells of nothing, not of the new picture at the old places.
  struct NewPicture {
    const char* slot;
    std::int32_t index;
    Bytes file;
  };
  const NewPicture newPictures[] = {
      {"background", kSlotBackground, second},
      {"foreground", kSlotForeground, fixtures::randomBitmap(10, 8, 10)},
  };
  for (const NewPicture& c : newPictures) {
    SCOPED_TRACE(c.slot);
    update(3, 4, composite);
    ASSERT_NE(tuner_probe(3, 4), nullptr);
    ASSERT_EQ(load(c.index, c.file), kLoadTaken);
    EXPECT_EQ(tuner_probe(3, 4), nullptr) << "a probe of the picture drawn before the new one";
  }
  const TunerResult& drawn = update(3, 4, composite);
  const Bytes pixels(tuner_view(), tuner_view() + std::size_t(drawn.width) * drawn.height * 4);
  ASSERT_EQ(tuner_run("3", "4", "40", "140")->outcome, kComposited);
  const Bytes output(tuner_output(), tuner_output() + tuner_output_size());
  for (std::size_t i = 0, row = 0; row < 20; ++row) {
    for (std::size_t x = 0; x < 30; ++x, i += 4) {
      const std::uint8_t* bgr = output.data() + 54 + (19 - row) * 92 + 3 * x;
      ASSERT_EQ(pixels[i], bgr[2]) << x << ", " << row;
      ASSERT_EQ(pixels[i + 2], bgr[0]) << x << ", " << row;
    }
  }
  // The foreground's histogram and suggestion are those of the foreground loaded now.
  ASSERT_EQ(load(kSlotForeground, shotWithPatch(kPatchInTheMiddle)), kLoadTaken);
  ASSERT_EQ(tuner_suggest()->warning, 1);
  ASSERT_EQ(load(kSlotForeground, shotWithPatch(kNoPatch)), kLoadTaken);
  EXPECT_EQ(tuner_suggest()->warning, 0);
  EXPECT_TRUE(magenta(update(0, 0, viewNamed("overlap"))).empty());
  std::uint64_t counted = 0;
  for (std::size_t i = 0; i < bluekey::kBluenessLevels; ++i) {
    counted += tuner_histogram()[i];
  }
  EXPECT_EQ(counted, std::uint64_t(kShotWidth) * kShotHeight);
}

// Every kind of reason the module names comes from the refusal it names: the page says each in
// Japanese by that name, so a reason of the wrong kind would be said wrongly.
TEST(Reasons, EachKindFromItsRefusal) {
  const Bytes good = pictureOf(4, 4);
  auto edited = [&](std::size_t at, std::int32_t value, Bytes file) {
    fixtures::putInt32(file, at, value);
    return file;
  };
  const Bytes v5 = fixtures::withInfoHeader(good, 124);
  const Bytes profiled = fixtures::withProfile(v5, fixtures::ProfilePlace::kAfterPixels, 64);
  const Bytes cut(profiled.begin(), profiled.end() - 10);
  Bytes bitCount = good;
  bitCount[28] = 32;
  Bytes os2 = good;
  fixtures::putInt32(os2, 14, 12);
  const std::string text = "Plain text, renamed to end in .bmp, is no bitmap at all.";
  struct Case {
    const char* reason;
    Bytes file;
    const char* words;  // how the tool's reason starts, or words in it
  };
  const Case cases[] = {
      {"not-bmp", Bytes(text.begin(), text.end()), "not a BMP file"},
      {"short-header", Bytes(good.begin(), good.begin() + 20), "the file ends inside"},
      {"os2", os2, "an OS/2 bitmap"},
      {"width", edited(18, 0, good), "width 0 is not positive"},
      {"top-down", edited(22, -4, good), "height -4 is negative"},
      {"no-rows", edited(22, 0, good), "height is 0"},
      {"bit-count", bitCount, "bit count 32"},
      {"compression", edited(30, 1, good), "compression 1"},
      {"pixel-offset", edited(10, 54, v5), "pixel array offset 54"},
      {"pixels-too-large", edited(22, 50000, edited(18, 30000, good)), "a pixel array of"},
      {"profile-too-large", edited(14 + 112, -20, profiled), "does not fit in a bitmap file"},
      {"profile-past-end", cut, "runs past the end of the file"},
      {"page-pixels", edited(22, 20000, edited(18, 20000, good)), "is more than the page takes"},
      {"page-bytes", edited(10, 200 << 20, v5), "bytes the page reads"},
  };
  std::set<std::string> seen = {"none"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    seen.insert(c.reason);
    const TunerOpened refused = loaded(kSlotForeground, c.file);
    ASSERT_EQ(refused.load, kLoadRefused);
    EXPECT_NE(std::string(refused.text).find(c.words), std::string::npos) << refused.text;
    std::string kind;
    for (const TunerName& name : kReasonNames) {
      if (name.value == refused.reason) {
        kind = name.name;
      }
    }
    EXPECT_EQ(kind, c.reason);
    // The update says it too, in its own record, with the same words and kind.
    ASSERT_EQ(load(kSlotBackground, good), kLoadTaken);
    const TunerResult& said = update(0, 0, viewNamed("composite"));
    EXPECT_EQ(said.outcome, kBadForeground);
    EXPECT_EQ(said.reason, refused.reason);
    EXPECT_STREQ(said.text, refused.text);
  }
  // A profile that a pipe cuts short is found only at its end, by the run: never in the page,
  // which knows each file's length.
  bluekey::ByteSource background = bluekey::pipedMemorySource(cut.data(), cut.size());
  bluekey::ByteSource foreground = bluekey::memorySource(good.data(), good.size());
  std::vector<std::uint8_t> written;
  bluekey::ByteSink sink = bluekey::memorySink(written);
  const bluekey::Outcome outcome =
      bluekey::compositeRun(background, foreground, bluekey::Operands{0, 0, 40, 140}, sink);
  EXPECT_EQ(outcome.refusal, bluekey::Refusal::kProfileCutShort);
  EXPECT_EQ(kReasonNames[std::size_t(outcome.refusal)].name, std::string("profile-cut-short"));
  seen.insert("profile-cut-short");
  EXPECT_EQ(seen.size(), std::size(kReasonNames)) << "a kind of reason has no case here";
}

// A job runs the tool on a foreground of its own against the background shown: the picture drawn,
// the foreground and its histogram stay as they were.
TEST(Job, LeavesWhatIsShownAlone) {
  const Bytes bg = fixtures::randomBitmap(48, 36, 1);
  const Bytes fg = fixtures::randomBitmap(20, 16, 2);
  const Bytes frame = fixtures::randomBitmap(20, 16, 3);
  ASSERT_EQ(load(kSlotBackground, bg), kLoadTaken);
  ASSERT_EQ(load(kSlotForeground, frame), kLoadTaken);
  ASSERT_EQ(tuner_run("5", "6", "40", "140")->outcome, kComposited);
  const Bytes frameOutput(tuner_output(), tuner_output() + tuner_output_size());
  ASSERT_EQ(load(kSlotForeground, fg), kLoadTaken);
  const std::int32_t composite = viewNamed("composite");
  const TunerResult& shown = update(5, 6, composite);
  const Bytes pixels(tuner_view(), tuner_view() + std::size_t(shown.width) * shown.height * 4);
  const std::vector<std::uint32_t> histogram(tuner_histogram(),
                                             tuner_histogram() + bluekey::kBluenessLevels);

  ASSERT_EQ(load(kSlotJob, frame), kLoadTaken);
  const TunerResult& job = *tuner_job("5", "6", "40", "140");
  EXPECT_EQ(job.outcome, kComposited);
  EXPECT_EQ(Bytes(tuner_output(), tuner_output() + tuner_output_size()), frameOutput);
  EXPECT_EQ(Bytes(tuner_view(), tuner_view() + pixels.size()), pixels);
  EXPECT_EQ(
      std::vector<std::uint32_t>(tuner_histogram(), tuner_histogram() + bluekey::kBluenessLevels),
      histogram);
  EXPECT_EQ(tuner_file_size(kSlotForeground), fg.size());
  // The next update draws the shown foreground where it was, as if no job had run.
  const TunerResult& again = update(5, 6, composite);
  EXPECT_EQ(again.dirtyWidth * again.dirtyHeight, 20 * 16);
  EXPECT_EQ(Bytes(tuner_view(), tuner_view() + pixels.size()), pixels);
  // A job's foreground the tool refuses is said as the foreground's refusal.
  Bytes refused = frame;
  refused[28] = 8;
  ASSERT_EQ(load(kSlotJob, refused), kLoadRefused);
  EXPECT_EQ(tuner_job("5", "6", "40", "140")->outcome, kBadForeground);
  EXPECT_EQ(tuner_output(), nullptr);
}

// The page reads files while the engine works, so openings of one slot may reach the module in
// another order than they started: the module takes an opening only when no newer one of its slot
// came first, and a failed opening (the page could not read the file) leaves the slot empty unless
// a newer one came first. What the module holds is always the newest opening that reached it.
TEST(Openings, TheNewestToArriveStays) {
  const Bytes first = pictureOf(12, 9);
  const Bytes second = pictureOf(7, 5);
  ASSERT_EQ(load(kSlotBackground, pictureOf(40, 30)), kLoadTaken);
  const std::uint32_t older = ++tickets[kSlotForeground];
  const std::uint32_t newer = ++tickets[kSlotForeground];
  ASSERT_EQ(load(kSlotForeground, second, newer), kLoadTaken);
  EXPECT_EQ(load(kSlotForeground, first, older), kLoadStale);
  EXPECT_EQ(tuner_width(kSlotForeground), 7);
  EXPECT_EQ(Bytes(tuner_file(kSlotForeground),
                  tuner_file(kSlotForeground) + tuner_file_size(kSlotForeground)),
            second);
  // Nor a decoded picture, nor a failed opening, older than the one held.
  const std::uint8_t white[4] = {255, 255, 255, 255};
  std::memcpy(tuner_incoming(4), white, 4);
  EXPECT_EQ(tuner_from_rgba(kSlotForeground, 1, 1, older)->load, kLoadStale);
  EXPECT_EQ(tuner_clear(kSlotForeground, older)->load, kLoadStale);
  EXPECT_EQ(tuner_width(kSlotForeground), 7);
  EXPECT_EQ(update(0, 0, viewNamed("composite")).outcome, kComposited);
  // A newer failed opening: no foreground.
  EXPECT_EQ(tuner_clear(kSlotForeground, ++tickets[kSlotForeground])->load, kLoadTaken);
  EXPECT_EQ(tuner_width(kSlotForeground), 0);
  EXPECT_EQ(update(0, 0, viewNamed("composite")).outcome, kMissingPicture);
  // The job's slot numbers its own openings, apart from the foreground's.
  EXPECT_EQ(load(kSlotJob, first), kLoadTaken);
  EXPECT_EQ(load(kSlotForeground, first), kLoadTaken);
  EXPECT_EQ(tuner_width(kSlotForeground), 12);
}

// Where the split view changes over is part of the update.
TEST(Update, SplitsWhereItSays) {
  const Bytes bg = fixtures::randomBitmap(30, 10, 4);
  ASSERT_EQ(load(kSlotBackground, bg), kLoadTaken);
  ASSERT_EQ(load(kSlotForeground, fixtures::randomBitmap(30, 10, 5)), kLoadTaken);
  const auto picture = [](const TunerResult& r) {
    return Bytes(tuner_view(), tuner_view() + std::size_t(r.width) * r.height * 4);
  };
  const Bytes composite = picture(update(0, 0, viewNamed("composite")));
  const Bytes background = picture(update(0, 0, viewNamed("background")));
  EXPECT_EQ(picture(update(0, 0, viewNamed("split"), 1000)), composite);
  EXPECT_EQ(picture(update(0, 0, viewNamed("split"), 0)), background);
  const Bytes third = picture(update(0, 0, viewNamed("split"), 334));  // column 10 on
  for (std::size_t row = 0; row < 10; ++row) {
    const std::size_t at = row * 30 * 4;
    EXPECT_TRUE(std::equal(third.begin() + at, third.begin() + at + 40, composite.begin() + at));
    EXPECT_TRUE(std::equal(third.begin() + at + 40, third.begin() + at + 120,
                           background.begin() + at + 40));
  }
}

std::uint8_t* noBlock(std::size_t) {
  return nullptr;
}
void noRelease(std::uint8_t*, std::size_t) {}

// A run without memory for its blocks says so, rather than anything else or ending the page.
TEST(Run, SaysWhenMemoryRunsOut) {
  ASSERT_EQ(load(kSlotBackground, pictureOf(8, 8)), kLoadTaken);
  ASSERT_EQ(load(kSlotForeground, pictureOf(4, 4)), kLoadTaken);
  bluekey::useBlockMemory({noBlock, noRelease});
  const std::int32_t outcome = tuner_run("1", "1", "40", "140")->outcome;
  bluekey::useBlockMemory(bluekey::heapBlockMemory());
  EXPECT_EQ(outcome, kNoMemory);
  EXPECT_EQ(tuner_output(), nullptr);
  EXPECT_EQ(tuner_run("1", "1", "40", "140")->outcome, kComposited);
}

}  // namespace
