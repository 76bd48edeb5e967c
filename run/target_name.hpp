#pragma once
// The name a known image should have, and whether its file name and header agree with the
// database.

#include <string>

#include "database/nes_database.hpp"
#include "run/run_state.hpp"
#include "settings/cmdline.hpp"
#include "settings/config.hpp"

namespace kelvap {

// Loads the matched record into w.TargetName and w.DbHdr, copies its tags into w.FileHdr, sets
// the kind flags, and judges header (HeaderOk) and name (NameOk) against `cur_file`.
void DeriveNames(const Database& db, const TNesCmdLine& cmd, const Settings& settings,
                 const std::string& cur_file, ImageWork& w);

}  // namespace kelvap
