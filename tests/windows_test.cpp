// What only the Windows build has: paths past 260 characters, data streams named as the output,
// pipes and cancelled transfers in the files layer, and the exe's manifest and version information.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "fixtures.h"
#include "reference.h"
#include "run_tool.h"
#include "tool_test.h"

#ifndef BLUEKEY_VERSION
#error "BLUEKEY_VERSION must give the project's version"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// A path in the \\?\ form, which the tests' own file calls need past 260 characters.
std::wstring verbatim(const std::string& utf8) {
  std::wstring path = process::native(utf8);
  for (wchar_t& c : path) {
    c = c == L'/' ? L'\\' : c;
  }
  return L"\\\\?\\" + path;
}

void writeVerbatim(const std::string& path, const Bytes& bytes) {
  const HANDLE h = ::CreateFileW(verbatim(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  // A fatal assertion inside a void helper returns only from the helper, so the test goes on and
  // fails later when it compares the bytes.
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  DWORD done = 0;
  EXPECT_TRUE(::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
  // A single WriteFile call is made, so a short write shows up here rather than being retried.
  EXPECT_EQ(done, bytes.size());
  ::CloseHandle(h);
}

Bytes readVerbatim(const std::string& path) {
  const HANDLE h = ::CreateFileW(verbatim(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  Bytes bytes;
  // A file that cannot be opened reads as empty, which makes the caller's comparison fail instead
  // of aborting the test.
  if (h == INVALID_HANDLE_VALUE) {
    return bytes;
  }
  char buffer[4096];
  DWORD got = 0;
  // The loop stops when ReadFile fails or returns zero bytes, which on a disk file means the end
  // of the file.
  while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  ::CloseHandle(h);
  return bytes;
}

std::string backslashed(std::string path) {
  for (char& c : path) {
    c = c == '/' ? '\\' : c;
  }
  return path;
}

std::string repeated(const std::string& unit, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += unit;
  }
  return text;
}

class LongPaths : public ToolTest {
 protected:
  LongPaths() : ToolTest(9, 7, 5, 4, 151) {}
};

TEST_F(LongPaths, InputsAndOutputPastTwoHundredSixtyCharactersWork) {
  // Deep folders with long Japanese names, as a project folder under OneDrive may have: each name
  // within the 255 bytes that wine's Linux file system takes, the whole far past 260 characters.
  const std::vector<std::string> folders = {repeated("\u5408\u6210\u7D20\u6750", 15),  // 合成素材
                                            repeated("\u64AE\u5F71", 30),              // 撮影
                                            repeated("frames-", 14)};
  // The last character that dir_.path("") puts before a name is dropped, so each level below adds
  // exactly one '/'.
  std::string deep = dir_.path("");
  deep.pop_back();
  std::vector<std::string> made;
  for (const std::string& folder : folders) {
    deep += "/" + folder;
    ASSERT_TRUE(::CreateDirectoryW(verbatim(deep).c_str(), nullptr)) << ::GetLastError();
    // The levels are recorded so that cleanup can remove them deepest first.
    made.push_back(deep);
  }
  const std::string background = deep + "/background.bmp";
  const std::string foreground = deep + "/foreground.bmp";
  const std::string output = deep + "/composite.bmp";
  for (const std::string& path : {background, foreground, output}) {
    // This guard makes sure the test really covers long paths: every operand, once widened, is
    // longer than 260 characters.
    ASSERT_GT(process::native(path).size(), 260u) << path;
  }
  writeVerbatim(background, background_);
  writeVerbatim(foreground, foreground_);

  const process::Result r =
      process::runBluekey({background, foreground, output, "2", "1", "10", "100"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readVerbatim(output), reference::composite(background_, foreground_, 2, 1, 10, 100));
  // The same-file check holds there too.
  const process::Result same =
      process::runBluekey({background, foreground, background, "2", "1", "10", "100"});
  EXPECT_EQ(same.status, 1);
  // rfind(..., 0) == 0 checks that the message begins with this text, whatever follows it.
  EXPECT_EQ(same.err.rfind("bluekey: " + background + ": is the same file as the input", 0), 0u)
      << same.err;
  EXPECT_EQ(readVerbatim(background), background_);

  // Results are not checked here. The files go before the folders, and the folders go from deepest
  // to shallowest, because a folder must be empty to be removed.
  for (const std::string& path : {background, foreground, output}) {
    ::DeleteFileW(verbatim(path).c_str());
  }
  for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
    ::RemoveDirectoryW(verbatim(*folder).c_str());
  }
}

class Streams : public ToolTest {
 protected:
  Streams() : ToolTest(6, 5, 3, 3, 161) {}
};

TEST_F(Streams, AnOutputNamingAStreamOfAnInputIsRefusedBeforeAnythingIsCreated) {
  // hard.bmp becomes a second name of the foreground, so a stream on hard.bmp is a stream of an
  // input under another name.
  ASSERT_TRUE(::CreateHardLinkW(process::native(dir_.path("hard.bmp")).c_str(),
                                process::native(fg()).c_str(), nullptr));
  struct Case {
    std::string output;
    std::string reason;  // what follows "bluekey: OUTPUT: "
  };
  const std::string stream = "is a data stream of the input ";
  const std::string tail = ", which bluekey does not write to";
  const Case cases[] = {
      {bg() + ":x", stream + bg() + tail},
      {dir_.path("BACKGROUND.BMP:Zone.Identifier:$DATA"), stream + bg() + tail},
      {dir_.path("sub/../foreground.bmp:x"), stream + fg() + tail},
      {dir_.path("hard.bmp:x"), stream + fg() + tail},  // a stream of another name of an input
      {"\\\\?\\" + backslashed(bg()) + ":x", stream + bg() + tail},  // long and device forms
      {"\\\\.\\" + backslashed(fg()) + ":y", stream + fg() + tail},
      {fg() + "::$DATA", "is the same file as the input " + fg()},  // the file's own data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const process::Result r = process::runBluekey({bg(), fg(), c.output, "0", "0", "10", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("bluekey: " + c.output + ": " + c.reason, 0), 0u) << r.err;
    // The run is refused before the output is created, and the inputs keep their bytes; both are
    // checked on every case.
    EXPECT_FALSE(process::exists(c.output));
    EXPECT_EQ(fixtures::readFile(bg()), background_);
    EXPECT_EQ(fixtures::readFile(fg()), foreground_);
  }
  // A stream of a file that is not an input is an output like any other.
  const std::string other = dir_.path("other.bmp:composite");
  // other.bmp is not an input, so writing to its named stream is an ordinary output, and the
  // stream reads back as the composite.
  const process::Result r = process::runBluekey({bg(), fg(), other, "1", "1", "10", "100"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fixtures::readFile(other),
            reference::composite(background_, foreground_, 1, 1, 10, 100));
}

// A named pipe whose reading end the test keeps (the server) and whose writing end it hands out.
struct Pipe {
  // The handles start invalid, so closeWriter and the destructor are defined even if creation
  // fails.
  HANDLE read = INVALID_HANDLE_VALUE;
  HANDLE write = INVALID_HANDLE_VALUE;
  explicit Pipe(DWORD type) {
    // The process id and a per-process counter give each pipe its own name, even across test
    // processes that run at once.
    static int serial = 0;
    const std::wstring name = L"\\\\.\\pipe\\bluekey-test-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial);
    // The server end reads only and allows one instance, with 4096-byte buffers. A write larger
    // than the buffer blocks until someone reads.
    read = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, type | PIPE_WAIT, 1, 4096, 4096, 0,
                              nullptr);
    // The client end is opened at once in this process, so no separate connect step is made.
    write = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~Pipe() {
    closeWriter();
    ::CloseHandle(read);
  }
  void send(const std::string& bytes) {
    DWORD done = 0;
    ASSERT_TRUE(::WriteFile(write, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
  }
  void closeWriter() {
    if (write != INVALID_HANDLE_VALUE) {
      ::CloseHandle(write);
      write = INVALID_HANDLE_VALUE;
    }
  }
  // Only the read handle is put into the File; the Pipe's destructor still closes it.
  bluekey::File file() const {
    bluekey::File f;
    f.handle = reinterpret_cast<std::intptr_t>(read);
    return f;
  }
};

TEST(PipeReads, AnEmptyMessageIsNotTheEndOnlyABrokenPipeIs) {
  Pipe pipe(PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE);
  ASSERT_NE(pipe.read, INVALID_HANDLE_VALUE);
  ASSERT_NE(pipe.write, INVALID_HANDLE_VALUE);
  // Each send is a separate message, and the empty messages become zero-byte reads in between the
  // data.
  pipe.send("");
  pipe.send("BM");
  pipe.send("");
  // With 4-byte reads, "123456" arrives as 4 bytes and then 2 bytes.
  pipe.send("123456");  // longer than the reads below: the rest of the message comes next
  // Once the writer is closed, a read after the last message fails with a broken pipe; readFile
  // must turn that into 0, the only end of this loop.
  pipe.closeWriter();
  std::string got;
  int error = 0;
  char buffer[4];
  for (;;) {
    const std::ptrdiff_t n = bluekey::readFile(pipe.file(), buffer, sizeof buffer, error);
    ASSERT_GE(n, 0) << bluekey::errorText(error);
    if (n == 0) {
      break;
    }
    got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "BM123456");
}

// One call of the files layer on a pipe, run on a thread of its own while the test cancels it from
// outside, as another program or a driver might. Reading waits on an empty pipe; writing more than
// its buffer holds waits for a reader that never comes.
class CancelledCall {
 public:
  enum Kind { kRead, kWrite };
  // The write case sends 1 MiB, far more than the pipe's 4096-byte buffer, so the write blocks
  // because nothing reads. The read case waits on a pipe that is still empty.
  explicit CancelledCall(Kind kind) : kind_(kind), bytes_(kind == kRead ? 8 : 1 << 20, 'x') {
    // The thread starts inside the constructor body, after pipe_ and bytes_ are built, so the
    // thread finds them ready. The lambda has no captures, so it converts to a thread routine and
    // reaches the object through this.
    thread_ = ::CreateThread(
        nullptr, 0,
        [](void* self) -> DWORD {
          auto& c = *static_cast<CancelledCall*>(self);
          if (c.kind_ == kRead) {
            c.result_ =
                bluekey::readFile(c.pipe_.file(), c.bytes_.data(), c.bytes_.size(), c.error_);
          } else {
            bluekey::File out;
            out.handle = reinterpret_cast<std::intptr_t>(c.pipe_.write);
            c.result_ =
                bluekey::writeFile(out, c.bytes_.data(), c.bytes_.size(), c.error_) ? 0 : -1;
          }
          return 0;
        },
        this, 0, nullptr);
  }
  ~CancelledCall() {
    // Closing the other end ends a call that still waits.
    if (kind_ == kRead) {
      // Closing the other end makes a call that is still blocked return, through a broken pipe or
      // a missing reader, so the wait below cannot hang.
      pipe_.closeWriter();
    } else {
      ::CloseHandle(pipe_.read);
      // The read handle is marked as closed here.
      pipe_.read = INVALID_HANDLE_VALUE;
    }
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
  }
  // With the default wait of 0, this only polls.
  bool finished(DWORD wait = 0) const {
    return ::WaitForSingleObject(thread_, wait) == WAIT_OBJECT_0;
  }
  // Cancels the waiting call once; false when none waited within a second.
  bool cancel() {
    // CancelSynchronousIo fails while the thread has no I/O waiting, for example before its call
    // has started. It is tried every 10 ms, 100 times, which is about one second.
    for (int i = 0; i < 100; ++i) {
      if (::CancelSynchronousIo(thread_)) {
        return true;
      }
      ::Sleep(10);
    }
    return false;
  }
  // Cancels the call again and again, as long as it keeps waiting (50 times at most).
  void keepCancelling() {
    // The loop stops when the call has finished, after 50 rounds, or when cancel finds nothing
    // waiting for a second.
    for (int i = 0; i < 50 && !finished() && cancel(); ++i) {
      ::Sleep(10);
    }
  }
  Pipe& pipe() { return pipe_; }
  const std::string& bytes() const { return bytes_; }
  std::ptrdiff_t result() const { return result_; }
  int error() const { return error_; }

 private:
  Kind kind_;
  Pipe pipe_{PIPE_TYPE_BYTE | PIPE_READMODE_BYTE};
  std::string bytes_;
  // The value -2 means the call has not returned yet, which is different from the -1 of a failure.
  std::ptrdiff_t result_ = -2;
  int error_ = 0;
  HANDLE thread_ = nullptr;
};

TEST(Cancellation, AReadCancelledOnceIsTriedAgain) {
  CancelledCall read(CancelledCall::kRead);
  ASSERT_TRUE(read.cancel());
  // The read has been cancelled but is still waiting 50 ms later, which shows that readFile tried
  // again instead of returning.
  EXPECT_FALSE(read.finished(50));
  read.pipe().send("ok");
  ASSERT_TRUE(read.finished(10000));
  EXPECT_EQ(read.result(), 2);
  EXPECT_EQ(read.bytes().substr(0, 2), "ok");
}

TEST(Cancellation, OneThatPersistsIsReportedNotRetriedForEver) {
  for (const CancelledCall::Kind kind : {CancelledCall::kRead, CancelledCall::kWrite}) {
    SCOPED_TRACE(kind == CancelledCall::kRead ? "read" : "write");
    CancelledCall call(kind);
    call.keepCancelling();
    // A zero wait is used: after the repeated cancellations the call must already have given up.
    ASSERT_TRUE(call.finished()) << "still being tried again";
    EXPECT_EQ(call.result(), -1);
    EXPECT_EQ(call.error(), ERROR_OPERATION_ABORTED);
    EXPECT_EQ(bluekey::errorText(call.error()), "Operation canceled");
  }
}

// The exe's resources, read as Explorer reads them.
TEST(Exe, ManifestAsksForLongPathsWindows10AndNoElevation) {
  const std::wstring exe = process::native(process::executable());
  // The exe is loaded only as data and resources, so none of its code runs.
  const HMODULE module = ::LoadLibraryExW(
      exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  // Resource type 24 is RT_MANIFEST, and ID 1 is the manifest used for an exe.
  const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  const auto* data = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
  // The bytes are copied into a string before FreeLibrary, which unmaps them.
  const std::string manifest(data, ::SizeofResource(module, found));
  ::FreeLibrary(module);
  for (const char* says : {
           "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
           "true</longPathAware>",
           "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
           "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // Windows 10 and 11
           "name=\"bluekey\" version=\"" BLUEKEY_VERSION ".0\"",
       }) {
    EXPECT_NE(manifest.find(says), std::string::npos) << says << "\n" << manifest;
  }
}

TEST(Exe, VersionInformationNamesTheProductAndItsVersion) {
  const std::wstring exe = process::native(process::executable());
  DWORD unused = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &unused);
  ASSERT_GT(size, 0u) << "no version information";
  std::vector<std::uint8_t> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query "\\" returns the VS_FIXEDFILEINFO block.
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(BLUEKEY_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
  // Each version word packs two 16-bit parts. For example, 1.2.3 gives MS 0x00010002 and LS
  // 0x00030000, with the fourth part 0.
  EXPECT_EQ(fixed->dwFileVersionMS, major << 16 | minor);
  EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
  EXPECT_EQ(fixed->dwProductVersionMS, major << 16 | minor);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  const std::wstring version = process::native(BLUEKEY_VERSION);
  const std::pair<const wchar_t*, std::wstring> fields[] = {
      {L"ProductName", L"bluekey"},
      {L"FileDescription", L"Blue-screen compositing of two bitmap pictures"},
      {L"FileVersion", version},
      {L"ProductVersion", version},
      {L"OriginalFilename", L"bluekey.exe"},
  };
  for (const auto& [name, expected] : fields) {
    wchar_t* value = nullptr;
    // 040904B0 is US English (0409) with the Unicode code page 1200 (04B0).
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    ASSERT_TRUE(
        ::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
        << bluekey::operandText(name);
    EXPECT_EQ(std::wstring(value), expected) << bluekey::operandText(name);
  }
  // The licence, from the LICENSE file's first lines.
  wchar_t* copyright = nullptr;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\LegalCopyright",
                               reinterpret_cast<void**>(&copyright), &length));
  const std::string text = bluekey::operandText(copyright);
  EXPECT_EQ(text.rfind("Copyright (c) ", 0), 0u) << text;
  EXPECT_NE(text.find("The bluekey developers, MIT License"), std::string::npos) << text;
}

}  // namespace
