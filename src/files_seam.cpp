// The test seam of the files layer: call counts, the planned fault, captured standard streams.
#include "files_seam.h"

#include <algorithm>

namespace bluekey {

namespace {

struct Seam {
  std::uint64_t counts[5] = {};
  Call call = Call::kRead;
  std::uint64_t nth = 0;  // 0: no fault planned
  Fault fault = Fault::kNone;
  std::string* out = nullptr;
  std::string* err = nullptr;
};

// A function-local static, so one state is shared by both implementations and the tests, built on
// first use.
Seam& seam() {
  static Seam instance;
  return instance;
}

}  // namespace

// Every count restarts at zero, so `nth` counts from this plan on: planFault(Call::kWrite, 2,
// Fault::kShort) shortens the second write after it.
void planFault(Call call, std::uint64_t nth, Fault fault) {
  Seam& s = seam();
  for (std::uint64_t& count : s.counts) {
    count = 0;
  }
  s.call = call;
  s.nth = nth;
  s.fault = fault;
}

std::uint64_t callCount(Call call) {
  return seam().counts[static_cast<int>(call)];
}

bool meetFault(Call call, std::size_t& count, int& error, int interrupted) {
  Seam& s = seam();
  const std::uint64_t n = ++s.counts[static_cast<int>(call)];
  // Only the exact nth call meets the fault; later calls count past it and run normally.
  const Fault fault = call == s.call && n == s.nth ? s.fault : Fault::kNone;
  switch (fault) {
    case Fault::kNone:
      return false;
    case Fault::kIoError:
    case Fault::kDiskFull:
    case Fault::kNoMemory:
      error = faultError(fault);
      return true;
    case Fault::kInterrupted:
      error = interrupted;
      return true;
    case Fault::kShort:
      // The call still runs, with half the count but at least one byte: 7 becomes 3, and 1 stays
      // 1.
      count = std::max<std::size_t>(count / 2, 1);
      return false;
  }
  return false;
}

void captureStandardStreams(std::string* out, std::string* err) {
  seam().out = out;
  seam().err = err;
}

std::string* capturedOutput() {
  return seam().out;
}

std::string* capturedError() {
  return seam().err;
}

}  // namespace bluekey
