// End-to-end runs of the built tool: what it prints, its exit status, and the files it leaves.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "fixtures.h"
#include "messages.h"
#include "reference.h"
#include "run_tool.h"
#include "tool_test.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using messages::kThdmaxRange;
using messages::kThdminRange;
using messages::kThresholdOrder;
using messages::kUsage;
using messages::kWrongCount;

class Cli : public ToolTest {
 protected:
  Cli() : ToolTest(7, 5, 3, 2, 1) {}

  process::Result run(const std::string& x, const std::string& y, const std::string& thdmin,
                      const std::string& thdmax) {
    return process::runBluekey({bg(), fg(), out(), x, y, thdmin, thdmax});
  }

  // A run that fails after the output was created: status 1, silent, empty output.
  void expectEmptyOutputFailure(const process::Result& r, const std::string& printed = "") {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, process::platformLines(printed));
    ASSERT_TRUE(process::exists(out()));
    EXPECT_TRUE(fixtures::readFile(out()).empty());
  }
};

TEST_F(Cli, WrongOperandCountPrintsBothLinesAndCreatesNothing) {
  const std::vector<std::vector<std::string>> calls = {
      {},
      {bg(), fg(), out(), "0", "0", "10"},
      {bg(), fg(), out(), "0", "0", "10", "20", "extra"},
  };
  for (const auto& args : calls) {
    const process::Result r = process::runBluekey(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, process::platformLines(kWrongCount + kUsage));
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(process::exists(out()));
  }
}

TEST_F(Cli, UnopenableInputsFailSilentlyWithoutCreatingTheOutput) {
  // A folder is an input that cannot be opened, like a missing file.
  const std::string missing = dir_.path("missing.bmp");
  const std::string folder = dir_.path("folder");
  std::filesystem::create_directory(fixtures::pathOf(folder));
  const std::vector<std::vector<std::string>> calls = {
      {missing, fg(), out(), "0", "0", "10", "20"},
      {bg(), missing, out(), "0", "0", "10", "20"},
      {folder, fg(), out(), "0", "0", "10", "20"},
      {bg(), folder, out(), "0", "0", "10", "20"},
  };
  for (const auto& args : calls) {
    const process::Result r = process::runBluekey(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(process::exists(out()));
  }
}

TEST_F(Cli, OutputThatCannotBeCreatedFailsSilently) {
  const process::Result r =
      process::runBluekey({bg(), fg(), dir_.path("no/such/folder.bmp"), "0", "0", "10", "20"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

TEST_F(Cli, ThresholdChecksPrintTheFirstFailureAndLeaveAnEmptyOutput) {
  const struct {
    const char* thdmin;
    const char* thdmax;
    const std::string& message;
  } cases[] = {
      {"-1", "300", kThdminRange},  // both wrong: only the first is reported
      {"256", "10", kThdminRange},
      {"0", "256", kThdmaxRange},
      {"0", "-1", kThdmaxRange},
      {"255", "255", kThresholdOrder},
      {"10", "5", kThresholdOrder},
      {"abc", "abc", kThresholdOrder},        // letters are 0, not an error by themselves
      {"4294967306", "10", kThresholdOrder},  // 2^32 + 10 wraps to 10
      // An ideographic space is no white space, on any platform: "300" is not reached, so 0.
      {"\xE3\x80\x80"
       "300",
       "0", kThresholdOrder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.thdmin << " " << c.thdmax);
    fixtures::writeFile(out(), Bytes(100, 1));  // an existing output is truncated at once
    expectEmptyOutputFailure(run("0", "0", c.thdmin, c.thdmax), c.message);
  }
}

TEST_F(Cli, PositionsWithoutOverlapFailSilentlyWithAnEmptyOutput) {
  // Background 7 x 5, foreground 3 x 2.
  const char* positions[][2] = {{"7", "0"},          {"0", "5"},     {"-3", "0"},
                                {"0", "-2"},         {"100", "100"}, {"-2147483648", "0"},
                                {"0", "-2147483648"}};
  for (const auto& at : positions) {
    SCOPED_TRACE(::testing::Message() << at[0] << "," << at[1]);
    expectEmptyOutputFailure(run(at[0], at[1], "10", "100"));
  }
}

TEST_F(Cli, CompositesEveryOverlapExactlyAsThePlainCompositor) {
  // Background 7 x 5, foreground 3 x 2: edges, overhangs, and a few thresholds.
  const struct {
    std::int32_t x, y, thdmin, thdmax;
  } cases[] = {
      {0, 0, 0, 1},     {6, 0, 10, 100}, {-2, 0, 10, 100}, {0, 4, 10, 100},  {0, -1, 10, 100},
      {-2, -1, 0, 255}, {6, 4, 50, 60},  {2, 1, 0, 255},   {5, 3, 254, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.thdmin << ".." << c.thdmax);
    const process::Result r = run(std::to_string(c.x), std::to_string(c.y),
                                  std::to_string(c.thdmin), std::to_string(c.thdmax));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fixtures::readFile(out()),
              reference::composite(background_, foreground_, c.x, c.y, c.thdmin, c.thdmax));
  }
}

TEST_F(Cli, ForegroundLargerThanTheBackgroundOnBothAxes) {
  const Bytes big = fixtures::randomBitmap(12, 9, 3);
  fixtures::writeFile(fg(), big);
  const process::Result r = run("-3", "-2", "20", "120");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fixtures::readFile(out()), reference::composite(background_, big, -3, -2, 20, 120));
}

TEST_F(Cli, FileNamesInJapanese) {
  // UTF-8 bytes on POSIX; on Windows, Unicode names whatever the system's code page.
  const std::string background = dir_.path("\u80CC\u666F.bmp");          // 背景
  const std::string foreground = dir_.path("\u524D\u666F.bmp");          // 前景
  const std::string output = dir_.path("\u5408\u6210\u7D50\u679C.bmp");  // 合成結果
  fixtures::writeFile(background, background_);
  fixtures::writeFile(foreground, foreground_);
  const process::Result r =
      process::runBluekey({background, foreground, output, "1", "1", "10", "100"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fixtures::readFile(output),
            reference::composite(background_, foreground_, 1, 1, 10, 100));
  // A refusal names the file as it was given.
  const process::Result same =
      process::runBluekey({background, foreground, foreground, "1", "1", "10", "100"});
  EXPECT_EQ(same.status, 1);
  EXPECT_EQ(same.err.rfind("bluekey: " + foreground + ": is the same file as the input", 0), 0u)
      << same.err;
}

TEST_F(Cli, WorkedExampleByHand) {
  // One pixel D = (10, 20, 30) under F = (100, 60, 20): blueness 60, opacity 195 with 0..255, so
  // each channel becomes (195 * 60 + 60 * D) / 255. Operands with spaces, signs and trailing text.
  const Bytes one = fixtures::bitmap(
      1, 1,
      [](std::int32_t, std::int32_t) {
        return fixtures::Pixel{10, 20, 30};
      },
      0x99);
  fixtures::writeFile(bg(), one);
  fixtures::writeFile(fg(), fixtures::bitmap(1, 1, [](std::int32_t, std::int32_t) {
                        return fixtures::Pixel{100, 60, 20};
                      }));
  const process::Result r = run(" +0", "-0", "0px", "255.9");
  EXPECT_EQ(r.status, 0);
  Bytes expected(one.begin(), one.begin() + 54);
  expected.insert(expected.end(), {48, 50, 52, 0});
  EXPECT_EQ(fixtures::readFile(out()), expected);
}

#if !defined(_WIN32)  // pipes named as files
TEST_F(Cli, ReadsEitherInputFromAPipe) {
  const process::Result fromPipe =
      process::runBluekey({bg(), "/dev/stdin", out(), "1", "1", "10", "100"}, foreground_);
  EXPECT_EQ(fromPipe.status, 0);
  EXPECT_EQ(fixtures::readFile(out()),
            reference::composite(background_, foreground_, 1, 1, 10, 100));
  // A background without row padding, whose untouched rows would go file to file in a kernel copy.
  const Bytes unpadded = fixtures::randomBitmap(8, 6, 9);
  const process::Result bgFromPipe =
      process::runBluekey({"/dev/stdin", fg(), out(), "2", "2", "10", "100"}, unpadded);
  EXPECT_EQ(bgFromPipe.status, 0);
  EXPECT_EQ(fixtures::readFile(out()), reference::composite(unpadded, foreground_, 2, 2, 10, 100));
}

#endif

TEST_F(Cli, CompositesV4AndV5BitmapsWithTheBackgroundsWholeHeader) {
  const struct {
    std::uint32_t backgroundInfo, foregroundInfo;
    std::size_t gap;
  } cases[] = {{124, 124, 0}, {124, 40, 0}, {40, 124, 0}, {108, 124, 300}, {124, 108, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.backgroundInfo << " over " << c.foregroundInfo);
    const Bytes background = c.backgroundInfo == 40
                                 ? background_
                                 : fixtures::withInfoHeader(background_, c.backgroundInfo, c.gap);
    const Bytes foreground = c.foregroundInfo == 40
                                 ? foreground_
                                 : fixtures::withInfoHeader(foreground_, c.foregroundInfo, c.gap);
    fixtures::writeFile(bg(), background);
    fixtures::writeFile(fg(), foreground);
    const process::Result r = run("2", "-1", "10", "100");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const Bytes written = fixtures::readFile(out());
    EXPECT_EQ(written, reference::composite(background, foreground, 2, -1, 10, 100));
    const std::size_t headerBytes = background.size() - (background_.size() - 54);
    ASSERT_EQ(written.size(), background.size());
    EXPECT_TRUE(std::equal(written.begin(),
                           written.begin() + static_cast<std::ptrdiff_t>(headerBytes),
                           background.begin()));
  }
}

#if !defined(_WIN32)  // a shell pipeline
TEST_F(Cli, AForegroundPipeIsReadToTheEndSoItsWriterFinishes) {
  // Only the bottom 100 of the foreground's 400 rows are needed; `cat` must still see all of its
  // 1.2 MB taken, or it dies of SIGPIPE and fails the pipeline.
  const Bytes big = fixtures::randomBitmap(1000, 400, 5);
  const Bytes square = fixtures::randomBitmap(100, 100, 6);
  fixtures::writeFile(fg(), big);
  fixtures::writeFile(bg(), square);
  const std::string script = "set -o pipefail; cat '" + fg() + "' | '" + process::executable() +
                             "' '" + bg() + "' /dev/stdin '" + out() + "' 0 -300 40 140";
  const int status = std::system(("bash -c \"" + script + "\"").c_str());
  // std::system's status is a wait status on POSIX.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fixtures::readFile(out()), reference::composite(square, big, 0, -300, 40, 140));
}
#endif

TEST_F(Cli, ColourTablesAndProfilesComeOutWholeOnEitherSide) {
  // Classic headers with 256- and 300-entry colour tables; V5 headers with a 3024-byte sRGB-sized
  // profile after the pixels, as ImageMagick writes a photo. As background, the output is the
  // background's length to the end of its table or profile; as foreground, they are passed over.
  const Bytes profiled = fixtures::withProfile(fixtures::withInfoHeader(background_, 124),
                                               fixtures::ProfilePlace::kAfterPixels, 3024);
  const Bytes profiledForeground = fixtures::withProfile(
      fixtures::withInfoHeader(foreground_, 124), fixtures::ProfilePlace::kAfterPixels, 3024);
  const struct {
    Bytes background, foreground;
  } cases[] = {
      {fixtures::withColourTable(background_, 256), fixtures::withColourTable(foreground_, 300)},
      {fixtures::withColourTable(background_, 300), fixtures::withColourTable(foreground_, 256)},
      {profiled, profiledForeground},
      {profiled, foreground_},
      {background_, profiledForeground},
  };
  for (const auto& c : cases) {
    fixtures::writeFile(bg(), c.background);
    fixtures::writeFile(fg(), c.foreground);
    const process::Result r = run("2", "1", "10", "100");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const Bytes written = fixtures::readFile(out());
    EXPECT_EQ(written.size(), c.background.size());
    EXPECT_EQ(written, reference::composite(c.background, c.foreground, 2, 1, 10, 100));
  }
}

TEST_F(Cli, ABackgroundMissingPartOfItsProfileIsRefusedBeforeAnythingIsWritten) {
  // The header says 3024 bytes of profile; the file holds 2024 of them.
  const Bytes cut = fixtures::withProfile(fixtures::withInfoHeader(background_, 124),
                                          fixtures::ProfilePlace::kAfterPixels, 2024, 1000);
  fixtures::writeFile(bg(), cut);
  const process::Result r = run("2", "1", "10", "100");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, process::platformLines(
                       "bluekey: " + bg() + ": its colour profile (3024 bytes from byte " +
                       std::to_string(138 + 5 * 24) + ") runs past the end of the file (" +
                       std::to_string(cut.size()) + " bytes)\n"));
  EXPECT_TRUE(fixtures::readFile(out()).empty());
}

#if !defined(_WIN32)  // shell pipelines
TEST_F(Cli, PipesCarryingLargeProfilesAreReadToTheEndSoTheirWritersFinish) {
  // 300 kB of profile (or of other bytes) after the pixels, far more than a pipe holds, on either
  // side; under pipefail, `cat` must finish normally. A background that ends inside its profile can
  // only be found out at its end: status 1 and the line, after the pixels went out.
  const Bytes background = fixtures::withProfile(fixtures::withInfoHeader(background_, 124),
                                                 fixtures::ProfilePlace::kAfterPixels, 300000);
  const Bytes foreground = fixtures::withProfile(fixtures::withInfoHeader(foreground_, 124),
                                                 fixtures::ProfilePlace::kBeyondPixels, 300000);
  const Bytes cut = fixtures::withProfile(fixtures::withInfoHeader(background_, 124),
                                          fixtures::ProfilePlace::kAfterPixels, 299999, 1);
  // No profile at all: the 300 kB after the pixels are no part of the picture, but the writer
  // still waits until they are taken.
  Bytes trailing = background_;
  trailing.insert(trailing.end(), 300000, 0x3C);
  const std::string piped = dir_.path("piped.bmp");
  const std::string exe = process::executable();
  const struct {
    const char* name;
    const Bytes& pipedFile;
    const Bytes& other;
    bool backgroundPiped;
    int status;
  } cases[] = {
      {"piped background", background, foreground, true, 0},
      {"piped foreground", foreground, background, false, 0},
      {"piped background cut inside its profile", cut, foreground, true, 1},
      {"piped background with other bytes after its pixels", trailing, foreground, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::writeFile(piped, c.pipedFile);
    fixtures::writeFile(c.backgroundPiped ? fg() : bg(), c.other);
    const std::string operands = c.backgroundPiped ? std::string("/dev/stdin '") + fg() + "'"
                                                   : std::string("'") + bg() + "' /dev/stdin";
    const std::string script = "set -o pipefail; cat '" + piped + "' | '" + exe + "' " + operands +
                               " '" + out() + "' 2 1 10 100 2>'" + dir_.path("err") + "'";
    const int status = std::system(("bash -c \"" + script + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    const Bytes errBytes = fixtures::readFile(dir_.path("err"));
    const std::string err(errBytes.begin(), errBytes.end());
    if (c.status == 0) {
      EXPECT_EQ(err, "");
      const Bytes& b = c.backgroundPiped ? c.pipedFile : c.other;
      const Bytes& f = c.backgroundPiped ? c.other : c.pipedFile;
      EXPECT_EQ(fixtures::readFile(out()), reference::composite(b, f, 2, 1, 10, 100));
    } else {
      EXPECT_EQ(err, "bluekey: /dev/stdin: the data ends at byte " + std::to_string(cut.size()) +
                         ", inside its colour profile (300000 bytes from byte " +
                         std::to_string(138 + 5 * 24) + ")\n");
    }
  }
}
#endif

TEST_F(Cli, UnpaddedBackgroundCutShortAnywhere) {
  // 8 pixels make 24-byte rows with no padding: rows 0-1 and 4-5 are untouched by a 3 x 2
  // foreground at row 2 and pass through unseen; the bytes past the cut must still come out 255.
  const Bytes whole = fixtures::randomBitmap(8, 6, 10);
  for (const std::size_t cut : {54u, 54u + 30u, 54u + 48u, 54u + 60u, 54u + 100u, 54u + 143u}) {
    SCOPED_TRACE(cut);
    const Bytes background(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    fixtures::writeFile(bg(), background);
    const process::Result r = run("4", "2", "20", "200");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fixtures::readFile(out()),
              reference::composite(background, foreground_, 4, 2, 20, 200));
  }
}

}  // namespace
