#pragma once
// The road of one image: header, filters, checksums and lookup, resize and patch, judgement,
// listing line, repair, rename, extended information, sort, seen mark.

#include "run/run_state.hpp"

namespace kelvap {

// Processes the file `name` of the directory in hand (rs.CurDir).
void ProcessImage(RunState& rs, const std::string& name);

// The database line of "-dbase" (the database file's fields) or "-dbase2" (comma-separated,
// texts quoted).
enum class DbaseForm { kFields, kQuoted };
[[nodiscard]] std::string DatabaseLine(const TNesHdr& hdr, const std::string& file_crc,
                                       const std::string& prg_crc, const std::string& base_name,
                                       DbaseForm form);

// The mark appended to the database's line in the extended information.
[[nodiscard]] std::string ProblemMark(const TNesCmdLine& cmd, const ImageWork& w);

}  // namespace kelvap
