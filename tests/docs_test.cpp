// The documents hold to the tool and to each other. The READMEs and manual pages, English and
// Japanese, name the tool's messages, operands and refusals exactly as the tool prints and reads
// them; every link in every Markdown file leads somewhere, in the source tree and where the
// documents are installed; every guide has its twin in the other language; and every section that
// the tool's reasons or the tuner page send a reader to exists under the name they give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap.h"
#include "command_line.h"

namespace {

#if !defined(BLUEKEY_SOURCE_DIR)
#error "BLUEKEY_SOURCE_DIR must name the source tree"
#endif

std::string readSource(const std::string& name) {
  std::ifstream in(std::string(BLUEKEY_SOURCE_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf8(const char16_t* text) {
  std::string out;
  for (const char16_t* p = text; *p != 0; ++p) {
    std::uint32_t c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    appendUtf8(out, c);
  }
  return out;
}

// A manual page with groff's \[uXXXX] escapes written out as the UTF-8 text they stand for.
std::string decodeGroffEscapes(const std::string& page) {
  std::string out;
  std::size_t i = 0;
  while (i < page.size()) {
    const std::size_t close =
        page.compare(i, 3, "\\[u") == 0 ? page.find_first_not_of("0123456789ABCDEF", i + 3) : i;
    if (close != std::string::npos && close - i >= 7 && close - i <= 9 && page[close] == ']') {
      appendUtf8(out, static_cast<std::uint32_t>(
                          std::stoul(page.substr(i + 3, close - i - 3), nullptr, 16)));
      i = close + 1;
    } else {
      out += page[i++];
    }
  }
  return out;
}

bool isByte(const std::string& word) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  return word.size() == 2 && hex(word[0]) && hex(word[1]);
}

// Every run of bytes a text lists in hexadecimal, "83 70 83 89", across line breaks; a run ends at
// the first word that is not a byte, punctuation included.
std::vector<std::string> byteListings(const std::string& text) {
  std::string spaced;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The ideographic full stop and comma, U+3002 and U+3001.
    if (text.compare(i, 3, "\xE3\x80\x82") == 0 || text.compare(i, 3, "\xE3\x80\x81") == 0) {
      spaced += " . ";
      i += 2;
    } else if (std::string(".,;:()").find(text[i]) != std::string::npos) {
      spaced += std::string(" ") + text[i] + " ";
    } else {
      spaced += text[i];
    }
  }
  std::vector<std::string> listings;
  std::string run;
  std::istringstream words(spaced);
  std::string word;
  while (words >> word) {
    if (isByte(word)) {
      run += (run.empty() ? "" : " ") + word;
    } else if (!run.empty()) {
      listings.push_back(run);
      run.clear();
    }
  }
  if (!run.empty()) {
    listings.push_back(run);
  }
  return listings;
}

// The bytes of a message, without its line feed, as a manual page lists them: "83 70 83 89".
std::string hexBytes(const bluekey::Message& m) {
  std::string out;
  for (std::size_t i = 0; i + 1 < m.length; ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(m.bytes[i]));
    if (i > 0) {
      out += ' ';
    }
    out += digits;
  }
  return out;
}

bool isAscii(const bluekey::Message& m) {
  for (std::size_t i = 0; i < m.length; ++i) {
    if (m.bytes[i] >= 0x80) {
      return false;
    }
  }
  return true;
}

// The seven operand names, from the usage line the tool prints: "command inputfile1 ... thdmax".
std::vector<std::string> operandNames() {
  std::istringstream usage(utf8(bluekey::kMessages[1].text));
  std::vector<std::string> names;
  std::string word;
  usage >> word;  // "command"
  while (usage >> word) {
    names.push_back(word);
  }
  return names;
}

enum class Kind { kMarkdown, kManPage };

// Where a document strays from the tool, one line each; empty when it lists every message and
// operand exactly.
//
// A README shows each message in a code span, `TEXT`, trailing space and all, the synopsis line
// and a table row per operand. A manual page gives each message as a quoted macro argument, "TEXT"
// (without the trailing space, which a tag would not show), followed, for a message beyond ASCII,
// by its bytes in hexadecimal, the synopsis operands after .I and a .TP entry per operand.
std::vector<std::string> strays(const std::string& document, Kind kind) {
  std::vector<std::string> problems;
  const std::string text = kind == Kind::kManPage ? decodeGroffEscapes(document) : document;
  const std::vector<std::string> listings = byteListings(text);
  for (const bluekey::Message& m : bluekey::kMessages) {
    const std::string message = utf8(m.text);
    if (kind == Kind::kMarkdown) {
      if (text.find("`" + message + "`") == std::string::npos) {
        problems.push_back("no `" + message + "`");
      }
      continue;
    }
    const std::string tag = message.substr(0, message.find_last_not_of(' ') + 1);
    if (text.find("\"" + tag + "\"") == std::string::npos) {
      problems.push_back("no \"" + tag + "\"");
    }
    const std::string bytes = hexBytes(m);
    if (!isAscii(m) && std::find(listings.begin(), listings.end(), bytes) == listings.end()) {
      problems.push_back("no bytes " + bytes + " for \"" + tag + "\"");
    }
  }

  const std::vector<std::string> names = operandNames();
  std::string synopsis;
  for (const std::string& name : names) {
    if (!synopsis.empty()) {
      synopsis += ' ';
    }
    synopsis += name;
  }
  const std::string synopsisLine =
      kind == Kind::kMarkdown ? "\nbluekey " + synopsis + "\n" : "\n.I " + synopsis + "\n";
  if (text.find(synopsisLine) == std::string::npos) {
    problems.push_back("no synopsis \"" + synopsis + "\"");
  }
  for (const std::string& name : names) {
    const std::string entry =
        kind == Kind::kMarkdown ? "\n| `" + name + "` |" : "\n.TP\n.I " + name + "\n";
    if (text.find(entry) == std::string::npos) {
      problems.push_back("no entry for the operand " + name);
    }
  }
  return problems;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line + "\n";
  }
  return out;
}

TEST(Docs, TheToolHasFiveMessagesAndSevenOperands) {
  EXPECT_EQ(std::size(bluekey::kMessages), 5u);
  EXPECT_EQ(operandNames(), (std::vector<std::string>{"inputfile1", "inputfile2", "outputfile",
                                                      "xpos", "ypos", "thdmin", "thdmax"}));
}

const struct {
  const char* name;
  Kind kind;
} kDocuments[] = {
    {"README.md", Kind::kMarkdown},
    {"README.ja.md", Kind::kMarkdown},
    {"man/bluekey.1", Kind::kManPage},
    {"man/ja/bluekey.1", Kind::kManPage},
};

TEST(Docs, EachListsTheMessagesAndOperandsExactly) {
  for (const auto& doc : kDocuments) {
    SCOPED_TRACE(doc.name);
    const std::string document = readSource(doc.name);
    ASSERT_FALSE(document.empty()) << "cannot read " << BLUEKEY_SOURCE_DIR << "/" << doc.name;
    EXPECT_EQ(joined(strays(document, doc.kind)), "");
  }
}

// The messages go out in CP932, where bytes 81 60 are U+FF5E; strict Shift_JIS decodes them as
// U+301C, so a script comparing the messages with the documented text must decode them as CP932.
// Each document says which encoding it is and how to decode it.
TEST(Docs, EachNamesTheEncodingThatDecodesTheMessages) {
  for (const auto& doc : kDocuments) {
    SCOPED_TRACE(doc.name);
    const std::string text = readSource(doc.name);
    EXPECT_NE(text.find("CP932 (Windows-31J)"), std::string::npos);
    const std::string iconv = doc.kind == Kind::kManPage ? "iconv \\-f CP932" : "`iconv -f CP932`";
    EXPECT_NE(text.find(iconv), std::string::npos) << "no " << iconv;
  }
}

// The check itself notices the slips a writer makes: each document, with every occurrence of a
// text changed, strays.
TEST(Docs, AChangedMessageOrOperandIsNoticed) {
  const struct {
    const char* what;
    std::string from;
    std::string to;
  } slips[] = {
      // U+FF5E FULLWIDTH TILDE typed as U+301C WAVE DASH, which looks the same.
      {"wave dash",
       "0\xEF\xBD\x9E"
       "255",
       "0\xE3\x80\x9C"
       "255"},
      // The ideographic space typed as an ordinary one.
      {"ideographic space", "255\xE3\x80\x80", "255 "},
      // The message's own spelling thmin "corrected".
      {"thmin", "thmin", "thdmax"},
      {"operand", "xpos", "x"},
  };
  for (const auto& doc : kDocuments) {
    const std::string document = readSource(doc.name);
    const std::string text = doc.kind == Kind::kManPage ? decodeGroffEscapes(document) : document;
    for (const auto& slip : slips) {
      SCOPED_TRACE(std::string(doc.name) + ": " + slip.what);
      ASSERT_NE(text.find(slip.from), std::string::npos);
      std::string changed = text;
      for (std::size_t at = 0; (at = changed.find(slip.from, at)) != std::string::npos;
           at += slip.to.size()) {
        changed.replace(at, slip.from.size(), slip.to);
      }
      EXPECT_FALSE(strays(changed, doc.kind).empty());
    }
  }
  // A README's message that lost its trailing space, and a wrong byte in a manual page's listing.
  std::string readme = readSource("README.md");
  const std::size_t space = readme.find("\xE5\x85\xA5\xE5\x8A\x9B `");  // "入力 `"
  ASSERT_NE(space, std::string::npos);
  readme.erase(space + 6, 1);
  EXPECT_FALSE(strays(readme, Kind::kMarkdown).empty());
  std::string page = readSource("man/ja/bluekey.1");
  const std::size_t bytes = page.find("83 70 83 89");
  ASSERT_NE(bytes, std::string::npos);
  page.replace(bytes, 2, "84");
  EXPECT_FALSE(strays(page, Kind::kManPage).empty());
}

// A document's text with the manual page escapes that its prose uses written out: its strings
// (\*[NAME], as the first .ds of NAME defines it: the one for a UTF-8 terminal), \[uXXXX], \- and
// \(dq.
std::string plainText(const std::string& document) {
  std::string text = document;
  std::map<std::string, std::string> strings;
  static const std::regex definition(R"(^\.(ie|el)?.*?\.ds (\S+) (.*)$)");
  std::istringstream lines(document);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, definition)) {
      strings.emplace(m[2], m[3]);
    }
  }
  for (const auto& [name, value] : strings) {
    const std::string use = "\\*[" + name + "]";
    for (std::size_t at = 0; (at = text.find(use, at)) != std::string::npos; at += value.size()) {
      text.replace(at, use.size(), value);
    }
  }
  text = decodeGroffEscapes(text);
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"\\-", "-"}, {"\\(dq", "\""}}) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// The reason bluekey gives for a 320 x 240 bitmap whose header `change` alters.
template <typename Change>
std::string reasonFor(Change change) {
  bluekey::BitmapHeader header;
  bluekey::writeBitmapHeader(header.bytes, 320, 240);
  header.length = bluekey::kHeaderSize;
  change(header.bytes);
  bluekey::BitmapLayout layout;
  return bluekey::describeBitmap(header, layout);
}

std::string bitCountReason(std::uint8_t bits) {
  return reasonFor([bits](std::uint8_t* h) { h[28] = bits; });
}

// What bluekey says of the pictures it refuses that writing them again mends, and of one that is
// no bitmap at all.
std::vector<std::string> refusals() {
  std::vector<std::string> reasons;
  for (const std::uint8_t bits : {1, 4, 8, 16, 32}) {
    reasons.push_back(bitCountReason(bits));
  }
  reasons.push_back(reasonFor([](std::uint8_t* h) {  // a height of -240: rows stored top down
    h[22] = 0x10;
    h[23] = h[24] = h[25] = 0xFF;
  }));
  for (const std::uint8_t compression : {1, 2, 3}) {
    reasons.push_back(reasonFor([compression](std::uint8_t* h) { h[30] = compression; }));
  }
  reasons.push_back(reasonFor([](std::uint8_t* h) { h[14] = 12; }));
  reasons.push_back(reasonFor([](std::uint8_t* h) {
    const char note[] = "Notes for the shoot: the blue backdrop, the lights, the frames.";
    std::copy(note, note + bluekey::kHeaderSize, h);
  }));
  return reasons;
}

// The refusals that the documents quote are the tool's: the 32-bit refusal, word for word, in
// each README and manual page, and the start of each reason in the guide to preparing pictures.
TEST(Docs, TheRefusalsQuotedAreTheTools) {
  const std::string line = "bluekey: bg.bmp: " + bitCountReason(32);
  ASSERT_NE(line.find("(see \"Preparing pictures\")"), std::string::npos) << line;
  for (const auto& doc : kDocuments) {
    SCOPED_TRACE(doc.name);
    EXPECT_NE(plainText(readSource(doc.name)).find(line), std::string::npos) << "no " << line;
  }
  const std::vector<std::string> reasons = refusals();
  for (const char* name : {"docs/preparing-pictures.md", "docs/preparing-pictures.ja.md"}) {
    SCOPED_TRACE(name);
    std::istringstream lines(readSource(name));
    std::string row;
    int quoted = 0;
    while (std::getline(lines, row)) {
      if (row.rfind("| `", 0) != 0) {
        continue;
      }
      const std::string start = row.substr(3, row.find('`', 3) - 3);
      ++quoted;
      EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(),
                              [&](const std::string& r) { return r.rfind(start, 0) == 0; }))
          << "bluekey gives no reason that starts `" << start << "`";
    }
    EXPECT_GT(quoted, 0);
  }
}

// The text between a heading line and the next heading of its level (or the end).
std::string sectionOf(const std::string& text, const std::string& heading,
                      const std::string& next) {
  const std::size_t begin = text.find("\n" + heading + "\n");
  if (begin == std::string::npos) {
    return "";
  }
  const std::size_t end = text.find("\n" + next, begin + heading.size() + 2);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Each run of full-width digits (U+FF10..U+FF19) in a text.
std::vector<std::string> fullWidthNumbers(const std::string& text) {
  std::vector<std::string> numbers;
  std::string run;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "\xEF\xBC") == 0 && i + 2 < text.size() &&
        static_cast<unsigned char>(text[i + 2]) >= 0x90 &&
        static_cast<unsigned char>(text[i + 2]) <= 0x99) {
      run += text.substr(i, 3);
      i += 3;
      continue;
    }
    if (!run.empty()) {
      numbers.push_back(run);
      run.clear();
    }
    ++i;
  }
  if (!run.empty()) {
    numbers.push_back(run);
  }
  return numbers;
}

// Where the section that says how the numbers are read misses a point: that a full-width number
// (typed with a Japanese input method) reads as 0, with one such number that the tool does read as
// 0, and so does one after a full-width minus; that a full-width space does not separate two
// operands; how to avoid it (half-width digits, or the tuner page's fields); and the 32-bit wrap
// with its example as the tool reads it.
std::vector<std::string> numberNoteProblems(const std::string& text, bool japanese) {
  std::vector<std::string> problems;
  // One space for each run of white space, so that a phrase may break across lines.
  const std::string section = std::regex_replace(text, std::regex("\\s+"), " ");
  const std::vector<std::string> numbers = fullWidthNumbers(section);
  if (numbers.empty()) {
    problems.push_back("no full-width digits");
  }
  for (const std::string& number : numbers) {
    if (bluekey::parseOperand(number.c_str()) != 0) {
      problems.push_back(number + " does not read as 0");
    }
  }
  // U+FF0D FULLWIDTH HYPHEN-MINUS, as a Japanese input method types a minus.
  const std::string minus = "\xEF\xBC\x8D";
  bool minusFound = false;
  for (const std::string& number : numbers) {
    const std::size_t at = section.find(minus + number);
    if (at != std::string::npos) {
      minusFound = true;
      if (bluekey::parseOperand((minus + number).c_str()) != 0) {
        problems.push_back(minus + number + " does not read as 0");
      }
    }
  }
  if (!minusFound) {
    problems.push_back("no full-width minus before full-width digits");
  }
  const std::vector<std::string> words =
      japanese
          ? std::vector<std::string>{"0 とみな",       "半角数字", "チューナー",
                                     "全角のマイナス", "全角空白", "区切りにな"}
          : std::vector<std::string>{"reads as 0",       "half-width digits", "tuner",
                                     "full-width minus", "full-width space",  "does not separate"};
  for (const std::string& word : words) {
    if (section.find(word) == std::string::npos) {
      problems.push_back("no \"" + word + "\"");
    }
  }
  if (bluekey::parseOperand("3000000000") != -1294967296 ||
      section.find("3000000000") == std::string::npos ||
      section.find("-1294967296") == std::string::npos) {
    problems.push_back("no wrap example 3000000000 as -1294967296");
  }
  return problems;
}

const struct {
  const char* name;
  const char* heading;
  const char* next;
  bool japanese;
} kNumberSections[] = {
    {"README.md", "## Usage", "## ", false},
    {"README.ja.md", "## 使い方", "## ", true},
    {"man/bluekey.1", ".SH OPERANDS", ".SH ", false},
    {"man/ja/bluekey.1", ".SH 引数", ".SH ", true},
};

TEST(Docs, EachSaysThatFullWidthDigitsReadAsZero) {
  for (const auto& doc : kNumberSections) {
    SCOPED_TRACE(doc.name);
    const std::string section = sectionOf(plainText(readSource(doc.name)), doc.heading, doc.next);
    ASSERT_FALSE(section.empty()) << "no " << doc.heading;
    EXPECT_EQ(joined(numberNoteProblems(section, doc.japanese)), "");
    // Without its full-width example the note is missed.
    std::string without = section;
    for (const std::string& number : fullWidthNumbers(section)) {
      for (std::size_t at; (at = without.find(number)) != std::string::npos;) {
        without.erase(at, number.size());
      }
    }
    EXPECT_FALSE(numberNoteProblems(without, doc.japanese).empty());
  }
}

// Both READMEs give the test command that CI runs as the README's.
TEST(Docs, TheReadmesGiveTheTestCommandThatCiRuns) {
  std::istringstream ci(readSource(".ci/run"));
  std::string line;
  std::string command;
  while (std::getline(ci, line)) {
    if (line == "# The README's test command:") {
      std::getline(ci, command);
    }
  }
  ASSERT_NE(command.find("cmake"), std::string::npos) << "no test command in .ci/run";
  for (const char* name : {"README.md", "README.ja.md"}) {
    EXPECT_NE(readSource(name).find("```sh\n" + command + "\n```"), std::string::npos) << name;
  }
}

namespace fs = std::filesystem;

// The code points of UTF-8 text; a byte that starts no sequence stands for itself.
std::vector<std::uint32_t> codePoints(const std::string& text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    std::uint32_t c = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length && i + k < text.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// Whether GitHub leaves a character out of a heading's anchor: punctuation and symbols but the
// hyphen and the low line. Letters, marks and digits of any script stay, and so does the space,
// which becomes a hyphen.
bool leftOutOfAnchor(std::uint32_t c) {
  if (c < 0x80) {
    return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
             c == '-' || c == '_' || c == ' ');
  }
  return (c <= 0xBF && c != 0xAA && c != 0xB5 && c != 0xBA) || c == 0xD7 || c == 0xF7 ||
         (c >= 0x2000 && c <= 0x206F) || (c >= 0x20A0 && c <= 0x20CF) ||
         (c >= 0x2190 && c <= 0x2BFF) ||
         (c >= 0x3000 && c <= 0x303F && !(c >= 0x3005 && c <= 0x3007)) || c == 0x30A0 ||
         c == 0x30FB || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF01 && c <= 0xFF0F) ||
         (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40 && c != 0xFF3F) ||
         (c >= 0xFF5B && c <= 0xFF65);
}

// A heading's text as it is shown: code spans, links and strong emphasis reduced to their words.
std::string shownText(std::string heading) {
  heading = std::regex_replace(heading, std::regex(R"(!?\[([^\]]*)\]\([^)]*\))"), "$1");
  heading.erase(std::remove(heading.begin(), heading.end(), '`'), heading.end());
  heading.erase(std::remove(heading.begin(), heading.end(), '*'), heading.end());
  const std::size_t first = heading.find_first_not_of(' ');
  const std::size_t last = heading.find_last_not_of(' ');
  return first == std::string::npos ? "" : heading.substr(first, last - first + 1);
}

// The anchor GitHub gives a heading: its shown text in lower case, without punctuation, spaces
// made hyphens.
std::string anchorOf(const std::string& heading) {
  std::string anchor;
  for (std::uint32_t c : codePoints(shownText(heading))) {
    if (c >= 'A' && c <= 'Z') {
      c += 'a' - 'A';
    }
    if (c == ' ') {
      anchor += '-';
    } else if (!leftOutOfAnchor(c)) {
      appendUtf8(anchor, c);
    }
  }
  return anchor;
}

// A Markdown file's headings (their text as written) and the targets of its links and pictures,
// outside code blocks and code spans.
struct Markdown {
  std::vector<std::string> headings;
  std::vector<std::string> links;
};

Markdown parseMarkdown(const std::string& text) {
  Markdown md;
  std::istringstream lines(text);
  std::string line;
  bool inCode = false;
  static const std::regex heading(R"(^#{1,6} +(.*?)( +#+)? *$)");
  static const std::regex link(R"(!?\[[^\]]*\]\(\s*<?([^)\s>]*)>?(\s+"[^"]*")?\s*\))");
  static const std::regex definition(R"(^ {0,3}\[[^\]]+\]: *<?([^\s>]+)>?)");
  while (std::getline(lines, line)) {
    if (line.rfind("```", 0) == 0 || line.rfind("~~~", 0) == 0) {
      inCode = !inCode;
      continue;
    }
    if (inCode) {
      continue;
    }
    std::smatch m;
    if (std::regex_match(line, m, heading)) {
      md.headings.push_back(m[1]);
    }
    // Code spans hold no links: drop each, from a run of backticks to the next run as long.
    std::string prose;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] != '`') {
        prose += line[i++];
        continue;
      }
      const auto runEnd = [&](std::size_t from) {
        return std::min(line.find_first_not_of('`', from), line.size());
      };
      const std::size_t open = runEnd(i) - i;
      std::size_t close = runEnd(i);
      while ((close = line.find('`', close)) != std::string::npos &&
             runEnd(close) - close != open) {
        close = runEnd(close);
      }
      i = close == std::string::npos ? i + open : close + open;
    }
    for (std::sregex_iterator it(prose.begin(), prose.end(), link), end; it != end; ++it) {
      md.links.push_back((*it)[1]);
    }
    if (std::regex_search(prose, m, definition)) {
      md.links.push_back(m[1]);
    }
  }
  return md;
}

// The anchors of a file's headings, the second and later of the same text numbered as GitHub
// numbers them: "usage", "usage-1", ...
std::set<std::string> anchorsOf(const std::vector<std::string>& headings) {
  std::map<std::string, int> seen;
  std::set<std::string> anchors;
  for (const std::string& heading : headings) {
    const std::string anchor = anchorOf(heading);
    int& count = seen[anchor];
    anchors.insert(count == 0 ? anchor : anchor + "-" + std::to_string(count));
    ++count;
  }
  return anchors;
}

std::string percentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

fs::path sourceRoot() {
  return fs::path(BLUEKEY_SOURCE_DIR);
}

// Every Markdown file of the project, relative to the source tree with '/' between names; build
// folders and hidden ones are not the project's.
std::vector<std::string> markdownFiles() {
  std::vector<std::string> names;
  for (auto it = fs::recursive_directory_iterator(sourceRoot());
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string leaf = it->path().filename().string();
    if (it->is_directory() &&
        (leaf.rfind('.', 0) == 0 || leaf.rfind("build", 0) == 0 || leaf == "node_modules")) {
      it.disable_recursion_pending();
    } else if (it->is_regular_file() && it->path().extension() == ".md") {
      names.push_back(it->path().lexically_relative(sourceRoot()).generic_string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The names in a list of CMake's, joined by commas.
std::set<std::string> listOf(const std::string& joined) {
  std::set<std::string> names;
  std::istringstream list(joined);
  std::string name;
  while (std::getline(list, name, ',')) {
    names.insert(name);
  }
  return names;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A link of the document `from` resolved: the file it leads to, relative to the folder `from` is
// relative to ("" for one outside it), and the anchor it names. External links (with a scheme)
// resolve to nothing.
struct Target {
  bool external = false;
  std::string file;
  std::string anchor;
};

Target resolve(const std::string& from, const std::string& link) {
  Target target;
  if (std::regex_search(link, std::regex("^[A-Za-z][A-Za-z0-9+.-]*:")) ||
      link.rfind("//", 0) == 0) {
    target.external = true;
    return target;
  }
  const std::size_t hash = link.find('#');
  const std::string path = percentDecoded(link.substr(0, hash));
  target.anchor = hash == std::string::npos ? "" : percentDecoded(link.substr(hash + 1));
  if (path.empty()) {
    target.file = from;
    return target;
  }
  const fs::path resolved = (fs::path(from).parent_path() / path).lexically_normal();
  const std::string relative = resolved.generic_string();
  // A path from a root (with no drive, as Windows has it, too) leads out of the tree.
  target.file =
      relative.rfind("..", 0) == 0 || resolved.has_root_path() || path[0] == '/' ? "" : relative;
  return target;
}

// Where the links of the Markdown file `name`, whose text is `text`, lead nowhere: to a file that
// is not in the source tree, or to a heading that its file does not have.
std::vector<std::string> brokenLinks(const std::string& name, const std::string& text) {
  std::vector<std::string> problems;
  for (const std::string& link : parseMarkdown(text).links) {
    const Target target = resolve(name, link);
    if (target.external) {
      continue;
    }
    if (target.file.empty() || !fs::exists(sourceRoot() / target.file)) {
      problems.push_back(link + ": no such file");
      continue;
    }
    if (target.anchor.empty()) {
      continue;
    }
    const std::string targetText = target.file == name ? text : readSource(target.file);
    if (!endsWith(target.file, ".md") ||
        anchorsOf(parseMarkdown(targetText).headings).count(target.anchor) == 0) {
      problems.push_back(link + ": no heading #" + target.anchor + " in " + target.file);
    }
  }
  return problems;
}

TEST(Docs, AnchorsAreMadeAsGitHubMakesThem) {
  const struct {
    const char* heading;
    const char* anchor;
  } cases[] = {
      {"Usage", "usage"},
      {"Messages and exit status", "messages-and-exit-status"},
      {"Messages in cmd.exe and PowerShell", "messages-in-cmdexe-and-powershell"},
      {"The `bluekey: FILE: REASON` lines", "the-bluekey-file-reason-lines"},
      {"[The tuner](docs/tuner.md) and **Save**", "the-tuner-and-save"},
      {"Limits, exit statuses & the 4 GiB file", "limits-exit-statuses--the-4-gib-file"},
      {"snake_case stays", "snake_case-stays"},
      {"使い方", "使い方"},
      {"画像の準備 (Preparing pictures)", "画像の準備-preparing-pictures"},
      {"cmd.exe と PowerShell でのメッセージ", "cmdexe-と-powershell-でのメッセージ"},
      {"「～」と全角の（括弧）、句読点。", "と全角の括弧句読点"},
      {"メモリー・ブラウザー", "メモリーブラウザー"},
      {"下限比 × 2 ÷ 3", "下限比--2--3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(anchorOf(c.heading), c.anchor) << c.heading;
  }
  EXPECT_EQ(anchorsOf({"Usage", "Windows", "Usage", "Usage"}),
            (std::set<std::string>{"usage", "windows", "usage-1", "usage-2"}));
}

TEST(Docs, EveryLinkLeadsToAFileAndAHeading) {
  const std::vector<std::string> files = markdownFiles();
  ASSERT_NE(std::find(files.begin(), files.end(), "README.md"), files.end());
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(joined(brokenLinks(name, readSource(name))), "");
  }
  // A link to a file that is not there, to a heading that is not there, out of the tree, or into
  // a file that is not Markdown by its anchor, is noticed; one in a code span or block is no link.
  const std::string readme = readSource("README.md");
  for (const char* slip : {"[a](docs/no-such-guide.md)", "[a](docs/tuner.md#no-such-heading)",
                           "[a](#no-such-heading)", "[a](../outside.md)", "[a](LICENSE#usage)"}) {
    EXPECT_FALSE(brokenLinks("README.md", readme + "\n" + slip + "\n").empty()) << slip;
  }
  EXPECT_EQ(joined(brokenLinks("README.md",
                               readme + "\n`[a](nowhere.md)` and\n```\n[a](nowhere.md)\n```\n")),
            "");
  EXPECT_EQ(joined(brokenLinks("docs/tuner.md", "[a](../README.md#usage) [b](#the-suggestion)\n" +
                                                    readSource("docs/tuner.md"))),
            "");
}

// The documents that are installed with the tool (CMake's list), relative to the source tree:
// the READMEs, the guides and their pictures, as they lie in the installed documentation folder.
std::set<std::string> installedDocuments() {
  return listOf(BLUEKEY_INSTALLED_DOCUMENTS);
}

// Installed, the READMEs and guides lie as they do in the source tree, without the sources beside
// them: each installed document links only to installed files, so that its links work there too.
TEST(Docs, AnInstalledDocumentLinksOnlyToInstalledFiles) {
  const std::set<std::string> installed = installedDocuments();
  for (const std::string& name : installed) {
    EXPECT_TRUE(fs::exists(sourceRoot() / name)) << name << " is installed but not in the tree";
  }
  for (const auto& entry : fs::directory_iterator(sourceRoot() / "docs")) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".md" || extension == ".png") {
      const std::string name = "docs/" + entry.path().filename().string();
      EXPECT_EQ(installed.count(name), 1u) << name << " is not installed";
    }
  }
  for (const std::string& name : installed) {
    if (fs::path(name).extension() != ".md") {
      continue;
    }
    for (const std::string& link : parseMarkdown(readSource(name)).links) {
      const Target target = resolve(name, link);
      EXPECT_TRUE(target.external || installed.count(target.file) == 1)
          << name << " links to " << link << ", which is not installed";
    }
  }
}

bool linksTo(const std::string& from, const std::string& file) {
  for (const std::string& link : parseMarkdown(readSource(from)).links) {
    if (resolve(from, link).file == file) {
      return true;
    }
  }
  return false;
}

bool isJapanese(const std::string& name) {
  return endsWith(name, ".ja.md");
}

// Every guide is in both languages, each links to its twin, and the README of its language leads
// to it.
TEST(Docs, EveryGuideHasItsTwinAndIsReachedFromItsReadme) {
  int guides = 0;
  for (const std::string& name : markdownFiles()) {
    if (name.rfind("docs/", 0) != 0) {
      continue;
    }
    ++guides;
    SCOPED_TRACE(name);
    const std::string twin = isJapanese(name) ? name.substr(0, name.size() - 6) + ".md"
                                              : name.substr(0, name.size() - 3) + ".ja.md";
    EXPECT_TRUE(fs::exists(sourceRoot() / twin)) << "no " << twin;
    EXPECT_TRUE(linksTo(name, twin)) << "no link to " << twin;
    const std::string readme = isJapanese(name) ? "README.ja.md" : "README.md";
    EXPECT_TRUE(linksTo(readme, name)) << readme << " does not link to it";
  }
  // The guides that other documents and the page link to by name.
  for (const char* guide :
       {"tuner", "frames", "windows", "preparing-pictures", "performance", "development"}) {
    EXPECT_TRUE(fs::exists(sourceRoot() / "docs" / (std::string(guide) + ".md"))) << guide;
  }
  EXPECT_GT(guides, 0);
}

// The section names in a text that sends the reader to one: `see "NAME"` in English (also as a C++
// or JavaScript string, `see \"NAME\"`) and 「NAME」を参照 in Japanese.
std::set<std::string> namedSections(const std::string& text, bool japanese) {
  std::set<std::string> names;
  if (!japanese) {
    static const std::regex english(R"re(see \\?"([^"\\]+)\\?")re");
    for (std::sregex_iterator it(text.begin(), text.end(), english), end; it != end; ++it) {
      names.insert((*it)[1]);
    }
    return names;
  }
  const std::string open = "\xE3\x80\x8C";                                       // 「
  const std::string close = "\xE3\x80\x8D\xE3\x82\x92\xE5\x8F\x82\xE7\x85\xA7";  // 」を参照
  for (std::size_t at = 0; (at = text.find(close, at)) != std::string::npos; at += close.size()) {
    const std::size_t begin = text.rfind(open, at);
    if (begin != std::string::npos) {
      names.insert(text.substr(begin + open.size(), at - begin - open.size()));
    }
  }
  return names;
}

// The sections of the documents in one language: the Markdown headings (README and guides) and
// the manual page's section headings.
struct Sections {
  std::vector<std::string> markdown;
  std::vector<std::string> manual;
};

Sections sectionsIn(bool japanese) {
  Sections sections;
  for (const std::string& name : markdownFiles()) {
    if (isJapanese(name) == japanese) {
      for (const std::string& heading : parseMarkdown(readSource(name)).headings) {
        sections.markdown.push_back(shownText(heading));
      }
    }
  }
  std::istringstream page(readSource(japanese ? "man/ja/bluekey.1" : "man/bluekey.1"));
  std::string line;
  while (std::getline(page, line)) {
    if (line.rfind(".SH ", 0) == 0) {
      std::string title = line.substr(4);
      title.erase(std::remove(title.begin(), title.end(), '"'), title.end());
      sections.manual.push_back(title);
    }
  }
  return sections;
}

std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

// A reason of the tool's, or a sentence of the tuner page's, that sends the reader to a section by
// its name finds it under that name in both languages: in English as a heading of that name (a
// manual page's in capitals), in Japanese as a heading that gives the name beside its own. A
// Japanese sentence's 「NAME」 is a Japanese heading.
TEST(Docs, EverySectionNamedByTheToolOrThePageExistsInBothLanguages) {
  std::set<std::string> english;
  for (const auto& entry : fs::recursive_directory_iterator(sourceRoot() / "src")) {
    if (!entry.is_regular_file()) {
      continue;
    }
    const std::string path = fs::relative(entry.path(), sourceRoot()).generic_string();
    const std::set<std::string> names = namedSections(readSource(path), false);
    english.insert(names.begin(), names.end());
  }
  ASSERT_EQ(english.count("Preparing pictures"), 1u);
  // The names in each form a sentence gives them.
  EXPECT_EQ(namedSections(R"(': write it again (see "Preparing pictures")')", false),
            std::set<std::string>{"Preparing pictures"});
  EXPECT_EQ(
      namedSections("詳しくは「画像の準備」を参照してください。「前景」と「背景」を参照。", true),
      (std::set<std::string>{"画像の準備", "背景"}));
  const std::string texts = readSource("web/texts.js");
  ASSERT_FALSE(texts.empty());
  const std::set<std::string> page = namedSections(texts, false);
  english.insert(page.begin(), page.end());
  const std::set<std::string> japanese = namedSections(texts, true);

  const Sections en = sectionsIn(false);
  const Sections ja = sectionsIn(true);
  const auto has = [](const std::vector<std::string>& titles, auto match) {
    return std::any_of(titles.begin(), titles.end(), match);
  };
  for (const std::string& name : english) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(has(en.markdown, [&](const std::string& t) { return t == name; }));
    EXPECT_TRUE(has(en.manual, [&](const std::string& t) { return t == upperCase(name); }));
    const auto within = [&](const std::string& t) { return t.find(name) != std::string::npos; };
    EXPECT_TRUE(has(ja.markdown, within));
    EXPECT_TRUE(has(ja.manual, within));
  }
  for (const std::string& name : japanese) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(
        has(ja.markdown, [&](const std::string& t) { return t.find(name) != std::string::npos; }));
  }
}

// Whether the UTF-8 text at `at` is a katakana letter (U+30A0..U+30FF).
bool katakanaAt(const std::string& text, std::size_t at) {
  return text.compare(at, 2, "\xE3\x82") == 0 ? static_cast<unsigned char>(text[at + 2]) >= 0xA0
                                              : text.compare(at, 2, "\xE3\x83") == 0;
}

// The Japanese forms that the writing notes (docs/development.md) replace, and what replaces each.
const struct {
  const char* form;
  const char* instead;
} kReplacedTerms[] = {
    {"0 と読", "0 とみなします"},
    {"段階", "階調"},
    {"グレー", "灰色"},
    {"クリップ", "動画"},
    {"傾き", "ランプ"},
    {"ソフトな輪郭", "柔らかい輪郭"},
    {"書き出し直", "保存し直す"},
    {"この文書", "これらのドキュメント"},
    {"青いバック", "ブルーバック"},
    {"比の最悪", "最悪の比"},
    {"ブロック塀", "れんが"},
};

// Where a Japanese text uses a form that the writing notes replace; a katakana form inside a
// longer katakana word is another word (グレー in グレースケール).
std::vector<std::string> replacedTerms(const std::string& text) {
  std::vector<std::string> problems;
  for (const auto& term : kReplacedTerms) {
    const std::string form = term.form;
    for (std::size_t at = 0; (at = text.find(form, at)) != std::string::npos; at += form.size()) {
      if (!katakanaAt(text, at + form.size())) {
        problems.push_back(form + " (write " + term.instead + ")");
      }
    }
  }
  return problems;
}

// The Japanese documents and the page's words keep the terms of the writing notes, which name each
// one; the development guides, which list the forms they replace, are the exception.
TEST(Docs, TheJapaneseDocumentsUseTheTermsOfTheWritingNotes) {
  std::vector<std::string> names = {"README.ja.md", "man/ja/bluekey.1", "web/texts.js"};
  for (const std::string& name : markdownFiles()) {
    if (name.rfind("docs/", 0) == 0 && isJapanese(name) && name != "docs/development.ja.md") {
      names.push_back(name);
    }
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string text = readSource(name);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(joined(replacedTerms(text)), "");
  }
  const std::string notes =
      readSource("docs/development.md") + readSource("docs/development.ja.md");
  for (const auto& term : kReplacedTerms) {
    EXPECT_NE(notes.find(term.instead), std::string::npos)
        << "the notes do not name " << term.instead;
  }
  EXPECT_FALSE(replacedTerms("背景をグレーにします。").empty());
  EXPECT_TRUE(replacedTerms("グレースケールの画像、クリップボード").empty());
}

// The documents as the Windows zip holds them: HTML that a double-click opens, made when the
// Windows build is (or wherever BLUEKEY_HTML_DOCUMENTS is on).
#if defined(BLUEKEY_HTML_DIR)

// The folder whose documents are checked: the unzipped zip where BLUEKEY_UNZIPPED names it (CI
// checks the zip it made so), else the build's folder of the documents as HTML, laid out as in the
// zip.
const char* unzipped() {
  const char* folder = std::getenv("BLUEKEY_UNZIPPED");
  return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

fs::path htmlFolder() {
  return fs::path(unzipped() != nullptr ? unzipped() : BLUEKEY_HTML_DIR);
}

std::string readIn(const fs::path& folder, const std::string& name) {
  std::ifstream in(folder / fs::path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file in a folder, relative to it with '/' between names.
std::set<std::string> filesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      names.insert(entry.path().lexically_relative(folder).generic_string());
    }
  }
  return names;
}

// HTML text with its character references written out.
std::string htmlDecoded(const std::string& text) {
  std::string out;
  static const std::regex reference("&(#x[0-9A-Fa-f]+|#[0-9]+|amp|lt|gt|quot|nbsp);");
  std::size_t at = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it) {
    out += text.substr(at, static_cast<std::size_t>(it->position()) - at);
    const std::string name = (*it)[1];
    if (name[0] == '#') {
      const bool hex = name[1] == 'x';
      appendUtf8(out, static_cast<std::uint32_t>(
                          std::stoul(name.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10)));
    } else {
      const std::map<std::string, std::string> named = {
          {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"nbsp", "\xC2\xA0"}};
      out += named.at(name);
    }
    at = static_cast<std::size_t>(it->position() + it->length());
  }
  return out + text.substr(at);
}

// An HTML document's link targets (href and src) and the ids of its elements.
struct Html {
  std::vector<std::string> links;
  std::set<std::string> ids;
};

Html parseHtml(const std::string& text) {
  Html html;
  static const std::regex attribute(R"re(\s(href|src|id)="([^"]*)")re");
  for (std::sregex_iterator it(text.begin(), text.end(), attribute), end; it != end; ++it) {
    const std::string value = htmlDecoded((*it)[2]);
    if ((*it)[1] == "id") {
      html.ids.insert(value);
    } else {
      html.links.push_back(value);
    }
  }
  return html;
}

// Where the links of the HTML document `name` of `folder`, whose text is `text`, lead nowhere: out
// of the folder, to a file that is neither in it nor among `others` (the zip's files beside the
// documents), or to an id that its target does not have.
std::vector<std::string> brokenHtmlLinks(const fs::path& folder, const std::string& name,
                                         const std::string& text,
                                         const std::set<std::string>& others) {
  std::vector<std::string> problems;
  for (const std::string& link : parseHtml(text).links) {
    const Target target = resolve(name, link);
    if (target.external) {
      continue;
    }
    const std::string& file = target.file;
    const std::string& anchor = target.anchor;
    if (file.empty()) {
      problems.push_back(link + ": outside the folder");
      continue;
    }
    if (!fs::is_regular_file(folder / fs::path(file)) && others.count(file) == 0) {
      problems.push_back(link + ": no such file");
      continue;
    }
    if (!anchor.empty()) {
      const std::string target = file == name ? text : readIn(folder, file);
      if (parseHtml(target).ids.count(anchor) == 0) {
        problems.push_back(link + ": no id " + anchor + " in " + file);
      }
    }
  }
  return problems;
}

// The zip holds every README and guide as HTML in place of its Markdown, their pictures, and the
// manual page in both languages, with README.html at the top; each opens in the browser in its
// language. Unzipped, the folder holds exactly that and the program, the licence and the page.
TEST(Docs, TheZipHoldsTheManualAndEveryDocumentAsHtml) {
  const std::set<std::string> expected = listOf(BLUEKEY_HTML_FILES);
  for (const std::string& name : installedDocuments()) {
    if (endsWith(name, ".md")) {
      EXPECT_EQ(expected.count(name.substr(0, name.size() - 3) + ".html"), 1u) << name;
    } else if (endsWith(name, ".png")) {
      EXPECT_EQ(expected.count(name), 1u) << name;
    }
  }
  for (const char* name :
       {"README.html", "README.ja.html", "docs/manual.html", "docs/manual.ja.html"}) {
    EXPECT_EQ(expected.count(name), 1u) << name;
  }
  std::set<std::string> listing = expected;
  if (unzipped() != nullptr) {
    const std::set<std::string> others = listOf(BLUEKEY_ZIP_OTHER_FILES);
    listing.insert(others.begin(), others.end());
  }
  EXPECT_EQ(filesIn(htmlFolder()), listing);
  for (const std::string& name : expected) {
    if (!endsWith(name, ".html")) {
      continue;
    }
    SCOPED_TRACE(name);
    const std::string text = readIn(htmlFolder(), name);
    EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0u);
    const std::string lang = endsWith(name, ".ja.html") ? "ja" : "en";
    EXPECT_NE(text.find("<html lang=\"" + lang + "\">"), std::string::npos);
    EXPECT_NE(text.find("<meta charset=\"utf-8\""), std::string::npos);
  }
}

// Every link of every document in the zip leads to a file in the unzipped folder and to an id
// in it: the READMEs to the guides and the manual, each to its twin in the other language.
TEST(Docs, EveryLinkInTheZipLeadsToAFileAndAnIdInIt) {
  const fs::path folder = htmlFolder();
  const std::set<std::string> others = listOf(BLUEKEY_ZIP_OTHER_FILES);
  for (const std::string& name : filesIn(folder)) {
    if (endsWith(name, ".html") && name != "bluekey-tuner.html") {
      SCOPED_TRACE(name);
      EXPECT_EQ(joined(brokenHtmlLinks(folder, name, readIn(folder, name), others)), "");
    }
  }
  const auto linksTo = [&](const std::string& from, const std::string& to) {
    const std::vector<std::string> links = parseHtml(readIn(folder, from)).links;
    return std::any_of(links.begin(), links.end(),
                       [&](const std::string& link) { return resolve(from, link).file == to; });
  };
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"README.html", "README.ja.html"},
           {"README.ja.html", "README.html"},
           {"README.html", "docs/manual.html"},
           {"README.ja.html", "docs/manual.ja.html"},
           {"README.html", "docs/windows.html"},
           {"README.ja.html", "docs/windows.ja.html"},
           {"docs/manual.html", "docs/manual.ja.html"},
           {"docs/manual.ja.html", "docs/manual.html"},
           {"docs/windows.html", "docs/windows.ja.html"}}) {
    EXPECT_TRUE(linksTo(from, to)) << from << " does not link to " << to;
  }
  // A link to a file that is not there, to an id that is not there, or out of the folder is
  // noticed; one to the web is not followed.
  const std::string readme = readIn(folder, "README.html");
  for (const char* slip : {"<a href=\"docs/no-such-guide.html\">",
                           "<a href=\"docs/windows.html#no-such-id\">", "<a href=\"#no-such-id\">",
                           "<a href=\"../outside.html\">", "<img src=\"docs/none.png\">"}) {
    EXPECT_FALSE(brokenHtmlLinks(folder, "README.html", readme + slip, others).empty()) << slip;
  }
  EXPECT_EQ(joined(brokenHtmlLinks(folder, "README.html",
                                   readme + "<a href=\"https://example.org/x.html\">", others)),
            "");
}

// The READMEs and the manual pages as HTML show each message as the tool prints it: in an element
// that keeps its spaces (the usage line's two after outputfile, which HTML would fold into one)
// and, in the manual, with its bytes.
TEST(Docs, TheHtmlDocumentsShowTheMessagesAsTheToolPrintsThem) {
  const fs::path folder = htmlFolder();
  for (const char* name :
       {"README.html", "README.ja.html", "docs/manual.html", "docs/manual.ja.html"}) {
    SCOPED_TRACE(name);
    const std::string text = htmlDecoded(readIn(folder, name));
    const bool manual = std::string(name).rfind("docs/", 0) == 0;
    const std::string open = manual ? "<span class=\"spaces\">" : "<code>";
    const std::string close = manual ? "</span>" : "</code>";
    const std::regex keeps(manual ? R"(\.spaces \{[^}]*white-space: pre-wrap)"
                                  : R"((^|\s)code \{[^}]*white-space: pre-wrap)");
    EXPECT_TRUE(std::regex_search(text, keeps)) << "no style that keeps the spaces";
    const std::string words = std::regex_replace(text, std::regex("<[^>]*>"), " ");
    const std::vector<std::string> listings = byteListings(words);
    const std::string folded = std::regex_replace(text, std::regex("[ \t\r\n]+"), " ");
    for (const bluekey::Message& m : bluekey::kMessages) {
      const std::string message = utf8(m.text);
      const std::string shown =
          manual ? message.substr(0, message.find_last_not_of(' ') + 1) : message;
      if (message.find("  ") != std::string::npos) {
        EXPECT_NE(text.find(open + shown + close), std::string::npos) << "no " << shown;
      } else {
        // Elsewhere a run of white space shows as one space, as the text does.
        EXPECT_NE(folded.find(">" + shown + "<"), std::string::npos) << "no " << shown;
      }
      if (manual && !isAscii(m)) {
        EXPECT_NE(std::find(listings.begin(), listings.end(), hexBytes(m)), listings.end())
            << "no bytes for " << shown;
      }
    }
  }
}

// The words of a text, and each character beyond ASCII as a word of its own; ASCII punctuation,
// which Markdown and HTML spell differently, is left out.
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (std::isalnum(byte)) {
      word += text[i++];
      continue;
    }
    if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
    if (byte >= 0x80) {
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      words.push_back(text.substr(i, length));
      i += length;
    } else {
      ++i;
    }
  }
  if (!word.empty()) {
    words.push_back(word);
  }
  return words;
}

// The words a reader sees of a Markdown document: its text without the links' targets and the
// code blocks' languages.
std::vector<std::string> markdownWords(const std::string& markdown) {
  const std::string text = std::regex_replace(markdown, std::regex("\n(```|~~~)[^\n]*"), "\n");
  return wordsOf(std::regex_replace(text, std::regex(R"(\]\([^)]*\))"), "]"));
}

// The words a reader sees of an HTML document's main part: its text, a picture's by its alt text.
std::vector<std::string> htmlWords(const std::string& html) {
  const std::size_t begin = html.find("<main>");
  const std::size_t end = html.find("</main>");
  std::string main = begin == std::string::npos || end == std::string::npos
                         ? html
                         : html.substr(begin, end - begin);
  main = std::regex_replace(main, std::regex(R"re(<img [^>]*alt="([^"]*)"[^>]*>)re"), " $1 ");
  main = std::regex_replace(main, std::regex("<[^>]*>"), " ");
  return wordsOf(htmlDecoded(main));
}

// Each README and guide says in HTML every word it says in Markdown, in the same order, and no
// other: nothing that the renderer does not know is lost or garbled.
TEST(Docs, TheHtmlDocumentsSayWhatTheMarkdownSays) {
  const fs::path folder = htmlFolder();
  for (const std::string& name : installedDocuments()) {
    if (!endsWith(name, ".md")) {
      continue;
    }
    SCOPED_TRACE(name);
    const std::vector<std::string> markdown = markdownWords(readSource(name));
    const std::vector<std::string> html =
        htmlWords(readIn(folder, name.substr(0, name.size() - 3) + ".html"));
    const auto differ = std::mismatch(markdown.begin(), markdown.end(), html.begin(), html.end());
    std::string context;
    for (auto it = differ.first; it != markdown.end() && it != differ.first + 12; ++it) {
      context += *it + " ";
    }
    EXPECT_TRUE(differ.first == markdown.end() && differ.second == html.end())
        << "the HTML departs from the Markdown at: " << context;
  }
  // A lost line is noticed.
  const std::string readme = readSource("README.md");
  std::string shorter = readme;
  shorter.erase(shorter.find("## Quick start"), 15);
  EXPECT_NE(markdownWords(shorter), htmlWords(readIn(folder, "README.html")));
}

#endif  // BLUEKEY_HTML_DIR

}  // namespace
