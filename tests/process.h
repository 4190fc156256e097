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

}  // namespace process
