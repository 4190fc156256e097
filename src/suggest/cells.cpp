// The foreground in cells: their measures, the backdrop reached from the border through cells
// like it, the light fitted to it, and distances across the line where it ends.
#include "suggest/cells.h"

#include <algorithm>
#include <cmath>

namespace bluekey::suggest {

namespace {

// At most this many cells, whatever the picture's size.
constexpr std::int64_t kMostCells = std::int64_t{1} << 20;

// `value` of each cell replaced by the mean over its 3 x 3 neighbourhood (those within the
// frame). False without memory.
bool smooth(const Cells& cells, std::int16_t* value) {
  std::unique_ptr<std::int32_t[]> rowSums = allocate<std::int32_t>(cells.columns * cells.rows);
  if (!rowSums) {
    return false;
  }
  const std::int64_t w = cells.columns;
  for (std::int64_t y = 0; y < cells.rows; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      std::int32_t sum = value[y * w + x];
      sum += x > 0 ? value[y * w + x - 1] : value[y * w + x];
      sum += x + 1 < w ? value[y * w + x + 1] : value[y * w + x];
      rowSums[y * w + x] = sum;
    }
  }
  for (std::int64_t y = 0; y < cells.rows; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      std::int32_t sum = rowSums[y * w + x];
      sum += y > 0 ? rowSums[(y - 1) * w + x] : rowSums[y * w + x];
      sum += y + 1 < cells.rows ? rowSums[(y + 1) * w + x] : rowSums[y * w + x];
      value[y * w + x] = std::int16_t(sum / 9);
    }
  }
  return true;
}

// Where cell `i` of `count` lies across the frame, from -1/2 to 1/2.
double across(std::int64_t i, std::int64_t count) {
  return (double(i) + 0.5) / double(count) - 0.5;
}

// The backdrop's blueness over the frame, as its light falls off: the quadratic surface in the
// cells' position nearest (least squares) to the blueness of the cells taken for the backdrop,
// into each cell's light (1..255). False, and the light as it was, when they do not settle one.
bool fitLight(Cells& cells) {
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
  // The surface's terms, in the order above.
  double term[6];
  for (int c = 0; c < 6; ++c) {
    term[c] = a[c][6] / a[c][c];
  }
  // Along a row the surface is a quadratic in u.
  for (std::int64_t y = 0; y < cells.rows; ++y) {
    const double v = across(y, cells.rows);
    const double c0 = term[0] + term[2] * v + term[5] * v * v;
    const double c1 = term[1] + term[4] * v;
    const double c2 = term[3];
    std::int16_t* row = cells.light.get() + y * cells.columns;
    for (std::int64_t x = 0; x < cells.columns; ++x) {
      const double u = across(x, cells.columns);
      row[x] = std::int16_t(std::clamp(c0 + (c1 + c2 * u) * u, 1.0, 255.0) + 0.5);
    }
  }
  return true;
}

// Takes for `to` every cell that `pass` lets through and that is reached through such cells (4
// neighbours): from the border when `fromBorder` (no cell being of kind `to` yet), else from the
// backdrop and soft matter.
void flood(Cells& cells, const std::uint8_t* pass, bool fromBorder, std::uint8_t to) {
  const std::int64_t w = cells.columns;
  const std::int64_t h = cells.rows;
  std::int32_t* queue = cells.queue.get();
  std::int64_t tail = 0;
  auto reach = [&](std::int64_t i) {
    if (pass[i] && (fromBorder ? cells.kind[i] != to : !outside(cells.kind[i]))) {
      cells.kind[i] = to;
      queue[tail++] = std::int32_t(i);
    }
  };
  if (fromBorder) {
    for (std::int64_t x = 0; x < w; ++x) {
      reach(x);
      reach((h - 1) * w + x);
    }
    for (std::int64_t y = 0; y < h; ++y) {
      reach(y * w);
      reach(y * w + w - 1);
    }
  } else {
    for (std::int64_t i = 0; i < w * h; ++i) {
      if (outside(cells.kind[i])) {
        queue[tail++] = std::int32_t(i);
      }
    }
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

}  // namespace

bool measureCells(const SuggestPixels& fg, Cells& cells) {
  // Cells of a pixel up to 383 pixels on the short side; of 11 on a 3840 x 2160 picture, which
  // the page's WebAssembly reads in a few tens of milliseconds.
  std::int64_t size = std::max<std::int64_t>(1, std::min(fg.width, fg.height) / 192);
  while (((fg.width + size - 1) / size) * ((fg.height + size - 1) / size) > kMostCells) {
    ++size;
  }
  cells.size = size;
  cells.columns = (fg.width + size - 1) / size;
  cells.rows = (fg.height + size - 1) / size;
  // An even step from 4 on, so that the subject sampled on every other of its rows and pixels
  // meets the backdrop's.
  cells.rowStep = size >= 8 ? (size / 2) & ~std::int64_t{1} : std::max<std::int64_t>(1, size / 2);
  const std::int64_t count = cells.columns * cells.rows;
  cells.blue = allocate<std::int16_t>(count);
  cells.likeness = allocate<std::int16_t>(count);
  cells.rough = allocate<std::int16_t>(count);
  cells.blueByte = allocate<std::int16_t>(count);
  cells.tint = allocate<std::int16_t>(count);
  cells.light = allocate<std::int16_t>(count);
  cells.top = allocate<std::int16_t>(count);
  cells.kind = allocate<std::uint8_t>(count);
  cells.distance = allocate<std::uint8_t>(count);
  cells.queue = allocate<std::int32_t>(count);
  std::unique_ptr<std::int64_t[]> sums = allocate<std::int64_t>(5 * cells.columns);
  if (!cells.blue || !cells.likeness || !cells.rough || !cells.blueByte || !cells.tint ||
      !cells.light || !cells.top || !cells.kind || !cells.distance || !cells.queue || !sums) {
    return false;
  }
  for (std::int64_t cellRow = 0; cellRow < cells.rows; ++cellRow) {
    std::fill(sums.get(), sums.get() + 5 * cells.columns, 0);
    const std::int64_t lastRow = std::min(fg.height, (cellRow + 1) * size);
    std::int64_t rowsRead = 0;
    for (std::int64_t row = cellRow * size; row < lastRow; row += cells.rowStep, ++rowsRead) {
      const std::uint8_t* line = fg.rows + row * fg.stride;
      for (std::int64_t column = 0; column < cells.columns; ++column) {
        const std::int64_t end = std::min(fg.width, (column + 1) * size);
        std::int64_t blueSum = 0;
        std::int64_t bluenessSum = 0;
        std::int64_t roughSum = 0;
        std::int64_t tintSum = 0;
        std::int64_t pairs = 0;
        for (std::int64_t x = column * size; x < end; x += cells.rowStep) {
          const std::uint8_t* p = line + 3 * x;
          const std::int32_t v = blueness(p[0], p[1], p[2]);
          blueSum += p[0];
          bluenessSum += v;
          tintSum += std::int32_t{p[2]} - std::int32_t{p[1]};
          if (x + 1 < fg.width) {
            roughSum += std::abs(blueness(p[3], p[4], p[5]) - v);
            ++pairs;
          }
        }
        sums[5 * column] += bluenessSum;
        sums[5 * column + 1] += blueSum;
        sums[5 * column + 2] += roughSum;
        sums[5 * column + 3] += pairs;
        sums[5 * column + 4] += tintSum;
      }
    }
    for (std::int64_t column = 0; column < cells.columns; ++column) {
      const std::int64_t v = sums[5 * column];
      const std::int64_t b = sums[5 * column + 1];
      const std::int64_t pixels =
          rowsRead *
          ((std::min(fg.width, (column + 1) * size) - column * size + cells.rowStep - 1) /
           cells.rowStep);
      const std::int64_t i = cellRow * cells.columns + column;
      cells.blue[i] = std::int16_t(v / pixels);
      // Black has no hue to go by: it is taken for the subject.
      cells.likeness[i] = std::int16_t(b <= 8 * pixels || v <= 0 ? -1 : v * 256 / b);
      const std::int64_t pairs = sums[5 * column + 3];
      cells.rough[i] = std::int16_t(pairs > 0 ? 4 * sums[5 * column + 2] / pairs : 0);
      cells.blueByte[i] = std::int16_t(b / pixels);
      cells.tint[i] = std::int16_t(sums[5 * column + 4] / pixels);
    }
  }
  // Each cell's values as the mean of its 3 x 3 neighbourhood's, so that a single noisy pixel
  // neither stops nor carries the search for the backdrop.
  return smooth(cells, cells.blue.get()) && smooth(cells, cells.likeness.get()) &&
         smooth(cells, cells.rough.get()) && smooth(cells, cells.blueByte.get()) &&
         smooth(cells, cells.tint.get());
}

// Fits the light to the backdrop's cells, then again `trims` times without those of them more
// than underShare of the light under it: a veil over a large part of the backdrop pulls a surface
// fitted to all of them down towards itself, and hides itself under it.
bool fitUpperLight(Cells& cells, const Tuning& tuning) {
  const std::int64_t count = cells.columns * cells.rows;
  bool fitted = fitLight(cells);
  for (int trim = 0; fitted && trim < tuning.trims; ++trim) {
    // Left out for a while as the backdrop's edge, which the fit does not read either.
    for (std::int64_t i = 0; i < count; ++i) {
      if (cells.kind[i] == kBackdropEdge) {
        cells.kind[i] = kBackdrop;
      }
      if (cells.kind[i] == kBackdrop &&
          (cells.light[i] - cells.blue[i]) * 256 > cells.light[i] * tuning.underShare) {
        cells.kind[i] = kBackdropEdge;
      }
    }
    fitted = fitLight(cells);
  }
  for (std::int64_t i = 0; i < count; ++i) {
    if (cells.kind[i] == kBackdropEdge) {
      cells.kind[i] = kBackdrop;
    }
  }
  return fitted || fitLight(cells);
}

bool findBackdrop(Cells& cells, const Tuning& tuning) {
  const std::int64_t count = cells.columns * cells.rows;
  // The border's bluest tenth: the backdrop, even where the subject runs off the frame.
  const std::int32_t likeness = borderTenth(cells, cells.likeness.get());
  const std::int32_t blue = borderTenth(cells, cells.blue.get());
  if (likeness <= 0 || blue <= 0) {
    return false;
  }
  const std::int32_t likeFloor = std::max(1, likeness * tuning.floodShare / 256);
  std::uint8_t* like = cells.distance.get();  // free until the distances are measured
  std::int16_t* light = cells.light.get();
  auto floodFromBorder = [&] {
    std::fill(cells.kind.get(), cells.kind.get() + count, std::uint8_t{kSubject});
    flood(cells, like, true, kBackdrop);
  };
  // First, cells of the backdrop's hue at least a share as blue as its bluest; then, twice, cells
  // of its hue as blue as the light fitted to the backdrop found so far makes it there, or nearly.
  for (std::int64_t i = 0; i < count; ++i) {
    like[i] = cells.likeness[i] >= likeFloor && cells.blue[i] * 256 >= blue * tuning.firstShare;
  }
  floodFromBorder();
  std::fill(light, light + count, std::int16_t(blue));
  for (int round = 0; round < 2; ++round) {
    if (!fitLight(cells)) {
      break;
    }
    for (std::int64_t i = 0; i < count; ++i) {
      like[i] = cells.likeness[i] >= likeFloor &&
                std::int32_t{cells.blue[i]} * 256 >= std::int32_t{light[i]} * tuning.lightShare;
    }
    floodFromBorder();
  }
  // The backdrop's cells well under the surface are soft matter over it (a faint veil, hair that
  // lets most of the light through): the surface is fitted again without them.
  for (int round = 0; round < tuning.refits; ++round) {
    if (!fitUpperLight(cells, tuning)) {
      break;
    }
    std::uint64_t spread[512] = {};
    std::uint64_t total = 0;
    for (std::int64_t i = 0; i < count; ++i) {
      if (cells.kind[i] == kBackdrop) {
        ++spread[std::min(511, std::abs(light[i] - cells.blue[i]))];
        ++total;
      }
    }
    std::int32_t median = 0;
    for (std::uint64_t seen = 0; median < 511 && 2 * (seen + spread[median]) < total; ++median) {
      seen += spread[median];
    }
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int32_t under = light[i] - cells.blue[i];
      if (cells.kind[i] == kBackdrop && under * 10 > median * tuning.underSpreads &&
          under * 256 > light[i] * tuning.underShare) {
        cells.kind[i] = kSoftGrey;
      }
    }
  }
  fitUpperLight(cells, tuning);
  return true;
}

void spread(Cells& cells, const std::uint8_t* pass, std::uint8_t to) {
  flood(cells, pass, false, to);
}

void measureDistances(Cells& cells, std::int64_t most) {
  const std::int64_t w = cells.columns;
  const std::int64_t h = cells.rows;
  std::uint8_t* distance = cells.distance.get();
  std::int32_t* queue = cells.queue.get();
  std::int64_t tail = 0;
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      const std::int64_t i = y * w + x;
      const bool side = outside(cells.kind[i]);
      distance[i] = 255;
      for (std::int64_t ny = std::max<std::int64_t>(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
        for (std::int64_t nx = std::max<std::int64_t>(x - 1, 0); nx <= std::min(x + 1, w - 1);
             ++nx) {
          if (outside(cells.kind[ny * w + nx]) != side) {
            distance[i] = 1;
          }
        }
      }
      if (distance[i] == 1 && !side) {
        queue[tail++] = std::int32_t(i);
      }
    }
  }
  for (std::int64_t head = 0; head < tail; ++head) {
    const std::int64_t i = queue[head];
    if (distance[i] >= most) {
      continue;
    }
    const std::int64_t x = i % w;
    const std::int64_t y = i / w;
    for (std::int64_t ny = std::max<std::int64_t>(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
      for (std::int64_t nx = std::max<std::int64_t>(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
        const std::int64_t j = ny * w + nx;
        if (distance[j] == 255 && !outside(cells.kind[j])) {
          distance[j] = std::uint8_t(distance[i] + 1);
          queue[tail++] = std::int32_t(j);
        }
      }
    }
  }
}

std::int32_t quantile(const std::uint64_t* histogram, std::uint64_t share, std::int32_t fallback) {
  std::uint64_t total = 0;
  for (std::int32_t i = 0; i < kLevels; ++i) {
    total += histogram[i];
  }
  std::uint64_t seen = 0;
  for (std::int32_t i = 0; i < kLevels && total > 0; ++i) {
    seen += histogram[i];
    if (seen * 1000 >= total * share) {
      return i + kLeastBlueness;
    }
  }
  return fallback;
}

std::int64_t cellsOf(const Cells& cells, std::int64_t pixels) {
  return std::clamp<std::int64_t>((pixels + cells.size - 1) / cells.size, 1, 200);
}

}  // namespace bluekey::suggest
