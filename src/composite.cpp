#include "composite.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "keying.h"

namespace bluekey {

namespace {

// Page-aligned blocks, which the kernel copies into and out of fastest: from the heap, unless the
// program hands in memory of its own (useBlockMemory).
constexpr std::align_val_t kPage{4096};

std::uint8_t* heapBlock(std::size_t bytes) {
  return static_cast<std::uint8_t*>(::operator new(bytes, kPage, std::nothrow));
}

void releaseHeapBlock(std::uint8_t* block, std::size_t) {
  ::operator delete(block, kPage);
}

BlockMemory blockMemory{heapBlock, releaseHeapBlock};

struct BlockDeleter {
  std::size_t bytes = 0;
  void operator()(std::uint8_t* p) const { blockMemory.release(p, bytes); }
};
using Buffer = std::unique_ptr<std::uint8_t, BlockDeleter>;

Buffer allocate(std::size_t bytes) {  // empty when the memory cannot be had
  return Buffer(blockMemory.allocate(bytes), BlockDeleter{bytes});
}

// What the row loop needs to know; set up once per run.
struct Run {
  Placement placement;
  std::uint64_t backgroundStride = 0;
  std::uint64_t backgroundPixelBytes = 0;  // 3 x width: the rest of a stored row is padding
  std::uint64_t foregroundStride = 0;
  // Where the foreground's pixel array starts, counted from where its reader starts.
  std::uint64_t foregroundPixels = 0;
  BlockReader foreground;
  KeyTable table{};
  ByteSource* backgroundPixels = nullptr;
  ByteSink* output = nullptr;
  std::uint8_t* band = nullptr;  // the block that background bytes pass through
  std::size_t bandBytes = 0;
  std::size_t rowsPerBand = 0;
  Outcome outcome;
};

bool failed(Run& run, Failure failure, int error) {
  run.outcome.failure = failure;
  run.outcome.error = error;
  return false;
}

// Finishes bytes [offset, offset + count) of background stored row `row`, held at `data`: blends in
// the foreground where it covers them and zeroes the row padding. The pieces of a row come in
// order, and so do the rows, so the foreground is read strictly front to back.
bool finishPiece(Run& run, std::int64_t row, std::uint64_t offset, std::uint8_t* data,
                 std::size_t count) {
  const Placement& p = run.placement;
  const std::uint64_t end = offset + count;
  const std::int64_t i = row - p.dstRow0;
  if (i >= 0 && i < p.rows) {
    const std::uint64_t spanBegin = 3 * static_cast<std::uint64_t>(p.left);
    const std::uint64_t spanEnd = spanBegin + 3 * static_cast<std::uint64_t>(p.cols);
    if (offset == 0) {
      // The first pixel of foreground row srcRow0 + i that lands on the background.
      const std::uint64_t first = run.foregroundPixels +
                                  static_cast<std::uint64_t>(p.srcRow0 + i) * run.foregroundStride +
                                  3 * static_cast<std::uint64_t>(p.srcCol0);
      if (!skipTo(run.foreground, first)) {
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
      keyAndBlend(data + (at - offset), pixels, chunk / 3, run.table);
      at += chunk;
    }
  }
  const std::uint64_t padBegin = std::max(run.backgroundPixelBytes, offset);
  if (padBegin < end) {
    std::memset(data + (padBegin - offset), 0, static_cast<std::size_t>(end - padBegin));
  }
  return true;
}

// Reads `rows` pieces of `bytes` each into the band, one per row from `row` on, all starting at
// `offset` within their rows; finishes them and writes them out.
bool passBlock(Run& run, std::int64_t row, std::size_t rows, std::uint64_t offset,
               std::size_t bytes) {
  std::uint8_t* block = run.band;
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

// Finishes background rows [first, last): whole rows a band at a time, or a row wider than a block
// in pieces that start on pixel boundaries.
bool finishRows(Run& run, std::int64_t first, std::int64_t last) {
  const std::uint64_t stride = run.backgroundStride;
  if (stride <= run.bandBytes) {
    for (std::int64_t row = first; row < last;) {
      const std::size_t rows = static_cast<std::size_t>(
          std::min(static_cast<std::int64_t>(run.rowsPerBand), last - row));
      if (!passBlock(run, row, rows, 0, static_cast<std::size_t>(stride))) {
        return false;
      }
      row += static_cast<std::int64_t>(rows);
    }
    return true;
  }
  for (std::int64_t row = first; row < last; ++row) {
    for (std::uint64_t offset = 0; offset < stride;) {
      const std::size_t bytes =
          static_cast<std::size_t>(std::min<std::uint64_t>(run.bandBytes, stride - offset));
      if (!passBlock(run, row, 1, offset, bytes)) {
        return false;
      }
      offset += bytes;
    }
  }
  return true;
}

// Copies `count` background bytes to the output unchanged (255 past the end of the background):
// inside the kernel where it can, else through the band buffer.
bool passThrough(Run& run, std::uint64_t count) {
  count -= copyInKernel(*run.backgroundPixels, *run.output, count);
  while (count > 0) {
    const std::size_t bytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, run.bandBytes));
    if (!readBlock(*run.backgroundPixels, run.band, bytes)) {
      return failed(run, Failure::kBackground, run.backgroundPixels->error);
    }
    if (!writeBlock(*run.output, run.band, bytes)) {
      return failed(run, Failure::kOutput, run.output->error);
    }
    count -= bytes;
  }
  return true;
}

// Writes the background's header, then its pixel rows with the foreground blended in at
// (xpos, ypos) and zeroed row padding, then the rest of its colour profile. Both sources are
// positioned just after the header bytes read into `background` and `foreground`.
Outcome compositeStream(const BitmapHeader& background, const BitmapLayout& bg,
                        const BitmapHeader& foreground, const BitmapLayout& fg,
                        const Operands& operands, ByteSource& backgroundPixels,
                        ByteSource& foregroundPixels, ByteSink& output, std::size_t blockBytes) {
  Run run;
  run.backgroundPixels = &backgroundPixels;
  run.output = &output;
  run.backgroundStride = bg.stride;
  const std::uint64_t stride = bg.stride;
  const std::int64_t height = bg.height;
  run.backgroundPixelBytes = 3 * static_cast<std::uint64_t>(bg.width);
  run.foregroundStride = fg.stride;
  run.foregroundPixels = fg.pixelOffset - foreground.length;
  run.placement =
      computePlacement(bg.width, bg.height, fg.width, fg.height, operands.xpos, operands.ypos);

  // Everything is allocated before the first byte goes out.
  blockBytes = std::max<std::size_t>(blockBytes, 3);
  const bool wholeRows = stride <= blockBytes;
  const std::size_t rowsPerBand =
      wholeRows ? static_cast<std::size_t>(std::min<std::uint64_t>(
                      blockBytes / stride, static_cast<std::uint64_t>(height)))
                : 1;
  const std::size_t bandBytes =
      wholeRows ? rowsPerBand * static_cast<std::size_t>(stride) : blockBytes / 3 * 3;
  const Buffer band = allocate(bandBytes);
  const Buffer foregroundBuffer = allocate(blockBytes);
  if (band == nullptr || foregroundBuffer == nullptr) {
    failed(run, Failure::kMemory, 0);
    return run.outcome;
  }
  run.foreground = BlockReader{&foregroundPixels, foregroundBuffer.get(), blockBytes, 0, 0, 0};
  run.table = makeKeyTable(operands.thdmin, operands.thdmax);
  run.band = band.get();
  run.bandBytes = bandBytes;
  run.rowsPerBand = rowsPerBand;

  // The whole header goes out as it came: the bytes read already, then whatever lies between them
  // and the pixel array (a gap, a colour table, a colour profile).
  if (!writeBlock(output, background.bytes, background.length)) {
    failed(run, Failure::kOutput, output.error);
    return run.outcome;
  }
  if (!passThrough(run, bg.pixelOffset - background.length)) {
    return run.outcome;
  }

  bool finished = false;
  if (stride == run.backgroundPixelBytes) {
    // No row padding to zero: the rows the foreground does not reach go through untouched.
    const std::int64_t first = run.placement.dstRow0;
    const std::int64_t last = first + run.placement.rows;
    finished = passThrough(run, static_cast<std::uint64_t>(first) * stride) &&
               finishRows(run, first, last) &&
               passThrough(run, static_cast<std::uint64_t>(height - last) * stride);
  } else {
    finished = finishRows(run, 0, height);
  }
  // A colour profile after the pixels belongs to the header that points at it: it goes out
  // verbatim, with whatever lies between it and the pixels, and it must all be there.
  const std::uint64_t pixelsEnd = pixelEnd(bg);
  if (finished && bg.profileEnd > pixelsEnd) {
    finished = passThrough(run, bg.profileEnd - pixelsEnd);
  }
  if (finished) {
    run.outcome.problem = describeMissingProfile(bg, backgroundPixels);
    if (!run.outcome.problem.empty()) {
      finished = failed(run, Failure::kBadBackground, 0);
    }
  }
  // A program feeding an input through a pipe waits until all it sends is read; stopping early
  // would kill it with SIGPIPE and fail its pipeline. The rest is passed over, never held.
  if (finished && foregroundPixels.pipe &&
      !readToEnd(foregroundPixels, run.foreground.buffer, run.foreground.capacity)) {
    finished = failed(run, Failure::kForeground, foregroundPixels.error);
  }
  if (finished && backgroundPixels.pipe && !readToEnd(backgroundPixels, run.band, run.bandBytes)) {
    failed(run, Failure::kBackground, backgroundPixels.error);
  }
  return run.outcome;
}

}  // namespace

void useBlockMemory(const BlockMemory& memory) {
  blockMemory = memory;
}

Outcome compositeRun(ByteSource& background, ByteSource& foreground, const Operands& operands,
                     ByteSink& output, std::size_t blockBytes) {
  Outcome outcome;
  BitmapHeader backgroundHeader;
  BitmapHeader foregroundHeader;
  BitmapLayout bg;
  BitmapLayout fg;
  if (!readHeader(background, backgroundHeader)) {
    outcome.failure = Failure::kBackground;
    outcome.error = background.error;
  } else if (!readHeader(foreground, foregroundHeader)) {
    outcome.failure = Failure::kForeground;
    outcome.error = foreground.error;
  } else if (outcome.problem = describeBitmap(backgroundHeader, bg); !outcome.problem.empty()) {
    outcome.failure = Failure::kBadBackground;
  } else if (outcome.problem = describeProfile(bg, background); !outcome.problem.empty()) {
    outcome.failure = Failure::kBadBackground;
  } else if (outcome.problem = describeBitmap(foregroundHeader, fg); !outcome.problem.empty()) {
    outcome.failure = Failure::kBadForeground;
  } else if (!placementOverlaps(bg.width, bg.height, fg.width, fg.height, operands.xpos,
                                operands.ypos)) {
    outcome.failure = Failure::kNoOverlap;
  } else {
    outcome = compositeStream(backgroundHeader, bg, foregroundHeader, fg, operands, background,
                              foreground, output, blockBytes);
  }
  return outcome;
}

}  // namespace bluekey
