// Scores the threshold suggestion on shots whose true matte is known: for each shot, the mean
// absolute difference of bluekey's opacity from the true matte, in levels of 255, for the pair
// that the suggestion gives and for the best pair there is, found by scoring every pair exactly.
//
//   suggest_score FOLDER NAME...
//
// reads FOLDER/NAME.bmp (the shot) and FOLDER/NAME.pgm (its matte, 255 = subject, top row first)
// for every NAME and prints a table in Markdown.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap.h"
#include "fixtures.h"
#include "keying.h"
#include "suggest.h"

namespace {

constexpr int kLevels = 511;  // blueness -255..255

struct Shot {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint64_t pixels = 0;
  std::uint32_t histogram[kLevels] = {};
  std::vector<std::uint8_t> rows;  // the pixels as stored, without the rows' padding
  // cost[level][opacity]: the sum of |opacity - truth| over the shot's pixels of that blueness.
  std::vector<std::uint64_t> cost;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "suggest_score: %s\n", what.c_str());
  std::exit(1);
}

// The true matte, from a binary PGM (P5, maxval 255) with no comments.
std::vector<std::uint8_t> readMatte(const std::string& path, std::int32_t width,
                                    std::int32_t height) {
  const std::vector<std::uint8_t> file = fixtures::readFile(path);
  const std::string head =
      "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  if (file.size() != head.size() + std::size_t(width) * std::size_t(height) ||
      std::string(file.begin(), file.begin() + std::ptrdiff_t(head.size())) != head) {
    fail(path + ": not a " + std::to_string(width) + " x " + std::to_string(height) + " PGM");
  }
  return std::vector<std::uint8_t>(file.begin() + std::ptrdiff_t(head.size()), file.end());
}

Shot readShot(const std::string& folder, const std::string& name) {
  const std::string picture = folder + "/" + name + ".bmp";
  const std::vector<std::uint8_t> file = fixtures::readFile(picture);
  bluekey::ByteSource source = bluekey::memorySource(file.data(), file.size());
  bluekey::BitmapHeader header;
  bluekey::BitmapLayout layout;
  bluekey::readHeader(source, header);
  if (const std::string problem = bluekey::describeBitmap(header, layout); !problem.empty()) {
    fail(picture + ": " + problem);
  }
  if (file.size() < bluekey::pixelEnd(layout)) {
    fail(picture + ": cut short");
  }
  Shot shot;
  shot.width = layout.width;
  shot.height = layout.height;
  shot.pixels = std::uint64_t(layout.width) * std::uint64_t(layout.height);
  const std::vector<std::uint8_t> truth =
      readMatte(folder + "/" + name + ".pgm", shot.width, shot.height);
  // How many pixels of each blueness have each true opacity; then the cost of every opacity.
  std::vector<std::uint64_t> count(std::size_t(kLevels) * 256, 0);
  for (std::int32_t row = 0; row < shot.height; ++row) {
    const std::uint8_t* p = file.data() + layout.pixelOffset + std::uint64_t(row) * layout.stride;
    const std::uint8_t* t = truth.data() + std::size_t(shot.height - 1 - row) * shot.width;
    shot.rows.insert(shot.rows.end(), p, p + 3 * std::size_t(shot.width));
    for (std::int32_t x = 0; x < shot.width; ++x, p += 3) {
      const int level = bluekey::blueness(p[0], p[1], p[2]) + 255;
      ++shot.histogram[level];
      ++count[std::size_t(level) * 256 + t[x]];
    }
  }
  shot.cost.assign(std::size_t(kLevels) * 256, 0);
  for (int level = 0; level < kLevels; ++level) {
    if (shot.histogram[level] == 0) {
      continue;
    }
    for (int opacity = 0; opacity < 256; ++opacity) {
      std::uint64_t sum = 0;
      for (int t = 0; t < 256; ++t) {
        sum += count[std::size_t(level) * 256 + t] * std::uint64_t(std::abs(opacity - t));
      }
      shot.cost[std::size_t(level) * 256 + opacity] = sum;
    }
  }
  return shot;
}

// The mean absolute error of bluekey's opacity at these thresholds, in levels of 255.
double error(const Shot& shot, int thdmin, int thdmax) {
  const bluekey::KeyTable table = bluekey::makeKeyTable(thdmin, thdmax);
  std::uint64_t sum = 0;
  for (int level = 0; level < kLevels; ++level) {
    if (shot.histogram[level] != 0) {
      sum += shot.cost[std::size_t(level) * 256 + table.opacity[level]];
    }
  }
  return double(sum) / double(shot.pixels);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: suggest_score FOLDER NAME...\n");
    return 2;
  }
  std::printf("| shot | size | suggested | error | best pair | error | ratio |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  double ratioSum = 0;
  double worst = 0;
  for (int i = 2; i < argc; ++i) {
    const Shot shot = readShot(argv[1], argv[i]);
    int bestMin = 0;
    int bestMax = 1;
    double best = error(shot, 0, 1);
    for (int thdmax = 1; thdmax <= 255; ++thdmax) {
      for (int thdmin = 0; thdmin < thdmax; ++thdmin) {
        if (const double e = error(shot, thdmin, thdmax); e < best) {
          best = e;
          bestMin = thdmin;
          bestMax = thdmax;
        }
      }
    }
    const bluekey::Suggestion s = bluekey::suggestThresholds(
        {shot.rows.data(), shot.width, shot.height, 3 * std::int64_t(shot.width)});
    const std::string pair =
        s.found ? std::to_string(s.thdmin) + " " + std::to_string(s.thdmax) : "none";
    const double mine = s.found ? error(shot, s.thdmin, s.thdmax) : error(shot, 0, 255);
    const double ratio = best > 0 ? mine / best : 1.0;
    ratioSum += ratio;
    worst = std::max(worst, ratio);
    std::printf("| %s | %d x %d | %s | %.2f | %d %d | %.2f | %.2f |\n", argv[i], shot.width,
                shot.height, pair.c_str(), mine, bestMin, bestMax, best, ratio);
  }
  std::printf("\nratio of the suggestion's error to the best: mean %.2f, worst %.2f\n",
              ratioSum / (argc - 2), worst);
  return 0;
}
