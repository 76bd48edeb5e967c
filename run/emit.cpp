#include "run/emit.hpp"

#include "naming/name_conversion.hpp"

namespace kelvap {

std::string SummaryText(const Counters& c, long long elapsed_seconds, std::string_view line_end) {
  std::string s;
  auto line = [&](const std::string& text) {
    s += text;
    s += line_end;
  };
  auto counted = [&](int count, const char* word, const char* tail) {
    if (count > 0) {
      line(std::to_string(count) + Plural(word, count) + tail);
    }
  };
  if (c.Found == 0) {
    line("No ROMs found");
  } else {
    line("");
    line(std::to_string(c.Found) + Plural(" ROM", c.Found) + " found");
  }
  counted(c.InDatabase, " ROM", " found in database");
  counted(c.BadChr, " ROM", " found with bad CHR banks");
  counted(c.Repaired, " ROM", " repaired");
  counted(c.Renamed, " ROM", " renamed");
  counted(c.Resized, " ROM", " resized");
  counted(c.Fixed, " Bad Dump", " fixed");
  if (c.Unrenamed > 0) {
    line("Unable to rename " + std::to_string(c.Unrenamed) + Plural(" ROM", c.Unrenamed));
  }
  if (c.Unsorted > 0) {
    line("Unable to sort " + std::to_string(c.Unsorted) + Plural(" ROM", c.Unsorted));
  }
  if (c.Stopped) {
    line("Stopped after " + std::to_string(c.Images) + Plural(" image", c.Images));
  }
  line("");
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
