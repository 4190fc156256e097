// Scores the threshold suggestion on shots whose true matte is known: for each shot, the mean
// absolute difference of bluekey's opacity from the true matte, in levels of 255, for the pair
// that the suggestion gives and for the best pair there is, found by scoring every pair exactly.
//
//   suggest_score FOLDER [tune|all [every]]
//
// reads FOLDER/shots.tsv (a line per shot: its name, its set, its kind, what it shows), and for
// each NAME FOLDER/NAME.bmp (the shot) and FOLDER/NAME.pgm (its matte, 255 = subject, top row
// first), and prints tables in Markdown: the hand-made shots, the mean and worst ratio of each set
// and of each kind in it, the ten worst shots of the test set, and how the suggestion's warning (a
// patch of the subject as blue as the backdrop) fares in each set against the true matte. With
// "tune", the test set is not read at all (the ten worst are the tune set's): for choosing anything
// about the suggestion. With "every", a line for every shot read, too.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures.h"
#include "keying.h"
#include "shot.h"
#include "suggest.h"

namespace {

constexpr int kLevels = 511;  // blueness -255..255

// The largest patch of the subject as blue as the backdrop, in pixels of true opacity 255: the
// pixels at least as blue as the backdrop (true opacity 0) but for its least blue 1%, which no pair
// keys opaque while it keys the backdrop transparent, that touch (8 neighbours); of those that do
// not reach the backdrop, and of those that do (no colour tells them from it). And the least size
// of a patch worth a warning, by the subject's size (its pixels of true opacity 128 or more).
struct TruePatches {
  std::uint64_t truePatch = 0;
  std::uint64_t touchingPatch = 0;
  std::uint64_t visible = 1;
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

// FOLDER/NAME.bmp with its true matte from FOLDER/NAME.pgm (top row first), in the rows' stored
// order.
shot::Shot readShot(const std::string& folder, const std::string& name) {
  const std::string picture = folder + "/" + name + ".bmp";
  shot::Shot shot;
  if (const std::string problem = shot::readBitmap(picture, shot); !problem.empty()) {
    fail(picture + ": " + problem);
  }
  const std::vector<std::uint8_t> matte =
      readMatte(folder + "/" + name + ".pgm", shot.width, shot.height);
  shot.truth.resize(matte.size());
  for (std::int32_t row = 0; row < shot.height; ++row) {
    const auto from = matte.begin() + std::ptrdiff_t(shot.height - 1 - row) * shot.width;
    std::copy(from, from + shot.width, shot.truth.begin() + std::ptrdiff_t(row) * shot.width);
  }
  return shot;
}

TruePatches truePatches(const shot::Shot& shot) {
  // The backdrop's least blue 1%, then the subject's patches at least that blue.
  std::vector<std::uint64_t> backdropCount(kLevels, 0);
  for (std::size_t i = 0; i < shot.truth.size(); ++i) {
    const std::uint8_t* p = shot.pixels.data() + 3 * i;
    backdropCount[std::size_t(bluekey::blueness(p[0], p[1], p[2]) + 255)] += shot.truth[i] == 0;
  }
  std::uint64_t backdrop = 0;
  for (int level = 0; level < kLevels; ++level) {
    backdrop += backdropCount[std::size_t(level)];
  }
  std::uint64_t below = 0;
  int floor = 0;
  while (floor < kLevels - 1 && (below + backdropCount[std::size_t(floor)]) * 100 <= backdrop) {
    below += backdropCount[std::size_t(floor)];
    ++floor;
  }
  // Rows top-down.
  const auto at = [&](std::int64_t x, std::int64_t y) {
    return std::size_t((shot.height - 1 - y) * shot.width + x);
  };
  std::uint64_t subject = 0;
  std::vector<std::uint8_t> blue(shot.truth.size(), 0);
  std::vector<std::uint8_t> truth(shot.truth.size(), 0);
  for (std::int32_t y = 0; y < shot.height; ++y) {
    for (std::int32_t x = 0; x < shot.width; ++x) {
      const std::size_t i = at(x, y);
      const std::uint8_t* p = shot.pixels.data() + 3 * i;
      const std::size_t j = std::size_t(y) * shot.width + x;
      truth[j] = shot.truth[i];
      subject += truth[j] >= 128;
      blue[j] = backdrop > 0 && bluekey::blueness(p[0], p[1], p[2]) + 255 >= floor;
    }
  }
  TruePatches out;
  out.visible = bluekey::visiblePatchPixels(subject);
  std::vector<std::int64_t> stack;
  for (std::size_t start = 0; start < blue.size(); ++start) {
    if (blue[start] != 1) {
      continue;
    }
    std::uint64_t size = 0;
    bool touches = false;
    blue[start] = 2;
    stack.push_back(std::int64_t(start));
    while (!stack.empty()) {
      const std::int64_t i = stack.back();
      stack.pop_back();
      size += truth[std::size_t(i)] == 255;
      touches = touches || truth[std::size_t(i)] == 0;
      const std::int64_t x = i % shot.width;
      const std::int64_t y = i / shot.width;
      for (std::int64_t ny = std::max<std::int64_t>(y - 1, 0);
           ny <= std::min<std::int64_t>(y + 1, shot.height - 1); ++ny) {
        for (std::int64_t nx = std::max<std::int64_t>(x - 1, 0);
             nx <= std::min<std::int64_t>(x + 1, shot.width - 1); ++nx) {
          if (blue[std::size_t(ny * shot.width + nx)] == 1) {
            blue[std::size_t(ny * shot.width + nx)] = 2;
            stack.push_back(ny * shot.width + nx);
          }
        }
      }
    }
    std::uint64_t& largest = touches ? out.touchingPatch : out.truePatch;
    largest = std::max(largest, size);
  }
  return out;
}

struct Scored {
  std::string name;
  std::string set;
  std::string kind;
  std::string what;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string pair;
  double error = 0;
  int bestMin = 0;
  int bestMax = 1;
  double best = 0;
  double ratio = 1;
  std::uint64_t truePatch = 0;      // the largest true patch of the backdrop's blue in the subject
  std::uint64_t touchingPatch = 0;  // and the largest that reaches the backdrop
  std::uint64_t visible = 1;        // the size from which a patch is worth a warning
  std::uint64_t overlap = 0;        // the pixels the suggestion warns of
  bool warned = false;              // the suggestion warns of a patch that no pair keys
  // A true patch of the size worth a warning is there; or one of at least half that size, or one
  // that reaches the backdrop, of which a warning is right, but silence is no fault.
  bool holds() const { return truePatch >= visible; }
  bool holdsSome() const { return 2 * truePatch >= visible || touchingPatch >= visible; }
};

Scored score(const std::string& folder, const std::string& name) {
  const shot::Shot shot = readShot(folder, name);
  const shot::Scorer scorer(shot);
  Scored out;
  out.name = name;
  out.width = shot.width;
  out.height = shot.height;
  const shot::Scorer::Pair best = scorer.best();
  out.best = best.error;
  out.bestMin = best.thdmin;
  out.bestMax = best.thdmax;
  const bluekey::Suggestion s = shot::suggestedPair(shot);
  out.pair = s.found ? std::to_string(s.thdmin) + " " + std::to_string(s.thdmax) : "none";
  out.error = scorer.errorOf(s);
  // A shot that some pair keys without a fault is scored by the error itself.
  out.ratio = out.best > 0 ? out.error / out.best : (out.error > 0 ? 1e9 : 1.0);
  const TruePatches patches = truePatches(shot);
  out.truePatch = patches.truePatch;
  out.touchingPatch = patches.touchingPatch;
  out.visible = patches.visible;
  out.overlap = s.overlapPixels;
  out.warned = bluekey::overlapWorthAWarning(s);
  return out;
}

void printRow(const Scored& s, bool what) {
  std::printf("| %s | %d x %d | %s | %.2f | %d %d | %.2f | %.2f |", s.name.c_str(), s.width,
              s.height, s.pair.c_str(), s.error, s.bestMin, s.bestMax, s.best, s.ratio);
  if (what) {
    std::printf(" %s | %s | %s |", s.kind.c_str(),
                s.warned ? (s.holdsSome() ? "right" : "wrong") : (s.holds() ? "missed" : ""),
                s.what.c_str());
  }
  std::printf("\n");
}

// The mean and worst ratio of the shots for which `in` holds.
template <typename In>
void printRatios(const char* label, const std::vector<Scored>& shots, In in) {
  std::size_t n = 0;
  double sum = 0;
  double worst = 0;
  for (const Scored& s : shots) {
    if (in(s)) {
      ++n;
      sum += s.ratio;
      worst = std::max(worst, s.ratio);
    }
  }
  if (n > 0) {
    std::printf("| %s | %zu | %.3f | %.2f |\n", label, n, sum / double(n), worst);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[2] : "all";
  if (argc < 2 || argc > 4 || (mode != "tune" && mode != "all") ||
      (argc == 4 && std::string(argv[3]) != "every")) {
    std::fprintf(stderr, "usage: suggest_score FOLDER [tune|all [every]]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const bool tuneOnly = mode == "tune";
  const bool every = argc == 4;
  // shots.tsv: a line per shot, "NAME<tab>SET<tab>KIND<tab>WHAT".
  const std::vector<std::uint8_t> list = fixtures::readFile(folder + "/shots.tsv");
  std::vector<Scored> shots;
  std::string line;
  for (const std::uint8_t c : list) {
    if (c != '\n') {
      line += char(c);
      continue;
    }
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    const std::size_t tab3 = tab2 == std::string::npos ? tab2 : line.find('\t', tab2 + 1);
    if (tab3 == std::string::npos) {
      fail("shots.tsv: not NAME, SET, KIND and WHAT: " + line);
    }
    const std::string set = line.substr(tab1 + 1, tab2 - tab1 - 1);
    if (!(tuneOnly && set == "test")) {
      Scored s = score(folder, line.substr(0, tab1));
      s.set = set;
      s.kind = line.substr(tab2 + 1, tab3 - tab2 - 1);
      s.what = line.substr(tab3 + 1);
      shots.push_back(s);
    }
    line.clear();
  }

  std::printf("The hand-made shots:\n\n");
  std::printf("| shot | size | suggested | error | best pair | error | ratio |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Scored& s : shots) {
    if (s.set == "hand") {
      printRow(s, false);
    }
  }
  std::printf("\nThe ratio of the suggestion's error to the best pair's:\n\n");
  std::printf("| set | shots | mean | worst |\n|---|---|---|---|\n");
  for (const char* set : {"hand", "tune", "test"}) {
    printRatios(set, shots, [&](const Scored& s) { return s.set == set; });
  }
  std::printf("\nBy kind:\n\n");
  std::printf("| set, kind | shots | mean | worst |\n|---|---|---|---|\n");
  for (const char* set : {"tune", "test"}) {
    for (const char* kind :
         {"plain", "fur", "flyaway", "curls", "motion", "veil", "small-hairy", "sticker"}) {
      const std::string label = std::string(set) + ", " + kind;
      printRatios(label.c_str(), shots,
                  [&](const Scored& s) { return s.set == set && s.kind == kind; });
    }
  }
  std::vector<Scored> drawn;
  for (const Scored& s : shots) {
    if (s.set != "hand") {
      drawn.push_back(s);
    }
  }
  std::stable_sort(drawn.begin(), drawn.end(),
                   [](const Scored& a, const Scored& b) { return a.ratio > b.ratio; });
  const char* set = tuneOnly ? "tune" : "test";
  std::printf("\nThe ten worst shots of the %s set:\n\n", set);
  std::printf(
      "| shot | size | suggested | error | best pair | error | ratio | kind | warning | what |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  int shown = 0;
  for (const Scored& s : drawn) {
    if (s.set == set && shown < 10) {
      printRow(s, true);
      ++shown;
    }
  }
  // The warning, against the true patches.
  std::printf(
      "\nThe warning that a patch of the subject is as blue as the backdrop, against the true "
      "matte. A shot holds such a patch when the pixels at least as blue as the backdrop's least "
      "blue 1%% that touch (8 neighbours), and do not reach the backdrop, hold %llu pixels of "
      "the subject (true opacity 255), or %llu per mille of the subject when that is fewer, but "
      "at least %llu. A warning is right where such a patch is at least half that size, or where "
      "one that reaches the backdrop (which no colour tells from it) is that size; silence there "
      "is no fault:\n\n",
      static_cast<unsigned long long>(bluekey::suggest::kTuning.visiblePixels),
      static_cast<unsigned long long>(bluekey::suggest::kTuning.visiblePerMille),
      static_cast<unsigned long long>(bluekey::suggest::kTuning.leastVisible));
  std::printf(
      "| set | shots | hold a patch | warned | of them rightly | wrongly | missed | recall | "
      "precision |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const char* set : {"hand", "tune", "test"}) {
    int n = 0, hold = 0, warned = 0, right = 0, wrong = 0, found = 0, missed = 0;
    for (const Scored& s : shots) {
      if (s.set == set) {
        ++n;
        hold += s.holds();
        warned += s.warned;
        right += s.warned && s.holdsSome();
        wrong += s.warned && !s.holdsSome();
        found += s.warned && s.holds();
        missed += s.holds() && !s.warned;
      }
    }
    if (n > 0) {
      std::printf(
          "| %s | %d | %d | %d | %d | %d | %d | %s | %s |\n", set, n, hold, warned, right, wrong,
          missed,
          hold > 0 ? std::to_string(double(found) / double(hold)).substr(0, 4).c_str() : "-",
          warned > 0 ? std::to_string(double(right) / double(warned)).substr(0, 4).c_str() : "-");
    }
  }
  const char* faultSet = tuneOnly ? "tune" : "test";
  std::printf("\nThe warning's faults in the %s set:\n\n", faultSet);
  std::printf("| shot | kind | warned of (pixels) | largest true patch | worth a warning from |\n");
  std::printf("|---|---|---|---|---|\n");
  for (const Scored& s : shots) {
    if (s.set == faultSet && (s.warned ? !s.holdsSome() : s.holds())) {
      std::printf("| %s | %s | %llu | %llu | %llu |\n", s.name.c_str(), s.kind.c_str(),
                  static_cast<unsigned long long>(s.overlap),
                  static_cast<unsigned long long>(s.truePatch),
                  static_cast<unsigned long long>(s.visible));
    }
  }
  if (every) {
    std::printf("\nEvery shot:\n\n");
    std::printf(
        "| shot | size | suggested | error | best pair | error | ratio | kind | warning | what "
        "|\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Scored& s : shots) {
      printRow(s, true);
    }
  }
  return 0;
}
