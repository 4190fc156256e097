// Every read, write, kernel copy and close of a run, made to fail, to be interrupted or to move
// fewer bytes than asked, in turn: a failure must end with status 1, one line naming the file and
// the inputs intact; an interruption or a short count must still give the exact composite.
#include <gtest/gtest.h>

#include "driver.h"
#include "files.h"
#include "files_seam.h"
#include "fixtures.h"
#include "reference.h"
#include "run_tool.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using bluekey::Call;
using bluekey::Fault;

struct InProcess {
  int status = -1;
  std::string out;
  std::string err;
};

// The whole run, in this process, on files named by UTF-8 paths.
InProcess runInProcess(const std::vector<std::string>& args) {
  std::vector<process::NativeString> texts = {process::native("bluekey")};
  for (const std::string& a : args) {
    texts.push_back(process::native(a));
  }
  std::vector<bluekey::PathChar*> argv;
  for (process::NativeString& t : texts) {
    argv.push_back(t.data());
  }
  argv.push_back(nullptr);
  InProcess result;
  bluekey::captureStandardStreams(&result.out, &result.err);
  result.status = bluekey::runBluekey(static_cast<int>(texts.size()), argv.data());
  bluekey::captureStandardStreams(nullptr, nullptr);
  return result;
}

TEST(Faults, EveryCallOfARunFailsCleanlyOrStillGivesTheExactComposite) {
  // 1024 pixels make rows without padding, so untouched rows go through the kernel copy where
  // there is one; 1.2 MB of background takes two blocks; the foreground has a V5 header.
  const Bytes background = fixtures::randomBitmap(1024, 400, 1);
  const Bytes foreground = fixtures::withInfoHeader(fixtures::randomBitmap(300, 200, 2), 124, 10);
  process::TempDir dir;
  const std::string bg = dir.path("background.bmp");
  const std::string fg = dir.path("foreground.bmp");
  const std::string out = dir.path("out.bmp");
  fixtures::writeFile(bg, background);
  fixtures::writeFile(fg, foreground);
  const std::vector<std::string> args = {bg, fg, out, "100", "150", "40", "140"};
  const Bytes expected = reference::composite(background, foreground, 100, 150, 40, 140);

  bluekey::planFault(Call::kRead, 0, Fault::kNone);
  const InProcess clean = runInProcess(args);
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(fixtures::readFile(out), expected);

  const struct {
    Call call;
    const char* name;
    std::vector<Fault> faults;
  } calls[] = {
      {Call::kRead, "read", {Fault::kIoError, Fault::kInterrupted, Fault::kShort}},
      {Call::kWrite,
       "write",
       {Fault::kIoError, Fault::kDiskFull, Fault::kInterrupted, Fault::kShort}},
      {Call::kCopy,
       "copy",
       {Fault::kIoError, Fault::kDiskFull, Fault::kInterrupted, Fault::kShort}},
      {Call::kClose, "close", {Fault::kIoError, Fault::kInterrupted}},
  };
  std::uint64_t counts[4];
  for (const auto& c : calls) {
    counts[static_cast<int>(c.call)] = bluekey::callCount(c.call);
  }
  EXPECT_GE(counts[static_cast<int>(Call::kRead)], 4u);
  EXPECT_GE(counts[static_cast<int>(Call::kWrite)], 2u);
  EXPECT_EQ(counts[static_cast<int>(Call::kClose)], 3u);  // background, foreground, output

  for (const auto& c : calls) {
    const std::uint64_t count = counts[static_cast<int>(c.call)];
    for (std::uint64_t nth = 1; nth <= count; ++nth) {
      for (const Fault fault : c.faults) {
        SCOPED_TRACE(::testing::Message() << c.name << " " << nth << " of " << count << ", fault "
                                          << static_cast<int>(fault));
        bluekey::planFault(c.call, nth, fault);
        const InProcess r = runInProcess(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(fixtures::readFile(bg), background);
        EXPECT_EQ(fixtures::readFile(fg), foreground);
        // A copy that fails leaves the rest to reads and writes; a failed close of an input loses
        // nothing.
        const bool fails = (fault == Fault::kIoError || fault == Fault::kDiskFull) &&
                           c.call != Call::kCopy && !(c.call == Call::kClose && nth < count);
        if (!fails) {
          EXPECT_EQ(r.status, 0);
          EXPECT_EQ(r.err, "");
          EXPECT_EQ(fixtures::readFile(out), expected);
          continue;
        }
        EXPECT_EQ(r.status, 1);
        const std::string reason = ": " + bluekey::errorText(bluekey::faultError(fault)) + "\n";
        const std::vector<std::string> names = c.call == Call::kRead
                                                   ? std::vector<std::string>{bg, fg}
                                                   : std::vector<std::string>{out};
        bool named = false;
        for (const std::string& name : names) {
          named = named || r.err == "bluekey: " + name + reason;
        }
        EXPECT_TRUE(named) << r.err;
      }
    }
  }
  bluekey::planFault(Call::kRead, 0, Fault::kNone);
}

TEST(Faults, AMappingThatFailsIsNotEnoughMemoryForTheOutput) {
  // The tool's blocks are mapped where the system can: a mapping that cannot be had ends the run
  // before anything is read into it, said of the output, with the inputs untouched.
  const bluekey::BlockMemory* mapped = bluekey::mappedBlockMemory();
  if (mapped == nullptr) {
    GTEST_SKIP() << "this build takes its blocks from the heap";
  }
  const Bytes background = fixtures::randomBitmap(30, 20, 3);
  const Bytes foreground = fixtures::randomBitmap(10, 8, 4);
  process::TempDir dir;
  const std::string bg = dir.path("background.bmp");
  const std::string fg = dir.path("foreground.bmp");
  const std::string out = dir.path("out.bmp");
  fixtures::writeFile(bg, background);
  fixtures::writeFile(fg, foreground);
  const std::vector<std::string> args = {bg, fg, out, "3", "4", "40", "140"};
  bluekey::useBlockMemory(*mapped);
  bluekey::planFault(Call::kMap, 0, Fault::kNone);
  const InProcess clean = runInProcess(args);
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(fixtures::readFile(out), reference::composite(background, foreground, 3, 4, 40, 140));
  const std::uint64_t mappings = bluekey::callCount(Call::kMap);
  EXPECT_EQ(mappings, 2u);  // the band of background rows and the foreground's buffer
  for (std::uint64_t nth = 1; nth <= mappings; ++nth) {
    SCOPED_TRACE(::testing::Message() << "mapping " << nth);
    bluekey::planFault(Call::kMap, nth, Fault::kNoMemory);
    const InProcess r = runInProcess(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "bluekey: " + out + ": not enough memory to composite it\n");
    EXPECT_TRUE(fixtures::readFile(out).empty());
    EXPECT_EQ(fixtures::readFile(bg), background);
    EXPECT_EQ(fixtures::readFile(fg), foreground);
  }
  bluekey::planFault(Call::kRead, 0, Fault::kNone);
  bluekey::useBlockMemory(bluekey::heapBlockMemory());
}

}  // namespace
