/*
 * Starts the built tool with fork and execv, feeding standard input through a pipe and sending
 * standard output and error to files in a temporary folder, which are read back once the child
 * ends.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "run_tool.h"

#ifndef BLUEKEY_EXECUTABLE
#error "BLUEKEY_EXECUTABLE must name the built tool"
#endif

namespace process {

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

NativeString native(const std::string& utf8) {
  return utf8;
}

std::string executable() {
  return BLUEKEY_EXECUTABLE;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bluekey-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place; with no folder the tests cannot go on, so the process
  // aborts.
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::abort();
  }
  root_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Gives the owner full rights on the root again, so remove_all can still delete a folder whose
  // permissions a test removed.
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root_, ignored);
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat, so a dangling symbolic link still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

bool makeSymlink(const std::string& target, const std::string& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

std::string shortName(const std::string& path) {
  return path;
}

Result runBluekey(const std::vector<std::string>& args, const std::vector<std::uint8_t>& input,
                  bool stdoutClosed) {
  TempDir capture;
  const std::string outPath = capture.path("stdout");
  const std::string errPath = capture.path("stderr");
  std::vector<char*> argv;
  std::string program = BLUEKEY_EXECUTABLE;
  argv.push_back(program.data());
  // execv takes non-const char pointers, so the arguments are copied into strings that stay alive
  // until the exec.
  std::vector<std::string> copies(args);
  for (std::string& a : copies) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  int pipeEnds[2];
  int deadEnds[2];
  // The read end of the second pipe is closed at once, so writing to its other end fails as a pipe
  // with no reader.
  if (::pipe(pipeEnds) != 0 || ::pipe(deadEnds) != 0) {
    std::abort();
  }
  ::close(deadEnds[0]);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[1]);
    const int in = pipeEnds[0];
    // Output goes to a file, so the child never waits on a reader while the parent is still
    // writing its input.
    const int out =
        stdoutClosed ? deadEnds[1] : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0) {
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Feed standard input; the tool may stop reading early, which only ends the feeding.
  ::close(pipeEnds[0]);
  ::close(deadEnds[1]);
  // Ignoring SIGPIPE keeps this process alive when the tool exits before reading all its input;
  // the write then fails and feeding stops.
  std::signal(SIGPIPE, SIG_IGN);
  for (std::size_t done = 0; done < input.size();) {
    const ssize_t n = ::write(pipeEnds[1], input.data() + done, input.size() - done);
    if (n <= 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(pipeEnds[1]);
  Result result;
  int status = 0;
  // The status stays -1 unless the child exited normally.
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  return result;
}

}  // namespace process
