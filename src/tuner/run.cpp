// The tool's own run, in memory: on the shown pictures (what Save writes), or on a job's
// foreground against the shown background (a frame of many), which leaves what is shown alone.
// The output goes to a buffer allocated once at the size the run writes, whose allocation may fail:
// the page then says it has no memory, rather than ending.
#include <cerrno>
#include <cstring>
#include <string>

#include "composite.h"
#include "state.h"

namespace tuner {

namespace {

// A sink's write into the state's output buffer, which is the size of what the run writes.
bool writeOutput(std::intptr_t, const std::uint8_t* data, std::size_t count, int& error) {
  State& s = state();
  if (count > s.output.size - s.outputWritten) {
    error = ENOSPC;
    return false;
  }
  std::memcpy(s.output.data.get() + s.outputWritten, data, count);
  s.outputWritten += count;
  return true;
}

// What a run's failure is, for the page.
std::int32_t outcomeOf(const bluekey::Outcome& outcome) {
  switch (outcome.failure) {
    case bluekey::Failure::kNone:
      return kComposited;
    case bluekey::Failure::kBadBackground:
      return kBadBackground;
    case bluekey::Failure::kBadForeground:
      return kBadForeground;
    case bluekey::Failure::kNoOverlap:
      return kNoOverlap;
    case bluekey::Failure::kMemory:
      return kNoMemory;
    case bluekey::Failure::kBackgroundRead:
    case bluekey::Failure::kForegroundRead:
    case bluekey::Failure::kOutputWrite:
      break;
  }
  return kRunFailed;
}

// The words for a run that could not read or write.
std::string failureText(const bluekey::Outcome& outcome) {
  const char* what = outcome.failure == bluekey::Failure::kBackgroundRead ? "reading the background"
                     : outcome.failure == bluekey::Failure::kForegroundRead
                         ? "reading the foreground"
                         : "writing the output";
  return std::string(what) + " failed: " + std::strerror(outcome.error);
}

// The run on the background and the foreground in `foreground` (a picture's slot).
const TunerResult* run(const char* xpos, const char* ypos, const char* thdmin, const char* thdmax,
                       std::int32_t foreground) {
  State& s = state();
  s.outputValid = false;
  TunerResult& r = s.result;
  const std::int32_t checked = checkOperands(xpos, ypos, thdmin, thdmax, foreground);
  if (checked != kComposited) {
    return &r;  // the run would stop at the same check, with nothing written
  }
  const Picture& bg = *pictureIn(kSlotBackground);
  const Picture& fg = *pictureIn(foreground);
  if (!s.output.resize(std::size_t(neededEnd(bg.layout)))) {
    r.outcome = kNoMemory;
    return &r;
  }
  s.outputWritten = 0;
  bluekey::ByteSource backgroundSource = bluekey::memorySource(bg.file.data.get(), bg.length);
  bluekey::ByteSource foregroundSource = bluekey::memorySource(fg.file.data.get(), fg.length);
  bluekey::ByteSink sink;
  sink.write = writeOutput;
  const bluekey::Outcome outcome =
      bluekey::compositeRun(backgroundSource, foregroundSource, s.operands, sink);
  r.outcome = outcomeOf(outcome);
  if (r.outcome == kBadBackground || r.outcome == kBadForeground) {
    setText(r.text, outcome.problem);
    r.reason = std::int32_t(outcome.refusal);
  } else if (r.outcome == kRunFailed) {
    setText(r.text, failureText(outcome));
  }
  s.outputValid = r.outcome == kComposited;
  return &r;
}

}  // namespace

}  // namespace tuner

using namespace tuner;

extern "C" {

TUNER_EXPORT const TunerResult* tuner_run(const char* xpos, const char* ypos, const char* thdmin,
                                          const char* thdmax) {
  return run(xpos, ypos, thdmin, thdmax, kSlotForeground);
}

TUNER_EXPORT const TunerResult* tuner_job(const char* xpos, const char* ypos, const char* thdmin,
                                          const char* thdmax) {
  return run(xpos, ypos, thdmin, thdmax, kSlotJob);
}

TUNER_EXPORT const std::uint8_t* tuner_output() {
  return state().outputValid ? state().output.data.get() : nullptr;
}

TUNER_EXPORT std::uint32_t tuner_output_size() {
  return state().outputValid ? std::uint32_t(state().outputWritten) : 0;
}

}  // extern "C"
