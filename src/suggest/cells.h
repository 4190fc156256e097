// The suggestion's view of a foreground: the picture in cells of a few pixels and what each cell
// was taken for (suggest/tuning.h holds the constants that decide it). Shared by the files of the
// analysis (suggest/cells.cpp, suggest/analysis.cpp, suggest/blue_patches.cpp); not for outside
// them.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "keying.h"
#include "suggest/analysis.h"
#include "suggest/tuning.h"

namespace bluekey::suggest {

inline constexpr std::int32_t kLevels = std::int32_t(kBluenessLevels);

template <typename T>
std::unique_ptr<T[]> allocate(std::int64_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[std::size_t(count)]);
}

// What a cell was taken for.
enum Kind : std::uint8_t {
  kBackdrop,      // the backdrop
  kBackdropEdge,  // the backdrop next to the rest, which the edge reaches into
  kSoftGrey,      // a light soft matter (a veil, smoke) the backdrop shows through
  kSoft,          // other soft matter (hair, fur) the backdrop shows through
  kEdge,          // the subject's edge
  kRim,           // the subject next to its edge
  kSubject,       // the subject farther in
};
// The backdrop and soft matter, against the subject.
inline bool outside(std::uint8_t kind) {
  return kind <= kSoft;
}
// Surely the subject.
inline bool sure(std::uint8_t kind) {
  return kind >= kRim;
}

// The picture in cells of `size` x `size` pixels.
struct Cells {
  std::int64_t size = 1;
  // Large cells are measured on every rowStep-th pixel of every rowStep-th row, and the backdrop
  // sampled so: a large picture is read about once in all.
  std::int64_t rowStep = 1;
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  // Each cell's mean over its 3 x 3 neighbourhood of: its blueness; its likeness, its blueness
  // over its blue (in 256ths; -1 for black or no blueness); how rough it is, the difference in
  // blueness of its pixels from the next (in quarters); its blue bytes; its red less its green.
  std::unique_ptr<std::int16_t[]> blue;
  std::unique_ptr<std::int16_t[]> likeness;
  std::unique_ptr<std::int16_t[]> rough;
  std::unique_ptr<std::int16_t[]> blueByte;
  std::unique_ptr<std::int16_t[]> tint;
  // The backdrop's light there: the blueness the surface fitted to the backdrop gives it.
  std::unique_ptr<std::int16_t[]> light;
  // The most blueness of its pixels sampled (the subject's cells and its edge's only).
  std::unique_ptr<std::int16_t[]> top;
  // What each cell was taken for (a Kind), and its distance in cells from the other side.
  std::unique_ptr<std::uint8_t[]> kind;
  std::unique_ptr<std::uint8_t[]> distance;
  std::unique_ptr<std::int32_t[]> queue;  // room for every cell, for floods
};

// Measures the foreground in cells (at most about a million). False without memory.
bool measureCells(const SuggestPixels& fg, Cells& cells);

// Takes the cells reached from the border through backdrop-like cells for the backdrop, those of
// them well under the light fitted to it for grey soft matter, and the rest for the subject; sets
// each cell's light. False when the border shows no blue at all.
bool findBackdrop(Cells& cells, const Tuning& tuning);

// Takes for `to` every cell that `pass` (a flag for each cell) lets through and that is reached
// through such cells (4 neighbours) from the backdrop and soft matter.
void spread(Cells& cells, const std::uint8_t* pass, std::uint8_t to);

// Each cell's distance in cells (8 neighbours) from the nearest cell on the other side (the
// backdrop and soft matter against the rest), up to `most`; 255 beyond.
void measureDistances(Cells& cells, std::int64_t most);

// A width of `pixels` in whole cells, at least one.
std::int64_t cellsOf(const Cells& cells, std::int64_t pixels);

// The blueness that all but `share` (in thousandths) of the histogram's pixels (kLevels counts)
// reach; `fallback` when it is empty.
std::int32_t quantile(const std::uint64_t* histogram, std::uint64_t share, std::int32_t fallback);

// The value that `share` (in thousandths) of the cells for which `in` holds reach or pass not;
// `fallback` when there are none.
template <typename In>
std::int32_t shareOf(const Cells& cells, const std::int16_t* value, std::uint64_t share, In in,
                     std::int32_t fallback) {
  std::uint64_t histogram[kLevels] = {};
  for (std::int64_t i = 0; i < cells.columns * cells.rows; ++i) {
    if (in(i)) {
      ++histogram[bluenessLevel(value[i] < -255 ? -255 : value[i] > 255 ? 255 : value[i])];
    }
  }
  return quantile(histogram, share, fallback);
}

// The runs of the sure subject's pixels at least as blue as `floor`, in the cells whose sampled
// pixels reach it (and, where not every pixel was sampled, the cells around them). False without
// memory.
bool findBlue(const SuggestPixels& fg, const Cells& cells, std::int32_t floor,
              std::int64_t sampleStep, PixelRuns& runs);

// Drops the patches that are the backdrop seen through a gap in the subject, or the noise's
// peaks; `noise` is the spread of the backdrop's noise, in quarters of a level. False without
// memory.
bool dropGaps(const SuggestPixels& fg, const Cells& cells, std::int32_t floor, std::int32_t noise,
              const Tuning& tuning, PixelRuns& patches);

}  // namespace bluekey::suggest
