// The suggestion reads the foreground as a keyer's eyedropper would. The backdrop is what the
// border reaches through cells of the backdrop's hue, about as blue as its light (fitted over the
// frame) makes it there; the subject is what lies a margin inside the rest, the margin as wide as
// the edge is measured to be soft; the pixels between are edges and hair. Every pair is scored on
// those samples: the backdrop keyed transparent, the subject opaque, a pixel between at the opacity
// its blueness gives as a mix of the two. The pair with the least error is the suggestion. A
// picture whose border holds no blue at all falls back to a rule on the blueness histogram alone.
#include "suggest.h"

#include <algorithm>
#include <memory>
#include <new>

namespace bluekey {

namespace {

constexpr int kLevels = int(kBluenessLevels);

// The backdrop's foot is where its count falls under this share of its peak's.
constexpr std::uint64_t kFootShare = 20;  // 1/20
// The subject ends where its count falls under 3/2 of the floor of the edge plateau.
constexpr std::uint64_t kPlateauTimes2 = 3;

// Thresholds from the foreground's blueness histogram alone. The backdrop is the bluest large peak:
// thdmax goes to its foot on the less blue side, so that all of it keys transparent. thdmin goes to
// where the subject's own pixels end and the thin plateau of edge pixels between the two begins, so
// that the ramp spans the edges.
Suggestion fromHistogram(const std::uint32_t (&histogram)[kBluenessLevels]) {
  Suggestion s;
  if (std::all_of(histogram + bluenessLevel(1), histogram + kLevels,
                  [](std::uint32_t n) { return n == 0; })) {
    return s;
  }
  // Counts smoothed over five levels, so that noise in a sparse histogram makes no peak or foot.
  std::uint64_t count[kLevels] = {};
  for (int i = 0; i < kLevels; ++i) {
    for (int j = std::max(i - 2, 0); j <= std::min(i + 2, kLevels - 1); ++j) {
      count[i] += histogram[j];
    }
  }
  auto at = [&count](int blueness) { return count[bluenessLevel(blueness)]; };

  // The backdrop: the bluest large mass, the level of blueness 1..255 with the most count x
  // blueness, so that the many near-grey pixels of a subject do not pass for it.
  int backdrop = 1;
  for (int b = 2; b <= 255; ++b) {
    if (at(b) * std::uint64_t(b) > at(backdrop) * std::uint64_t(backdrop)) {
      backdrop = b;
    }
  }
  // thdmax: the first level below the backdrop's peak where its count falls under a twentieth of
  // the peak's. Every level of the backdrop, with its falloff and noise, then keys transparent: a
  // backdrop pixel left slightly opaque shows as a speck.
  int thdmax = backdrop;
  while (thdmax > 1 && at(thdmax) * kFootShare >= at(backdrop)) {
    --thdmax;
  }
  // Below the foot the backdrop's tail thins out down to a valley, where the edge pixels are; the
  // subject is the most frequent blueness below that valley. The least count between the two is
  // the floor of the plateau of edge pixels.
  int valley = thdmax;
  while (valley > -255 && at(valley - 1) <= at(valley)) {
    --valley;
  }
  int subject = -255;
  for (int b = -254; b < valley; ++b) {
    if (at(b) > at(subject)) {
      subject = b;
    }
  }
  std::uint64_t floor = at(valley);
  for (int b = subject; b < valley; ++b) {
    floor = std::min(floor, at(b));
  }
  // thdmin: the first level above the subject's peak where its count comes down to the plateau.
  // An edge pixel's blueness lies between its subject's and the backdrop's in proportion to its
  // opacity, so a ramp from where the subject ends to where the backdrop begins follows it; a
  // subject pixel inside the ramp loses opacity, so the ramp starts no lower.
  const std::uint64_t plateau = std::max<std::uint64_t>(floor, 1) * kPlateauTimes2;
  int thdmin = subject;
  while (thdmin < thdmax && at(thdmin) * 2 >= plateau) {
    ++thdmin;
  }
  s.found = true;
  s.thdmin = std::clamp(thdmin, 0, thdmax - 1);
  s.thdmax = thdmax;
  return s;
}

// The picture in cells of `size` x `size` pixels, each with its backdrop-likeness: its blueness
// over its blue, in 256ths. The backdrop's light falls off towards the corners and its wrinkles
// shade it, but it keeps its hue, so that this ratio stays close to the same over all of it, where
// a grey or coloured subject's is far lower.
struct Cells {
  std::int64_t size = 1;
  // Large cells are measured on every rowStep-th pixel of every rowStep-th row, and the backdrop
  // sampled so: a large picture is read about once in all.
  std::int64_t rowStep = 1;
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  std::unique_ptr<std::int16_t[]> likeness;
  std::unique_ptr<std::int16_t[]> blue;  // the mean blueness
  // What each cell was taken for (a Kind), and its distance in cells from the other side.
  std::unique_ptr<std::uint8_t[]> kind;
  std::unique_ptr<std::uint8_t[]> distance;
};

enum Kind : std::uint8_t { kBackdrop, kBackdropEdge, kSubjectEdge, kSubject, kSubjectRim };

// The tuned constants, chosen on the tune set of the suggestion's bench.
struct Tuning {
  // A cell is backdrop-like when its likeness is at least this share (in 256ths) of the border's
  // bluest tenth.
  std::int32_t floodShare = 150;
  // At first, a cell is backdrop-like when it is also at least this share (in 256ths) as blue as
  // the border's bluest tenth; then when it is this share as blue as the backdrop's light there.
  std::int32_t firstShare = 150;
  std::int32_t lightShare = 180;
  // The subject is sure this many pixels in from where the backdrop ends, at first; then
  // edgeTimes2 / 2 times the width its edge is measured to have, plus one pixel, within these
  // bounds.
  std::int64_t subjectMargin = 4;
  std::int64_t edgeTimes2 = 3;
  std::int64_t leastMargin = 2;
  std::int64_t mostMargin = 16;
  // The blueness of the subject (its rim's, next to the edge) and of the backdrop that a pixel
  // between mixes: these quantiles (in thousandths) of their samples.
  std::uint64_t subjectQuantile = 500;
  std::uint64_t backdropQuantile = 500;
};
constexpr Tuning kTuning;

// At most this many cells, whatever the picture's size.
constexpr std::int64_t kMostCells = std::int64_t{1} << 20;

template <typename T>
std::unique_ptr<T[]> allocate(std::int64_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[std::size_t(count)]);
}

// The subject's cells are sampled by their distance from the backdrop, in rings up to one past
// the widest margin in cells and one for those farther in.
constexpr std::int64_t kRings = kTuning.mostMargin + 3;

// The blueness histograms of the samples.
struct Samples {
  std::uint64_t backdrop[kLevels] = {};    // pixels surely of the backdrop
  std::uint64_t edge[kLevels] = {};        // pixels between
  std::uint64_t subject[kLevels] = {};     // pixels surely of the subject
  std::uint64_t subjectRim[kLevels] = {};  // those next to the edge
  // The backdrop's cells next to the subject (ring 0) and the subject's by distance in cells.
  std::uint64_t ring[kRings][kLevels] = {};
  bool backdropFound = false;
};

// `value` of each cell replaced by the mean over its 3 x 3 neighbourhood (those within the
// frame). False without memory.
bool smooth(const Cells& cells, std::int16_t* value) {
  std::unique_ptr<std::int32_t[]> across = allocate<std::int32_t>(cells.columns * cells.rows);
  if (!across) {
    return false;
  }
  const std::int64_t w = cells.columns;
  for (std::int64_t y = 0; y < cells.rows; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      std::int32_t sum = value[y * w + x];
      sum += x > 0 ? value[y * w + x - 1] : value[y * w + x];
      sum += x + 1 < w ? value[y * w + x + 1] : value[y * w + x];
      across[y * w + x] = sum;
    }
  }
  for (std::int64_t y = 0; y < cells.rows; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      std::int32_t sum = across[y * w + x];
      sum += y > 0 ? across[(y - 1) * w + x] : across[y * w + x];
      sum += y + 1 < cells.rows ? across[(y + 1) * w + x] : across[y * w + x];
      value[y * w + x] = std::int16_t(sum / 9);
    }
  }
  return true;
}

// The cells' likeness. False without memory.
bool measureCells(const SuggestPixels& fg, Cells& cells) {
  std::int64_t size = std::max<std::int64_t>(1, std::min(fg.width, fg.height) / 256);
  while (((fg.width + size - 1) / size) * ((fg.height + size - 1) / size) > kMostCells) {
    ++size;
  }
  cells.size = size;
  cells.columns = (fg.width + size - 1) / size;
  cells.rows = (fg.height + size - 1) / size;
  cells.rowStep = std::max<std::int64_t>(1, size / 2);
  const std::int64_t count = cells.columns * cells.rows;
  cells.likeness = allocate<std::int16_t>(count);
  cells.blue = allocate<std::int16_t>(count);
  cells.kind = allocate<std::uint8_t>(count);
  cells.distance = allocate<std::uint8_t>(count);
  std::unique_ptr<std::int64_t[]> sums = allocate<std::int64_t>(2 * cells.columns);
  if (!cells.likeness || !cells.blue || !cells.kind || !cells.distance || !sums) {
    return false;
  }
  for (std::int64_t cellRow = 0; cellRow < cells.rows; ++cellRow) {
    std::fill(sums.get(), sums.get() + 2 * cells.columns, 0);
    const std::int64_t lastRow = std::min(fg.height, (cellRow + 1) * size);
    std::int64_t rowsRead = 0;
    for (std::int64_t row = cellRow * size; row < lastRow; row += cells.rowStep, ++rowsRead) {
      const std::uint8_t* line = fg.rows + row * fg.stride;
      for (std::int64_t column = 0; column < cells.columns; ++column) {
        const std::int64_t end = std::min(fg.width, (column + 1) * size);
        std::int64_t blueSum = 0;
        std::int64_t bluenessSum = 0;
        for (std::int64_t x = column * size; x < end; x += cells.rowStep) {
          const std::uint8_t* p = line + 3 * x;
          blueSum += p[0];
          bluenessSum += blueness(p[0], p[1], p[2]);
        }
        sums[2 * column] += bluenessSum;
        sums[2 * column + 1] += blueSum;
      }
    }
    for (std::int64_t column = 0; column < cells.columns; ++column) {
      const std::int64_t v = sums[2 * column];
      const std::int64_t b = sums[2 * column + 1];
      // Black has no hue to go by: it is taken for the subject.
      const std::int64_t pixels =
          rowsRead *
          ((std::min(fg.width, (column + 1) * size) - column * size + cells.rowStep - 1) /
           cells.rowStep);
      cells.blue[cellRow * cells.columns + column] = std::int16_t(v / pixels);
      cells.likeness[cellRow * cells.columns + column] =
          std::int16_t(b <= 8 * pixels || v <= 0 ? -1 : v * 256 / b);
    }
  }
  // Each cell's values as the mean of its 3 x 3 neighbourhood's, so that a single noisy pixel
  // neither stops nor carries the search for the backdrop.
  return smooth(cells, cells.blue.get()) && smooth(cells, cells.likeness.get());
}

// The backdrop's blueness over the frame, as its light falls off: a quadratic surface in the
// cells' position (from -1/2 to 1/2 across the frame).
struct Light {
  double term[6] = {};
  double at(double u, double v) const {
    return term[0] + term[1] * u + term[2] * v + term[3] * u * u + term[4] * u * v +
           term[5] * v * v;
  }
};

// Where cell `i` of `count` lies across the frame, from -1/2 to 1/2.
double across(std::int64_t i, std::int64_t count) {
  return (double(i) + 0.5) / double(count) - 0.5;
}

// The surface nearest (least squares) to the blueness of the cells taken for the backdrop. False
// when they do not settle one.
bool fitLight(const Cells& cells, Light& light) {
  double a[6][7] = {};
  // The terms are 1, u, v, u^2, uv, v^2: the powers of u and of v in each.
  constexpr int kU[6] = {0, 1, 0, 2, 1, 0};
  constexpr int kV[6] = {0, 0, 1, 0, 1, 2};
  for (std::int64_t y = 0; y < cells.rows; ++y) {
    // A row's sums of the powers of u, alone and times the blueness, then each term's product.
    double power[5] = {};
    double blue[3] = {};
    for (std::int64_t x = 0; x < cells.columns; ++x) {
      const std::int64_t i = y * cells.columns + x;
      if (cells.kind[i] != kBackdrop) {
        continue;
      }
      const double u = across(x, cells.columns);
      const double b = cells.blue[i];
      power[0] += 1;
      power[1] += u;
      power[2] += u * u;
      power[3] += u * u * u;
      power[4] += u * u * u * u;
      blue[0] += b;
      blue[1] += u * b;
      blue[2] += u * u * b;
    }
    if (power[0] == 0) {
      continue;
    }
    const double v = across(y, cells.rows);
    const double vPower[5] = {1, v, v * v, v * v * v, v * v * v * v};
    for (int r = 0; r < 6; ++r) {
      for (int c = r; c < 6; ++c) {
        a[r][c] += vPower[kV[r] + kV[c]] * power[kU[r] + kU[c]];
      }
      a[r][6] += vPower[kV[r]] * blue[kU[r]];
    }
  }
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < r; ++c) {
      a[r][c] = a[c][r];
    }
  }
  if (a[0][0] < 12) {
    return false;
  }
  // Gaussian elimination with partial pivoting.
  for (int c = 0; c < 6; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 6; ++r) {
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) {
        pivot = r;
      }
    }
    if (std::abs(a[pivot][c]) < 1e-9 * a[0][0]) {
      return false;
    }
    std::swap(a[c], a[pivot]);
    for (int r = 0; r < 6; ++r) {
      if (r != c) {
        const double f = a[r][c] / a[c][c];
        for (int k = c; k < 7; ++k) {
          a[r][k] -= f * a[c][k];
        }
      }
    }
  }
  for (int c = 0; c < 6; ++c) {
    light.term[c] = a[c][6] / a[c][c];
  }
  return true;
}

// Marks the cells reached from the border through cells that `like` (a flag for each cell) takes
// for the backdrop.
void flood(Cells& cells, const std::uint8_t* like, std::int32_t* queue) {
  const std::int64_t w = cells.columns;
  const std::int64_t h = cells.rows;
  std::int64_t tail = 0;
  std::fill(cells.kind.get(), cells.kind.get() + w * h, std::uint8_t{kSubject});
  auto reach = [&](std::int64_t i) {
    if (like[i] && cells.kind[i] == kSubject) {
      cells.kind[i] = kBackdrop;
      queue[tail++] = std::int32_t(i);
    }
  };
  for (std::int64_t x = 0; x < w; ++x) {
    reach(x);
    reach((h - 1) * w + x);
  }
  for (std::int64_t y = 0; y < h; ++y) {
    reach(y * w);
    reach(y * w + w - 1);
  }
  for (std::int64_t head = 0; head < tail; ++head) {
    const std::int64_t i = queue[head];
    const std::int64_t x = i % w;
    if (x > 0) {
      reach(i - 1);
    }
    if (x + 1 < w) {
      reach(i + 1);
    }
    if (i >= w) {
      reach(i - w);
    }
    if (i + w < w * h) {
      reach(i + w);
    }
  }
}

// The border's value that a tenth of its cells reach or pass.
std::int32_t borderTenth(const Cells& cells, const std::int16_t* value) {
  std::uint64_t histogram[258] = {};
  std::uint64_t border = 0;
  for (std::int64_t i = 0; i < cells.columns * cells.rows; ++i) {
    const std::int64_t x = i % cells.columns;
    const std::int64_t y = i / cells.columns;
    if (x == 0 || y == 0 || x == cells.columns - 1 || y == cells.rows - 1) {
      ++histogram[std::clamp<std::int32_t>(value[i], -1, 256) + 1];
      ++border;
    }
  }
  std::int32_t tenth = 256;
  for (std::uint64_t seen = 0; tenth >= 0; --tenth) {
    seen += histogram[tenth + 1];
    if (seen * 10 >= border) {
      break;
    }
  }
  return tenth;
}

// Takes the cells reached from the border through backdrop-like cells for the backdrop, and
// sorts the rest by how far they lie from it. False without memory or when the border has no
// blue at all.
bool findBackdrop(Cells& cells, const Tuning& tuning) {
  const std::int64_t count = cells.columns * cells.rows;
  // The border's bluest tenth: the backdrop, even where the subject runs off the frame.
  const std::int32_t likeness = borderTenth(cells, cells.likeness.get());
  const std::int32_t blue = borderTenth(cells, cells.blue.get());
  if (likeness <= 0 || blue <= 0) {
    return false;
  }
  std::unique_ptr<std::int32_t[]> queue = allocate<std::int32_t>(count);
  if (!queue) {
    return false;
  }
  const std::int32_t likeFloor = std::max(1, likeness * tuning.floodShare / 256);
  const std::int64_t w = cells.columns;
  const std::int64_t h = cells.rows;
  std::uint8_t* like = cells.distance.get();  // free until the distances are measured
  // First, cells of the backdrop's hue at least a share as blue as its bluest; then, twice, cells
  // of its hue as blue as the light fitted to the backdrop found so far makes it there, or nearly.
  for (std::int64_t i = 0; i < count; ++i) {
    like[i] = cells.likeness[i] >= likeFloor && cells.blue[i] * 256 >= blue * tuning.firstShare;
  }
  flood(cells, like, queue.get());
  for (int round = 0; round < 2; ++round) {
    Light light;
    if (!fitLight(cells, light)) {
      break;
    }
    for (std::int64_t y = 0; y < h; ++y) {
      const double v = across(y, h);
      for (std::int64_t x = 0; x < w; ++x) {
        const std::int64_t i = y * w + x;
        like[i] = cells.likeness[i] >= likeFloor &&
                  double(cells.blue[i]) * 256 >= light.at(across(x, w), v) * tuning.lightShare;
      }
    }
    flood(cells, like, queue.get());
  }
  return true;
}

// A margin of `pixels` in whole cells, at least one.
std::int64_t cellsOf(const Cells& cells, std::int64_t pixels) {
  return std::clamp<std::int64_t>((pixels + cells.size - 1) / cells.size, 1, 200);
}

// Measures each cell's distance from the other side, up to one past the widest margin, and marks
// the backdrop's cells next to the subject. Returns the count of the subject's cells next to the
// backdrop.
std::int64_t measureDistances(Cells& cells) {
  const std::int64_t w = cells.columns;
  const std::int64_t h = cells.rows;
  const std::int64_t count = w * h;
  // Distances (in cells, 8 neighbours) from the other side, by growing each side a cell at a
  // time.
  const std::int64_t cellMargin = cellsOf(cells, kTuning.mostMargin);
  std::uint8_t* distance = cells.distance.get();
  std::fill(distance, distance + count, std::uint8_t{255});
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      const bool backdrop = cells.kind[y * w + x] == kBackdrop;
      for (std::int64_t ny = std::max<std::int64_t>(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
        for (std::int64_t nx = std::max<std::int64_t>(x - 1, 0); nx <= std::min(x + 1, w - 1);
             ++nx) {
          if ((cells.kind[ny * w + nx] == kBackdrop) != backdrop) {
            distance[y * w + x] = 1;
          }
        }
      }
    }
  }
  for (std::int64_t d = 2; d <= cellMargin + 1; ++d) {
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        if (distance[y * w + x] != 255 || cells.kind[y * w + x] == kBackdrop) {
          continue;
        }
        for (std::int64_t ny = std::max<std::int64_t>(y - 1, 0); ny <= std::min(y + 1, h - 1);
             ++ny) {
          for (std::int64_t nx = std::max<std::int64_t>(x - 1, 0); nx <= std::min(x + 1, w - 1);
               ++nx) {
            if (distance[ny * w + nx] == d - 1 && cells.kind[ny * w + nx] != kBackdrop) {
              distance[y * w + x] = std::uint8_t(d);
            }
          }
        }
      }
    }
  }
  std::int64_t boundary = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    if (cells.kind[i] == kBackdrop) {
      cells.kind[i] = distance[i] == 1 ? kBackdropEdge : kBackdrop;
    } else {
      boundary += distance[i] == 1;
    }
  }
  return boundary;
}

// The subject's cells sorted by the margin, `cellMargin` cells: its edge, the ring just inside
// (its rim) and the rest.
void sortSubject(Cells& cells, std::int64_t cellMargin) {
  for (std::int64_t i = 0; i < cells.columns * cells.rows; ++i) {
    if (cells.kind[i] != kBackdrop && cells.kind[i] != kBackdropEdge) {
      const std::int64_t d = cells.distance[i];
      cells.kind[i] = d <= cellMargin ? kSubjectEdge : d == cellMargin + 1 ? kSubjectRim : kSubject;
    }
  }
}

// The samples' histograms, by what each pixel's cell was taken for.
void sample(const SuggestPixels& fg, const Cells& cells, Samples& samples) {
  // A sampled backdrop pixel stands for the rowStep x rowStep pixels around it.
  const std::uint64_t weight = std::uint64_t(cells.rowStep * cells.rowStep);
  for (std::int64_t row = 0; row < fg.height; ++row) {
    const std::uint8_t* p = fg.rows + row * fg.stride;
    const std::uint8_t* kind = cells.kind.get() + (row / cells.size) * cells.columns;
    const std::uint8_t* distance = cells.distance.get() + (row / cells.size) * cells.columns;
    const bool sampled = row % cells.rowStep == 0;
    for (std::int64_t column = 0; column < cells.columns; ++column) {
      const std::int64_t end = std::min(fg.width, (column + 1) * cells.size);
      std::uint64_t* histogram =
          kind[column] == kBackdrop ? samples.backdrop
          : kind[column] == kBackdropEdge
              ? samples.ring[0]
              : samples.ring[std::min<std::int64_t>(distance[column], kRings - 1)];
      if (kind[column] == kBackdrop) {
        if (sampled) {
          for (std::int64_t x = column * cells.size; x < end; x += cells.rowStep) {
            const std::uint8_t* q = p + 3 * (x - column * cells.size);
            histogram[bluenessLevel(blueness(q[0], q[1], q[2]))] += weight;
          }
        }
        p += 3 * (end - column * cells.size);
        continue;
      }
      for (std::int64_t x = column * cells.size; x < end; ++x, p += 3) {
        ++histogram[bluenessLevel(blueness(p[0], p[1], p[2]))];
      }
    }
  }
}

// The edge, the subject and its rim for a margin of `cellMargin` cells, from the rings.
void gather(Samples& samples, std::int64_t cellMargin) {
  for (int i = 0; i < kLevels; ++i) {
    samples.edge[i] = 0;
    samples.subject[i] = 0;
    for (std::int64_t r = 0; r < kRings; ++r) {
      (r <= cellMargin ? samples.edge : samples.subject)[i] += samples.ring[r][i];
    }
    samples.subjectRim[i] = samples.ring[cellMargin + 1][i];
  }
}

// The blueness below which `share` (in thousandths) of the histogram's pixels lie; `fallback`
// when it is empty.
std::int32_t quantile(const std::uint64_t* histogram, std::uint64_t share, std::int32_t fallback) {
  std::uint64_t total = 0;
  for (int i = 0; i < kLevels; ++i) {
    total += histogram[i];
  }
  if (total == 0) {
    return fallback;
  }
  std::uint64_t seen = 0;
  for (int i = 0; i < kLevels; ++i) {
    seen += histogram[i];
    if (seen * 1000 >= total * share) {
      return i + kLeastBlueness;
    }
  }
  return 255;
}

// The blueness of the backdrop and of the subject next to its edge, which a pixel between mixes.
struct Levels {
  std::int32_t backdrop = 255;
  std::int32_t subject = 0;
};

Levels levelsOf(const Samples& samples, const Tuning& tuning) {
  Levels levels;
  levels.backdrop = quantile(samples.backdrop, tuning.backdropQuantile, 255);
  const std::int32_t subjectAll =
      quantile(samples.subject, tuning.subjectQuantile, quantile(samples.edge, 100, 0));
  levels.subject = quantile(samples.subjectRim, tuning.subjectQuantile, subjectAll);
  levels.subject = std::min(levels.subject, levels.backdrop - 1);
  return levels;
}

// The pair with the least error on the samples: the backdrop's pixels should key transparent,
// the subject's opaque, and a pixel between at the opacity its blueness gives it as a mix of the
// subject's blueness next to the edge and the backdrop's.
Suggestion choosePair(const Samples& samples, const Tuning& tuning) {
  const Levels levels = levelsOf(samples, tuning);
  const std::int32_t backdropLevel = levels.backdrop;
  const std::int32_t subjectLevel = levels.subject;
  std::uint64_t opaqueCost[kLevels];       // the error of each level keyed opaque
  std::uint64_t transparentCost[kLevels];  // and transparent
  std::int32_t truth[kLevels];             // a pixel between's opacity by its blueness
  for (int i = 0; i < kLevels; ++i) {
    const std::int32_t v = i + kLeastBlueness;
    truth[i] = std::clamp((backdropLevel - v) * 255 / (backdropLevel - subjectLevel), 0, 255);
    opaqueCost[i] = samples.backdrop[i] * 255 + samples.edge[i] * std::uint64_t(255 - truth[i]);
    transparentCost[i] = samples.subject[i] * 255 + samples.edge[i] * std::uint64_t(truth[i]);
  }
  // Up to and from each level.
  std::uint64_t opaqueUpTo[kLevels];
  std::uint64_t transparentFrom[kLevels + 1];
  std::uint64_t sum = 0;
  for (int i = 0; i < kLevels; ++i) {
    sum += opaqueCost[i];
    opaqueUpTo[i] = sum;
  }
  transparentFrom[kLevels] = 0;
  for (int i = kLevels - 1; i >= 0; --i) {
    transparentFrom[i] = transparentFrom[i + 1] + transparentCost[i];
  }
  Suggestion best;
  best.found = true;
  std::uint64_t least = UINT64_MAX;
  // The levels inside any ramp (1..254) that some sample holds, and for each level the first of
  // them at or above it.
  std::int32_t present[256];
  std::int32_t count = 0;
  std::int32_t next[257];
  for (std::int32_t v = 1; v < 255; ++v) {
    const std::size_t i = bluenessLevel(v);
    if (samples.backdrop[i] != 0 || samples.subject[i] != 0 || samples.edge[i] != 0) {
      present[count++] = v;
    }
  }
  for (std::int32_t v = 256, k = count; v >= 0; --v) {
    while (k > 0 && present[k - 1] >= v) {
      --k;
    }
    next[v] = k;
  }
  std::uint64_t reciprocals[256] = {};  // 2^32 / n, rounded up
  for (std::uint64_t n = 1; n < 256; ++n) {
    reciprocals[n] = ((std::uint64_t{1} << 32) + n - 1) / n;
  }
  // Of pairs as good, the one that keys the fewest levels transparent and the most opaque: where
  // the samples have no pixel to tell, a less blue pixel is kept.
  for (std::int32_t thdmax = 255; thdmax >= 1; --thdmax) {
    for (std::int32_t thdmin = 0; thdmin < thdmax; ++thdmin) {
      std::uint64_t cost =
          opaqueUpTo[bluenessLevel(thdmin)] + transparentFrom[bluenessLevel(thdmax)];
      const std::uint64_t reciprocal = reciprocals[thdmax - thdmin];
      for (std::int32_t k = next[thdmin + 1]; k < count && present[k] < thdmax && cost < least;
           ++k) {
        const std::int32_t v = present[k];
        const std::size_t i = bluenessLevel(v);
        // opacityOfBlueness(v, thdmin, thdmax), (thdmax - v) * 255 / (thdmax - thdmin), without
        // the division: exact for a numerator and divisor under 2^16.
        const std::uint64_t o = (std::uint64_t(thdmax - v) * 255 * reciprocal) >> 32;
        const std::uint64_t t = std::uint64_t(truth[i]);
        cost += samples.backdrop[i] * o + samples.subject[i] * (255 - o) +
                samples.edge[i] * (o > t ? o - t : t - o);
      }
      if (cost < least) {
        least = cost;
        best.thdmin = thdmin;
        best.thdmax = thdmax;
      }
    }
  }
  return best;
}

// How far in from where the backdrop ends the subject is sure, in pixels, by how soft its edge
// is. The pixels between whose blueness lies in the middle half of the way from the subject's to
// the backdrop's, per pixel of the line where the backdrop ends, are the edge's width: a blurred
// edge is opaque to within a few hundredths about one and a half widths in from its middle, and a
// pixel more allows for where the backdrop's cells stop. A hard edge takes the subject's
// blueness from close to the edge, where the backdrop's light spills on it (those pixels are
// opaque all the same); a soft one from far enough in that its partly transparent pixels do not
// pass for the subject's.
std::int64_t edgeMargin(const Samples& samples, std::int64_t boundary, const Tuning& tuning) {
  if (boundary <= 0) {
    return tuning.subjectMargin;
  }
  const Levels levels = levelsOf(samples, tuning);
  const std::int32_t quarter = (levels.backdrop - levels.subject) / 4;
  std::uint64_t mixed = 0;
  for (std::int32_t v = levels.subject + quarter + 1; v < levels.backdrop - quarter; ++v) {
    mixed += samples.edge[bluenessLevel(v)];
  }
  // edgeTimes2 / 2 * mixed / boundary + 1, rounded.
  const std::uint64_t margin =
      (std::uint64_t(tuning.edgeTimes2) * mixed + 3 * std::uint64_t(boundary)) /
      (2 * std::uint64_t(boundary));
  return std::clamp<std::int64_t>(std::int64_t(std::min<std::uint64_t>(margin, 1000)),
                                  tuning.leastMargin, tuning.mostMargin);
}

// What the suggestion reads of the picture. False without memory.
bool analyse(const SuggestPixels& fg, Cells& cells, Samples& samples) {
  if (!measureCells(fg, cells)) {
    return false;
  }
  samples.backdropFound = findBackdrop(cells, kTuning);
  if (!samples.backdropFound) {
    return true;
  }
  // The edge's width is measured with a margin that fits most edges; then the subject is taken
  // from the margin that width asks for.
  const std::int64_t boundary = measureDistances(cells);
  sample(fg, cells, samples);
  gather(samples, cellsOf(cells, kTuning.subjectMargin));
  const std::int64_t margin = cellsOf(cells, edgeMargin(samples, boundary * cells.size, kTuning));
  gather(samples, margin);
  sortSubject(cells, margin);
  return true;
}

bool usable(const SuggestPixels& fg) {
  return fg.rows != nullptr && fg.width > 0 && fg.height > 0 && fg.stride >= 3 * fg.width;
}

// The least blueness of the backdrop, but for a few of its pixels: a subject pixel at least as
// blue keys transparent in any pair that keys the backdrop so.
std::int32_t backdropFloor(const Samples& samples) {
  return quantile(samples.backdrop, 10, 255);
}

}  // namespace

Suggestion suggestThresholds(const SuggestPixels& foreground) {
  if (!usable(foreground)) {
    return Suggestion{};
  }
  Cells cells;
  std::unique_ptr<Samples> samples(new (std::nothrow) Samples);
  if (!samples || !analyse(foreground, cells, *samples)) {
    return Suggestion{};
  }
  if (!samples->backdropFound) {
    // No blue on the border: the histogram alone is all there is to go by.
    std::uint32_t histogram[kBluenessLevels] = {};
    for (std::int64_t row = 0; row < foreground.height; ++row) {
      countBlueness(foreground.rows + row * foreground.stride, std::size_t(foreground.width),
                    histogram);
    }
    return fromHistogram(histogram);
  }
  Suggestion s = choosePair(*samples, kTuning);
  const std::int32_t floor = backdropFloor(*samples);
  for (int i = 0; i < kLevels; ++i) {
    s.subjectPixels += samples->subject[i] + samples->edge[i];
    if (i + kLeastBlueness >= floor) {
      s.overlapPixels += samples->subject[i];
    }
  }
  return s;
}

void markOverlap(const SuggestPixels& foreground, const Suggestion& suggestion,
                 std::uint8_t* mask) {
  if (!usable(foreground)) {
    return;
  }
  std::fill(mask, mask + foreground.width * foreground.height, std::uint8_t{0});
  if (suggestion.overlapPixels == 0) {
    return;
  }
  Cells cells;
  std::unique_ptr<Samples> samples(new (std::nothrow) Samples);
  if (!samples || !analyse(foreground, cells, *samples) || !samples->backdropFound) {
    return;
  }
  const std::int32_t floor = backdropFloor(*samples);
  for (std::int64_t row = 0; row < foreground.height; ++row) {
    const std::uint8_t* p = foreground.rows + row * foreground.stride;
    const std::uint8_t* kind = cells.kind.get() + (row / cells.size) * cells.columns;
    for (std::int64_t x = 0; x < foreground.width; ++x, p += 3) {
      const std::uint8_t k = kind[x / cells.size];
      mask[row * foreground.width + x] =
          (k == kSubject || k == kSubjectRim) && blueness(p[0], p[1], p[2]) >= floor;
    }
  }
}

}  // namespace bluekey
