// The READMEs and manual pages, English and Japanese, name the tool's messages and operands exactly
// as the tool prints and reads them, so that none of them can drift from the tool or from another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace
