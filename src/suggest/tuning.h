// The suggestion's one table of tuning: every constant that decides how it reads a foreground,
// which pair it gives and what it warns of.
#pragma once

#include <cstdint>

namespace bluekey::suggest {

// The constants, chosen on the tune half of the suggestion's bench (bench/suggest).
struct Tuning {
  // A patch of the subject as blue as the backdrop is worth a warning from visiblePixels pixels,
  // or visiblePerMille thousandths of the subject, whichever is smaller; but never under
  // leastVisible, a few pixels that noise alone makes.
  std::uint64_t visiblePixels = 300;
  std::uint64_t visiblePerMille = 2;
  std::uint64_t leastVisible = 12;
  // The backdrop: cells reached from the border whose likeness (blueness over blue) is at least
  // floodShare (in 256ths) of the border's bluest tenth's; at first those at least firstShare as
  // blue as the border's bluest tenth, then, twice, those lightShare as blue as the backdrop's
  // light there.
  std::int32_t floodShare = 165;
  std::int32_t firstShare = 150;
  std::int32_t lightShare = 180;
  // The light is fitted again `refits` times without the backdrop's cells more than underSpreads
  // / 10 times the median distance of its cells from the surface, and underShare (in 256ths) of
  // the light, under it: soft matter the backdrop's light mostly shows through. Each fit is made
  // again `trims` times without the cells more than underShare under it, so that a faint veil
  // over a large part of the backdrop does not pull the surface down to itself.
  int refits = 2;
  int trims = 2;
  std::int32_t underSpreads = 45;
  std::int32_t underShare = 20;
  // The subject's blueness at first: the median of its cells firstDepth or more cells in from the
  // backdrop (of all of them where none lie that far in).
  std::int64_t firstDepth = 2;
  // Soft matter: cells reached from the backdrop through cells at least softShare (in 256ths) of
  // the way from grey to the backdrop's light there, that are rough (their pixels differ from the
  // next by roughTimes / 10 times as much as the backdrop's do, within roughReach pixels of it:
  // hair, fur), or whose colour is a mix of the backdrop's light and a light colour (a veil,
  // smoke): within hueOff levels of the plane of the backdrop's mixes with greys, or within
  // matterHue levels of it for the colour mixed in (tinted cloth or glass), the colour mixed in
  // within gamutOff levels of the colours there are and its mean at least veilGrey. The more of
  // the light shows through (a share `through`), the less surely the colour mixed in is read, for
  // the noise of the cell's colour grows by 1 / (1 - through) in it: both bounds widen by
  // gamutScaled * through / (1 - through) levels; at most mostThrough of the light is taken to
  // show through.
  std::int32_t softShare = 60;
  std::int32_t roughTimes = 30;
  std::int64_t roughReach = 6;
  std::int32_t hueOff = 8;
  std::int32_t matterHue = 22;
  std::int32_t gamutOff = 10;
  std::int32_t gamutScaled = 8;
  std::int32_t veilGrey = 100;
  double mostThrough = 0.95;
  // The subject is sure edgeTimes2 / 2 times the width its edge is measured to have, plus one
  // pixel, in from where the backdrop or soft matter ends, within these bounds.
  std::int64_t edgeTimes2 = 2;
  std::int64_t leastMargin = 2;
  std::int64_t mostMargin = 16;
  // A pixel of the edge is the subject's own when the sure subject's pixels have its blueness at
  // least denseShare thousandths as often as their commonest.
  std::uint64_t denseShare = 300;
  // A pixel of the backdrop this many spreads of the backdrop's noise (in tenths) less blue than
  // the backdrop around it, and at least strandLeast levels, is a strand of hair over it.
  std::int32_t strandTenths = 40;
  std::int32_t strandLeast = 6;
  // The floor of the backdrop: all but this share (in thousandths) of its pixels are at least as
  // blue.
  std::uint64_t floorShare = 2;
  // A patch of the subject at least as blue as the floor is the backdrop seen through a gap when
  // its edge fades: when the pixels next to it are hardEdge hundredths or more of the way from
  // the subject three pixels out to the floor, unless holeShare hundredths of them are mostly
  // surrounded by the patch, with holeNeighbours or more of their 8 neighbours in it: the speckled
  // top of something a little less blue than the floor. It is the noise's peaks when the subject
  // three pixels out is within noiseSpreads tenths of the noise's spread as blue as the floor (with
  // 0, when it is as blue as the floor or bluer: a bluish subject whose top passes the floor over a
  // patch is warned of, as a user sees it keyed out). And it is the backdrop seen through the gaps
  // of hair or curls when less than deepShare hundredths of its pixels lie in the sure subject.
  std::int32_t hardEdge = 42;
  std::int32_t holeShare = 25;
  int holeNeighbours = 5;
  std::int32_t noiseSpreads = 0;
  std::int64_t deepShare = 45;
  // Without a backdrop on the border, the pair is read from the histogram of blueness, its counts
  // smoothed over 2 * smoothReach + 1 levels: thdmax where, below the backdrop's peak, the count
  // falls under 1 / footShare of the peak's; thdmin where, above the subject's peak, it comes
  // down to plateauHalves / 2 times the plateau of the edge's pixels between them.
  std::int32_t smoothReach = 2;
  std::uint64_t footShare = 20;
  std::uint64_t plateauHalves = 3;
};
inline constexpr Tuning kTuning;

}  // namespace bluekey::suggest
