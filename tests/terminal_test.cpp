// Messages on a terminal: text in the terminal's character set, so that a person can read them;
// everywhere else (files, pipes) the exact bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"
#include "messages.h"
#include "run_tool.h"

namespace {

// Which standard streams are the terminal: all three; only standard input (output and error go
// to a pipe); or all but standard input, which is /dev/null.
enum class OnTerminal { kAll, kInputOnly, kAllButInput };

// What bluekey writes to its standard output, run with `args` and no environment but `env`, with
// the streams that `which` says on a terminal. The terminal passes the bytes through unchanged (no
// CR added to a line feed).
std::string onTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       OnTerminal which = OnTerminal::kAll) {
  int pipeEnds[2] = {-1, -1};
  if (which == OnTerminal::kInputOnly && ::pipe(pipeEnds) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (which == OnTerminal::kInputOnly) {
      ::dup2(pipeEnds[1], STDOUT_FILENO);
      ::dup2(pipeEnds[1], STDERR_FILENO);
      ::close(pipeEnds[0]);
      ::close(pipeEnds[1]);
    } else if (which == OnTerminal::kAllButInput) {
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, STDIN_FILENO);
      ::close(null);
    }
    termios raw;
    ::tcgetattr(STDOUT_FILENO, &raw);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(STDOUT_FILENO, TCSANOW, &raw);
    std::vector<std::string> texts = {process::executable()};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& t : texts) {
      argv.push_back(t.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> variables = env;
    std::vector<char*> envp;
    for (std::string& v : variables) {
      envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int from = master;
  if (which == OnTerminal::kInputOnly) {
    ::close(pipeEnds[1]);
    from = pipeEnds[0];
  }
  std::string shown;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n > 0) {
      shown.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;  // EIO once the tool has exited and closed its side
    }
  }
  if (from != master) {
    ::close(from);
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  return shown;
}

using messages::kUsage;
// The wrong-count and thdmin-range messages in UTF-8 and in EUC-JP.
const std::string kWrongCountUtf8 =
    "\xE3\x83\x91\xE3\x83\xA9\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xBF\xE3\x83\xBC\xE3\x81\xAE\xE6\x95"
    "\xB0\xE3\x81\x8C\xE5\x90\x88\xE3\x82\x8F\xE3\x81\xAA\xE3\x81\x84\n";  // パラメーターの数が合わない
const std::string kWrongCountEucJp =
    "\xA5\xD1\xA5\xE9\xA5\xE1\xA1\xBC\xA5\xBF\xA1\xBC\xA4\xCE\xBF\xF4\xA4\xAC\xB9\xE7\xA4\xEF\xA4"
    "\xCA\xA4\xA4\n";
const std::string kThdminRangeUtf8 =
    "thdmin\xE3\x81\xAF"
    "0\xEF\xBD\x9E"
    "255\xE3\x80\x80\xE3\x81\xAE\xE5\x80\xA4\xE3\x82\x92\xE5\x85\xA5\xE5\x8A\x9B \n";  // は0～255　の値を入力

TEST(Terminal, MessagesAreTextInTheTerminalsCharacterSetAndExactBytesWhereItCannotHoldThem) {
  process::TempDir dir;
  const std::string picture = dir.path("picture.bmp");
  fixtures::writeFile(picture, fixtures::randomBitmap(4, 4, 1));
  const std::vector<std::string> badThreshold = {picture, picture, dir.path("out.bmp"), "0", "0",
                                                 "300",   "10"};
  const struct {
    std::vector<std::string> env;
    std::string wrongCount, thdminRange;
  } cases[] = {
      {{"LC_ALL=C.UTF-8"}, kWrongCountUtf8, kThdminRangeUtf8},
      // Not installed on most machines, but its name says UTF-8 all the same.
      {{"LANG=ja_JP.UTF-8"}, kWrongCountUtf8, kThdminRangeUtf8},
      {{"LC_ALL=ja_JP.UTF-8", "LANG=C"}, kWrongCountUtf8, kThdminRangeUtf8},
      {{"LANG=ja_JP.eucJP"}, kWrongCountEucJp, ""},
      // A Shift_JIS terminal takes the bytes as they are; ASCII cannot hold the text.
      {{"LANG=ja_JP.SJIS"}, messages::kWrongCount, messages::kThdminRange},
      {{"LC_ALL=C"}, messages::kWrongCount, messages::kThdminRange},
      {{}, messages::kWrongCount, messages::kThdminRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.empty() ? std::string("no locale") : c.env[0]);
    EXPECT_EQ(onTerminal({}, c.env), c.wrongCount + kUsage);
    if (!c.thdminRange.empty()) {
      EXPECT_EQ(onTerminal(badThreshold, c.env), c.thdminRange);
    }
  }
  // It is standard output that decides, not standard input: a terminal on standard input alone
  // gets the bytes, and one on standard output gets the text whatever standard input is.
  EXPECT_EQ(onTerminal({}, {"LC_ALL=C.UTF-8"}, OnTerminal::kInputOnly),
            messages::kWrongCount + kUsage);
  EXPECT_EQ(onTerminal({}, {"LC_ALL=C.UTF-8"}, OnTerminal::kAllButInput), kWrongCountUtf8 + kUsage);
  // Through a pipe the bytes are exact whatever the locale says.
  ::setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(process::runBluekey({}).out, messages::kWrongCount + kUsage);
  ::unsetenv("LC_ALL");
}

}  // namespace
