// The compositing run over streams: reads the background a band of rows at a time, blends in the
// matching foreground rows as they arrive, and writes each band out, so memory stays a few blocks
// whatever the size of the pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bitmap.h"
#include "command_line.h"
#include "streams.h"

namespace bluekey {

// What ended a run early.
enum class Failure {
  kNone,
  kBadBackground,   // a header bluekey cannot take, or a colour profile not all there (`problem`)
  kBadForeground,   // a header bluekey cannot take (`problem`)
  kNoOverlap,       // the position puts the foreground off the background
  kBackgroundRead,  // a read of the background failed (its error in `error`)
  kForegroundRead,  // a read of the foreground failed (`error`)
  kOutputWrite,     // a write of the output failed (`error`)
  kMemory           // the run's blocks could not be allocated
};
struct Outcome {
  Failure failure = Failure::kNone;
  int error = 0;
  std::string problem;
  Refusal refusal = Refusal::kNone;  // the kind of `problem`
};

// The size of the blocks read and written; the run holds about three of them, from blockMemory().
inline constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// The run after the operands are checked: reads the background's header, then the foreground's,
// rejects headers it cannot take and positions without overlap, then writes the background's whole
// header and its pixel rows with the foreground blended in at (xpos, ypos) and zeroed row padding,
// then, where the background's V5 header places its colour profile after the pixels, every byte up
// to the profile's end. Nothing is written unless the checks pass, but for a profile that a piped
// background turns out not to hold (kBadBackground, found at its end). An input whose source says
// `drainToEnd` (a pipe) is read to its end; others only as far as needed. `blockBytes` (3 or more)
// sets the block size; any size gives the same bytes.
Outcome compositeRun(ByteSource& background, ByteSource& foreground, const Operands& operands,
                     ByteSink& output, std::size_t blockBytes = kBlockBytes);

}  // namespace bluekey
