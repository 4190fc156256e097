// libFuzzer target: the tuner page's C++ entry, natively, with the page's limits, as the page calls
// it, through its header: arbitrary files and sizes through the header check and the load (or the
// RGBA import of a decoded picture), then updates of every view at two positions, the histogram,
// the tool's run, and a job on the same foreground, which must make the same file; the suggestion
// is a pair the tool takes, and the overlap view marks the pixels it counts. Whenever the run
// composites, the composite the update drew (only where the foreground was and is) must be the
// run's output, pixel for pixel, and the histogram must count every foreground pixel once.
//
// Input: flags, xpos (int16), ypos (int16), thdmin, thdmax, a second xpos and ypos (int8 steps),
// where the files split (2 bytes; the first also places the split view's line), then the
// background's bytes up to the split and the foreground's after it.
// - Flags bit 0: make the background a valid bitmap of the width and height its first two bytes
//   give (1..64), with the rest as pixels, rather than taking its bytes as a file; bit 1 the same
//   for the foreground; bit 2: the foreground is RGBA pixels from a decoder, its first two bytes
//   its width and height; bit 3: write the thresholds as text with letters after the digits.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bitmap.h"
#include "fixtures.h"
#include "page_load.h"
#include "tuner.h"

#define check(good) ((good) ? void() : fail(__LINE__))

namespace {

using Bytes = std::vector<std::uint8_t>;

// A valid 24-bit bitmap whose size the first two bytes give, the rest its pixels; or the bytes.
Bytes fileOf(const std::uint8_t* data, std::size_t size, bool make) {
  if (!make || size < 2) {
    return Bytes(data, data + size);
  }
  const std::int32_t width = data[0] % 64 + 1;
  const std::int32_t height = data[1] % 64 + 1;
  Bytes file =
      fixtures::bitmap(width, height, [](std::int32_t, std::int32_t) { return fixtures::Pixel{}; });
  for (std::size_t i = 54, j = 2; i < file.size() && j < size; ++i, ++j) {
    file[i] = data[j];
  }
  return file;
}

// The page's openings of each slot, numbered as the page numbers them.
std::uint32_t tickets[kTunerSlots] = {};

// Loads a file as the page does, as the slot's newest opening: what the load says, no memory when
// there was no room to hand the file in.
int load(int slot, const Bytes& file) {
  const TunerOpened* opened = loadAsPage(slot, file, ++tickets[slot]);
  return opened == nullptr ? kLoadNoMemory : opened->load;
}

// A failed check names its line, so that a crash in a long run says which promise it broke.
void fail(int line) {
  std::fprintf(stderr, "fuzz_tuner.cpp:%d: the check failed\n", line);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12) {
    return 0;
  }
  const std::uint8_t flags = data[0];
  const std::int32_t xpos = std::int16_t(data[1] | data[2] << 8);
  const std::int32_t ypos = std::int16_t(data[3] | data[4] << 8);
  const std::int32_t thdmin = data[5];
  const std::int32_t thdmax = data[6];
  const std::int32_t steps[2] = {std::int8_t(data[7]), std::int8_t(data[8])};
  const std::size_t split = std::min<std::size_t>(size - 11, data[9] | data[10] << 8);
  const std::uint8_t* files = data + 11;
  const std::size_t rest = size - 11;

  load(kSlotBackground, fileOf(files, split, flags & 1));
  if (flags & 4) {
    const std::uint8_t* fg = files + split;
    const std::size_t fgSize = rest - split;
    const std::int32_t width = fgSize >= 2 ? fg[0] % 48 + 1 : 0;
    const std::int32_t height = fgSize >= 2 ? fg[1] % 48 + 1 : 0;
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    std::uint8_t* rgba = tuner_incoming(std::uint32_t(bytes));
    if (rgba != nullptr) {
      for (std::size_t i = 0; i < bytes; ++i) {
        rgba[i] = fgSize > 2 ? fg[2 + i % (fgSize - 2)] : 0;
      }
    }
    tuner_from_rgba(kSlotForeground, width, height, ++tickets[kSlotForeground]);
  } else {
    load(kSlotForeground, fileOf(files + split, rest - split, flags & 2));
  }

  const std::string suffix = flags & 8 ? "px" : "";
  const std::string min = std::to_string(thdmin) + suffix;
  const std::string max = std::to_string(thdmax) + suffix;
  std::string position[2][2] = {{std::to_string(xpos + steps[0]), std::to_string(ypos + steps[1])},
                                {std::to_string(xpos), std::to_string(ypos)}};
  const std::int32_t splitAt = std::int32_t(data[9]) * 4;  // 0..1020: past the end too
  int outcome = -1;
  for (std::int32_t view = 0; view < kTunerViewCount; ++view) {
    for (const auto& at : position) {
      const TunerResult& now =
          *tuner_update(at[0].c_str(), at[1].c_str(), min.c_str(), max.c_str(), view, splitAt);
      check(now.outcome >= 0 && now.outcome < std::int32_t(std::size(kOutcomeNames)));
      check((now.outcome == kThresholdMessage) == (now.message >= 0));
      check((now.outcome == kBadBackground || now.outcome == kBadForeground) ==
            (now.reason != kReasonNone));
      const std::int32_t width = now.width;
      const std::int32_t height = now.height;
      check((width == 0) == (tuner_view() == nullptr));
      // A view that needs a composite is drawn exactly where the tool composites.
      if (kTunerViews[view].needsComposite) {
        check((width > 0) == (now.outcome == kComposited));
      }
      // The overlap view marks (in magenta, which its greys never are) exactly the pixels of the
      // subject that the suggestion counts as blue as the backdrop.
      if (width > 0 && std::string(kTunerViews[view].name) == "overlap") {
        std::int64_t marked = 0;
        for (std::int64_t i = 0; i < std::int64_t(width) * height; ++i) {
          const std::uint8_t* pixel = tuner_view() + 4 * i;
          marked += pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255;
        }
        check(marked == tuner_suggest()->overlapPixels);
      }
      check(now.dirtyX >= 0 && now.dirtyY >= 0 && now.dirtyX + now.dirtyWidth <= width &&
            now.dirtyY + now.dirtyHeight <= height);
      // The probe answers on the picture drawn, corners included, and nowhere else.
      check(tuner_probe(width, 0) == nullptr && tuner_probe(-1, 0) == nullptr);
      if (width > 0) {
        for (const auto& [px, py] : {std::pair{0, 0}, std::pair{width - 1, height - 1},
                                     std::pair{width / 2, height / 2}}) {
          const TunerProbe* probe = tuner_probe(px, py);
          check(probe != nullptr && probe->opacity >= -1 && probe->opacity <= 255);
          check(probe->foregroundX < 0 || (probe->foregroundX < tuner_width(kSlotForeground) &&
                                           probe->foregroundY < tuner_height(kSlotForeground)));
          check(probe->backgroundX < 0 || (probe->backgroundX < tuner_width(kSlotBackground) &&
                                           probe->backgroundY < tuner_height(kSlotBackground)));
        }
      }
      outcome = now.outcome;
    }
  }
  // The histogram counts each foreground pixel once.
  if (tuner_width(kSlotForeground) > 0) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < bluekey::kBluenessLevels; ++i) {
      total += tuner_histogram()[i];
    }
    check(total == std::uint64_t(tuner_width(kSlotForeground)) *
                       std::uint64_t(tuner_height(kSlotForeground)));
  }
  // A suggestion is a pair the tool takes; of the foreground's pixels, its subject is some, and
  // the part of the subject as blue as the backdrop some of those.
  if (const TunerSuggestion* suggestion = tuner_suggest(); suggestion->found == 1) {
    check(suggestion->thdmin >= 0 && suggestion->thdmin < suggestion->thdmax &&
          suggestion->thdmax <= 255);
    check(suggestion->overlapPixels >= 0 &&
          suggestion->overlapPixels <= suggestion->subjectPixels &&
          std::int64_t(suggestion->subjectPixels) <=
              std::int64_t(tuner_width(kSlotForeground)) * tuner_height(kSlotForeground));
    // The page warns of any patch the suggestion counts.
    check(suggestion->warning == (suggestion->overlapPixels > 0));
  } else {
    check(suggestion->found == 0 && suggestion->warning == 0);
  }
  // The composite drawn, updated from the view of another position, is the tool's.
  const int run =
      tuner_run(position[1][0].c_str(), position[1][1].c_str(), min.c_str(), max.c_str())->outcome;
  check(run == outcome || outcome == kNoMemory);
  if (run != kComposited) {
    check(tuner_output() == nullptr);
    return 0;
  }
  const Bytes output(tuner_output(), tuner_output() + tuner_output_size());
  // A job on the same foreground's file makes the same output, and leaves the view alone.
  const Bytes foreground(tuner_file(kSlotForeground),
                         tuner_file(kSlotForeground) + tuner_file_size(kSlotForeground));
  std::uint8_t* job = tuner_incoming(std::uint32_t(foreground.size()));
  check(job != nullptr);
  std::memcpy(job, foreground.data(), foreground.size());
  check(tuner_load(kSlotJob, std::uint32_t(foreground.size()), ++tickets[kSlotJob])->load ==
        kLoadTaken);
  check(tuner_job(position[1][0].c_str(), position[1][1].c_str(), min.c_str(), max.c_str())
            ->outcome == kComposited);
  check(Bytes(tuner_output(), tuner_output() + tuner_output_size()) == output);
  std::int32_t composite = 0;
  while (std::strcmp(kTunerViews[composite].name, "composite") != 0) {
    ++composite;
  }
  tuner_update(position[0][0].c_str(), position[0][1].c_str(), min.c_str(), max.c_str(), composite,
               splitAt);
  const TunerResult& drawn = *tuner_update(position[1][0].c_str(), position[1][1].c_str(),
                                           min.c_str(), max.c_str(), composite, splitAt);
  check(drawn.outcome == kComposited);
  const std::int32_t width = drawn.width;
  const std::int32_t height = drawn.height;
  check(width == tuner_width(kSlotBackground) && height == tuner_height(kSlotBackground));
  // Where the output's pixels are, as its header (the background's) says.
  bluekey::ByteSource source = bluekey::memorySource(output.data(), output.size());
  bluekey::BitmapHeader header;
  bluekey::BitmapLayout layout;
  bluekey::readHeader(source, header);
  check(bluekey::describeBitmap(header, layout).empty());
  const std::uint8_t* view = tuner_view();
  for (std::int32_t row = 0; row < height; ++row) {
    const std::uint8_t* in =
        output.data() + layout.pixelOffset + std::size_t(height - 1 - row) * layout.stride;
    const std::uint8_t* out = view + std::size_t(row) * std::size_t(width) * 4;
    for (std::int32_t k = 0; k < width; ++k, in += 3, out += 4) {
      check(out[0] == in[2] && out[1] == in[1] && out[2] == in[0] && out[3] == 255);
    }
  }
  return 0;
}
