#include "composite.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "blocks.h"
#include "keying.h"
#include "placement.h"

namespace bluekey {

namespace {

struct BlockDeleter {
  std::size_t bytes = 0;
  void operator()(std::uint8_t* p) const { blockMemory().release(p, bytes); }
};
using Buffer = std::unique_ptr<std::uint8_t, BlockDeleter>;

Buffer allocate(std::size_t bytes) {  // empty when the memory cannot be had
  return Buffer(blockMemory().allocate(bytes), BlockDeleter{bytes});
}

// What the run knows once both headers are read, and never changes.
struct Plan {
  Placement placement;
  KeyTable table{};
  std::uint64_t backgroundStride = 0;
  std::uint64_t backgroundRowPixels = 0;  // 3 x width: the rest of a stored row is padding
  std::uint64_t foregroundStride = 0;
  // Where the foreground's pixel array starts, counted from the first byte after its header bytes
  // (where its reader starts).
  std::uint64_t foregroundPixelsAt = 0;
  std::size_t bandBytes = 0;  // the block that background bytes pass through
  std::size_t rowsPerBand = 0;
};

// What moves as the run goes: the streams, the buffers, and how it ended.
struct Run {
  const Plan& plan;
  ByteSource& background;
  BlockReader foreground;
  ByteSink& output;
  std::uint8_t* band = nullptr;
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
  const Plan& plan = run.plan;
  const Placement& p = plan.placement;
  const std::uint64_t end = offset + count;
  const std::int64_t i = row - p.dstRow0;
  if (i >= 0 && i < p.rows) {
    const std::uint64_t coveredBegin = 3 * static_cast<std::uint64_t>(p.left);
    const std::uint64_t coveredEnd = coveredBegin + 3 * static_cast<std::uint64_t>(p.cols);
    if (offset == 0) {
      // The first pixel of foreground row srcRow0 + i that lands on the background.
      const std::uint64_t first =
          plan.foregroundPixelsAt +
          static_cast<std::uint64_t>(p.srcRow0 + i) * plan.foregroundStride +
          3 * static_cast<std::uint64_t>(p.srcCol0);
      if (!skipTo(run.foreground, first)) {
        return failed(run, Failure::kForegroundRead, run.foreground.source->error);
      }
    }
    std::uint64_t at = std::max(coveredBegin, offset);
    const std::uint64_t stop = std::min(coveredEnd, end);
    // The foreground's bytes are taken a whole number of pixels at a time, at most a buffer full.
    const std::size_t mostTaken = run.foreground.capacity / 3 * 3;
    while (at < stop) {
      const std::size_t taken =
          static_cast<std::size_t>(std::min<std::uint64_t>(stop - at, mostTaken));
      const std::uint8_t* pixels = takeBytes(run.foreground, taken);
      if (pixels == nullptr) {
        return failed(run, Failure::kForegroundRead, run.foreground.source->error);
      }
      keyAndBlend(data + (at - offset), pixels, taken / 3, plan.table);
      at += taken;
    }
  }
  const std::uint64_t padBegin = std::max(plan.backgroundRowPixels, offset);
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
  if (!readBlock(run.background, block, rows * bytes)) {
    return failed(run, Failure::kBackgroundRead, run.background.error);
  }
  for (std::size_t j = 0; j < rows; ++j) {
    if (!finishPiece(run, row + static_cast<std::int64_t>(j), offset, block + j * bytes, bytes)) {
      return false;
    }
  }
  if (!writeBlock(run.output, block, rows * bytes)) {
    return failed(run, Failure::kOutputWrite, run.output.error);
  }
  return true;
}

// Finishes background rows [first, last): whole rows a band at a time, or a row wider than a block
// in pieces that start on pixel boundaries.
bool finishRows(Run& run, std::int64_t first, std::int64_t last) {
  const std::uint64_t stride = run.plan.backgroundStride;
  if (stride <= run.plan.bandBytes) {
    for (std::int64_t row = first; row < last;) {
      const std::size_t rows = static_cast<std::size_t>(
          std::min(static_cast<std::int64_t>(run.plan.rowsPerBand), last - row));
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
          static_cast<std::size_t>(std::min<std::uint64_t>(run.plan.bandBytes, stride - offset));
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
  count -= copyInKernel(run.background, run.output, count);
  while (count > 0) {
    const std::size_t bytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, run.plan.bandBytes));
    if (!readBlock(run.background, run.band, bytes)) {
      return failed(run, Failure::kBackgroundRead, run.background.error);
    }
    if (!writeBlock(run.output, run.band, bytes)) {
      return failed(run, Failure::kOutputWrite, run.output.error);
    }
    count -= bytes;
  }
  return true;
}

// The phases of the run, in order; each returns false once the run has failed.

// The background's whole header goes out as it came: the bytes read already, then whatever lies
// between them and the pixel array (a gap, a colour table, a colour profile).
bool writeHeader(Run& run, const BitmapHeader& header, const BitmapLayout& layout) {
  if (!writeBlock(run.output, header.bytes, header.length)) {
    return failed(run, Failure::kOutputWrite, run.output.error);
  }
  return passThrough(run, layout.pixelOffset - header.length);
}

// The background's pixel rows, with the foreground blended in and zeroed row padding.
bool writeRows(Run& run, const BitmapLayout& layout) {
  const std::uint64_t stride = layout.stride;
  const std::int64_t height = layout.height;
  if (stride != run.plan.backgroundRowPixels) {
    return finishRows(run, 0, height);
  }
  // No row padding to zero: the rows the foreground does not reach go through untouched.
  const std::int64_t first = run.plan.placement.dstRow0;
  const std::int64_t last = first + run.plan.placement.rows;
  return passThrough(run, static_cast<std::uint64_t>(first) * stride) &&
         finishRows(run, first, last) &&
         passThrough(run, static_cast<std::uint64_t>(height - last) * stride);
}

// A colour profile after the pixels belongs to the header that points at it: it goes out verbatim,
// with whatever lies between it and the pixels, and it must all be there.
bool writeProfileTail(Run& run, const BitmapLayout& layout) {
  const std::uint64_t pixelsEnd = pixelEnd(layout);
  if (layout.profileEnd > pixelsEnd && !passThrough(run, layout.profileEnd - pixelsEnd)) {
    return false;
  }
  run.outcome.problem = describeMissingProfile(layout, run.background, &run.outcome.refusal);
  return run.outcome.problem.empty() || failed(run, Failure::kBadBackground, 0);
}

// An input that asks for it (a pipe) is read to its end: the program feeding it waits until all it
// sends is read, and stopping early would kill it with SIGPIPE and fail its pipeline. The rest is
// passed over, never held.
bool drainInputs(Run& run) {
  ByteSource& foreground = *run.foreground.source;
  if (foreground.drainToEnd &&
      !readToEnd(foreground, run.foreground.buffer, run.foreground.capacity)) {
    return failed(run, Failure::kForegroundRead, foreground.error);
  }
  if (run.background.drainToEnd && !readToEnd(run.background, run.band, run.plan.bandBytes)) {
    return failed(run, Failure::kBackgroundRead, run.background.error);
  }
  return true;
}

// One input of the run: where its bytes come from, the header bytes read from it, and the layout
// that they describe.
struct Input {
  ByteSource& source;
  BitmapHeader header;
  BitmapLayout layout;
};

// Writes the background's header, then its pixel rows with the foreground blended in at
// (xpos, ypos) and zeroed row padding, then the rest of its colour profile, then drains the inputs
// that ask for it. Both sources are positioned just after their header bytes.
Outcome compositeStream(const Input& background, const Input& foreground, const Operands& operands,
                        ByteSink& output, std::size_t blockBytes) {
  const BitmapLayout& bg = background.layout;
  const BitmapLayout& fg = foreground.layout;
  Plan plan;
  plan.placement = computePlacement(sizeOf(bg), sizeOf(fg), positionOf(operands));
  plan.table = makeKeyTable(operands.thdmin, operands.thdmax);
  plan.backgroundStride = bg.stride;
  plan.backgroundRowPixels = 3 * static_cast<std::uint64_t>(bg.width);
  plan.foregroundStride = fg.stride;
  plan.foregroundPixelsAt = fg.pixelOffset - foreground.header.length;
  blockBytes = std::max<std::size_t>(blockBytes, 3);
  const bool wholeRows = bg.stride <= blockBytes;
  plan.rowsPerBand = wholeRows ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                     blockBytes / bg.stride, static_cast<std::uint64_t>(bg.height)))
                               : 1;
  plan.bandBytes =
      wholeRows ? plan.rowsPerBand * static_cast<std::size_t>(bg.stride) : blockBytes / 3 * 3;

  // Everything is allocated before the first byte goes out.
  const Buffer band = allocate(plan.bandBytes);
  const Buffer foregroundBuffer = allocate(blockBytes);
  Run run{plan,
          background.source,
          BlockReader{&foreground.source, foregroundBuffer.get(), blockBytes, 0, 0, 0},
          output,
          band.get(),
          Outcome{}};
  if (band == nullptr || foregroundBuffer == nullptr) {
    failed(run, Failure::kMemory, 0);
    return run.outcome;
  }
  static_cast<void>(writeHeader(run, background.header, bg) && writeRows(run, bg) &&
                    writeProfileTail(run, bg) && drainInputs(run));
  return run.outcome;
}

}  // namespace

Outcome compositeRun(ByteSource& background, ByteSource& foreground, const Operands& operands,
                     ByteSink& output, std::size_t blockBytes) {
  Input bg{background, {}, {}};
  Input fg{foreground, {}, {}};
  Outcome outcome;
  if (!readHeader(background, bg.header)) {
    outcome.failure = Failure::kBackgroundRead;
    outcome.error = background.error;
  } else if (!readHeader(foreground, fg.header)) {
    outcome.failure = Failure::kForegroundRead;
    outcome.error = foreground.error;
  } else if (outcome.problem = describeBitmap(bg.header, bg.layout, &outcome.refusal);
             !outcome.problem.empty()) {
    outcome.failure = Failure::kBadBackground;
  } else if (outcome.problem = describeProfile(bg.layout, background, &outcome.refusal);
             !outcome.problem.empty()) {
    outcome.failure = Failure::kBadBackground;
  } else if (outcome.problem = describeBitmap(fg.header, fg.layout, &outcome.refusal);
             !outcome.problem.empty()) {
    outcome.failure = Failure::kBadForeground;
  } else if (!placementOverlaps(sizeOf(bg.layout), sizeOf(fg.layout), positionOf(operands))) {
    outcome.failure = Failure::kNoOverlap;
  } else {
    outcome = compositeStream(bg, fg, operands, output, blockBytes);
  }
  return outcome;
}

}  // namespace bluekey
