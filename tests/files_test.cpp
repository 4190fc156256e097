// The files layer on its own: what it opens, and which outputs it refuses as the inputs.
#include "files.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_tool.h"

namespace {

using bluekey::Created;
using bluekey::File;
using bluekey::FileInfo;

struct Opened {
  File file;
  FileInfo info;
};

Opened openOrFail(const std::string& path) {
  Opened opened;
  EXPECT_TRUE(bluekey::openInput(process::native(path).c_str(), opened.file, opened.info)) << path;
  return opened;
}

void close(File file) {
  int ignored = 0;
  bluekey::closeFile(file, ignored);
}

TEST(SameFile, TellsIdsApartByEveryOneOfTheirSixteenBytes) {
  // A 128-bit file ID (ReFS) may share its first 8 bytes with another file's and differ only in
  // the rest: each byte counts.
  bluekey::FileIdentity a = bluekey::fileIdentity(7, 0x0123456789ABCDEFu);
  for (int k = 8; k < 16; ++k) {
    a.id[k] = static_cast<std::uint8_t>(0x40 + k);
  }
  EXPECT_TRUE(bluekey::sameFile(a, a));
  for (int k = 0; k < 16; ++k) {
    bluekey::FileIdentity b = a;
    b.id[k] ^= 0x80;
    EXPECT_FALSE(bluekey::sameFile(a, b)) << "ids that differ in byte " << k;
    EXPECT_FALSE(bluekey::sameFile(b, a)) << "ids that differ in byte " << k;
  }
  bluekey::FileIdentity elsewhere = a;
  elsewhere.volume = 8;
  EXPECT_FALSE(bluekey::sameFile(a, elsewhere));
}

TEST(CreateOutput, TellsFilesApartByVolumeAndIdTogether) {
  process::TempDir dir;
  const std::string input = dir.path("input.bmp");
  const std::string existing = dir.path("existing.bmp");
  fixtures::writeFile(input, {1, 2, 3});
  fixtures::writeFile(existing, {4, 5, 6});
  const Opened in = openOrFail(input);
  Opened same = openOrFail(existing);
  close(same.file);
  // The existing file as an input seen from another volume: the same id there is another file.
  FileInfo elsewhere = same.info;
  elsewhere.identity.volume ^= 1;
  const struct {
    const char* name;
    FileInfo second;
    Created created;
  } cases[] = {
      {"the output is the second input", same.info, Created::kIsInput},
      {"an input on another volume with the output's id", elsewhere, Created::kCreated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileInfo inputs[2] = {in.info, c.second};
    File out;
    int sameAs = -1;
    int error = 0;
    EXPECT_EQ(bluekey::createOutput(process::native(existing).c_str(), inputs, out, sameAs, error),
              c.created);
    if (c.created == Created::kCreated) {
      close(out);
      EXPECT_TRUE(fixtures::readFile(existing).empty());  // emptied, as an output is
      fixtures::writeFile(existing, {4, 5, 6});
    } else {
      EXPECT_EQ(sameAs, 1);
      EXPECT_EQ(fixtures::readFile(existing), (std::vector<std::uint8_t>{4, 5, 6}));
    }
  }
  close(in.file);
}

}  // namespace
