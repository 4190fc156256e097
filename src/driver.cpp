#include "driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "bitmap.h"
#include "composite.h"

namespace bluekey {

namespace {

// The messages, byte for byte as printed (Shift_JIS text).
constexpr unsigned char kWrongCount[] = {0x83, 0x70, 0x83, 0x89, 0x83, 0x81, 0x81, 0x5B, 0x83,
                                         0x5E, 0x81, 0x5B, 0x82, 0xCC, 0x90, 0x94, 0x82, 0xAA,
                                         0x8D, 0x87, 0x82, 0xED, 0x82, 0xC8, 0x82, 0xA2, 0x0A};
constexpr char kUsage[] = "command inputfile1 inputfile2 outputfile  xpos ypos thdmin thdmax\n";
constexpr unsigned char kThdminRange[] = {
    0x74, 0x68, 0x64, 0x6D, 0x69, 0x6E, 0x82, 0xCD, 0x30, 0x81, 0x60, 0x32, 0x35, 0x35,
    0x81, 0x40, 0x82, 0xCC, 0x92, 0x6C, 0x82, 0xF0, 0x93, 0xFC, 0x97, 0xCD, 0x20, 0x0A};
constexpr unsigned char kThdmaxRange[] = {
    0x74, 0x68, 0x64, 0x6D, 0x61, 0x78, 0x82, 0xCD, 0x30, 0x81, 0x60, 0x32, 0x35, 0x35,
    0x81, 0x40, 0x82, 0xCC, 0x92, 0x6C, 0x82, 0xF0, 0x93, 0xFC, 0x97, 0xCD, 0x20, 0x0A};
constexpr unsigned char kThresholdOrder[] = {0x74, 0x68, 0x64, 0x6D, 0x69, 0x6E, 0x20, 0x82, 0xCD,
                                             0x20, 0x74, 0x68, 0x6D, 0x69, 0x6E, 0x82, 0xE6, 0x82,
                                             0xE8, 0x8F, 0xAC, 0x82, 0xB3, 0x82, 0xC8, 0x92, 0x6C,
                                             0x82, 0xF0, 0x93, 0xFC, 0x97, 0xCD, 0x20, 0x0A};

struct Message {
  const void* bytes;
  std::size_t length;
};
constexpr Message kMessageWrongCount{kWrongCount, sizeof kWrongCount};
constexpr Message kMessageUsage{kUsage, sizeof kUsage - 1};  // without the terminating NUL
constexpr Message kMessageThdminRange{kThdminRange, sizeof kThdminRange};
constexpr Message kMessageThdmaxRange{kThdmaxRange, sizeof kThdmaxRange};
constexpr Message kMessageThresholdOrder{kThresholdOrder, sizeof kThresholdOrder};

void print(const Message& message) {
  ByteSink out = fileSink(STDOUT_FILENO);
  writeBlock(out, static_cast<const std::uint8_t*>(message.bytes), message.length);
}

// One line on standard error: "bluekey: FILE: REASON".
void complain(const char* file, const std::string& reason) {
  const std::string line = std::string("bluekey: ") + file + ": " + reason + "\n";
  ByteSink err = fileSink(STDERR_FILENO);
  writeBlock(err, reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
}

// Opens an input for reading; -1 when that fails or the path names a folder. `info` describes it.
int openInput(const char* path, struct stat& info) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0 && (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when `a` and `b` are one file that holds data a write would destroy (devices and pipes such
// as /dev/null hold none).
bool sameStoredFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && !S_ISCHR(a.st_mode) &&
         !S_ISFIFO(a.st_mode) && !S_ISSOCK(a.st_mode);
}

// Creates the output, or empties it. It is opened without truncation first, so that an output that
// turns out to be one of the inputs, under any name or link, is refused with the input intact.
int createOutput(char** argv, const struct stat& background, const struct stat& foreground) {
  const char* path = argv[3];
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    return -1;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    complain(path, std::strerror(errno));
    ::close(fd);
    return -1;
  }
  for (const auto& [input, name] : {std::pair{&background, argv[1]}, {&foreground, argv[2]}}) {
    if (sameStoredFile(info, *input)) {
      complain(path, std::string("is the same file as the input ") + name +
                         ", which writing it would destroy");
      ::close(fd);
      return -1;
    }
  }
  // An output that is already empty is left alone: on some file systems emptying a file marks it
  // for an early flush when it is closed.
  if (S_ISREG(info.st_mode) && info.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    complain(path, std::strerror(errno));
    ::close(fd);
    return -1;
  }
  return fd;
}

// The threshold checks, in order: the message of the first that fails, or none.
const Message* thresholdMessage(const Operands& operands) {
  if (operands.thdmin < 0 || operands.thdmin > 255) {
    return &kMessageThdminRange;
  }
  if (operands.thdmax < 0 || operands.thdmax > 255) {
    return &kMessageThdmaxRange;
  }
  if (operands.thdmin >= operands.thdmax) {
    return &kMessageThresholdOrder;
  }
  return nullptr;
}

}  // namespace

std::int32_t parseOperand(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p == ' ' || (*p >= 0x09 && *p <= 0x0D)) {
    ++p;
  }
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') {
    ++p;
  }
  std::uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  }
  if (negative) {
    value = 0u - value;
  }
  return static_cast<std::int32_t>(value);
}

int runBluekey(int argc, char** argv) {
  if (argc != 8) {
    print(kMessageWrongCount);
    print(kMessageUsage);
    return 1;
  }
  struct stat backgroundInfo;
  struct stat foregroundInfo;
  const int background = openInput(argv[1], backgroundInfo);
  if (background < 0) {
    return 1;
  }
  const int foreground = openInput(argv[2], foregroundInfo);
  if (foreground < 0) {
    return 1;
  }
  const int output = createOutput(argv, backgroundInfo, foregroundInfo);
  if (output < 0) {
    return 1;
  }

  Operands operands;
  operands.xpos = parseOperand(argv[4]);
  operands.ypos = parseOperand(argv[5]);
  operands.thdmin = parseOperand(argv[6]);
  operands.thdmax = parseOperand(argv[7]);
  if (const Message* message = thresholdMessage(operands)) {
    print(*message);
    return 1;
  }

  ByteSource backgroundSource = fileSource(background);
  ByteSource foregroundSource = fileSource(foreground);
  foregroundSource.pipe = S_ISFIFO(foregroundInfo.st_mode) || S_ISSOCK(foregroundInfo.st_mode);
  ByteSink sink = fileSink(output);
  const Outcome outcome = compositeRun(backgroundSource, foregroundSource, operands, sink);
  switch (outcome.failure) {
    case Failure::kNone:
    case Failure::kNoOverlap:
      break;
    case Failure::kBadBackground:
      complain(argv[1], outcome.problem);
      return 1;
    case Failure::kBadForeground:
      complain(argv[2], outcome.problem);
      return 1;
    case Failure::kBackground:
      complain(argv[1], std::strerror(outcome.error));
      return 1;
    case Failure::kForeground:
      complain(argv[2], std::strerror(outcome.error));
      return 1;
    case Failure::kOutput:
      complain(argv[3], std::strerror(outcome.error));
      return 1;
    case Failure::kMemory:
      complain(argv[3], "not enough memory to composite it");
      return 1;
  }
  ::close(background);
  ::close(foreground);
  if (::close(output) != 0) {
    complain(argv[3], std::strerror(errno));
    return 1;
  }
  return outcome.failure == Failure::kNone ? 0 : 1;
}

}  // namespace bluekey
