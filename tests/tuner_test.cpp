// The tuner page's module, natively, through its header as the page's engine reads it: the tables
// it names things by, the probe in every view, the suggestion and the view of where it finds the
// subject as blue as the backdrop, the kind of every refusal, a job beside what is shown, and a run
// that runs out of memory.
#include "tuner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "blocks.h"
#include "composite.h"
#include "fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Loads a file as the page does: the header first, which says how far to read, then that much.
std::int32_t load(std::int32_t slot, const Bytes& file) {
  const std::size_t head = std::min<std::size_t>(file.size(), tuner_header_bytes());
  const double needed = tuner_inspect(file.data(), std::uint32_t(head));
  const std::size_t length =
      needed < 0 ? head : std::min<std::size_t>(file.size(), std::size_t(needed));
  std::uint8_t* target = tuner_buffer(slot, std::uint32_t(length));
  EXPECT_NE(target, nullptr);
  if (length > 0) {
    std::memcpy(target, file.data(), length);
  }
  return tuner_load(slot, std::uint32_t(length));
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
  const std::int32_t width = 10;
  const std::int32_t height = 8;
  const Bytes fg = fixtures::bitmap(
      width, height, [&](std::int32_t x, std::int32_t row) { return marked(x, row, height); });
  ASSERT_EQ(load(kSlotBackground, pictureOf(40, 30)), kLoadTaken);
  ASSERT_EQ(load(kSlotForeground, fg), kLoadTaken);
  for (std::int32_t v = 0; v < kTunerViewCount; ++v) {
    const TunerView& view = kTunerViews[v];
    SCOPED_TRACE(view.name);
    const TunerResult& drawn = update(7, 5, v);
    ASSERT_EQ(drawn.outcome, kComposited);
    EXPECT_EQ(drawn.width, view.size == kSlotForeground ? width : 40);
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
  const std::int32_t width = 10;
  const std::int32_t height = 8;
  const Bytes fg = fixtures::bitmap(
      width, height, [&](std::int32_t x, std::int32_t row) { return marked(x, row, height); });
  ASSERT_EQ(load(kSlotBackground, pictureOf(40, 30)), kLoadTaken);
  ASSERT_EQ(load(kSlotForeground, fg), kLoadTaken);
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
TEST(Suggestion, TheViewMarksWhatTheRecordCounts) {
  const std::int32_t width = 96;
  const std::int32_t height = 72;
  const fixtures::Pixel backdrop = {210, 60, 40};
  struct Case {
    const char* name;
    std::int32_t left, top, right, bottom;  // the patch, from the top-left corner
  };
  // The subject spans x 24..71, y 16..55.
  for (const Case& patch : {Case{"in the middle", 40, 30, 56, 42},
                            Case{"next to the edge", 27, 19, 45, 30}, Case{"none", 0, 0, 0, 0}}) {
    SCOPED_TRACE(patch.name);
    const auto inPatch = [&](std::int32_t x, std::int32_t y) {
      return x >= patch.left && x < patch.right && y >= patch.top && y < patch.bottom;
    };
    const Bytes fg = fixtures::bitmap(width, height, [&](std::int32_t x, std::int32_t row) {
      const std::int32_t y = height - 1 - row;
      const bool subject = x >= 24 && x < 72 && y >= 16 && y < 56;
      return !subject || inPatch(x, y) ? backdrop
                                       : fixtures::Pixel{std::uint8_t(90 + (x * 7 + y * 3) % 9),
                                                         std::uint8_t(120 + y % 5), 170};
    });
    ASSERT_EQ(load(kSlotForeground, fg), kLoadTaken);
    const TunerSuggestion said = *tuner_suggest();
    ASSERT_EQ(said.found, 1);
    EXPECT_LE(said.overlapPixels, said.subjectPixels);
    EXPECT_EQ(said.warning, patch.right > 0 ? 1 : 0);  // a patch is far more than the 2% warned of
    const TunerResult& shown = update(0, 0, viewNamed("overlap"));
    ASSERT_EQ(shown.width, width);
    std::int32_t marked = 0;
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        const std::uint8_t* pixel = tuner_view() + 4 * (std::size_t(y) * width + x);
        if (pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255) {
          ++marked;
          EXPECT_TRUE(inPatch(x, y)) << x << ", " << y;
        }
      }
    }
    EXPECT_EQ(marked, said.overlapPixels);
    if (patch.right > 0) {
      EXPECT_GT(marked, 0);
    }
  }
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
    ASSERT_EQ(load(kSlotForeground, c.file), kLoadRefused);
    EXPECT_NE(std::string(tuner_text()).find(c.words), std::string::npos) << tuner_text();
    std::string kind;
    for (const TunerName& name : kReasonNames) {
      if (name.value == tuner_reason()) {
        kind = name.name;
      }
    }
    EXPECT_EQ(kind, c.reason);
    // The update says it too, with the same kind.
    ASSERT_EQ(load(kSlotBackground, good), kLoadTaken);
    const TunerResult& said = update(0, 0, viewNamed("composite"));
    EXPECT_EQ(said.outcome, kBadForeground);
    EXPECT_EQ(said.reason, tuner_reason());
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
