// bluekey's command line: operand conversion, the messages and the run sequence.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files.h"

namespace bluekey {

// Decimal conversion of a numeric operand: leading white space, one optional sign, then digits up
// to the first byte that is not one, accumulated with 32-bit wrap-around. No digits gives 0.
std::int32_t parseOperand(const char* text);

// The messages, in the order wrong count, usage, thdmin range, thdmax range, threshold order: the
// exact bytes printed (Shift_JIS, code page 932, ending in a line feed) and the same text in
// UTF-16 without the line feed, for a console that shows Unicode.
struct Message {
  const unsigned char* bytes;
  std::size_t length;
  const char16_t* text;
};
extern const Message kMessages[5];

// The threshold checks, in order (thdmin in 0..255, thdmax in 0..255, thdmin below thdmax): the
// index in kMessages of the message of the first that fails, or -1 when the thresholds are good.
int thresholdMessage(std::int32_t thdmin, std::int32_t thdmax);

// The whole run, from the operands after the program name's; returns the exit status (0 or 1).
int runBluekey(int argc, PathChar** argv);

}  // namespace bluekey
