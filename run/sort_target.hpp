#pragma once
// Where an image belongs when sorting, decided in one place: its sort tag, the configured
// directory for it, and the full sort directory with the levels below that one.

#include <cstdint>
#include <string>

#include "run/image_work.hpp"
#include "settings/cmdline.hpp"
#include "settings/config.hpp"

namespace kelvap {

// The ten tag digits, or the kind word that replaces them: "PIRATE" (with MOVE_PIRATE),
// "MAPHACKS" (MOVE_HACKED), "GAMEHACKS" (always), "HACKED" (MOVE_HACKED), "BAD" (MOVE_BAD);
// each later one overrides an earlier one.
[[nodiscard]] std::string SortTag(const std::string& tags, const ImageKind& kind,
                                  const Settings& settings);

struct SortClass {
  std::string Dir;        // resolved directory, or empty when no rule matched
  bool Regional = false;  // one of the four region directories was chosen
};

// The configured directory of a sort tag: `kind` is ten tag digits or one of "PIRATE",
// "MAPHACKS", "GAMEHACKS", "HACKED", "BAD".
[[nodiscard]] SortClass ClassifyForSort(const std::string& kind, const Settings& settings);

struct SortInput {
  std::string sort_tag = "0000000000";  // SortTag of the image
  std::string tags = "0000000000";      // the image's ten tag digits
  bool in_database = false;             // the image matched a record
  bool bad_dump = false;
  bool bad_chr = false;  // found through its PRG checksum only
  std::string target_name;
  std::uint16_t db_mapper = 0;     // mapper number of the database's header
  std::uint16_t file_mapper = 0;   // mapper number of the file's own header
  bool cant_repair = false;        // a resize, patch or repair of this image failed
  bool sort_by_mapper = false;     // "-sort" letter M
  bool sort_bad_chr = false;       // "-sort" letter B
  bool repair_dir_queued = false;  // the repair directory is already in the path list
};

struct SortPlace {
  std::string dir;  // absolute, ending in the separator
  // The caller appends the repair directory to the path list ("*.*", no recursion, depth 20)
  // and notes that it did.
  bool queue_repair_dir = false;
};

// What the sort needs to know of the image in hand.
[[nodiscard]] SortInput SortInputOf(const ImageWork& w, const TNesCmdLine& cmd,
                                    const Settings& settings, bool repair_dir_queued);

// The configured directory for the sort tag (DIR_UNKNOWN for an image the database does not
// know, unless its tag is "BAD"; DIR_OTHER for a tag that no rule matches), then "CHR",
// translation language, "Unlicensed" and mapper levels as set; the repair directory instead for
// an image that could not be repaired.
[[nodiscard]] SortPlace SortTarget(const SortInput& in, const Settings& settings);

}  // namespace kelvap
