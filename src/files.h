// The operating system behind one small interface: opening the inputs, creating the output, moving
// bytes, closing, the standard streams and the English text of an error. files_posix.cpp and
// files_windows.cpp implement it; nothing else in bluekey calls the system's file API.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "blocks.h"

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

// Which file an open file is: the same for every name and link of one file, different for any
// two files. POSIX fills it from the device and the inode number; Windows from the volume's serial
// number and the file's 128-bit ID, or its 64-bit index where the file system gives no ID.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint8_t id[16] = {};
};

// An identity from a volume and a 64-bit index (an inode number, a file index), which fills the
// first 8 bytes of the id, lowest byte first, as in an NTFS file's 128-bit ID.
inline FileIdentity fileIdentity(std::uint64_t volume, std::uint64_t index) {
  FileIdentity identity;
  identity.volume = volume;
  for (int k = 0; k < 8; ++k) {
    identity.id[k] = static_cast<std::uint8_t>(index >> (8 * k));
  }
  return identity;
}

// Whether two identities are of one file: the same volume and the same id.
inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && std::equal(std::begin(a.id), std::end(a.id), std::begin(b.id));
}

// What an open input is, for the checks on the output and for how the run reads it.
struct FileInfo {
  bool pipe = false;       // a pipe or socket, whose writer waits until what it sends is read
  bool stored = false;     // a file on disk, whose data a write would destroy
  bool sized = false;      // a regular file, whose length is known before it is read
  std::uint64_t size = 0;  // with `sized`, its length in bytes
  FileIdentity identity;   // with `stored`, which file it is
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

// Block memory with its pages mapped at once, where the system can (one call, rather than a page
// fault for every 4 KiB the run touches first); null where it cannot, and the runs keep the heap's.
// Every mapping is a call that the test seam counts (Call::kMap).
const BlockMemory* mappedBlockMemory();

// Writes a message to standard output: `bytes` (ending in a line feed) where the output is a file
// or a pipe, with the line feed as CR LF where that is the platform's line end; on a Windows
// console, the same message as `text` (UTF-16, without the line feed) through the console's
// Unicode interface, so that it reads right whatever the console's code page.
void writeMessage(const unsigned char* bytes, std::size_t length, const char16_t* text);

// Writes one line of UTF-8 text (given without its line end) to standard error.
void writeErrorLine(const std::string& line);

}  // namespace bluekey
