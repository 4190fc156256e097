/*
 * Turns an analysis into a threshold suggestion: the pair is chosen from the analysis's samples
 * when a backdrop was found, else from its blueness histogram, and it is copied out together with
 * the subject's size and overlap.
 */
#include "suggest.h"

namespace bluekey {

Suggestion suggestionOf(const SuggestAnalysis& analysis) {
  Suggestion s;
  // An analysis that was not read still passes on whether memory ran out.
  if (!analysis.read) {
    s.noMemory = analysis.noMemory;
    return s;
  }
  const ThresholdPair pair = analysis.backdropFound ? choosePair(*analysis.samples)
                                                    : pairFromHistogram(analysis.histogram.get());
  if (!pair.found) {
    s.noMemory = pair.noMemory;
    return s;
  }
  s.found = true;
  s.thdmin = pair.thdmin;
  s.thdmax = pair.thdmax;
  s.subjectPixels = analysis.subjectPixels;
  s.overlapPixels = analysis.overlap.pixels;
  return s;
}

Suggestion suggestThresholds(const SuggestPixels& foreground) {
  SuggestAnalysis analysis;
  // analyse's result is not checked here, because a failed analysis leaves read false and
  // suggestionOf then reports not found.
  analyse(foreground, analysis);
  return suggestionOf(analysis);
}

void drawOverlap(const SuggestAnalysis& analysis, std::uint8_t* mask) {
  drawRuns(analysis.overlap, analysis.width, analysis.height, mask);
}

}  // namespace bluekey
