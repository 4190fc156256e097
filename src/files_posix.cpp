// The files layer on POSIX systems: descriptors, read and write, and copy_file_range where the
// system has it (Linux; BLUEKEY_HAVE_COPY_FILE_RANGE comes from the build); messages as text in
// the terminal's character set when standard output is a terminal.
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "files.h"
#include "files_seam.h"
#include "text.h"

namespace bluekey {

namespace {

// A file is its device and its inode number together: two file systems number their files apart.
FileIdentity identityOf(const struct stat& st) {
  return fileIdentity(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
}

int fdOf(File file) {
  return static_cast<int>(file.handle);
}

// Counts a call and applies its planned fault: true when the call is to fail with errno set; a
// short count shrinks `count`.
bool faulted(Call call, std::size_t& count) {
  int error = 0;
  if (!meetFault(call, count, error, EINTR)) {
    return false;
  }
  errno = error;
  return true;
}

ssize_t rawRead(int fd, void* dst, std::size_t count) {
  return faulted(Call::kRead, count) ? -1 : ::read(fd, dst, count);
}

ssize_t rawWrite(int fd, const void* data, std::size_t count) {
  return faulted(Call::kWrite, count) ? -1 : ::write(fd, data, count);
}

int rawClose(int fd) {
  std::size_t unused = 0;
  const bool fails = faulted(Call::kClose, unused);
  const int saved = errno;
  const int result = ::close(fd);  // the descriptor is released whatever happens
  if (fails) {
    errno = saved;
    return -1;
  }
  return result;
}

void writeAll(int fd, const char* data, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;  // nothing more can be said
    }
    data += n;
    count -= static_cast<std::size_t>(n);
  }
}

// The character set of the terminal: the locale's, or, where the locale that the environment names
// is not installed, the one its name gives (ja_JP.UTF-8 is UTF-8 all the same). Empty when nothing
// says.
std::string terminalCharset() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::string charset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    charset = ::nl_langinfo(CODESET);
  } else {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* name = std::getenv(variable);
      if (name != nullptr && *name != '\0') {  // the first one set decides, as for the locale
        if (const char* dot = std::strchr(name, '.')) {
          charset.assign(dot + 1, std::strcspn(dot + 1, "@"));
        }
        break;
      }
    }
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return charset;
}

// The message `text` with its line feed, in the terminal's character set. False where the bytes
// should go as they are: a Shift_JIS terminal, a character set that cannot hold the text (the C
// locale's ASCII), or one the system cannot convert to.
bool terminalText(const char16_t* text, std::string& out) {
  std::string name;
  for (const char c : terminalCharset()) {
    if (c != '-' && c != '_') {
      name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
  }
  if (name.empty() || name == "SHIFTJIS" || name == "SJIS" || name == "CP932" ||
      name == "WINDOWS31J" || name == "MSKANJI") {
    return false;
  }
  std::string utf8 = utf8Of(text) + "\n";
  if (name == "UTF8") {
    out = std::move(utf8);
    return true;
  }
  const iconv_t converter = ::iconv_open(terminalCharset().c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    return false;
  }
  std::string converted(4 * utf8.size() + 16, '\0');
  char* in = utf8.data();
  std::size_t inLeft = utf8.size();
  char* at = converted.data();
  std::size_t outLeft = converted.size();
  const bool whole =
      ::iconv(converter, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1) &&
      ::iconv(converter, nullptr, nullptr, &at, &outLeft) != static_cast<std::size_t>(-1);
  ::iconv_close(converter);
  if (!whole || inLeft != 0) {
    return false;
  }
  converted.resize(converted.size() - outLeft);
  out = std::move(converted);
  return true;
}

}  // namespace

std::string operandText(const PathChar* operand) {
  return operand;
}

bool openInput(const PathChar* path, File& file, FileInfo& info) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  file.handle = fd;
  info.pipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  // Devices, pipes and sockets such as /dev/null hold no data that a write would destroy.
  info.stored = !S_ISCHR(st.st_mode) && !info.pipe;
  info.sized = S_ISREG(st.st_mode);
  info.size = info.sized ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.identity = identityOf(st);
  return true;
}

Created createOutput(const PathChar* path, const FileInfo inputs[2], File& file, int& sameAs,
                     int& error) {
  // Opened without truncation first: emptying comes only once it is known not to be an input.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    return Created::kUnopenable;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = errno;
    ::close(fd);
    return Created::kFailed;
  }
  for (int k = 0; k < 2; ++k) {
    if (inputs[k].stored && sameFile(inputs[k].identity, identityOf(st))) {
      sameAs = k;
      ::close(fd);
      return Created::kIsInput;
    }
  }
  // An output that is already empty is left alone: on some file systems emptying a file marks it
  // for an early flush when it is closed.
  if (S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    error = errno;
    ::close(fd);
    return Created::kFailed;
  }
  file.handle = fd;
  return Created::kCreated;
}

std::ptrdiff_t readFile(File file, void* dst, std::size_t count, int& error) {
  for (;;) {
    const ssize_t n = rawRead(fdOf(file), dst, count);
    if (n >= 0) {
      return n;
    }
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

bool writeFile(File file, const void* data, std::size_t count, int& error) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    const ssize_t n = rawWrite(fdOf(file), bytes, count);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      error = errno;
      return false;
    }
    if (n == 0) {  // a write that makes no progress would loop for ever
      error = EIO;
      return false;
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

std::uint64_t copyFile(File in, File out, std::uint64_t count) {
#if defined(BLUEKEY_HAVE_COPY_FILE_RANGE)
  std::uint64_t copied = 0;
  while (copied < count) {
    std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(count - copied, std::size_t{1} << 30));
    const ssize_t n = faulted(Call::kCopy, want)
                          ? -1
                          : ::copy_file_range(fdOf(in), nullptr, fdOf(out), nullptr, want, 0);
    if (n > 0) {
      copied += static_cast<std::uint64_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;  // the end, or files the kernel will not copy: ordinary reads take it from here
    }
  }
  return copied;
#else
  static_cast<void>(in);
  static_cast<void>(out);
  static_cast<void>(count);
  return 0;
#endif
}

bool closeFile(File file, int& error) {
  if (rawClose(fdOf(file)) == 0 || errno == EINTR) {
    // An interrupted close has released the descriptor and kept the data: retrying could close
    // another thread's file, and it is no failure.
    return true;
  }
  error = errno;
  return false;
}

int faultError(Fault fault) {
  switch (fault) {
    case Fault::kDiskFull:
      return ENOSPC;
    case Fault::kNoMemory:
      return ENOMEM;
    default:
      return EIO;
  }
}

std::string errorText(int error) {
  return std::strerror(error);
}

void writeMessage(const unsigned char* bytes, std::size_t length, const char16_t* text) {
  const auto* exact = reinterpret_cast<const char*>(bytes);
  if (std::string* captured = capturedOutput()) {
    captured->append(exact, length);
    return;
  }
  // A person reads a terminal: the text in its character set. Files and pipes, which scripts read
  // and compare, get the exact bytes.
  std::string shown;
  if (::isatty(STDOUT_FILENO) == 1 && terminalText(text, shown)) {
    writeAll(STDOUT_FILENO, shown.data(), shown.size());
    return;
  }
  writeAll(STDOUT_FILENO, exact, length);
}

void writeErrorLine(const std::string& line) {
  const std::string text = line + "\n";
  if (std::string* captured = capturedError()) {
    captured->append(text);
    return;
  }
  writeAll(STDERR_FILENO, text.data(), text.size());
}

// Where AddressSanitizer watches the heap for overruns, the blocks stay the heap's, so that it
// watches them too; so they do where there is no mapping that is filled at once.
#if defined(__SANITIZE_ADDRESS__) || !defined(MAP_POPULATE)
#define BLUEKEY_HEAP_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BLUEKEY_HEAP_BLOCKS 1
#endif
#endif

#if defined(BLUEKEY_HEAP_BLOCKS)
const BlockMemory* mappedBlockMemory() {
  return nullptr;
}
#else
namespace {

std::uint8_t* mapBlock(std::size_t bytes) {
  std::size_t unused = bytes;
  void* block = faulted(Call::kMap, unused)
                    ? MAP_FAILED
                    : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(block);
}

void unmapBlock(std::uint8_t* block, std::size_t bytes) {
  if (block != nullptr) {
    ::munmap(block, bytes);
  }
}

}  // namespace

const BlockMemory* mappedBlockMemory() {
  static const BlockMemory memory{mapBlock, unmapBlock};
  return &memory;
}
#endif

}  // namespace bluekey
