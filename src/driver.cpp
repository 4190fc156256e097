#include "driver.h"

#include <string>

#include "bitmap.h"
#include "composite.h"
#include "files.h"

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

}  // namespace

// Each message's text, for a console that shows Unicode, sits beside its bytes.
const Message kMessages[5] = {
    {kWrongCount, sizeof kWrongCount,
     u"\u30D1\u30E9\u30E1\u30FC\u30BF\u30FC\u306E\u6570\u304C\u5408\u308F\u306A\u3044"},
    {reinterpret_cast<const unsigned char*>(kUsage), sizeof kUsage - 1,  // without the NUL
     u"command inputfile1 inputfile2 outputfile  xpos ypos thdmin thdmax"},
    {kThdminRange, sizeof kThdminRange,
     u"thdmin\u306F0\uFF5E255\u3000\u306E\u5024\u3092\u5165\u529B "},
    {kThdmaxRange, sizeof kThdmaxRange,
     u"thdmax\u306F0\uFF5E255\u3000\u306E\u5024\u3092\u5165\u529B "},
    {kThresholdOrder, sizeof kThresholdOrder,
     u"thdmin \u306F thmin\u3088\u308A\u5C0F\u3055\u306A\u5024\u3092\u5165\u529B "},
};

namespace {

enum MessageId {
  kMessageWrongCount,
  kMessageUsage,
  kMessageThdminRange,
  kMessageThdmaxRange,
  kMessageThresholdOrder
};

void print(MessageId id) {
  writeMessage(kMessages[id].bytes, kMessages[id].length, kMessages[id].text);
}

// One line on standard error: "bluekey: FILE: REASON".
void complain(const PathChar* file, const std::string& reason) {
  writeErrorLine("bluekey: " + operandText(file) + ": " + reason);
}

void closeQuietly(File& file) {
  if (file.handle >= 0) {
    int ignored = 0;
    closeFile(file, ignored);
    file = File{};
  }
}

// The run once the operand count is right. The files it opens are left in `files` (background,
// foreground, output) for the caller to close, but for the output of a complete run, which it
// closes itself, since that close can lose data.
int runWithFiles(PathChar** argv, File files[3]) {
  FileInfo inputs[2];
  if (!openInput(argv[1], files[0], inputs[0]) || !openInput(argv[2], files[1], inputs[1])) {
    return 1;
  }
  int sameAs = 0;
  int error = 0;
  switch (createOutput(argv[3], inputs, files[2], sameAs, error)) {
    case Created::kCreated:
      break;
    case Created::kUnopenable:
      return 1;
    case Created::kIsInput:
      complain(argv[3], "is the same file as the input " + operandText(argv[1 + sameAs]) +
                            ", which writing it would destroy");
      return 1;
    case Created::kIsInputStream:
      complain(argv[3], "is a data stream of the input " + operandText(argv[1 + sameAs]) +
                            ", which bluekey does not write to");
      return 1;
    case Created::kFailed:
      complain(argv[3], errorText(error));
      return 1;
  }

  Operands operands;
  operands.xpos = parseOperand(operandText(argv[4]).c_str());
  operands.ypos = parseOperand(operandText(argv[5]).c_str());
  operands.thdmin = parseOperand(operandText(argv[6]).c_str());
  operands.thdmax = parseOperand(operandText(argv[7]).c_str());
  if (const int message = thresholdMessage(operands.thdmin, operands.thdmax); message >= 0) {
    print(static_cast<MessageId>(message));
    return 1;
  }

  ByteSource backgroundSource = fileSource(files[0], inputs[0]);
  ByteSource foregroundSource = fileSource(files[1], inputs[1]);
  ByteSink sink = fileSink(files[2]);
  const Outcome outcome = compositeRun(backgroundSource, foregroundSource, operands, sink);
  switch (outcome.failure) {
    case Failure::kNone:
      break;
    case Failure::kNoOverlap:
      return 1;
    case Failure::kBadBackground:
      complain(argv[1], outcome.problem);
      return 1;
    case Failure::kBadForeground:
      complain(argv[2], outcome.problem);
      return 1;
    case Failure::kBackground:
      complain(argv[1], errorText(outcome.error));
      return 1;
    case Failure::kForeground:
      complain(argv[2], errorText(outcome.error));
      return 1;
    case Failure::kOutput:
      complain(argv[3], errorText(outcome.error));
      return 1;
    case Failure::kMemory:
      complain(argv[3], "not enough memory to composite it");
      return 1;
  }
  // A failed close of an input loses nothing; one of the output may have lost the composite.
  closeQuietly(files[0]);
  closeQuietly(files[1]);
  const File output = files[2];
  files[2] = File{};
  if (!closeFile(output, error)) {
    complain(argv[3], errorText(error));
    return 1;
  }
  return 0;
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

int thresholdMessage(std::int32_t thdmin, std::int32_t thdmax) {
  if (thdmin < 0 || thdmin > 255) {
    return kMessageThdminRange;
  }
  if (thdmax < 0 || thdmax > 255) {
    return kMessageThdmaxRange;
  }
  if (thdmin >= thdmax) {
    return kMessageThresholdOrder;
  }
  return -1;
}

int runBluekey(int argc, PathChar** argv) {
  if (argc != 8) {
    print(kMessageWrongCount);
    print(kMessageUsage);
    return 1;
  }
  File files[3];
  const int status = runWithFiles(argv, files);
  for (File& file : files) {
    closeQuietly(file);
  }
  return status;
}

}  // namespace bluekey
