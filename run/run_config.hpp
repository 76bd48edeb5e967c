#pragma once
// What a run is asked to do, built once before the first image and read-only after: options,
// settings with every directory absolute, the start and data directories, and the paths of
// the files the run may write.

#include <string>
#include <vector>

#include "reports/listing_line.hpp"
#include "rom/image_rewrite.hpp"
#include "settings/cmdline.hpp"
#include "settings/config.hpp"
#include "settings/data_home.hpp"

namespace kelvap {

struct RunConfig {
  std::string start_dir;  // absolute, ends in the separator; relative paths are taken from it
  std::string data_dir;   // where the database and the fix files are kept; ends in the separator
  Settings settings;      // directories absolute
  TNesCmdLine cmd;
  std::string output_path;                // the output file of -o
  std::string log_path;                   // the log of -log
  Backup backup = Backup::kKeep;          // kNone with -nobackup or NO_BACKUP
  int name_width = 55;                    // width of the listing's name column
  Columns columns = Columns::kHeader;     // the region column with checksums
  SizeUnit sizes = SizeUnit::kKilobytes;  // banks with "-b"
  // --verify-archives: a zip entry's checksum never comes from its stored CRC alone.
  bool verify_archives = false;
  // --7z-to-zip: a change inside a .7z writes it as a canonical zip beside it.
  bool seven_zip_to_zip = false;
};

// Reads the configuration file in `home.config_dir` (written with the defaults when missing; an
// unreadable one throws FatalIoError) and the single-dash `options`, with the configured default
// letters.
// `base` (--base) stands for DIR_BASE.
[[nodiscard]] RunConfig MakeRunConfig(const std::vector<std::string>& options, const DataHome& home,
                                      const std::string& start_dir, const std::string& base = {});

}  // namespace kelvap
