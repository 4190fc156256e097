/*
 * Checks bluekey's command-line helpers: how parseOperand turns operand text into a 32-bit
 * integer, and that each console message kept as raw bytes is its UTF-16 text in code page 932.
 * codePage932 converts with WideCharToMultiByte on Windows and with iconv elsewhere, so one
 * expectation runs on both platforms.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

// Leading ASCII white space is skipped, then one optional sign and decimal digits up to the first
// other byte. The value wraps modulo 2^32 into int32: 99999999999 - 23 * 4294967296 = 1215752191.
TEST(ParseOperand, ConvertsLikeTheByteByByteRule) {
  const struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"42", 42},
      {"  42", 42},
      {"\t\n\v\f\r 7", 7},
      {"12abc", 12},
      {"1e3", 1},
      {"0x10", 0},
      {"+5", 5},
      {"-5", -5},
      {" -17x", -17},
      {"- 5", 0},  // no white space after the sign
      {"+-5", 0},  // one sign only
      {"--5", 0},
      {"\xA0"
       "5",
       0},  // bytes above 0x7F are not white space
      {"\x1C"
       "5",
       0},  // nor are other control bytes
      {"007", 7},
      {"4294967296", 0},  // wraps to 0
      {"4294967295", -1},
      {"2147483648", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"99999999999", 1215752191},
      {"-4294967297", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bluekey::parseOperand(c.text), c.expected) << '"' << c.text << '"';
  }
}

// `text` in code page 932, as the Japanese Windows console shows it.
std::string codePage932(const std::u16string& text) {
#if defined(_WIN32)
  // On Windows wchar_t is 16 bits and holds UTF-16, so the char16_t buffer can be passed as it is.
  const auto* wide = reinterpret_cast<const wchar_t*>(text.c_str());
  // With no output buffer and a length of -1, the call returns the size needed, including the
  // terminating NUL.
  const int n =
      ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, -1, bytes.data(), n, nullptr, nullptr);
  bytes.pop_back();  // the terminating NUL
  return bytes;
#else
  const iconv_t converter = ::iconv_open("CP932", "UTF-16LE");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
  std::string in;
  // iconv reads UTF-16LE from a byte string, so each unit is split into its low byte and then its
  // high byte.
  for (const char16_t c : text) {
    in += static_cast<char>(c & 0xFF);
    in += static_cast<char>(c >> 8);
  }
  // Code page 932 takes at most 2 bytes per UTF-16 unit, so 4 per unit plus 4 is more than enough.
  std::string bytes(4 * text.size() + 4, '\0');
  char* from = in.data();
  char* to = bytes.data();
  std::size_t fromLeft = in.size();
  std::size_t toLeft = bytes.size();
  EXPECT_NE(::iconv(converter, &from, &fromLeft, &to, &toLeft), static_cast<std::size_t>(-1));
  ::iconv_close(converter);
  // toLeft is the output space iconv did not use; trimming it leaves exactly the converted bytes.
  bytes.resize(bytes.size() - toLeft);
  return bytes;
#endif
}

TEST(Messages, TheConsoleTextOfEachIsItsBytesInCodePage932) {
  for (const bluekey::Message& message : bluekey::kMessages) {
    const std::string bytes(reinterpret_cast<const char*>(message.bytes), message.length);
    // Each stored message ends in a newline that its text lacks, so the newline is checked and
    // then dropped before comparing.
    ASSERT_EQ(bytes.back(), '\n');
    EXPECT_EQ(codePage932(message.text), bytes.substr(0, bytes.size() - 1));
  }
}

}  // namespace
