#include "driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "bitmap.h"
#include "composite.h"
#include "keying.h"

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

int openInput(const char* path) {
  return ::open(path, O_RDONLY | O_CLOEXEC);
}

int createOutput(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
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
  const int background = openInput(argv[1]);
  if (background < 0) {
    return 1;
  }
  const int foreground = openInput(argv[2]);
  if (foreground < 0) {
    return 1;
  }
  const int output = createOutput(argv[3]);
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
  BitmapHeader backgroundHeader;
  BitmapHeader foregroundHeader;
  if (!readHeader(backgroundSource, backgroundHeader) ||
      !readHeader(foregroundSource, foregroundHeader)) {
    return 1;
  }
  if (!placementOverlaps(headerWidth(backgroundHeader), headerHeight(backgroundHeader),
                         headerWidth(foregroundHeader), headerHeight(foregroundHeader),
                         operands.xpos, operands.ypos)) {
    ::close(background);
    ::close(foreground);
    ::close(output);
    return 1;
  }

  ByteSink sink = fileSink(output);
  const Outcome outcome = compositeStream(backgroundHeader, foregroundHeader, operands,
                                          backgroundSource, foregroundSource, sink);
  ::close(background);
  ::close(foreground);
  if (::close(output) != 0 || outcome.failure != Failure::kNone) {
    return 1;
  }
  return 0;
}

}  // namespace bluekey
