/*
 * Works out the sort directory of an image: SortInputOf gathers what the sort needs from an
 * ImageWork, with the sort tag from SortTag, and SortTarget classifies that tag through
 * ClassifyForSort, then adds the optional levels below the chosen directory. Two tables of
 * Settings member pointers, one for kind words and one for tag digits, supply the directories.
 */
#include "run/sort_target.hpp"

#include <algorithm>

#include "database/tags.hpp"
#include "files/path_list.hpp"
#include "files/platform_fs.hpp"

namespace kelvap {

namespace {

// One digit rule: when the tag digit at `position` lies in low..high, the directory is the
// Settings member `dir`; `regional` marks the four region directories, which alone allow the
// Unlicensed level in SortTarget.
struct DigitRule {
  int position;  // tag position, counted from 1
  char low;      // the digit, or the lowest of a range of digits
  char high;
  std::string Settings::*dir;
  bool regional;
};

// Tested in this order; the last rule that holds decides.
const DigitRule kDigitRules[] = {
    {7, '1', '1', &Settings::DIR_PIRATE, false},
    {8, '2', '2', &Settings::DIR_MAPHACKS, false},
    {8, '3', '3', &Settings::DIR_GAMEHACKS, false},
    {8, '1', '1', &Settings::DIR_HACKED, false},
    {9, '1', '1', &Settings::DIR_BAD, false},
    {3, '1', '9', &Settings::DIR_EUROPE, true},
    {1, '1', '9', &Settings::DIR_JAPAN, true},
    {2, '1', '9', &Settings::DIR_NORTHAMERICA, true},
    {4, '1', '9', &Settings::DIR_ASIA, true},
    {5, '1', '1', &Settings::DIR_VS, false},
    {5, '2', '2', &Settings::DIR_PC10, false},
    {5, '3', '3', &Settings::DIR_PD, false},
    {6, '1', '1', &Settings::DIR_TRANS, false},
};

struct WordRule {
  const char* word;
  std::string Settings::*dir;
};

const WordRule kWordRules[] = {
    {"PIRATE", &Settings::DIR_PIRATE},
    {"MAPHACKS", &Settings::DIR_MAPHACKS},
    {"GAMEHACKS", &Settings::DIR_GAMEHACKS},
    {"HACKED", &Settings::DIR_HACKED},
    {"BAD", &Settings::DIR_BAD},
};

// Exactly ten characters, each '0'..'9'; "100000000" (nine) or one letter fails, and
// ClassifyForSort then returns an empty Dir.
bool IsTagDigits(const std::string& kind) {
  return kind.size() == 10 &&
         std::all_of(kind.begin(), kind.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

SortClass ClassifyForSort(const std::string& kind, const Settings& settings) {
  SortClass result;
  for (const WordRule& rule : kWordRules) {
    if (kind == rule.word) {
      result.Dir = settings.*rule.dir;
      return result;
    }
  }
  if (!IsTagDigits(kind)) {
    return result;
  }
  // No digit rule starts below '1', so all zeros keep DIR_OTHER.
  if (kind == "0000000000") {
    result.Dir = settings.DIR_OTHER;
  }
  // Every rule is tried and a later match overwrites an earlier one: "1100000000" first sets
  // DIR_JAPAN (position 1), then DIR_NORTHAMERICA (position 2).
  for (const DigitRule& rule : kDigitRules) {
    const char digit = TagAt(kind, rule.position);
    if (digit >= rule.low && digit <= rule.high) {
      result.Dir = settings.*rule.dir;
      // A later non-regional match clears Regional: "1000100000" ends at DIR_VS, not regional.
      result.Regional = rule.regional;
    }
  }
  return result;
}

// Each test assigns without returning, so the last one that holds wins; a bad dump with MOVE_BAD
// is "BAD" whatever else is set.
std::string SortTag(const std::string& tags, const ImageKind& kind, const Settings& settings) {
  std::string tag = tags;
  if (kind.pirate && settings.MOVE_PIRATE) {
    tag = "PIRATE";
  }
  if (kind.mapper_hack && settings.MOVE_HACKED) {
    tag = "MAPHACKS";
  }
  if (kind.game_hack) {
    tag = "GAMEHACKS";
  }
  if (kind.hacked && settings.MOVE_HACKED) {
    tag = "HACKED";
  }
  if (kind.bad_dump && settings.MOVE_BAD) {
    tag = "BAD";
  }
  return tag;
}

SortInput SortInputOf(const ImageWork& w, const TNesCmdLine& cmd, const Settings& settings,
                      bool repair_dir_queued) {
  SortInput in;
  in.sort_tag = SortTag(w.FileHdr.Tags, w.kind, settings);
  in.tags = w.FileHdr.Tags;
  in.in_database = w.match.Known();
  in.bad_dump = w.kind.bad_dump;
  in.bad_chr = w.match.BadChr();
  in.target_name = w.TargetName;
  // A NES 2.0 header that agrees with a record of iNES 1.0 fields knows the full mapper number.
  in.db_mapper = w.HeaderOk ? w.FileHdr.MapperNumber() : w.DbHdr.MapperNumber();
  in.file_mapper = w.FileHdr.MapperNumber();
  in.cant_repair = w.CantRepair;
  in.sort_by_mapper = cmd.SortByMapper;
  in.sort_bad_chr = cmd.SortBadChr;
  in.repair_dir_queued = repair_dir_queued;
  return in;
}

SortPlace SortTarget(const SortInput& in, const Settings& settings) {
  const std::string sep(1, PathSeparator());
  // Levels below are added to whatever base holds, so an unknown image with the mapper level gets
  // DIR_UNKNOWN plus "123" and a separator.
  SortClass base{settings.DIR_UNKNOWN, false};
  if (in.in_database || in.sort_tag == "BAD") {
    base = ClassifyForSort(in.sort_tag, settings);
    if (base.Dir.empty()) {
      // A tag no rule knows (only the unlicensed digit, say) still gets a directory of its own.
      base = SortClass{settings.DIR_OTHER, false};
    }
  }
  SortPlace place{base.Dir, false};
  // All four must hold: the CHR level needs MOVE_BAD, a bad dump, CHR found bad and the letter B.
  if (settings.MOVE_BAD && in.bad_dump && in.bad_chr && in.sort_bad_chr) {
    place.dir += "CHR" + sep;
  }
  if (settings.SORT_TRANS && in.in_database && TagAt(in.tags, Tag::kTranslation) == '1') {
    place.dir += TranslationLanguage(in.target_name) + sep;
  }
  // Regional comes from the classified base, so a "PIRATE" tag with the unlicensed digit gets no
  // Unlicensed level.
  if (settings.SORT_UNLICENSED && base.Regional && TagAt(in.tags, Tag::kUnlicensed) == '1') {
    place.dir += "Unlicensed" + sep;
  }
  if (in.sort_by_mapper) {
    // Three digits, zero-padded: database mapper 4 gives "004"; an unknown image uses its file's
    // own mapper.
    place.dir += ZeroPad(in.in_database ? in.db_mapper : in.file_mapper, 3) + sep;
  }
  if (in.cant_repair) {
    place.dir = settings.DIR_REPAIR;
    // True only when the repair directory is not yet in the path list, so it is appended once.
    place.queue_repair_dir = !in.repair_dir_queued;
  }
  return place;
}

}  // namespace kelvap
