// End-to-end runs on what could lose a file or hide a failure: malformed bitmaps, an output that is
// one of the inputs, and writes that fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fixtures.h"
#include "process.h"
#include "tool_test.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class Safety : public ToolTest {
 protected:
  Safety() : ToolTest(6, 4, 3, 3, 11) {}

  void expectInputsUnchanged() {
    EXPECT_EQ(fixtures::readFile(bg()), background_);
    EXPECT_EQ(fixtures::readFile(fg()), foreground_);
  }
};

TEST_F(Safety, MalformedBitmapsAreRejectedWithOneLineNamingTheFile) {
  const struct {
    const char* name;
    bool foreground;
    std::size_t at;  // field to change; 0 cuts the file to `value` bytes
    std::int32_t value;
    const char* says;
  } cases[] = {
      {"empty background", false, 0, 0, "header"},
      {"short foreground header", true, 0, 30, "header"},
      {"zero width", false, 18, 0, "width"},
      {"negative foreground width", true, 18, -3, "width"},
      {"zero height", true, 22, 0, "height"},
      {"top-down background", false, 22, -4, "top-down"},
      {"32 bits per pixel", true, 28, 32, "bit count"},
      {"compressed", false, 30, 1, "compression"},
      {"over 4 GiB of pixels", false, 22, 2000000000, "does not fit"},
      {"V5 pixels inside the header", true, 10, 100, "offset 100 lies inside the 138-byte header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = c.foreground ? foreground_ : background_;
    if (c.at == 10) {
      bad = fixtures::withInfoHeader(bad, 124);  // the offset field of a V5 header
    }
    if (c.at == 0) {
      bad.resize(static_cast<std::size_t>(c.value));
    } else if (c.at == 28) {
      bad[28] = static_cast<std::uint8_t>(c.value);
    } else {
      fixtures::putInt32(bad, c.at, c.value);
    }
    const std::string path = c.foreground ? fg() : bg();
    fixtures::writeFile(path, bad);
    const process::Result r = process::runBluekey({bg(), fg(), out(), "0", "0", "10", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("bluekey: " + path + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    ASSERT_TRUE(process::exists(out()));
    EXPECT_TRUE(fixtures::readFile(out()).empty());
    fixtures::writeFile(path, c.foreground ? foreground_ : background_);
  }
}

TEST_F(Safety, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  std::filesystem::create_symlink(bg(), dir_.path("link.bmp"));
  ASSERT_EQ(::link(fg().c_str(), dir_.path("hard.bmp").c_str()), 0);
  std::filesystem::create_directory(dir_.path("sub"));
  const std::string outputs[] = {bg(), fg(), dir_.path("link.bmp"), dir_.path("hard.bmp"),
                                 dir_.path("sub/../background.bmp")};
  for (const std::string& output : outputs) {
    SCOPED_TRACE(output);
    const process::Result r = process::runBluekey({bg(), fg(), output, "0", "0", "10", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("bluekey: " + output + ": is the same file as the input", 0), 0u)
        << r.err;
    expectInputsUnchanged();
  }
}

TEST_F(Safety, AFailedWriteIsReportedNotSuccess) {
  const process::Result r = process::runBluekey({bg(), fg(), "/dev/full", "0", "0", "10", "100"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "bluekey: /dev/full: " + std::string(std::strerror(ENOSPC)) + "\n");
}

TEST_F(Safety, AReaderThatGoesAwayIsAFailedWrite) {
  const process::Result r = process::runBluekey({bg(), fg(), "/dev/stdout", "0", "0", "10", "100"},
                                                {}, /*stdoutClosed=*/true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "bluekey: /dev/stdout: " + std::string(std::strerror(EPIPE)) + "\n");
}

TEST_F(Safety, WritingToADeviceThatHoldsNoDataIsAllowed) {
  // /dev/null is not "the same file" as anything worth keeping, even when it is also read.
  const process::Result r = process::runBluekey({bg(), fg(), "/dev/null", "0", "0", "10", "100"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
