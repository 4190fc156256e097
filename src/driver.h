// bluekey's command line: operand conversion, the messages and the run sequence.
#pragma once

#include <cstdint>

namespace bluekey {

// Decimal conversion of a numeric operand: leading white space, one optional sign, then digits up
// to the first byte that is not one, accumulated with 32-bit wrap-around. No digits gives 0.
std::int32_t parseOperand(const char* text);

// The whole run; returns the exit status (0 or 1).
int runBluekey(int argc, char** argv);

}  // namespace bluekey
