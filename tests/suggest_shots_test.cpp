// The suggestion on small drawn shots whose true matte is known: each shows a way a pair read from
// the histogram alone goes wrong, or a patch of the subject as blue as the backdrop that no pair
// keys. The suggested pair's matte error is held to that of the best pair there is, found by
// scoring every pair; and the patches warned of to those the scene holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bitmap.h"
#include "fixtures.h"
#include "keying.h"
#include "shot.h"
#include "suggest.h"

namespace {

using shot::Shot;

struct Rgb {
  double r, g, b;
};

// What a shot shows: a subject (an ellipse, feathered, with strands of hair) over a lit backdrop.
struct Scene {
  std::int64_t width = 160;
  std::int64_t height = 120;
  Rgb backdrop = {20, 60, 200};
  double falloff = 0.2;  // the share of the light lost at the farthest corner
  double noise = 3;      // the spread of the sensor's noise, in levels
  double cx = 0.5, cy = 0.55, rx = 0.3, ry = 0.35;  // the subject, in shares of the frame
  double feather = 2;                               // the width of its soft edge, in pixels
  int strands = 0;                                  // hair
  double strandLength = 14;
  double strandCover[2] = {0.3, 0.8};  // the least and most share of a pixel a strand covers
  // A veil beside the subject (an ellipse, in shares of the frame, feathered by veilFeather
  // pixels), partly behind it, of this opacity at its left and at its right; none at 0.
  double veilCx = 0.65, veilCy = 0.5, veilRx = 0.3, veilRy = 0.4, veilFeather = 3;
  double veilOpacity[2] = {0, 0};
  Rgb veil = {225, 225, 220};
  // A disc of the backdrop's own colour (at its brightest) on the subject, centred at (stickerX,
  // stickerY) in shares of the frame, of this many pixels; none at 0.
  double stickerX = 0.45, stickerY = 0.5, stickerPixels = 0;
  // A round gap through the subject at (gapX, gapY), in shares of the frame, of radius gapRadius
  // pixels, its edge feathered as the subject's is; none at 0.
  double gapX = 0.55, gapY = 0.55, gapRadius = 0;
  // The subject's colour at a pixel.
  Rgb (*subject)(std::int64_t x, std::int64_t y) = [](std::int64_t x, std::int64_t y) {
    const double shade = 0.8 + 0.2 * std::sin(double(x) * 0.3) * std::cos(double(y) * 0.2);
    return Rgb{170 * shade, 110 * shade, 70 * shade};
  };
};

// Noise from a fixed generator whose numbers every standard library gives alike: the sum of three
// uniform numbers, of about a normal spread.
double noise(std::mt19937& random, double spread) {
  double sum = 0;
  for (int i = 0; i < 3; ++i) {
    sum += double(random()) / 4294967296.0 - 0.5;
  }
  return sum * 2 * spread;
}

Shot draw(const Scene& scene) {
  Shot shot;
  shot.width = std::int32_t(scene.width);
  shot.height = std::int32_t(scene.height);
  const std::int64_t count = scene.width * scene.height;
  std::vector<double> alpha(std::size_t(count), 0.0);
  const double w = double(scene.width);
  const double h = double(scene.height);
  for (std::int64_t y = 0; y < scene.height; ++y) {
    for (std::int64_t x = 0; x < scene.width; ++x) {
      const double dx = (double(x) + 0.5 - scene.cx * w) / (scene.rx * w);
      const double dy = (double(y) + 0.5 - scene.cy * h) / (scene.ry * h);
      // Roughly the distance in pixels outside the outline.
      const double outside = (std::hypot(dx, dy) - 1) * std::min(scene.rx * w, scene.ry * h);
      double a = std::clamp(0.5 - outside / scene.feather, 0.0, 1.0);
      if (scene.gapRadius > 0) {
        const double inGap = scene.gapRadius - std::hypot(double(x) + 0.5 - scene.gapX * w,
                                                          double(y) + 0.5 - scene.gapY * h);
        a *= std::clamp(0.5 - inGap / scene.feather, 0.0, 1.0);
      }
      alpha[std::size_t(y * scene.width + x)] = a;
    }
  }
  std::mt19937 random(7);
  for (int i = 0; i < scene.strands; ++i) {
    // A straight strand from just inside the outline outwards, covering part of each pixel.
    const double angle = double(random()) / 4294967296.0 * 6.283185307179586;
    const double length = scene.strandLength * (0.5 + double(random()) / 4294967296.0);
    const double cover = scene.strandCover[0] + (scene.strandCover[1] - scene.strandCover[0]) *
                                                    double(random()) / 4294967296.0;
    const double sx = scene.cx * w + std::cos(angle) * (scene.rx * w - 3);
    const double sy = scene.cy * h + std::sin(angle) * (scene.ry * h - 3);
    for (double t = 0; t < length + 3; t += 0.5) {
      const std::int64_t x = std::int64_t(sx + std::cos(angle) * t);
      const std::int64_t y = std::int64_t(sy + std::sin(angle) * t);
      if (x >= 0 && y >= 0 && x < scene.width && y < scene.height) {
        double& a = alpha[std::size_t(y * scene.width + x)];
        a = std::max(a, cover);
      }
    }
  }
  shot.pixels.resize(std::size_t(count) * 3);
  shot.truth.resize(std::size_t(count));
  const double stickerRadius = std::sqrt(scene.stickerPixels / 3.141592653589793);
  for (std::int64_t y = 0; y < scene.height; ++y) {
    for (std::int64_t x = 0; x < scene.width; ++x) {
      const double ux = (double(x) + 0.5) / w - 0.5;
      const double uy = (double(y) + 0.5) / h - 0.5;
      const double light = 1 - scene.falloff * (ux * ux + uy * uy) / 0.5;
      const double a = alpha[std::size_t(y * scene.width + x)];
      Rgb s = scene.subject(x, y);
      if (std::hypot(double(x) + 0.5 - scene.stickerX * w, double(y) + 0.5 - scene.stickerY * h) <
          stickerRadius) {
        s = scene.backdrop;
      }
      // The veil, behind the subject: what of it the subject leaves to be seen.
      double v = 0;
      if (scene.veilOpacity[1] > 0) {
        const double dx = (double(x) + 0.5 - scene.veilCx * w) / (scene.veilRx * w);
        const double dy = (double(y) + 0.5 - scene.veilCy * h) / (scene.veilRy * h);
        const double outside =
            (std::hypot(dx, dy) - 1) * std::min(scene.veilRx * w, scene.veilRy * h);
        const double across = std::clamp((dx + 1) / 2, 0.0, 1.0);
        v = std::clamp(0.5 - outside / scene.veilFeather, 0.0, 1.0) *
            (scene.veilOpacity[0] + (scene.veilOpacity[1] - scene.veilOpacity[0]) * across) *
            (1 - a);
      }
      const double back = 1 - a - v;
      const double mix[3] = {a * s.b + v * scene.veil.b + back * scene.backdrop.b * light,
                             a * s.g + v * scene.veil.g + back * scene.backdrop.g * light,
                             a * s.r + v * scene.veil.r + back * scene.backdrop.r * light};
      for (int c = 0; c < 3; ++c) {
        shot.pixels[std::size_t(y * scene.width + x) * 3 + std::size_t(c)] =
            std::uint8_t(std::clamp(std::lround(mix[c] + noise(random, scene.noise)), 0L, 255L));
      }
      shot.truth[std::size_t(y * scene.width + x)] = std::uint8_t(std::lround((a + v) * 255));
    }
  }
  return shot;
}

// The share of the shot's pixels that the pair keys wholly transparent.
double transparentShare(const Shot& shot, const bluekey::Suggestion& s) {
  std::int64_t transparent = 0;
  for (std::size_t i = 0; i < shot.truth.size(); ++i) {
    const std::uint8_t* p = shot.pixels.data() + 3 * i;
    transparent +=
        bluekey::opacityOfBlueness(bluekey::blueness(p[0], p[1], p[2]), s.thdmin, s.thdmax) == 0;
  }
  return double(transparent) / double(shot.truth.size());
}

// The mean difference of the pair's opacity from the truth over the pixels whose true opacity is
// from `least` to `most`.
double errorWhereTruthIn(const Shot& shot, const bluekey::Suggestion& s, int least, int most) {
  double sum = 0;
  std::int64_t n = 0;
  for (std::size_t i = 0; i < shot.truth.size(); ++i) {
    if (shot.truth[i] >= least && shot.truth[i] <= most) {
      const std::uint8_t* p = shot.pixels.data() + 3 * i;
      sum += std::abs(
          int(bluekey::opacityOfBlueness(bluekey::blueness(p[0], p[1], p[2]), s.thdmin, s.thdmax)) -
          int(shot.truth[i]));
      ++n;
    }
  }
  return n > 0 ? sum / double(n) : 0;
}

// The most the suggested pair's matte error may be over the best pair's, on every scene.
constexpr double kMostRatio = 1.25;

// A drawn scene and what the suggestion must make of it.
struct SceneCase {
  const char* what;
  Scene scene;
  // Where the scene holds a patch of the subject as blue as the backdrop, the pixels it may mark
  // (pixel centres, as x, y from the top left), and the least and most pixels warned of; where it
  // holds none, no warning and no marks.
  bool (*patch)(double x, double y) = nullptr;
  double leastWarned = 0, mostWarned = 0;
  // For a veil, the most mean error on its pixels: those of true opacity rampLeast to rampMost.
  double rampError = 0;
  int rampLeast = 0, rampMost = 255;
  // The least and most share of the frame keyed wholly transparent.
  double leastTransparent = 0, mostTransparent = 1;
  // The least and most pixels taken for the subject; 0 where not held.
  std::uint64_t leastSubject = 0, mostSubject = 0;
};

// The subject's pixels, as the scene's outline bounds it.
double ellipsePixels(const Scene& scene) {
  return 3.141592653589793 * scene.rx * scene.ry * double(scene.width) * double(scene.height);
}

// The radius of a disc of this many pixels.
double radiusOf(double pixels) {
  return std::sqrt(pixels / 3.141592653589793);
}

// A shade that varies over the subject, as light falling on cloth does.
double shadeAt(std::int64_t x, std::int64_t y) {
  return 0.8 + 0.2 * std::sin(double(x) * 0.3) * std::cos(double(y) * 0.2);
}

TEST(SuggestShots, EachSceneGetsAPairNearTheBestAndItsPatchesWarnedOf) {
  // The sticker on a dim backdrop: a disc of the backdrop's own blue at (144, 120), half a percent
  // of a large subject; and gaps through the subject as large as it was, or four times as large.
  const Scene dimSubject = {.width = 320,
                            .height = 240,
                            .backdrop = {12, 30, 95},
                            .falloff = 0.35,
                            .noise = 2,
                            .rx = 0.32,
                            .ry = 0.38};
  const double halfAPercent = 0.005 * ellipsePixels(dimSubject);
  Scene dimSticker = dimSubject;
  dimSticker.stickerPixels = halfAPercent;
  Scene smallGap = dimSubject;
  smallGap.gapRadius = radiusOf(halfAPercent);
  Scene largeGap = dimSubject;
  largeGap.gapRadius = radiusOf(4 * halfAPercent);

  const SceneCase cases[] = {
      // Most of the frame is a subject in a dark blue coat, about a third as blue as the backdrop
      // at its brightest, which loses half its light towards the corners: the coat's blueness is
      // a taller peak than the backdrop's. The backdrop (about a third of the frame) keys
      // transparent, the subject not.
      {.what = "a dim falling-off backdrop behind a subject that holds blue",
       .scene = {.backdrop = {25, 50, 150},
                 .falloff = 0.5,
                 .noise = 2,
                 .cy = 0.5,
                 .rx = 0.46,
                 .ry = 0.46,
                 .subject =
                     [](std::int64_t x, std::int64_t y) {
                       if (y > 12) {
                         return Rgb{35, 40, 72 + 4 * std::sin(double(x) * 0.5)};
                       }
                       return Rgb{150, 100, 60 + 10 * std::sin(double(x + y) * 0.2)};
                     }},
       .leastTransparent = 0.2,
       .mostTransparent = 0.5},
      // Hair does not pass for the subject's end.
      {.what = "hair",
       .scene = {.rx = 0.25, .ry = 0.3, .feather = 1.5, .strands = 300, .strandLength = 13}},
      // About 1% of the frame, of many colours that hold some blue, on a backdrop that loses half
      // its light towards the corners.
      {.what = "a small subject in a large frame",
       .scene = {.width = 320,
                 .height = 240,
                 .falloff = 0.5,
                 .noise = 6,
                 .cx = 0.4,
                 .rx = 0.05,
                 .ry = 0.06,
                 .subject =
                     [](std::int64_t x, std::int64_t y) {
                       const double t = 0.5 + 0.5 * std::sin(double(x) * 0.7 + double(y) * 0.4);
                       return Rgb{60 + 150 * t, 60 + 120 * t, 110};
                     }}},
      // A subject about 7 pixels across, 40 pixels in all: no cell of it lies two cells in from
      // the backdrop, nor next to its edge, and its blueness falls back to that of its other
      // cells.
      {.what = "a subject of a few pixels", .scene = {.rx = 0.022, .ry = 0.0286}},
      // A light grey subject crossed every 8 rows by a line one pixel wide, half as blue as the
      // backdrop: the lines stay opaque.
      {.what = "thin blue lines on the subject",
       .scene = {.rx = 0.35,
                 .ry = 0.38,
                 .subject =
                     [](std::int64_t, std::int64_t y) {
                       return y % 8 == 0 ? Rgb{30, 45, 120} : Rgb{190, 185, 180};
                     }}},
      // A large dark subject whose edge fades over 11 pixels: pixels 4 or 5 pixels in from where
      // the backdrop ends are still partly transparent, and taken for the subject they would start
      // the ramp far too blue.
      {.what = "a soft edge",
       .scene = {.noise = 2,
                 .rx = 0.4,
                 .ry = 0.42,
                 .feather = 11,
                 .subject =
                     [](std::int64_t x, std::int64_t y) {
                       const double shade = shadeAt(x, y);
                       return Rgb{40 * shade, 35 * shade, 30 * shade};
                     }}},
      // A white veil of opacity 0.35 at its left to 0.6 at its right over a third of the frame,
      // beside and partly behind a solid subject: the veil is partly transparent all over, so that
      // a pair that cuts it hard (all opaque or all transparent) is wrong by about 100 levels on
      // it.
      {.what = "a veil beside a solid subject",
       .scene = {.cx = 0.27, .rx = 0.18, .ry = 0.3, .veilOpacity = {0.35, 0.6}},
       .rampError = 40,
       .rampLeast = 80,
       .rampMost = 160},
      // Veils beside a solid subject that the backdrop shows through: one of a tinted cloth (a
      // pale green, whose mix with the backdrop is not a mix with grey); a faint one over a large
      // part of a bright, falling-off backdrop (which a surface fitted to the backdrop's light
      // would follow down and take for more backdrop); and a dark grey one on a dim, noisy
      // backdrop (where, near its edge, the colour mixed in is read through much noise). Keyed
      // hard, each is wrong by tens of levels all over (on the dim backdrop's few levels, where
      // noise blurs any ramp, by over 100).
      {.what = "a tinted veil",
       .scene = {.width = 240,
                 .height = 180,
                 .backdrop = {25, 65, 239},
                 .falloff = 0.15,
                 .noise = 1.5,
                 .cx = 0.25,
                 .rx = 0.15,
                 .ry = 0.3,
                 .veilRx = 0.3,
                 .veilRy = 0.4,
                 .veilFeather = 6,
                 .veilOpacity = {0.45, 0.55},
                 .veil = {190, 220, 200}},
       .rampError = 30,
       .rampLeast = 40,
       .rampMost = 160},
      {.what = "a faint veil",
       .scene = {.width = 240,
                 .height = 180,
                 .backdrop = {25, 65, 239},
                 .falloff = 0.15,
                 .noise = 1.5,
                 .cx = 0.25,
                 .rx = 0.15,
                 .ry = 0.3,
                 .veilRx = 0.25,
                 .veilRy = 0.35,
                 .veilFeather = 6,
                 .veilOpacity = {0.22, 0.3},
                 .veil = {200, 195, 190}},
       .rampError = 30,
       .rampLeast = 40,
       .rampMost = 160},
      {.what = "a dark veil",
       .scene = {.width = 240,
                 .height = 180,
                 .backdrop = {0, 36, 73},
                 .falloff = 0.15,
                 .noise = 6,
                 .cx = 0.25,
                 .rx = 0.15,
                 .ry = 0.3,
                 .veilRx = 0.25,
                 .veilRy = 0.35,
                 .veilFeather = 6,
                 .veilOpacity = {0.45, 0.5},
                 .veil = {110, 105, 100}},
       .rampError = 60,
       .rampLeast = 40,
       .rampMost = 160},
      // A cat's head with 250 strands of fur as long as a third of its width, on a bright
      // backdrop: the strands are thin, each covering a tenth to a third of the pixels it
      // crosses, and a pair that keys them as backdrop loses them.
      {.what = "strands on a bright backdrop",
       .scene = {.width = 200,
                 .height = 150,
                 .backdrop = {25, 55, 245},
                 .falloff = 0.3,
                 .noise = 4,
                 .rx = 0.25,
                 .ry = 0.3,
                 .feather = 1.5,
                 .strands = 250,
                 .strandLength = 25,
                 .strandCover = {0.1, 0.35},
                 .subject =
                     [](std::int64_t x, std::int64_t y) {
                       const double shade =
                           0.75 + 0.25 * std::sin(double(x) * 0.9) * std::cos(double(y) * 0.7);
                       return Rgb{150 * shade, 120 * shade, 95 * shade};
                     }}},
      // A subject of 4% of the frame with 200 strands as long as its radius.
      {.what = "a small hairy subject",
       .scene = {.width = 320,
                 .height = 240,
                 .noise = 4,
                 .cx = 0.45,
                 .rx = 0.1,
                 .ry = 0.127,
                 .feather = 1.5,
                 .strands = 200,
                 .strandLength = 24,
                 .strandCover = {0.35, 1.0}}},
      // A subject of no blue: nothing to warn of.
      {.what = "a plain subject", .scene = {}},
      // A square in the subject's middle of the backdrop's own blue: no pair keys it opaque while
      // it keys the backdrop transparent. Most of its 400 pixels are warned of, and only they are
      // marked; the subject is about pi * 48 * 42 pixels.
      {.what = "a square of the backdrop's blue",
       .scene = {.noise = 2,
                 .subject =
                     [](std::int64_t x, std::int64_t y) {
                       return x >= 70 && x < 90 && y >= 60 && y < 80 ? Rgb{20, 60, 200}
                                                                     : Rgb{170, 110, 70};
                     }},
       .patch = [](double x, double y) { return x > 70 && x < 90 && y > 60 && y < 80; },
       .leastWarned = 300,
       .mostWarned = 400,
       .leastSubject = 5000,
       .mostSubject = 8000},
      // A disc of the backdrop's own blue, 0.5% of a large subject, on a dim backdrop that loses a
      // third of its light towards the corners: no pair keys it opaque while it keys the backdrop
      // transparent, and it is large enough to see.
      {.what = "a sticker of half a percent on a dim backdrop",
       .scene = dimSticker,
       .patch = [](double x, double y) { return std::hypot(x - 144, y - 120) < 8; },
       .leastWarned = 0.6 * halfAPercent,
       .mostWarned = 1.05 * halfAPercent},
      // Without the sticker, nothing to warn of; nor where the backdrop shows through a gap in
      // the subject as large as the sticker was, or four times as large.
      {.what = "the same subject without the sticker", .scene = dimSubject},
      {.what = "a gap as large as the sticker", .scene = smallGap},
      {.what = "a gap four times as large as the sticker", .scene = largeGap},
      // A small sticker (40 pixels, at (56, 87)) half in the part of a hairy subject the analysis
      // is sure of, half in its edge.
      {.what = "a sticker at the sure subject's edge",
       .scene = {.noise = 2,
                 .rx = 0.25,
                 .ry = 0.3,
                 .feather = 1.5,
                 .strands = 300,
                 .strandLength = 13,
                 .stickerX = 0.3515,
                 .stickerY = 0.728,
                 .stickerPixels = 40},
       .patch = [](double x,
                   double y) { return std::hypot(x - 0.3515 * 160, y - 0.728 * 120) < 4.6; },
       .leastWarned = 30,
       .mostWarned = 42},
      // Within 14 pixels of (80, 66), the subject turns to the backdrop's blue (a little less
      // blue than at its brightest), wholly over the inner 70% of the way: the noise speckles the
      // patch's top, and its edge fades as a gap's would.
      {.what = "a speckled patch that fades at its edge",
       .scene = {.subject =
                     [](std::int64_t x, std::int64_t y) {
                       const double shade = shadeAt(x, y);
                       const double d = std::hypot(double(x) + 0.5 - 80, double(y) + 0.5 - 66) / 14;
                       const double t = std::clamp((1 - d) / 0.3, 0.0, 1.0);
                       return Rgb{(1 - t) * 170 * shade + t * 20, (1 - t) * 110 * shade + t * 60,
                                  (1 - t) * 70 * shade + t * 167};
                     }},
       .patch = [](double x, double y) { return std::hypot(x - 80, y - 66) < 14; },
       .leastWarned = 120,
       .mostWarned = 3.141592653589793 * 14 * 14},
  };
  for (const SceneCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Shot shot = draw(c.scene);
    bluekey::SuggestAnalysis analysis;
    ASSERT_TRUE(bluekey::analyse(shot::pixelsOf(shot), analysis));
    const bluekey::Suggestion s = bluekey::suggestionOf(analysis);
    ASSERT_TRUE(s.found);
    const std::string pair = std::to_string(s.thdmin) + " " + std::to_string(s.thdmax);
    const shot::Scorer scorer(shot);
    EXPECT_LE(scorer.errorOf(s) / scorer.best().error, kMostRatio) << pair;
    if (c.rampError > 0) {
      EXPECT_LT(errorWhereTruthIn(shot, s, c.rampLeast, c.rampMost), c.rampError) << pair;
    }
    EXPECT_GE(transparentShare(shot, s), c.leastTransparent) << pair;
    EXPECT_LE(transparentShare(shot, s), c.mostTransparent) << pair;
    if (c.mostSubject > 0) {
      EXPECT_GE(s.subjectPixels, c.leastSubject);
      EXPECT_LE(s.subjectPixels, c.mostSubject);
    }
    // The warning, and the marks of the view that shows where it is.
    std::vector<std::uint8_t> mask(shot.truth.size(), 7);
    bluekey::drawOverlap(analysis, mask.data());
    std::uint64_t marked = 0;
    for (std::int64_t y = 0; y < shot.height; ++y) {
      for (std::int64_t x = 0; x < shot.width; ++x) {
        const std::uint8_t m = mask[std::size_t(y * shot.width + x)];
        ASSERT_LE(m, 1);
        marked += m;
        if (m == 1) {
          EXPECT_TRUE(c.patch != nullptr && c.patch(double(x) + 0.5, double(y) + 0.5))
              << "marked at " << x << ", " << y;
        }
      }
    }
    EXPECT_EQ(marked, s.overlapPixels);
    EXPECT_EQ(bluekey::overlapWorthAWarning(s), c.patch != nullptr) << s.overlapPixels;
    if (c.patch != nullptr) {
      EXPECT_GE(double(s.overlapPixels), c.leastWarned);
      EXPECT_LE(double(s.overlapPixels), c.mostWarned);
    }
  }
}

TEST(SuggestShots, AVisibleBackdropIsNeverKeyedAlmostAllOpaqueOrAlmostAllTransparent) {
  // Backdrops dim, bright and leaning to cyan, lit evenly or losing half their light towards the
  // corners, behind a subject from a small one to one that fills most of the frame: the pair keys
  // most of the backdrop transparent and leaves most of the subject opaque.
  const Rgb backdrops[] = {{25, 50, 150}, {40, 90, 240}, {30, 140, 220}};
  const double sizes[] = {0.08, 0.25, 0.42};
  const double falloffs[] = {0, 0.5};
  for (const Rgb& backdrop : backdrops) {
    for (const double size : sizes) {
      for (const double falloff : falloffs) {
        Scene scene;
        scene.backdrop = backdrop;
        scene.rx = size;
        scene.ry = size * 1.2;
        scene.falloff = falloff;
        scene.strands = 60;
        const Shot shot = draw(scene);
        const bluekey::Suggestion s = shot::suggestedPair(shot);
        ASSERT_TRUE(s.found);
        std::int64_t backdropPixels = 0, backdropKeyedOut = 0, subjectPixels = 0, subjectKept = 0;
        for (std::size_t i = 0; i < shot.truth.size(); ++i) {
          const std::uint8_t* p = shot.pixels.data() + 3 * i;
          const std::uint8_t opacity =
              bluekey::opacityOfBlueness(bluekey::blueness(p[0], p[1], p[2]), s.thdmin, s.thdmax);
          if (shot.truth[i] == 0) {
            ++backdropPixels;
            backdropKeyedOut += opacity < 128;
          } else if (shot.truth[i] == 255) {
            ++subjectPixels;
            subjectKept += opacity >= 128;
          }
        }
        const std::string what = "backdrop " + std::to_string(int(backdrop.b)) + " size " +
                                 std::to_string(size) + " falloff " + std::to_string(falloff) +
                                 ": " + std::to_string(s.thdmin) + " " + std::to_string(s.thdmax);
        EXPECT_GT(double(backdropKeyedOut), 0.9 * double(backdropPixels)) << what;
        EXPECT_GT(double(subjectKept), 0.9 * double(subjectPixels)) << what;
      }
    }
  }
}

TEST(SuggestShots, ReadsRowsAsStoredWithTheirPadding) {
  // The same shot with each row padded to a stride beyond its pixels gives the same suggestion.
  const Shot shot = draw(Scene{});
  const std::int64_t stride = 3 * shot.width + 5;
  std::vector<std::uint8_t> padded(std::size_t(stride * shot.height), 0xEE);
  for (std::int64_t y = 0; y < shot.height; ++y) {
    std::copy_n(shot.pixels.begin() + 3 * y * shot.width, 3 * shot.width,
                padded.begin() + y * stride);
  }
  const bluekey::Suggestion a = shot::suggestedPair(shot);
  const bluekey::Suggestion b =
      bluekey::suggestThresholds({padded.data(), shot.width, shot.height, stride});
  EXPECT_EQ(a.thdmin, b.thdmin);
  EXPECT_EQ(a.thdmax, b.thdmax);
  EXPECT_EQ(a.subjectPixels, b.subjectPixels);
  EXPECT_EQ(a.overlapPixels, b.overlapPixels);
}

TEST(SuggestShots, TheExampleForegroundGetsItsPair) {
  // The example shipped with the tool: any change to how the suggestion reads a shot shows here.
  Shot example;
  ASSERT_EQ(shot::readBitmap(std::string(BLUEKEY_SOURCE_DIR) + "/examples/foreground.bmp", example),
            "");
  const bluekey::Suggestion s = shot::suggestedPair(example);
  ASSERT_TRUE(s.found);
  EXPECT_EQ(s.thdmin, 0);
  EXPECT_EQ(s.thdmax, 155);
  EXPECT_EQ(s.subjectPixels, 7139u);
  EXPECT_EQ(s.overlapPixels, 0u);
}

// The subject holds every pixel warned of, and no more pixels than the picture: the share of it
// said to be as blue as the backdrop is never more than all of it. Pictures made of a short run of
// bytes over and over, as a decoder might hand them in, some with a blue border, where patches
// lie in the subject's edge (a picture of this kind warned of 1,962 pixels in a subject of 1,908).
TEST(SuggestShots, TheSubjectHoldsEveryPixelWarnedOf) {
  const std::vector<std::uint8_t> seen = {
      0xdb, 0x01, 0x00, 0x00, 0xdb, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0x01, 0x00,
      0x00, 0x00, 0x32, 0xff, 0xfb, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x9b, 0x00, 0x00, 0x00, 0x00, 0x52, 0x00, 0xdc, 0x01, 0x6c, 0x02};
  std::mt19937 random(34);
  std::int32_t warned = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const std::int64_t width = round == 0 ? 42 : 8 + std::int64_t(random() % 56);
    const std::int64_t height = round == 0 ? 48 : 8 + std::int64_t(random() % 56);
    std::vector<std::uint8_t> run = seen;
    if (round > 0) {
      run.resize(4 + random() % 60);
      for (std::uint8_t& b : run) {
        b = std::uint8_t(random() % 4 == 0 ? 255 * (random() % 2) : random());
      }
    }
    std::vector<std::uint8_t> rgba(std::size_t(width * height * 4));
    for (std::size_t i = 0; i < rgba.size(); ++i) {
      rgba[i] = run[i % run.size()];
    }
    std::vector<std::uint8_t> bgr(std::size_t(width * height * 3));
    bluekey::rgbaOverWhite(rgba.data(), std::size_t(width * height), bgr.data());
    if (round % 2 == 1) {
      // A border of backdrop, so that the analysis reads a subject inside it.
      for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
          if (x < 3 || y < 3 || x >= width - 3 || y >= height - 3) {
            std::uint8_t* p = bgr.data() + 3 * (y * width + x);
            p[0] = 200;
            p[1] = 60;
            p[2] = 20;
          }
        }
      }
    }
    bluekey::SuggestAnalysis analysis;
    ASSERT_TRUE(bluekey::analyse({bgr.data(), width, height, 3 * width}, analysis));
    const bluekey::Suggestion s = bluekey::suggestionOf(analysis);
    ASSERT_LE(s.overlapPixels, s.subjectPixels);
    ASSERT_LE(s.subjectPixels, std::uint64_t(width * height));
    warned += s.overlapPixels > 0;
  }
  EXPECT_GT(warned, 0);  // the table holds pictures with patches
}

}  // namespace
