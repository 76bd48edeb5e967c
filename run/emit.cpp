/*
 * Builds the closing summary as one string: each line from SummaryLines made printable, a blank
 * line, then the elapsed time, with every line ended by the caller's line_end.
 */
#include "run/emit.hpp"

#include "naming/name_conversion.hpp"
#include "naming/printable_text.hpp"

namespace kelvap {

std::string SummaryText(const Counters& c, const ChangePlaces& places, Wording wording,
                        long long elapsed_seconds, std::string_view line_end) {
  std::string s;
  auto line = [&](const std::string& text) {
    s += text;
    s += line_end;
  };
  // The places are directory names from the disk and the configuration.
  for (const std::string& text : SummaryLines(c, places, wording)) {
    line(PrintableText(text));
  }
  line("");
  // For 3725 seconds this gives 1 hour, 2 minutes and 5 seconds; a zero hour or minute part is
  // left out, but seconds always print, so 3605 reads "1 hour, 5 seconds."
  const long long hours = elapsed_seconds / 3600;
  const long long minutes = (elapsed_seconds / 60) % 60;
  const long long seconds = elapsed_seconds % 60;
  std::string finished = "Finished in ";
  if (hours > 0) {
    finished += std::to_string(hours) + Plural(" hour", hours) + ", ";
  }
  if (minutes > 0) {
    finished += std::to_string(minutes) + Plural(" minute", minutes) + " and ";
  }
  finished += std::to_string(seconds) + Plural(" second", seconds) + ".";
  line(finished);
  return s;
}

}  // namespace kelvap
