// The operating system behind one small interface: opening the inputs, creating the output, moving
// bytes, closing, the standard streams and the English text of an error. files_posix.cpp and
// files_windows.cpp implement it; nothing else in bluekey calls the system's file API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bluekey {

// The characters of an operand and a path: bytes on POSIX, UTF-16 on Windows, where file names are
// Unicode whatever the system's code page.
#if defined(_WIN32)
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// An operand as UTF-8 text (POSIX: its bytes as they are), for messages and number conversion.
std::string operandText(const PathChar* operand);

// An open file: a descriptor or a handle, as an integer; -1 when there is none.
struct File {
  std::intptr_t handle = -1;
};

// What an open input is, for the checks on the output.
struct FileInfo {
  bool pipe = false;       // a pipe or socket, whose writer waits until what it sends is read
  bool stored = false;     // a file on disk, whose data a write would destroy
  bool sized = false;      // a regular file, whose length is known before it is read
  std::uint64_t size = 0;  // with `sized`, its length in bytes
  std::uint64_t volume = 0;
  std::uint64_t index = 0;  // with `volume`, the same for every name and link of one file
  // Windows, where the file system gives one: the 128-bit file ID and its volume's 64-bit serial
  // number, which tell files apart where the 64-bit `index` may not (ReFS).
  bool hasFileId = false;
  std::uint64_t fileIdVolume = 0;
  std::uint8_t fileId[16] = {};
};

// Opens an existing file for reading. False when it cannot be opened or is a folder.
bool openInput(const PathChar* path, File& file, FileInfo& info);

enum class Created {
  kCreated,        // the output is open and empty
  kUnopenable,     // it could not be opened at all
  kIsInput,        // it is the input `sameAs` (0 or 1), under whatever name or link; left as it was
  kIsInputStream,  // it names a data stream of the input `sameAs` (Windows); nothing was created
  kFailed          // it was opened but could not be examined or emptied (`error` says why)
};

// Creates the output, or empties an existing one, but only after making sure that it is none of
// the two inputs, so that an input named again as the output is never emptied.
Created createOutput(const PathChar* path, const FileInfo inputs[2], File& file, int& sameAs,
                     int& error);

// One read of up to `count` bytes: the count read, 0 at the end, or -1 with `error` set.
std::ptrdiff_t readFile(File file, void* dst, std::size_t count, int& error);

// Writes all `count` bytes. False, with `error` set, when a write fails.
bool writeFile(File file, const void* data, std::size_t count, int& error);

// Copies up to `count` bytes from one file to another inside the kernel, without passing them
// through memory, and returns how many it copied: fewer at the end of `in`, and none where there
// is no such call or the kernel will not copy these files (pipes, different file systems); an
// error also stops it, for ordinary reads and writes to meet and report.
std::uint64_t copyFile(File in, File out, std::uint64_t count);

// Closes a file. False, with `error` set, when the system reports that data may be lost.
bool closeFile(File file, int& error);

// The English text of an error code that the calls above set.
std::string errorText(int error);

// A block of memory for the run's buffers, page-aligned, with its pages mapped at once where the
// system can (one call, rather than a page fault for every 4 KiB the run touches first). Null when
// the memory cannot be had. releaseBlock gives it back, with the size it was asked for.
std::uint8_t* allocateBlock(std::size_t bytes);
void releaseBlock(std::uint8_t* block, std::size_t bytes);

// Writes a message to standard output: `bytes` (ending in a line feed) where the output is a file
// or a pipe, with the line feed as CR LF where that is the platform's line end; on a Windows
// console, the same message as `text` (UTF-16, without the line feed) through the console's
// Unicode interface, so that it reads right whatever the console's code page.
void writeMessage(const unsigned char* bytes, std::size_t length, const char16_t* text);

// Writes one line of UTF-8 text (given without its line end) to standard error.
void writeErrorLine(const std::string& line);

// Test seam, as trusted storage code has one: from a call of `planFault` on, the calls of each
// kind that reach the system are counted, and the `nth` (from 1) of kind `call` meets `fault`
// instead. Standard output and error are not counted.
enum class Call { kRead, kWrite, kCopy, kClose };
enum class Fault {
  kNone,
  kIoError,      // fails as a device error would
  kDiskFull,     // fails as a full disk would
  kInterrupted,  // interrupted by a signal before it moved anything
  kShort         // moves fewer bytes than asked (one, or half)
};
void planFault(Call call, std::uint64_t nth, Fault fault);
std::uint64_t callCount(Call call);
// The error code with which a call meets `fault` (kIoError or kDiskFull).
int faultError(Fault fault);

// Test seam: standard output and error are appended to these strings instead while they are set
// (nullptr restores the streams).
void captureStandardStreams(std::string* out, std::string* err);

// For the two implementations (files_seam.cpp): counts one call of kind `call` and applies the
// fault it meets. True when the call is to fail with `error` (`interrupted` for an interruption);
// a short count shrinks `count`. And where a standard stream is captured (nullptr: it is not).
bool meetFault(Call call, std::size_t& count, int& error, int interrupted);
std::string* capturedOutput();
std::string* capturedError();

}  // namespace bluekey
