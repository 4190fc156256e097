// Writes the cases that the tuner module's test (module_test.mjs) runs under node: random pairs of
// bitmaps, classic and V5 headers (with a colour profile after the pixels, or a colour table),
// padded and unpadded rows, files cut short, random positions and thresholds, each with what the
// plain compositor of the tests makes of it.
//
//   tuner_cases FOLDER      writes FOLDER/cases.txt and the bitmaps it names
//
// Each line of cases.txt: name xpos ypos thdmin thdmax expected, where expected is "ok" (the
// output is name-out.bmp), "message:N" (threshold message N), "overlap" (no overlap).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "reference.h"

namespace {

// Header kinds: classic, V5 with a gap before the pixels, V5 with a colour profile after them (the
// tool copies it with the background, so the page must read that far), classic with a colour table.
enum class Kind { kClassic, kV5, kProfile, kColourTable };

std::vector<std::uint8_t> picture(std::mt19937& random, std::int32_t width, std::int32_t height,
                                  Kind kind, bool cut) {
  std::vector<std::uint8_t> file =
      fixtures::randomBitmap(width, height, random(), static_cast<std::uint8_t>(random()));
  switch (kind) {
    case Kind::kClassic:
      break;
    case Kind::kV5:
      file = fixtures::withInfoHeader(file, 124, random() % 9);
      break;
    case Kind::kProfile:
      return fixtures::withProfile(fixtures::withInfoHeader(file, 124),
                                   fixtures::ProfilePlace::kAfterPixels, 100 + random() % 400);
    case Kind::kColourTable:
      return fixtures::withColourTable(file, 1 + random() % 16);
  }
  if (cut) {  // somewhere in the pixel array, which then reads as white to its end
    const std::size_t pixels = kind == Kind::kV5 ? file[10] | std::size_t{file[11]} << 8 : 54;
    file.resize(pixels + random() % (file.size() - pixels));
  }
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  const std::string folder = argv[1];
  std::filesystem::create_directories(fixtures::pathOf(folder));
  std::ofstream list(fixtures::pathOf(folder + "/cases.txt"));
  std::mt19937 random(20261213);
  for (int n = 0; n < 120; ++n) {
    const std::string name = "case" + std::to_string(n);
    const std::int32_t w1 = 1 + static_cast<std::int32_t>(random() % 40);
    const std::int32_t h1 = 1 + static_cast<std::int32_t>(random() % 30);
    const std::int32_t w2 = 1 + static_cast<std::int32_t>(random() % 40);
    const std::int32_t h2 = 1 + static_cast<std::int32_t>(random() % 30);
    const std::vector<std::uint8_t> bg =
        picture(random, w1, h1, static_cast<Kind>(n % 4), n % 7 == 3);
    const std::vector<std::uint8_t> fg =
        picture(random, w2, h2, static_cast<Kind>(n / 4 % 4), n % 5 == 4);
    // Mostly overlapping positions, and now and then one just past an edge.
    std::int32_t xpos = static_cast<std::int32_t>(random() % (w1 + w2)) - w2 + 1;
    std::int32_t ypos = static_cast<std::int32_t>(random() % (h1 + h2)) - h2 + 1;
    if (n % 11 == 5) {
      xpos = n % 2 == 0 ? w1 : -w2;
    }
    std::int32_t thdmin = static_cast<std::int32_t>(random() % 255);
    std::int32_t thdmax = thdmin + 1 + static_cast<std::int32_t>(random() % (255 - thdmin));
    std::string expected;
    if (n % 13 == 7) {
      std::swap(thdmin, thdmax);  // out of order: message 4
      expected = "message:4";
    } else if (n % 17 == 8) {
      thdmax = 256;
      expected = "message:3";
    } else if (n % 19 == 9) {
      thdmin = -1;
      expected = "message:2";
    } else if (xpos >= w1 || ypos >= h1 || xpos <= -w2 || ypos <= -h2) {
      expected = "overlap";
    } else {
      expected = "ok";
      fixtures::writeFile(folder + "/" + name + "-out.bmp",
                          reference::composite(bg, fg, xpos, ypos, thdmin, thdmax));
    }
    fixtures::writeFile(folder + "/" + name + "-bg.bmp", bg);
    fixtures::writeFile(folder + "/" + name + "-fg.bmp", fg);
    list << name << ' ' << xpos << ' ' << ypos << ' ' << thdmin << ' ' << thdmax << ' ' << expected
         << '\n';
  }
  return list ? 0 : 1;
}
