// End-to-end runs on what could lose a file or hide a failure: malformed bitmaps, an output that is
// one of the inputs, and writes that fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fixtures.h"
#include "run_tool.h"
#include "tool_test.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bitmap pair and output that ToolTest builds for these runs are kept as background_ and
// foreground_, so each case can check the inputs afterwards and put them back.
class Safety : public ToolTest {
 protected:
  Safety() : ToolTest(6, 4, 3, 3, 11) {}

  // Compares the bytes now on disk at bg() and fg() with those kept by the fixture: a refused run
  // must not have written to either input.
  void expectInputsUnchanged() {
    EXPECT_EQ(fixtures::readFile(bg()), background_);
    EXPECT_EQ(fixtures::readFile(fg()), foreground_);
  }
};

TEST_F(Safety, MalformedBitmapsAreRejectedWithOneLineNamingTheFile) {
  // Each case changes a single field of a valid input: `at` names the field's byte offset, and 0
  // instead truncates the file to `value` bytes.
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
    // Rewrites the input with a 124-byte V5 info header before the offset at byte 10 is set, so
    // the header ends at 14 + 124 = 138 bytes and an offset of 100 points inside it.
    if (c.at == 10) {
      bad = fixtures::withInfoHeader(bad, 124);  // the offset field of a V5 header
    }
    if (c.at == 0) {
      bad.resize(static_cast<std::size_t>(c.value));
    } else if (c.at == 28) {
      // The bit count is a two-byte field followed by the compression field at 30, so writing a
      // 32-bit value here would also change compression and the case would fail for the wrong
      // reason; 32 fits in one byte.
      bad[28] = static_cast<std::uint8_t>(c.value);
    } else {
      fixtures::putInt32(bad, c.at, c.value);
    }
    const std::string path = c.foreground ? fg() : bg();
    fixtures::writeFile(path, bad);
    const process::Result r = process::runBluekey({bg(), fg(), out(), "0", "0", "10", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 is a prefix test: the message must start with the tool's name and the
    // bad file's path.
    EXPECT_EQ(r.err.rfind("bluekey: " + path + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The first newline must be the last character, so the report is one line that ends in a
    // newline.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    // The output path must still exist after the rejection, and it must be empty.
    ASSERT_TRUE(process::exists(out()));
    EXPECT_TRUE(fixtures::readFile(out()).empty());
    // Restores the valid input so the next case changes only its own field.
    fixtures::writeFile(path, c.foreground ? foreground_ : background_);
  }
}

// Each output names an input by another route: the input itself, a hard link, a path through
// sub/.., a symbolic link, and on Windows a different letter case or the 8.3 short name.
TEST_F(Safety, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  std::filesystem::create_hard_link(fixtures::pathOf(fg()),
                                    fixtures::pathOf(dir_.path("hard.bmp")));
  std::filesystem::create_directory(fixtures::pathOf(dir_.path("sub")));
  std::vector<std::string> outputs = {bg(), fg(), dir_.path("hard.bmp"),
                                      dir_.path("sub/../background.bmp")};
  const std::string link = dir_.path("link.bmp");
  // The link counts only if it reads back as the background's bytes.
  const bool linked = process::makeSymlink(bg(), link) && fixtures::readFile(link) == background_;
#if defined(_WIN32)
  // Wine makes an empty plain file where Windows makes a link: there is no link to try.
  if (!linked) {
    std::filesystem::remove(fixtures::pathOf(link));
  }
  outputs.push_back(dir_.path("BACKGROUND.BMP"));  // another letter case
  if (process::shortName(fg()) != fg()) {
    outputs.push_back(process::shortName(fg()));  // the 8.3 name
  }
#else
  ASSERT_TRUE(linked);
#endif
  if (linked) {
    outputs.push_back(link);
  }
  // Each output gets its own run; the message must quote the output exactly as it was given.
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

#if !defined(_WIN32)  // devices that only POSIX systems have
TEST_F(Safety, AFailedWriteIsReportedNotSuccess) {
  // Every write to /dev/full fails with ENOSPC, and the tool must report that failure rather than
  // exit 0.
  const process::Result r = process::runBluekey({bg(), fg(), "/dev/full", "0", "0", "10", "100"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "bluekey: /dev/full: " + std::string(std::strerror(ENOSPC)) + "\n");
}

TEST_F(Safety, AReaderThatGoesAwayIsAFailedWrite) {
  // With stdoutClosed, the child's standard output is a pipe whose reading end is already closed,
  // so writing to /dev/stdout fails with EPIPE.
  const process::Result r = process::runBluekey({bg(), fg(), "/dev/stdout", "0", "0", "10", "100"},
                                                {}, /*stdoutClosed=*/true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "bluekey: /dev/stdout: " + std::string(std::strerror(EPIPE)) + "\n");
}
#endif

TEST_F(Safety, WritingToADeviceThatHoldsNoDataIsAllowed) {
  // The null device is not "the same file" as anything worth keeping.
#if defined(_WIN32)
  const std::string null = "NUL";
#else
  const std::string null = "/dev/null";
#endif
  // The null device must pass the same-file check: the run must succeed and print no error.
  const process::Result r = process::runBluekey({bg(), fg(), null, "0", "0", "10", "100"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
