// Runs the built bluekey executable the way a script would, and captures what it says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files.h"

namespace process {

// An operand or path as the tool takes it (UTF-16 on Windows), from UTF-8 text.
using NativeString = std::basic_string<bluekey::PathChar>;
NativeString native(const std::string& utf8);

struct Result {
  int status = -1;  // exit status; -1 when the tool did not exit normally (a signal)
  std::string out;
  std::string err;
};

// `text` with each line feed as the tool writes it on this platform: CR LF on Windows.
inline std::string platformLines(const std::string& text) {
#if defined(_WIN32)
  std::string out;
  for (const char c : text) {
    out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  return out;
#else
  return text;
#endif
}

// The path of the built tool.
std::string executable();

// Runs bluekey with `args` (UTF-8) after the program name. Standard input is a pipe that carries
// `input`. With `stdoutClosed`, standard output is a pipe whose reader has already gone.
Result runBluekey(const std::vector<std::string>& args, const std::vector<std::uint8_t>& input = {},
                  bool stdoutClosed = false);

// A fresh folder for one test, removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

bool exists(const std::string& path);

// Makes `link` a symbolic link to `target`; false where the system will not.
bool makeSymlink(const std::string& target, const std::string& link);

// The short (8.3) name of a path on Windows, where the file system has one; else the path itself.
std::string shortName(const std::string& path);

}  // namespace process
