/*
 * Converts the numeric operands and checks the thresholds, keeping each message both as the bytes
 * printed and as UTF-16 text. parseOperands runs parseOperand over each of the four texts, and
 * thresholdMessage then returns a MessageId indexing kMessages, or -1. The caller either prints
 * kMessages[id] and stops, or goes on with the run.
 */
#include "command_line.h"

namespace bluekey {

namespace {

// The messages, byte for byte as printed (Shift_JIS text).
constexpr unsigned char kWrongCount[] = {0x83, 0x70, 0x83, 0x89, 0x83, 0x81, 0x81, 0x5B, 0x83,
                                         0x5E, 0x81, 0x5B, 0x82, 0xCC, 0x90, 0x94, 0x82, 0xAA,
                                         0x8D, 0x87, 0x82, 0xED, 0x82, 0xC8, 0x82, 0xA2, 0x0A};
constexpr char kUsage[] = "command inputfile1 inputfile2 outputfile  xpos ypos thdmin thdmax\n";
constexpr unsigned char kThdminRange[] = {
    0x74, 0x68, 0x64, 0x6D, 0x69, 0x6E, 0x82, 0xCD, 0x30, 0x81, 0x60, 0x32, 0x35, 0x35,
    0x81, 0x40, 0x82, 0xCC, 0x92, 0x6C, 0x82, 0xF0, 0x93, 0xFC, 0x97, 0xCD, 0x20, 0x0A};
constexpr unsigned char kThdmaxRange[] = {
    0x74, 0x68, 0x64, 0x6D, 0x61, 0x78, 0x82, 0xCD, 0x30, 0x81, 0x60, 0x32, 0x35, 0x35,
    0x81, 0x40, 0x82, 0xCC, 0x92, 0x6C, 0x82, 0xF0, 0x93, 0xFC, 0x97, 0xCD, 0x20, 0x0A};
constexpr unsigned char kThresholdOrder[] = {0x74, 0x68, 0x64, 0x6D, 0x69, 0x6E, 0x20, 0x82, 0xCD,
                                             0x20, 0x74, 0x68, 0x6D, 0x69, 0x6E, 0x82, 0xE6, 0x82,
                                             0xE8, 0x8F, 0xAC, 0x82, 0xB3, 0x82, 0xC8, 0x92, 0x6C,
                                             0x82, 0xF0, 0x93, 0xFC, 0x97, 0xCD, 0x20, 0x0A};

}  // namespace

// Each message's text, for a console that shows Unicode, sits beside its bytes.
const Message kMessages[5] = {
    {kWrongCount, sizeof kWrongCount,
     u"\u30D1\u30E9\u30E1\u30FC\u30BF\u30FC\u306E\u6570\u304C\u5408\u308F\u306A\u3044"},
    {reinterpret_cast<const unsigned char*>(kUsage), sizeof kUsage - 1,  // without the NUL
     u"command inputfile1 inputfile2 outputfile  xpos ypos thdmin thdmax"},
    {kThdminRange, sizeof kThdminRange,
     u"thdmin\u306F0\uFF5E255\u3000\u306E\u5024\u3092\u5165\u529B "},
    {kThdmaxRange, sizeof kThdmaxRange,
     u"thdmax\u306F0\uFF5E255\u3000\u306E\u5024\u3092\u5165\u529B "},
    {kThresholdOrder, sizeof kThresholdOrder,
     u"thdmin \u306F thmin\u3088\u308A\u5C0F\u3055\u306A\u5024\u3092\u5165\u529B "},
};

std::int32_t parseOperand(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  // Skips spaces and the control bytes tab through carriage return (0x09 to 0x0D); an empty or
  // all-blank text reaches its NUL here and converts to 0.
  while (*p == ' ' || (*p >= 0x09 && *p <= 0x0D)) {
    ++p;
  }
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') {
    ++p;
  }
  std::uint32_t value = 0;
  // Accumulating in unsigned 32 bits wraps instead of overflowing: "4294967301" gives 5.
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  }
  if (negative) {
    // Negation wraps too: "-5" becomes 2^32 - 5, which the conversion to int32_t turns back into
    // -5; a sign with no digits still gives 0.
    value = 0u - value;
  }
  return static_cast<std::int32_t>(value);
}

Operands parseOperands(const char* xpos, const char* ypos, const char* thdmin, const char* thdmax) {
  Operands operands;
  operands.xpos = parseOperand(xpos);
  operands.ypos = parseOperand(ypos);
  operands.thdmin = parseOperand(thdmin);
  operands.thdmax = parseOperand(thdmax);
  return operands;
}

int thresholdMessage(std::int32_t thdmin, std::int32_t thdmax) {
  // The checks run in order and the first failure wins: thdmin 300 with thdmax 10 reports thdmin's
  // range, not the order.
  if (thdmin < 0 || thdmin > 255) {
    return kMessageThdminRange;
  }
  if (thdmax < 0 || thdmax > 255) {
    return kMessageThdmaxRange;
  }
  // Equal thresholds fail too: 100 and 100 give kMessageThresholdOrder.
  if (thdmin >= thdmax) {
    return kMessageThresholdOrder;
  }
  return -1;
}

}  // namespace bluekey
