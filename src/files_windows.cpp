// The files layer on Windows: handles from the wide file API, so that any Unicode file name opens
// whatever the system's code page, with every path in its long form, so that its length does not
// matter; plain reads and writes, there being no call that copies part of a file to another inside
// the kernel; messages through the console's Unicode interface when standard output is a console.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include "files.h"
#include "files_seam.h"

namespace bluekey {

namespace {

HANDLE handleOf(File file) {
  return reinterpret_cast<HANDLE>(file.handle);
}

File fileOf(HANDLE handle) {
  File file;
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  return file;
}

constexpr DWORD kLargestTransfer = DWORD{1} << 30;

// The test seam's interruption: a code of the application's own (bit 29 set), which no system call
// returns, so that the callers take it up again as they would an interrupted call elsewhere and
// tell it from a real cancellation.
constexpr DWORD kSeamInterruption = DWORD{1} << 29 | 1;

// How many times in a row a transfer that the system cancelled (ERROR_OPERATION_ABORTED) is tried
// again before the cancellation is reported: one that persists would otherwise spin for ever.
constexpr int kCancelledRetries = 3;

// Counts a call and applies its planned fault: true when the call is to fail with `error` set; a
// short count shrinks `count`.
bool faulted(Call call, DWORD& count, DWORD& error) {
  std::size_t wanted = count;
  int code = 0;
  const bool fails = meetFault(call, wanted, code, static_cast<int>(kSeamInterruption));
  count = static_cast<DWORD>(wanted);
  error = static_cast<DWORD>(code);
  return fails;
}

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  return text;
}

std::string utf8(const wchar_t* text, int length) {
  if (length == 0) {
    return {};
  }
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The form in which a path goes to the file API: absolute and prefixed \\?\ (\\?\UNC\ for a
// share), which lifts the limit of 260 characters on every Windows 10 and 11 whatever the
// registry says. GetFullPathNameW first does to the path what the system would do to it (the
// current folder, "." and "..", forward slashes, trailing dots and spaces), so that the long form
// names the same file. A path already in that form goes as it is, and so does a device (NUL,
// CONOUT$, \\.\pipe\...), which has no length limit to lift; \\.\C:\... is a file, though.
std::wstring longPath(const wchar_t* path) {
  const std::wstring given = path;
  if (startsWith(given, L"\\\\?\\") || startsWith(given, L"\\??\\")) {
    return given;
  }
  const DWORD needed = ::GetFullPathNameW(path, 0, nullptr, nullptr);
  if (needed == 0) {
    return given;  // CreateFileW will say what is wrong with it
  }
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(path, needed, full.data(), nullptr);
  if (length == 0 || length >= needed) {
    return given;
  }
  full.resize(length);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
    return L"\\\\?\\" + full;  // C:\dir\name
  }
  if (full.size() >= 7 && startsWith(full, L"\\\\.\\") && full[5] == L':' && full[6] == L'\\') {
    return L"\\\\?\\" + full.substr(4);  // \\.\C:\dir\name, a file like any other
  }
  if (startsWith(full, L"\\\\") && !startsWith(full, L"\\\\.\\") && !startsWith(full, L"\\\\?\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\dir\name
  }
  return full;
}

// Where a long path names a data stream of a file (`name:stream` or `name:stream:type`, and
// `name::$DATA`, the file's own data), the length of the file's path; 0 where it names no stream.
std::size_t streamOwnerLength(const std::wstring& path) {
  if (!startsWith(path, L"\\\\?\\")) {
    return 0;  // a device
  }
  const std::size_t name = path.find_last_of(L'\\') + 1;
  const std::size_t colon = path.find(L':', name);
  return colon == std::wstring::npos ? 0 : colon;
}

// Whether the stream part of a path (from its first colon on) names the file's own data: `::$DATA`
// in any letter case, or an empty name.
bool isOwnData(const std::wstring& path, std::size_t colon) {
  const std::wstring stream = path.substr(colon);
  return stream == L":" ||
         ::CompareStringOrdinal(stream.c_str(), -1, L"::$DATA", -1, TRUE) == CSTR_EQUAL;
}

// Which file an open handle is: its 128-bit ID, unique where the 64-bit index may not be (ReFS),
// where the system has it, else its index (which an NTFS ID holds in the same bytes).
bool identify(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION about;
  if (!::GetFileInformationByHandle(handle, &about)) {
    return false;
  }
  FILE_ID_INFO id;
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    identity.volume = id.VolumeSerialNumber;
    std::memcpy(identity.id, id.FileId.Identifier, sizeof identity.id);
  } else {
    identity = fileIdentity(about.dwVolumeSerialNumber,
                            std::uint64_t{about.nFileIndexHigh} << 32 | about.nFileIndexLow);
  }
  return true;
}

// The input (0 or 1) that the open file `handle` is; -1 when it is neither or cannot be told.
int whichInput(HANDLE handle, const FileInfo inputs[2]) {
  FileIdentity identity;
  if (!identify(handle, identity)) {
    return -1;
  }
  for (int k = 0; k < 2; ++k) {
    if (inputs[k].stored && sameFile(inputs[k].identity, identity)) {
      return k;
    }
  }
  return -1;
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

void writeAll(HANDLE handle, const char* data, std::size_t count) {
  while (count > 0) {
    DWORD done = 0;
    const auto want = static_cast<DWORD>(std::min<std::size_t>(count, kLargestTransfer));
    if (!::WriteFile(handle, data, want, &done, nullptr) || done == 0) {
      return;  // nothing more can be said
    }
    data += done;
    count -= done;
  }
}

// Writes a line to the console as UTF-16, with the console's line end.
void writeConsoleLine(HANDLE handle, std::wstring text) {
  text += L"\r\n";
  const wchar_t* at = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    DWORD done = 0;
    if (!::WriteConsoleW(handle, at, static_cast<DWORD>(left), &done, nullptr) || done == 0) {
      return;
    }
    at += done;
    left -= done;
  }
}

}  // namespace

std::string operandText(const PathChar* operand) {
  return utf8(operand, static_cast<int>(std::wcslen(operand)));
}

bool openInput(const PathChar* path, File& file, FileInfo& info) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open, which is what bluekey wants.
  const HANDLE handle = ::CreateFileW(longPath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  const DWORD type = ::GetFileType(handle);
  info.pipe = type == FILE_TYPE_PIPE;
  // Devices such as NUL and the console hold no data that a write would destroy.
  info.stored = type == FILE_TYPE_DISK;
  if (info.stored && !identify(handle, info.identity)) {
    ::CloseHandle(handle);  // a file whose identity is unknown cannot be kept safe from the output
    return false;
  }
  LARGE_INTEGER size;
  if (info.stored && ::GetFileSizeEx(handle, &size)) {
    info.sized = true;
    info.size = static_cast<std::uint64_t>(size.QuadPart);
  }
  file = fileOf(handle);
  return true;
}

Created createOutput(const PathChar* path, const FileInfo inputs[2], File& file, int& sameAs,
                     int& error) {
  const std::wstring target = longPath(path);
  // A stream of a file (`bg.bmp:x`) shares the file's ID, and opening it would create it: the file
  // that holds it is looked at first, so that nothing is created on an input.
  const std::size_t owner = streamOwnerLength(target);
  if (owner > 0) {
    const HANDLE holder =
        ::CreateFileW(target.substr(0, owner).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (holder != INVALID_HANDLE_VALUE) {
      sameAs = whichInput(holder, inputs);
      ::CloseHandle(holder);
      if (sameAs >= 0) {
        return isOwnData(target, owner) ? Created::kIsInput : Created::kIsInputStream;
      }
    }
  }
  // Opened without truncation first: emptying comes only once it is known not to be an input,
  // which the file's ID tells under any spelling, letter case, short name or link.
  const HANDLE handle =
      ::CreateFileW(target.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return Created::kUnopenable;
  }
  const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  if (::GetFileType(handle) == FILE_TYPE_DISK) {
    FileIdentity identity;
    LARGE_INTEGER size;
    if (!identify(handle, identity) || !::GetFileSizeEx(handle, &size)) {
      error = static_cast<int>(::GetLastError());
      ::CloseHandle(handle);
      return Created::kFailed;
    }
    for (int k = 0; k < 2; ++k) {
      if (inputs[k].stored && sameFile(inputs[k].identity, identity)) {
        sameAs = k;
        ::CloseHandle(handle);
        if (owner == 0 || isOwnData(target, owner)) {
          return Created::kIsInput;
        }
        // A stream of an input whose holder could not be looked at above: the open created it
        // (unless it was there before), and it goes again.
        if (!existed) {
          ::DeleteFileW(target.c_str());
        }
        return Created::kIsInputStream;
      }
    }
    if (size.QuadPart != 0 && !::SetEndOfFile(handle)) {  // the position is still 0
      error = static_cast<int>(::GetLastError());
      ::CloseHandle(handle);
      return Created::kFailed;
    }
  }
  file = fileOf(handle);
  return Created::kCreated;
}

std::ptrdiff_t readFile(File file, void* dst, std::size_t count, int& error) {
  if (count == 0) {
    return 0;
  }
  const HANDLE handle = handleOf(file);
  int cancelled = 0;
  for (;;) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, kLargestTransfer));
    DWORD failure = 0;
    DWORD got = 0;
    if (!faulted(Call::kRead, want, failure)) {
      if (::ReadFile(handle, dst, want, &got, nullptr)) {
        // A pipe's writer may send nothing (an empty write or message) and go on: the end of a
        // pipe is ERROR_BROKEN_PIPE, not a read of nothing.
        if (got == 0 && ::GetFileType(handle) == FILE_TYPE_PIPE) {
          continue;
        }
        return static_cast<std::ptrdiff_t>(got);
      }
      failure = ::GetLastError();
      if (got > 0) {
        // What did arrive is handed on: part of a message longer than `want` (ERROR_MORE_DATA),
        // the rest coming next, or a read cut short, whose failure the next read meets again.
        return static_cast<std::ptrdiff_t>(got);
      }
    }
    if (failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF) {
      return 0;  // the writer of a pipe has closed it, or the end of a file: the end
    }
    if (failure == kSeamInterruption ||
        (failure == ERROR_OPERATION_ABORTED && ++cancelled <= kCancelledRetries)) {
      continue;
    }
    error = static_cast<int>(failure);
    return -1;
  }
}

bool writeFile(File file, const void* data, std::size_t count, int& error) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  int cancelled = 0;
  while (count > 0) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, kLargestTransfer));
    DWORD failure = 0;
    DWORD done = 0;
    if (faulted(Call::kWrite, want, failure) ||
        !::WriteFile(handleOf(file), bytes, want, &done, nullptr)) {
      if (failure == 0) {
        failure = ::GetLastError();
      }
      // A write cancelled part way may have moved some bytes; they must not go twice.
      bytes += done;
      count -= done;
      if (failure == kSeamInterruption ||
          (failure == ERROR_OPERATION_ABORTED && ++cancelled <= kCancelledRetries)) {
        continue;
      }
      error = static_cast<int>(failure);
      return false;
    }
    cancelled = 0;
    if (done == 0) {  // a write that makes no progress would loop for ever
      error = ERROR_WRITE_FAULT;
      return false;
    }
    bytes += done;
    count -= done;
  }
  return true;
}

std::uint64_t copyFile(File, File, std::uint64_t) {
  return 0;  // Windows has no call that copies part of one open file to another in the kernel
}

bool closeFile(File file, int& error) {
  DWORD unused = 0;
  DWORD failure = 0;
  const bool fails = faulted(Call::kClose, unused, failure);
  const bool closed = ::CloseHandle(handleOf(file));  // the handle is released whatever happens
  if (fails && failure != kSeamInterruption) {
    error = static_cast<int>(failure);
    return false;
  }
  if (!fails && !closed) {
    error = static_cast<int>(::GetLastError());
    return false;
  }
  return true;
}

int faultError(Fault fault) {
  switch (fault) {
    case Fault::kDiskFull:
      return ERROR_DISK_FULL;
    case Fault::kNoMemory:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_IO_DEVICE;
  }
}

std::string errorText(int error) {
  // The same plain English as on other systems for the errors a run meets; the system's own text
  // would be in the language of the installation.
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
      return "Input/output error";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return "Broken pipe";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "The file is in use by another program";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Cannot allocate memory";
    case ERROR_OPERATION_ABORTED:
      return "Operation canceled";
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
      return "The network connection was lost";
    default:
      break;
  }
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (length > 0) {
    reason = utf8(text, static_cast<int>(length));
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
      reason.pop_back();
    }
  }
  if (text != nullptr) {
    ::LocalFree(text);
  }
  return reason.empty() ? "Windows error " + std::to_string(error) : reason;
}

void writeMessage(const unsigned char* bytes, std::size_t length, const char16_t* text) {
  const auto* data = reinterpret_cast<const char*>(bytes);
  if (std::string* captured = capturedOutput()) {
    captured->append(data, length);
    return;
  }
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (isConsole(out)) {
    writeConsoleLine(out, reinterpret_cast<const wchar_t*>(text));
    return;
  }
  // A file or a pipe gets the exact bytes, with the final line feed as CR LF.
  writeAll(out, data, length - 1);
  writeAll(out, "\r\n", 2);
}

void writeErrorLine(const std::string& line) {
  if (std::string* captured = capturedError()) {
    captured->append(line + "\n");
    return;
  }
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (isConsole(err)) {
    writeConsoleLine(err, wide(line));
    return;
  }
  const std::string text = line + "\r\n";
  writeAll(err, text.data(), text.size());
}

// No mapped blocks: Windows maps a committed page at its first touch whatever the call, so the runs
// keep the heap's blocks.
const BlockMemory* mappedBlockMemory() {
  return nullptr;
}

}  // namespace bluekey
