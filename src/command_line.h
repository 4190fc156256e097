// The command line's rules, apart from the run that opens files: how a numeric operand converts,
// which thresholds are good, and the messages, byte for byte. The tool and the tuner page share
// them, so that the page refuses exactly what the tool refuses, in the same words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "placement.h"

namespace bluekey {

// Decimal conversion of a numeric operand: leading white space, one optional sign, then digits up
// to the first byte that is not one, accumulated with 32-bit wrap-around. No digits gives 0.
std::int32_t parseOperand(const char* text);

// The four numeric operands, after conversion.
struct Operands {
  std::int32_t xpos = 0;
  std::int32_t ypos = 0;
  std::int32_t thdmin = 0;
  std::int32_t thdmax = 0;
};

// The four numeric operands from their texts, each converted by parseOperand.
Operands parseOperands(const char* xpos, const char* ypos, const char* thdmin, const char* thdmax);

// Where the operands put the foreground's top-left corner on the background.
inline Position positionOf(const Operands& operands) {
  return {operands.xpos, operands.ypos};
}

// The messages: the exact bytes printed (Shift_JIS, code page 932, ending in a line feed) and the
// same text in UTF-16 without the line feed, for a console that shows Unicode.
struct Message {
  const unsigned char* bytes;
  std::size_t length;
  const char16_t* text;
};

// Each message's index in kMessages.
enum MessageId : int {
  kMessageWrongCount,      // the operand count is not seven
  kMessageUsage,           // the usage line, right after it
  kMessageThdminRange,     // thdmin outside 0..255
  kMessageThdmaxRange,     // thdmax outside 0..255
  kMessageThresholdOrder,  // thdmin not below thdmax
};
extern const Message kMessages[5];

// The threshold checks, in order (thdmin in 0..255, thdmax in 0..255, thdmin below thdmax): the
// MessageId of the first that fails, or -1 when the thresholds are good.
int thresholdMessage(std::int32_t thdmin, std::int32_t thdmax);

}  // namespace bluekey
