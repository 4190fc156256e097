// The documents hold to the tool: the READMEs and manual pages, English and Japanese, name the
// tool's messages, operands and refusals exactly as the tool prints and reads them, and so do the
// READMEs and manual pages as HTML, as the Windows zip holds them. Their links, anchors, twins and
// terms, and the HTML's make, are checked under node with parsers made for them
// (tests/web/docs_sources_test.mjs and docs_html_test.mjs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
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

// The documents as the Windows zip holds them: HTML that a double-click opens, made when the
// Windows build is (or wherever BLUEKEY_HTML_DOCUMENTS is on).
#if defined(BLUEKEY_HTML_DIR)

namespace fs = std::filesystem;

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

#endif  // BLUEKEY_HTML_DIR

}  // namespace
