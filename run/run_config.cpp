/*
 * Builds a run's fixed configuration from the command-line options and the settings loaded for the
 * start directory. The listing, log and backup choices all derive from these two sources.
 */
#include "run/run_config.hpp"

#include <utility>

namespace kelvap {

namespace {

// Narrower names with -c leave room for the checksum columns.
constexpr int kNameWidthWithCrc = 40;
constexpr int kNameWidthPlain = 55;

}  // namespace

RunConfig MakeRunConfig(const std::vector<std::string>& options, const DataHome& home,
                        const std::string& start_dir, const std::string& base) {
  Settings settings;
  LoadConfig(settings, home.config_dir, home.data_dir, start_dir, base);
  TNesCmdLine cmd(options, settings.PARAM_REN, settings.PARAM_MISSING);
  // Either the command-line flag or the setting alone turns backups off.
  const Backup backup = cmd.NoBackup || settings.NO_BACKUP ? Backup::kNone : Backup::kKeep;
  // Without -o the listing is written to output.txt in the start directory, beside kelvap.log.
  const std::string output_name = cmd.OutputName.empty() ? "output.txt" : cmd.OutputName;
  const int name_width = cmd.Crc ? kNameWidthWithCrc : kNameWidthPlain;
  const Columns columns = cmd.Crc ? Columns::kHeaderAndRegion : Columns::kHeader;
  const SizeUnit sizes = cmd.ShowBlocks ? SizeUnit::kBanks : SizeUnit::kKilobytes;
  return RunConfig{start_dir,
                   home.data_dir,
                   std::move(settings),
                   std::move(cmd),
                   start_dir + output_name,
                   start_dir + "kelvap.log",
                   backup,
                   name_width,
                   columns,
                   sizes};
}

}  // namespace kelvap
