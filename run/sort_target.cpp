#include "run/sort_target.hpp"

#include "database/classify.hpp"
#include "database/tags.hpp"
#include "files/path_list.hpp"
#include "files/platform_fs.hpp"

namespace kelvap {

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

SortPlace SortTarget(const SortInput& in, const Settings& settings) {
  const std::string sep(1, PathSeparator());
  SortClass base{settings.DIR_UNKNOWN, false};
  if (in.in_database || in.sort_tag == "BAD") {
    base = ClassifyForSort(in.sort_tag, settings);
    if (base.Dir.empty()) {
      // A tag no rule knows (only the unlicensed digit, say) still gets a directory of its own.
      base = SortClass{settings.DIR_OTHER, false};
    }
  }
  SortPlace place{base.Dir, false};
  if (settings.MOVE_BAD && in.bad_dump && in.bad_chr && in.sort_bad_chr) {
    place.dir += "CHR" + sep;
  }
  if (settings.SORT_TRANS && in.in_database && TagAt(in.tags, Tag::kTranslation) == '1') {
    place.dir += TranslationLanguage(in.target_name) + sep;
  }
  if (settings.SORT_UNLICENSED && base.Regional && TagAt(in.tags, Tag::kUnlicensed) == '1') {
    place.dir += "Unlicensed" + sep;
  }
  if (in.sort_by_mapper) {
    place.dir += ZeroPad(in.in_database ? in.db_mapper : in.file_mapper, 3) + sep;
  }
  if (in.cant_repair) {
    place.dir = settings.DIR_REPAIR;
    place.queue_repair_dir = !in.repair_dir_queued;
  }
  return place;
}

}  // namespace kelvap
