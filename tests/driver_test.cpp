#include "driver.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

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

}  // namespace
