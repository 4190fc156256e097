#include "composite.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "keying.h"

namespace bluekey {

namespace {

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t, FreeDeleter>;

Buffer allocate(std::size_t bytes) {
  return Buffer(static_cast<std::uint8_t*>(std::malloc(bytes)));
}

// What the row loop needs to know; set up once per run.
struct Run {
  Placement placement;
  std::uint64_t backgroundStride = 0;
  std::uint64_t backgroundPixelBytes = 0;  // 3 x width: the rest of a stored row is padding
  std::uint64_t foregroundStride = 0;
  BlockReader foreground;
  KeyTable table;
  std::uint8_t* matte = nullptr;
  ByteSource* backgroundPixels = nullptr;
  ByteSink* output = nullptr;
  Outcome outcome;
};

bool failed(Run& run, Failure failure, int error) {
  run.outcome.failure = failure;
  run.outcome.error = error;
  return false;
}

// Finishes bytes [offset, offset + count) of background stored row `row`, held at `data`: blends in
// the foreground where it covers them and zeroes the row padding. The pieces of a row come in
// order, so the foreground is read strictly front to back.
bool finishPiece(Run& run, std::int64_t row, std::uint64_t offset, std::uint8_t* data,
                 std::size_t count) {
  const Placement& p = run.placement;
  const std::uint64_t end = offset + count;
  const std::int64_t i = row - p.dstRow0;
  if (i >= 0 && i < p.rows) {
    const std::uint64_t spanBegin = 3 * static_cast<std::uint64_t>(p.left);
    const std::uint64_t spanEnd = spanBegin + 3 * static_cast<std::uint64_t>(p.cols);
    const std::uint64_t before = 3 * static_cast<std::uint64_t>(p.srcCol0);
    if (offset == 0) {
      // Foreground rows below the overlap are passed over once, before its first row.
      const std::uint64_t rowsBelow =
          i == 0 ? static_cast<std::uint64_t>(p.srcRow0) * run.foregroundStride : 0;
      if (!skipBytes(run.foreground, rowsBelow + before)) {
        return failed(run, Failure::kForeground, run.foreground.source->error);
      }
    }
    std::uint64_t at = std::max(spanBegin, offset);
    const std::uint64_t stop = std::min(spanEnd, end);
    const std::size_t chunkLimit = run.foreground.capacity / 3 * 3;
    while (at < stop) {
      const std::size_t chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(stop - at, chunkLimit));
      const std::uint8_t* pixels = takeBytes(run.foreground, chunk);
      if (pixels == nullptr) {
        return failed(run, Failure::kForeground, run.foreground.source->error);
      }
      const KeyMatte matte{run.matte, chunk / 3};
      computeKeyMatte(pixels, run.table, matte);
      blendSpan(data + (at - offset), pixels, matte);
      at += chunk;
    }
    if (end == run.backgroundStride && i + 1 < p.rows) {
      const std::uint64_t after = run.foregroundStride - before - (spanEnd - spanBegin);
      if (!skipBytes(run.foreground, after)) {
        return failed(run, Failure::kForeground, run.foreground.source->error);
      }
    }
  }
  const std::uint64_t padBegin = std::max(run.backgroundPixelBytes, offset);
  if (padBegin < end) {
    std::memset(data + (padBegin - offset), 0, static_cast<std::size_t>(end - padBegin));
  }
  return true;
}

// Reads `rows` pieces of `bytes` each, one per row from `row` on, all starting at `offset` within
// their rows; finishes them and writes them out.
bool passBlock(Run& run, std::uint8_t* block, std::int64_t row, std::size_t rows,
               std::uint64_t offset, std::size_t bytes) {
  if (!readBlock(*run.backgroundPixels, block, rows * bytes)) {
    return failed(run, Failure::kBackground, run.backgroundPixels->error);
  }
  for (std::size_t j = 0; j < rows; ++j) {
    if (!finishPiece(run, row + static_cast<std::int64_t>(j), offset, block + j * bytes, bytes)) {
      return false;
    }
  }
  if (!writeBlock(*run.output, block, rows * bytes)) {
    return failed(run, Failure::kOutput, run.output->error);
  }
  return true;
}

}  // namespace

Outcome compositeStream(const BitmapHeader& background, const BitmapHeader& foreground,
                        const Operands& operands, ByteSource& backgroundPixels,
                        ByteSource& foregroundPixels, ByteSink& output, std::size_t blockBytes) {
  Run run;
  run.backgroundPixels = &backgroundPixels;
  run.output = &output;
  const std::int64_t width = headerWidth(background);
  run.backgroundStride = rowStride(width);
  const std::uint64_t stride = run.backgroundStride;
  const std::int64_t height = stride > 0 ? std::max<std::int32_t>(headerHeight(background), 0) : 0;
  run.backgroundPixelBytes = 3 * static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0));
  run.foregroundStride = rowStride(headerWidth(foreground));
  run.placement = computePlacement(width, height, headerWidth(foreground), headerHeight(foreground),
                                   operands.xpos, operands.ypos);

  // Everything is allocated before the first byte goes out.
  blockBytes = std::max<std::size_t>(blockBytes, 3);
  const bool wholeRows = stride <= blockBytes;
  const std::size_t rowsPerBand = wholeRows ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                                  blockBytes / std::max<std::uint64_t>(stride, 1),
                                                  static_cast<std::uint64_t>(height)))
                                            : 1;
  const std::size_t bandBytes =
      wholeRows ? rowsPerBand * static_cast<std::size_t>(stride) : blockBytes / 3 * 3;
  Buffer band;
  Buffer foregroundBuffer;
  Buffer matte;
  if (height > 0) {
    band = allocate(bandBytes);
  }
  if (run.placement.rows > 0) {
    foregroundBuffer = allocate(blockBytes);
    matte = allocate(blockBytes / 3);
    run.foreground = BlockReader{&foregroundPixels, foregroundBuffer.get(), blockBytes, 0, 0};
    run.table = makeKeyTable(operands.thdmin, operands.thdmax);
    run.matte = matte.get();
  }
  if ((height > 0 && band == nullptr) ||
      (run.placement.rows > 0 && (foregroundBuffer == nullptr || matte == nullptr))) {
    failed(run, Failure::kMemory, 0);
    return run.outcome;
  }
  if (!writeBlock(output, background.bytes, kHeaderSize)) {
    failed(run, Failure::kOutput, output.error);
    return run.outcome;
  }

  for (std::int64_t row = 0; row < height;) {
    if (wholeRows) {
      const std::size_t rows =
          static_cast<std::size_t>(std::min<std::int64_t>(rowsPerBand, height - row));
      if (!passBlock(run, band.get(), row, rows, 0, static_cast<std::size_t>(stride))) {
        break;
      }
      row += static_cast<std::int64_t>(rows);
      continue;
    }
    // A row wider than a block goes through in pieces that start on pixel boundaries.
    std::uint64_t offset = 0;
    while (offset < stride) {
      const std::size_t bytes =
          static_cast<std::size_t>(std::min<std::uint64_t>(bandBytes, stride - offset));
      if (!passBlock(run, band.get(), row, 1, offset, bytes)) {
        break;
      }
      offset += bytes;
    }
    if (offset < stride) {
      break;
    }
    ++row;
  }
  return run.outcome;
}

Outcome compositeRun(ByteSource& background, ByteSource& foreground, const Operands& operands,
                     ByteSink& output, std::size_t blockBytes) {
  Outcome outcome;
  BitmapHeader backgroundHeader;
  BitmapHeader foregroundHeader;
  if (!readHeader(background, backgroundHeader)) {
    outcome.failure = Failure::kBackground;
    outcome.error = background.error;
  } else if (!readHeader(foreground, foregroundHeader)) {
    outcome.failure = Failure::kForeground;
    outcome.error = foreground.error;
  } else if (outcome.problem = headerProblem(backgroundHeader); !outcome.problem.empty()) {
    outcome.failure = Failure::kBadBackground;
  } else if (outcome.problem = headerProblem(foregroundHeader); !outcome.problem.empty()) {
    outcome.failure = Failure::kBadForeground;
  } else if (!placementOverlaps(headerWidth(backgroundHeader), headerHeight(backgroundHeader),
                                headerWidth(foregroundHeader), headerHeight(foregroundHeader),
                                operands.xpos, operands.ypos)) {
    outcome.failure = Failure::kNoOverlap;
  } else {
    outcome = compositeStream(backgroundHeader, foregroundHeader, operands, background, foreground,
                              output, blockBytes);
  }
  return outcome;
}

}  // namespace bluekey
