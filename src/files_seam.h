// The files layer's test seam, as trusted storage code has one: the calls that reach the system
// are counted, and a planned one meets a fault instead; standard output and error can be captured.
// The tests drive it; files_posix.cpp and files_windows.cpp consult it on every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bluekey {

// From a call of `planFault` on, the calls of each kind that reach the system are counted, and the
// `nth` (from 1) of kind `call` meets `fault` instead. Standard output and error are not counted.
// kMap: the mapping of a block of memory (mappedBlockMemory), where the system has one.
enum class Call { kRead, kWrite, kCopy, kClose, kMap };
enum class Fault {
  kNone,
  kIoError,      // fails as a device error would
  kDiskFull,     // fails as a full disk would
  kInterrupted,  // interrupted by a signal before it moved anything
  kShort,        // moves fewer bytes than asked (one, or half)
  kNoMemory      // fails as a mapping does when the memory cannot be had
};
void planFault(Call call, std::uint64_t nth, Fault fault);
std::uint64_t callCount(Call call);
// The error code with which a call meets `fault` (kIoError, kDiskFull or kNoMemory).
int faultError(Fault fault);

// Standard output and error are appended to these strings instead while they are set (nullptr
// restores the streams).
void captureStandardStreams(std::string* out, std::string* err);

// For the two implementations (files_seam.cpp): counts one call of kind `call` and applies the
// fault it meets. True when the call is to fail with `error` (`interrupted` for an interruption);
// a short count shrinks `count`. And where a standard stream is captured (nullptr: it is not).
bool meetFault(Call call, std::size_t& count, int& error, int interrupted);
std::string* capturedOutput();
std::string* capturedError();

}  // namespace bluekey
