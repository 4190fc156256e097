#include "driver.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "command_line.h"
#include "composite.h"
#include "files.h"

namespace bluekey {

namespace {

void print(MessageId id) {
  writeMessage(kMessages[id].bytes, kMessages[id].length, kMessages[id].text);
}

// One line on standard error: "bluekey: FILE: REASON".
void complain(const PathChar* file, const std::string& reason) {
  writeErrorLine("bluekey: " + operandText(file) + ": " + reason);
}

// The files layer's calls behind the run's sources and sink.
std::ptrdiff_t readStream(std::intptr_t stream, std::uint8_t* dst, std::size_t count, int& error) {
  return readFile(File{stream}, dst, count, error);
}

bool writeStream(std::intptr_t stream, const std::uint8_t* data, std::size_t count, int& error) {
  return writeFile(File{stream}, data, count, error);
}

std::uint64_t copyStream(std::intptr_t from, std::intptr_t stream, std::uint64_t count) {
  return copyFile(File{from}, File{stream}, count);
}

// An open input as the run reads it: a pipe is drained to its end, for the program that feeds it.
ByteSource fileSource(File file, const FileInfo& info) {
  ByteSource source;
  source.read = readStream;
  source.stream = file.handle;
  if (info.sized) {
    source.length = info.size;
  }
  source.drainToEnd = info.pipe;
  return source;
}

ByteSink fileSink(File file) {
  ByteSink sink;
  sink.write = writeStream;
  sink.copyFrom = copyStream;
  sink.stream = file.handle;
  return sink;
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

  const Operands operands =
      parseOperands(operandText(argv[4]).c_str(), operandText(argv[5]).c_str(),
                    operandText(argv[6]).c_str(), operandText(argv[7]).c_str());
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
    case Failure::kBackgroundRead:
      complain(argv[1], errorText(outcome.error));
      return 1;
    case Failure::kForegroundRead:
      complain(argv[2], errorText(outcome.error));
      return 1;
    case Failure::kOutputWrite:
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
