// The suggestion reads the foreground as a keyer's eyedropper would, in cells of a few pixels
// (suggest/cells.h):
//
// - The backdrop is what the border reaches through cells of the backdrop's hue, about as blue as
//   its light (a surface fitted over the frame) makes it there.
// - Soft matter is what the backdrop reaches further through cells that it shows through: hair and
//   fur (rough cells a good part as blue as the backdrop, next to it) and veils and smoke (cells
//   whose colour is a mix of the backdrop's light and a light colour).
// - The subject is what lies a margin inside the rest, the margin as wide as its edge is measured
//   to be soft; the pixels between are its edge.
//
// Each pixel is then sampled with the opacity it should have: 0 on the backdrop, 255 in the
// subject, and, on soft matter and the edge, the opacity that makes its blueness a mix of the
// matter's (the subject's next to its edge, grey for a veil) and the backdrop's light there, but
// for a pixel of the edge as blue as the subject's own pixels often are, which is opaque. A
// pixel of the backdrop well less blue than the backdrop around it is a strand of hair over it,
// sampled so too. The subject's pixels at least as blue as the backdrop make the patches that no
// pair keys (suggest/blue_patches.cpp).
#include "suggest/analysis.h"

#include <algorithm>
#include <cmath>

#include "keying.h"
#include "suggest/cells.h"

namespace bluekey {

namespace {

using namespace suggest;

// How rough the backdrop is: the median over its cells of how much a pixel's blueness differs from
// the next's, in quarters of a level (1.13 times the spread of its noise). -1 without memory.
std::int32_t backdropRoughness(const Cells& cells) {
  constexpr std::int32_t kMost = 2048;
  std::unique_ptr<std::uint64_t[]> count = allocate<std::uint64_t>(kMost);
  if (!count) {
    return -1;
  }
  std::fill(count.get(), count.get() + kMost, 0);
  std::uint64_t total = 0;
  for (std::int64_t i = 0; i < cells.columns * cells.rows; ++i) {
    if (cells.kind[i] == kBackdrop) {
      ++count[std::clamp<std::int32_t>(cells.rough[i], 0, kMost - 1)];
      ++total;
    }
  }
  std::int32_t median = 0;
  for (std::uint64_t seen = 0; median < kMost - 1 && 2 * (seen + count[median]) < total; ++median) {
    seen += count[median];
  }
  return median;
}

// How far in from where the backdrop ends the subject is sure, in pixels, by how soft its edge
// is: the cells (next to the backdrop, up to the widest margin in) whose blueness lies in the
// middle half of the way from the subject's to the backdrop's light there, in pixels per pixel of
// the line where the backdrop ends, are the edge's width. A blurred edge is opaque to within a few
// hundredths about one and a half widths in from its middle, and a pixel more allows for where
// the backdrop's cells stop.
std::int64_t edgeMargin(const Cells& cells, std::int32_t subject, const Tuning& tuning) {
  std::uint64_t mixed = 0;
  std::uint64_t boundary = 0;
  const std::int64_t most = cellsOf(cells, tuning.mostMargin);
  for (std::int64_t i = 0; i < cells.columns * cells.rows; ++i) {
    if (outside(cells.kind[i]) || cells.distance[i] > most) {
      continue;
    }
    boundary += cells.distance[i] == 1;
    const std::int32_t quarter = (cells.light[i] - subject) / 4;
    mixed += cells.blue[i] > subject + quarter && cells.blue[i] < cells.light[i] - quarter;
  }
  if (boundary == 0) {
    return tuning.leastMargin;
  }
  // edgeTimes2 / 2 * mixed / boundary + 1 pixels, with mixed in cells of size^2 pixels and the
  // boundary in cells of size pixels; rounded.
  const std::uint64_t size = std::uint64_t(cells.size);
  const std::uint64_t margin =
      (std::uint64_t(tuning.edgeTimes2) * mixed * size + 3 * boundary) / (2 * boundary);
  return std::clamp<std::int64_t>(std::int64_t(std::min<std::uint64_t>(margin, 1000)),
                                  tuning.leastMargin, tuning.mostMargin);
}

// Takes for soft matter the cells of the subject that the backdrop reaches through cells it shows
// through: kSoft for hair and fur, kSoftGrey for a veil or smoke. `neutral` is the blueness of
// the matter where the backdrop does not show through it.
void findSoftMatter(Cells& cells, std::int32_t neutral, std::int32_t roughness,
                    const Tuning& tuning) {
  const std::int64_t count = cells.columns * cells.rows;
  // The backdrop's mean colour (red, green, blue), and the direction across the plane of its
  // mixes with greys.
  double sum[3] = {};
  std::uint64_t backdrop = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    if (cells.kind[i] == kBackdrop) {
      sum[0] += cells.blueByte[i];
      sum[1] += cells.blue[i];
      sum[2] += cells.tint[i];
      ++backdrop;
    }
  }
  const auto colourOf = [](double blueByte, double blue, double tint, double(&rgb)[3]) {
    rgb[0] = blueByte - blue + tint / 2;
    rgb[1] = blueByte - blue - tint / 2;
    rgb[2] = blueByte;
  };
  const double cellsOfBackdrop = double(std::max<std::uint64_t>(backdrop, 1));
  double back[3];
  colourOf(sum[0] / cellsOfBackdrop, sum[1] / cellsOfBackdrop, sum[2] / cellsOfBackdrop, back);
  const double backBlue = std::max(1.0, back[2] - (back[0] + back[1]) / 2);
  double across[3] = {back[2] - back[1], back[0] - back[2], back[1] - back[0]};
  const double length =
      std::sqrt(across[0] * across[0] + across[1] * across[1] + across[2] * across[2]);
  for (double& a : across) {
    a = length > 0 ? a / length : 0;
  }
  const std::int64_t roughReach = cellsOf(cells, tuning.roughReach);
  // 1 where the backdrop shows through rough matter, 2 where through light matter.
  std::uint8_t* pass = cells.distance.get();  // read for each cell before it is written
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int32_t light = cells.light[i];
    if (cells.kind[i] != kSubject ||
        (cells.blue[i] - neutral) * 256 < (light - neutral) * tuning.softShare) {
      pass[i] = 0;
      continue;
    }
    const bool rough =
        cells.rough[i] * 10 >= roughness * tuning.roughTimes && cells.distance[i] <= roughReach;
    // The cell as a mix of the backdrop's light there and a colour of no blueness: how much of the
    // light shows through, and that colour.
    double rgb[3];
    colourOf(cells.blueByte[i], cells.blue[i], cells.tint[i], rgb);
    const double through =
        std::clamp(double(cells.blue[i]) / double(light), 0.0, tuning.mostThrough);
    double matter[3];
    bool possible = true;
    // The colour mixed in is read less surely the more of the light shows through.
    const double off = tuning.gamutOff + tuning.gamutScaled * through / (1 - through);
    for (int c = 0; c < 3; ++c) {
      matter[c] = (rgb[c] - through * back[c] * double(light) / backBlue) / (1 - through);
      possible = possible && matter[c] >= -off && matter[c] <= 255 + off;
    }
    const bool veil =
        possible &&
        std::abs(rgb[0] * across[0] + rgb[1] * across[1] + rgb[2] * across[2]) <=
            std::max<double>(tuning.hueOff, tuning.matterHue * (1 - through)) &&
        matter[0] + matter[1] + matter[2] >= 3.0 * (tuning.veilGrey - off + tuning.gamutOff);
    pass[i] = std::uint8_t((rough ? 1 : 0) | (veil ? 2 : 0));
  }
  spread(cells, pass, kSoft);
  for (std::int64_t i = 0; i < count; ++i) {
    if (cells.kind[i] == kSoft && pass[i] == 2) {
      cells.kind[i] = kSoftGrey;
    }
  }
}

// The opacity that makes blueness `v` a mix of the matter's (`matter`) and the backdrop's light
// (`light`), 0..255.
std::int32_t mixOpacity(std::int32_t v, std::int32_t light, std::int32_t matter) {
  if (light <= matter) {
    return v >= light ? 0 : 255;
  }
  return std::clamp((light - v) * 255 / (light - matter), 0, 255);
}

// What the pass over the pixels gathers besides the samples.
struct Gathered {
  std::uint64_t backdrop[kLevels] = {};  // the backdrop's pixels by blueness
  std::uint64_t partOpacity = 0;         // the opacities of the rest but the sure subject, summed
};

// Which levels of blueness the subject's own pixels have, where a pixel of its edge is taken for
// the subject's rather than a mix: those that the sure subject's pixels (every sampleStep-th of
// every sampleStep-th row) hold at least denseShare thousandths as often as its commonest.
void subjectLevels(const SuggestPixels& fg, const Cells& cells, std::int64_t sampleStep,
                   const Tuning& tuning, std::uint8_t (&own)[kLevels]) {
  std::uint64_t count[kLevels] = {};
  for (std::int64_t row = 0; row < fg.height; row += sampleStep) {
    const std::uint8_t* line = fg.rows + row * fg.stride;
    const std::uint8_t* kind = cells.kind.get() + (row / cells.size) * cells.columns;
    for (std::int64_t column = 0; column < cells.columns; ++column) {
      if (!sure(kind[column])) {
        continue;
      }
      const std::int64_t end = std::min(fg.width, (column + 1) * cells.size);
      for (std::int64_t x = column * cells.size; x < end; x += sampleStep) {
        const std::uint8_t* p = line + 3 * x;
        ++count[bluenessLevel(blueness(p[0], p[1], p[2]))];
      }
    }
  }
  const std::uint64_t most = *std::max_element(count, count + kLevels);
  for (std::int32_t i = 0; i < kLevels; ++i) {
    own[i] = count[i] > 0 && count[i] * 1000 >= most * tuning.denseShare;
  }
}

// The backdrop's level around cell `i` (column `column`, row `row` of the cells): the bluest of
// the cell and the cells two away, where a strand through the cell is not.
std::int32_t backdropAround(const Cells& cells, std::int64_t i, std::int64_t column,
                            std::int64_t row) {
  std::int32_t level = cells.blue[i];
  if (column >= 2) {
    level = std::max<std::int32_t>(level, cells.blue[i - 2]);
  }
  if (column + 2 < cells.columns) {
    level = std::max<std::int32_t>(level, cells.blue[i + 2]);
  }
  if (row >= 2) {
    level = std::max<std::int32_t>(level, cells.blue[i - 2 * cells.columns]);
  }
  if (row + 2 < cells.rows) {
    level = std::max<std::int32_t>(level, cells.blue[i + 2 * cells.columns]);
  }
  return level;
}

// Samples the pixels by what each one's cell was taken for: every sampleStep-th pixel of every
// sampleStep-th row (every rowStep-th on the backdrop), each standing for the pixels around it.
// `subject` is the subject's blueness next to its edge and `own` the levels of the subject's own
// pixels (subjectLevels); `noise` the backdrop's noise's spread, in quarters. Sets each sure
// cell's top.
void sample(const SuggestPixels& fg, Cells& cells, std::int32_t subject,
            const std::uint8_t (&own)[kLevels], std::int32_t noise, std::int64_t sampleStep,
            const Tuning& tuning, PairSamples& samples, Gathered& gathered) {
  const std::uint64_t backdropWeight = std::uint64_t(cells.rowStep * cells.rowStep);
  const std::uint64_t weight = std::uint64_t(sampleStep * sampleStep);
  const std::int32_t strand = std::max(tuning.strandLeast, noise * tuning.strandTenths / 40);
  std::fill(cells.top.get(), cells.top.get() + cells.columns * cells.rows, std::int16_t{-256});
  for (std::int64_t row = 0; row < fg.height; row += sampleStep) {
    const std::uint8_t* line = fg.rows + row * fg.stride;
    const std::int64_t cellRow = row / cells.size;
    const bool backdropRow = row % cells.rowStep == 0;
    for (std::int64_t column = 0; column < cells.columns; ++column) {
      const std::int64_t i = cellRow * cells.columns + column;
      const std::int64_t end = std::min(fg.width, (column + 1) * cells.size);
      const std::uint8_t kind = cells.kind[i];
      if (kind == kBackdrop) {
        if (!backdropRow) {
          continue;
        }
        const std::int32_t level = backdropAround(cells, i, column, cellRow);
        for (std::int64_t x = column * cells.size; x < end; x += cells.rowStep) {
          const std::uint8_t* p = line + 3 * x;
          const std::int32_t v = blueness(p[0], p[1], p[2]);
          if (v < level - strand) {
            // A strand over the backdrop, of the subject's colour.
            const std::int32_t o = mixOpacity(v, level, subject);
            samples.count[bluenessLevel(v)][targetStep(o)] += backdropWeight;
            gathered.partOpacity += std::uint64_t(o) * backdropWeight;
          } else {
            samples.count[bluenessLevel(v)][0] += backdropWeight;
            gathered.backdrop[bluenessLevel(v)] += backdropWeight;
          }
        }
      } else if (!sure(kind)) {
        const std::int32_t light = cells.light[i];
        const std::int32_t matter = kind == kSoftGrey ? 0 : subject;
        std::int32_t top = cells.top[i];
        for (std::int64_t x = column * cells.size; x < end; x += sampleStep) {
          const std::uint8_t* p = line + 3 * x;
          const std::int32_t v = blueness(p[0], p[1], p[2]);
          top = std::max(top, v);
          const std::int32_t o =
              kind == kEdge && own[bluenessLevel(v)] ? 255 : mixOpacity(v, light, matter);
          samples.count[bluenessLevel(v)][targetStep(o)] += weight;
          gathered.partOpacity += std::uint64_t(o) * weight;
        }
        cells.top[i] = std::int16_t(top);
      } else {
        std::int32_t top = cells.top[i];
        for (std::int64_t x = column * cells.size; x < end; x += sampleStep) {
          const std::uint8_t* p = line + 3 * x;
          const std::int32_t v = blueness(p[0], p[1], p[2]);
          samples.count[bluenessLevel(v)][kTargets - 1] += weight;
          top = std::max(top, v);
        }
        cells.top[i] = std::int16_t(top);
      }
    }
  }
}

bool analyseWithBackdrop(const SuggestPixels& fg, Cells& cells, const Tuning& tuning,
                         SuggestAnalysis& analysis) {
  const std::int64_t count = cells.columns * cells.rows;
  const std::int32_t roughness = backdropRoughness(cells);
  if (roughness < 0) {
    return false;  // a backdrop taken for one without grain would be read otherwise
  }
  const std::int32_t noise = roughness * 100 / 113;  // the noise's spread, in quarters
  // The subject's blueness at first: the median of its cells two or more cells in from the
  // backdrop. Then the edge's width, which soft matter does not change; soft matter, through
  // which the backdrop shows as through grey; the margin in from both; the subject's blueness
  // next to its edge.
  measureDistances(
      cells, std::max(cellsOf(cells, tuning.mostMargin), cellsOf(cells, tuning.roughReach)) + 1);
  const std::int32_t first = shareOf(
      cells, cells.blue.get(), 500,
      [&](std::int64_t i) {
        return cells.kind[i] == kSubject && cells.distance[i] >= tuning.firstDepth;
      },
      shareOf(
          cells, cells.blue.get(), 500, [&](std::int64_t i) { return cells.kind[i] == kSubject; },
          0));
  const std::int64_t margin = cellsOf(cells, edgeMargin(cells, first, tuning));
  findSoftMatter(cells, std::min(first, 0), roughness, tuning);
  measureDistances(cells, margin + 2);
  for (std::int64_t i = 0; i < count; ++i) {
    std::uint8_t& kind = cells.kind[i];
    const std::int64_t d = cells.distance[i];
    if (kind == kBackdrop) {
      kind = d == 1 ? kBackdropEdge : kBackdrop;
    } else if (!outside(kind)) {
      kind = d <= margin ? kEdge : d == margin + 1 ? kRim : kSubject;
    }
  }
  const std::int32_t subject = shareOf(
      cells, cells.blue.get(), 500, [&](std::int64_t i) { return cells.kind[i] == kRim; },
      shareOf(
          cells, cells.blue.get(), 500, [&](std::int64_t i) { return sure(cells.kind[i]); },
          first));

  analysis.samples.reset(new (std::nothrow) PairSamples);
  std::unique_ptr<Gathered> gathered(new (std::nothrow) Gathered);
  if (!analysis.samples || !gathered) {
    return false;
  }
  // Large pictures are sampled on every other pixel of every other row, or sparser.
  const std::int64_t sampleStep = cells.rowStep >= 4 ? cells.rowStep / 2 : 1;
  std::uint8_t own[kLevels];
  subjectLevels(fg, cells, sampleStep, tuning, own);
  sample(fg, cells, subject, own, noise, sampleStep, tuning, *analysis.samples, *gathered);
  // The subject's size: its sure cells' pixels, and the rest by their opacity.
  std::uint64_t sureSize = 0;
  for (std::int64_t y = 0; y < cells.rows; ++y) {
    const std::int64_t height = std::min(fg.height, (y + 1) * cells.size) - y * cells.size;
    for (std::int64_t x = 0; x < cells.columns; ++x) {
      if (sure(cells.kind[y * cells.columns + x])) {
        sureSize +=
            std::uint64_t(height * (std::min(fg.width, (x + 1) * cells.size) - x * cells.size));
      }
    }
  }
  analysis.subjectPixels = sureSize + (gathered->partOpacity + 127) / 255;
  // The subject's patches at least as blue as the backdrop's floor, large enough to see, but for
  // gaps.
  const std::int32_t floor = quantile(gathered->backdrop, tuning.floorShare, 255);
  PixelRuns blue;
  if (!findBlue(fg, cells, floor, sampleStep, blue) ||
      !keepPatches(blue, visiblePatchPixels(analysis.subjectPixels), analysis.overlap) ||
      !dropGaps(fg, cells, floor, noise, tuning, analysis.overlap)) {
    return false;
  }
  // A patch's pixels are the subject's, whole, even where they lie in its edge and were counted by
  // their opacity (as blue as the backdrop, next to none): the subject holds at least its sure
  // part and them, so that the share warned of is never more than all of it.
  std::uint64_t inEdge = 0;
  for (std::int64_t r = 0; r < analysis.overlap.count; ++r) {
    const PixelRun& run = analysis.overlap.runs[r];
    const std::int64_t cellRow = run.row / cells.size;
    for (std::int64_t x = run.first / cells.size; x * cells.size < run.end; ++x) {
      if (!sure(cells.kind[cellRow * cells.columns + x])) {
        inEdge += std::uint64_t(std::min<std::int64_t>(run.end, (x + 1) * cells.size) -
                                std::max<std::int64_t>(run.first, x * cells.size));
      }
    }
  }
  analysis.subjectPixels = std::max(analysis.subjectPixels, sureSize + inEdge);
  return true;
}

}  // namespace

bool analyse(const SuggestPixels& fg, SuggestAnalysis& analysis) {
  analysis = SuggestAnalysis{};
  if (fg.rows == nullptr || fg.width <= 0 || fg.height <= 0 || fg.stride < 3 * fg.width) {
    return false;
  }
  analysis.width = fg.width;
  analysis.height = fg.height;
  Cells cells;
  if (!measureCells(fg, cells)) {
    analysis.noMemory = true;
    return false;
  }
  analysis.backdropFound = findBackdrop(cells, kTuning);
  if (analysis.backdropFound) {
    if (!analyseWithBackdrop(fg, cells, kTuning, analysis)) {
      analysis = SuggestAnalysis{};
      analysis.noMemory = true;
      return false;
    }
  } else {
    // No blue on the border: the histogram alone is all there is to go by.
    analysis.histogram = allocate<std::uint32_t>(kLevels);
    if (!analysis.histogram) {
      analysis = SuggestAnalysis{};
      analysis.noMemory = true;
      return false;
    }
    std::fill(analysis.histogram.get(), analysis.histogram.get() + kLevels, 0u);
    for (std::int64_t row = 0; row < fg.height; ++row) {
      countBlueness(fg.rows + row * fg.stride, std::size_t(fg.width), analysis.histogram.get());
    }
  }
  analysis.read = true;
  return true;
}

}  // namespace bluekey
