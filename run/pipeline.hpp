#pragma once
// The road of one image: header, filters, checksums and lookup, resize and patch, judgement,
// listing line, repair, rename, extended information, sort, seen mark.

#include "run/run_state.hpp"

namespace kelvap {

// Processes the file `name` of the directory in hand (rs.CurDir).
void ProcessImage(RunState& rs, const std::string& name);
// Takes the images inside the archive `name` of the current directory, entry by entry: those
// whose names match the current pattern, or with `every_entry` all of them (the pattern named
// the archive itself). Problems of the archive or an entry are reported and change nothing.
void ProcessArchive(RunState& rs, const std::string& name, bool every_entry);

// The database line of "-dbase" (the database file's fields) or "-dbase2" (comma-separated,
// texts quoted).
enum class DbaseForm { kFields, kQuoted };
[[nodiscard]] std::string DatabaseLine(const TNesHdr& hdr, const std::string& file_crc,
                                       const std::string& prg_crc, const std::string& base_name,
                                       DbaseForm form);

// The mark appended to the database's line in the extended information.
[[nodiscard]] std::string ProblemMark(const TNesCmdLine& cmd, const ImageWork& w);

}  // namespace kelvap
