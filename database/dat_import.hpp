#pragma once
// Building the text of "nesdbase.dat" from catalogues: DATs name the images and give their
// checksums, the header of each record is stated by the DAT, recovered from its two checksums
// or taken from a cartridge database (or marked as not known), and the lines come out in the
// order the lookups need.

#include <cstdint>
#include <string>
#include <vector>

namespace kelvap {

struct ImportSource {
  std::string file;  // the name used in messages
  std::string text;
};

struct ImportStats {
  int games = 0;            // game entries in the DATs
  int roms = 0;             // rom entries in the DATs
  int cartridges = 0;       // entries of the cartridge databases
  int images = 0;           // distinct images (rom names without extension)
  int records = 0;          // lines written
  int stated = 0;           // exact headers as the DAT states them
  int recovered = 0;        // exact headers worked out from the two checksums
  int from_cartridges = 0;  // headers taken from a cartridge database
  int no_header = 0;        // records that say their header is not known
  int no_data_crc = 0;      // left out: only a headered checksum, which cannot be looked up
  int impossible_size = 0;  // entries left out: a headered entry shorter than a header
  int other_roms = 0;       // entries that are neither ".nes" nor ".unh"
  int duplicates = 0;       // the same image read again
  int conflicts = 0;        // a checksum already taken by another image: the first stays
  int names_changed = 0;    // ";" in a name, which a record cannot hold, became "_"
  int control_names = 0;    // control characters in a name (a line end, 0x1A) became "_"
  std::vector<std::string> conflict_notes;
};

struct ImportResult {
  std::string error;  // "file:line: cause" or "file: cause"; nothing else is valid then
  std::string text;   // the database, lines ended with CR LF
  ImportStats stats;
};

[[nodiscard]] ImportResult BuildDatabase(const std::vector<ImportSource>& sources);

}  // namespace kelvap
