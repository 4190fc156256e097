// Runs the built bluekey.exe the way a script would on Windows (CreateProcessW, a pipe for its
// standard input, files for its output and errors), and captures what it says.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "fixtures.h"
#include "run_tool.h"

#ifndef BLUEKEY_EXECUTABLE
#error "BLUEKEY_EXECUTABLE must name the built tool"
#endif

namespace process {

namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One argument of a command line, quoted so that the C runtime of the child splits it back out.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

HANDLE inheritable(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

NativeString native(const std::string& utf8) {
  return fixtures::pathOf(utf8).wstring();
}

std::string executable() {
  return BLUEKEY_EXECUTABLE;
}

TempDir::TempDir() {
  std::random_device random;
  for (;;) {
    const std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / ("bluekey-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      const std::u8string text = candidate.generic_u8string();
      root_.assign(text.begin(), text.end());
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(fixtures::pathOf(root_), ignored);
}

bool exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(fixtures::pathOf(path), ignored));
}

bool makeSymlink(const std::string& target, const std::string& link) {
  return ::CreateSymbolicLinkW(native(link).c_str(), native(target).c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

std::string shortName(const std::string& path) {
  const NativeString longName = native(path);
  wchar_t buffer[MAX_PATH];
  const DWORD n = ::GetShortPathNameW(longName.c_str(), buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) {
    return path;
  }
  const std::u8string text = std::filesystem::path(buffer).generic_u8string();
  return {text.begin(), text.end()};
}

Result runBluekey(const std::vector<std::string>& args, const std::vector<std::uint8_t>& input,
                  bool stdoutClosed) {
  TempDir capture;
  const std::filesystem::path outPath = fixtures::pathOf(capture.path("stdout"));
  const std::filesystem::path errPath = fixtures::pathOf(capture.path("stderr"));
  std::wstring commandLine = quoted(native(executable()));
  for (const std::string& a : args) {
    commandLine += L" " + quoted(native(a));
  }

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE inRead = nullptr;
  HANDLE inWrite = nullptr;
  HANDLE deadRead = nullptr;
  HANDLE deadWrite = nullptr;
  if (!::CreatePipe(&inRead, &inWrite, &inherit, 0) ||
      !::CreatePipe(&deadRead, &deadWrite, &inherit, 0)) {
    std::abort();
  }
  ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  ::CloseHandle(deadRead);  // a pipe whose reader has gone
  const HANDLE out = stdoutClosed ? deadWrite : inheritable(outPath);
  const HANDLE err = inheritable(errPath);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION child{};
  const bool started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &child);
  const DWORD startError = started ? 0 : ::GetLastError();
  ::CloseHandle(inRead);
  ::CloseHandle(out);  // with stdoutClosed, the dead pipe's writing end
  ::CloseHandle(err);
  if (!stdoutClosed) {
    ::CloseHandle(deadWrite);
  }
  Result result;
  DWORD exitError = 0;
  if (started) {
    // Feed standard input; the tool may stop reading early, which only ends the feeding.
    for (std::size_t done = 0; done < input.size();) {
      DWORD n = 0;
      if (!::WriteFile(inWrite, input.data() + done, static_cast<DWORD>(input.size() - done), &n,
                       nullptr) ||
          n == 0) {
        break;
      }
      done += n;
    }
    ::CloseHandle(inWrite);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    const bool exited = ::GetExitCodeProcess(child.hProcess, &status);
    exitError = exited ? 0 : ::GetLastError();
    if (exited) {
      result.status = static_cast<int>(status);
    }
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
  } else {
    ::CloseHandle(inWrite);
  }
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  // A tool that never ran, or whose end could not be read, says so where a test looks, so that a
  // failure tells the runner's fault from the tool's.
  if (!started) {
    result.err += "(the test could not start bluekey: CreateProcessW failed with error " +
                  std::to_string(startError) + ")";
  } else if (exitError != 0) {
    result.err +=
        "(the test could not read bluekey's exit status: error " + std::to_string(exitError) + ")";
  }
  return result;
}

}  // namespace process
