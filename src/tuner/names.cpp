// The tables that name what crosses to the page, and the views' table, handed to the page's engine
// at its start: the script knows no number but through them.
#include <iterator>
#include <string_view>

#include "state.h"

namespace {

// A record of int32 fields named in its table, then its text, named last.
template <typename Record, std::size_t N>
constexpr bool namedWithText(const TunerName (&fields)[N]) {
  // Checks that the last entry is named "text", that its value is its own index, and that the
  // record holds exactly the int32 fields before it plus the text buffer. For example, a table of
  // four entries means three int32 fields (12 bytes) plus kTunerTextBytes.
  return std::string_view(fields[N - 1].name) == "text" &&
         std::size_t(fields[N - 1].value) == N - 1 &&
         (N - 1) * sizeof(std::int32_t) + kTunerTextBytes == sizeof(Record);
}
// Adding a field to a record without adding it to its table makes the build fail here.
static_assert(namedWithText<TunerResult>(kResultFields), "every field of the result is named");
static_assert(namedWithText<TunerOpened>(kOpenedFields), "every field of a file's record is named");
static_assert(namedWithText<TunerCheck>(kCheckFields), "every field of a check is named");
static_assert(std::size(kProbeFields) * sizeof(std::int32_t) == sizeof(TunerProbe),
              "every field of the probe is named");
static_assert(std::size(kSuggestionFields) * sizeof(std::int32_t) == sizeof(TunerSuggestion),
              "every field of the suggestion is named");
// One name is needed for each reason from 0 through kReasonPageBytes.
static_assert(std::size(kReasonNames) == std::size_t(kReasonPageBytes) + 1,
              "every kind of reason is named");

constexpr std::int32_t kTableCount = std::int32_t(std::size(kTunerTables));

// The table index is checked before kTunerTables[table].count is read, so a bad table never
// indexes past the array.
const TunerName* entry(std::int32_t table, std::int32_t entry) {
  if (table < 0 || table >= kTableCount || entry < 0 || entry >= kTunerTables[table].count) {
    return nullptr;
  }
  return &kTunerTables[table].entries[entry];
}

const TunerView* view(std::int32_t index) {
  return index >= 0 && index < kTunerViewCount ? &kTunerViews[index] : nullptr;
}

}  // namespace

extern "C" {

TUNER_EXPORT std::int32_t tuner_table_count() {
  return kTableCount;
}

// An out-of-range table gives an empty string rather than null, so the page always receives a
// string.
TUNER_EXPORT const char* tuner_table_name(std::int32_t table) {
  return table >= 0 && table < kTableCount ? kTunerTables[table].name : "";
}

TUNER_EXPORT std::int32_t tuner_table_size(std::int32_t table) {
  return table >= 0 && table < kTableCount ? kTunerTables[table].count : 0;
}

TUNER_EXPORT const char* tuner_entry_name(std::int32_t table, std::int32_t index) {
  const TunerName* e = entry(table, index);
  return e != nullptr ? e->name : "";
}

// An out-of-range entry gives 0, which the page cannot tell apart from an entry whose value is 0.
// Check tuner_table_size first.
TUNER_EXPORT std::int32_t tuner_entry_value(std::int32_t table, std::int32_t index) {
  const TunerName* e = entry(table, index);
  return e != nullptr ? e->value : 0;
}

TUNER_EXPORT std::int32_t tuner_view_count() {
  return kTunerViewCount;
}

TUNER_EXPORT const char* tuner_view_name(std::int32_t index) {
  return view(index) != nullptr ? view(index)->name : "";
}

TUNER_EXPORT std::int32_t tuner_view_size(std::int32_t index) {
  return view(index) != nullptr ? view(index)->size : 0;
}

// Flags cross to the page as 1 or 0. An unknown view reads as 0.
TUNER_EXPORT std::int32_t tuner_view_needs_composite(std::int32_t index) {
  return view(index) != nullptr && view(index)->needsComposite ? 1 : 0;
}

TUNER_EXPORT std::int32_t tuner_view_foreground_moves(std::int32_t index) {
  return view(index) != nullptr && view(index)->foregroundMoves ? 1 : 0;
}

}  // extern "C"
