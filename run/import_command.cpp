/*
 * Reads each named catalogue file whole, hands all of them to BuildDatabase, and replaces
 * nesdbase.dat in the home directory with the result, keeping the old file as a backup. Every file
 * is read before anything is built, so one unreadable file stops the import early. Each refusal
 * goes through Refuse, which prints the cause and a line saying the target is unchanged, then
 * returns 1. A successful write prints the target line, then Report's table of counts and the
 * elapsed time, and returns 0.
 */
#include "run/import_command.hpp"

#include <chrono>
#include <cstdio>

#include "database/dat_import.hpp"
#include "files/fatal_io_error.hpp"
#include "files/file_system.hpp"
#include "files/replace_file.hpp"
#include "naming/printable_text.hpp"

namespace kelvap {

namespace {

constexpr int kExitRefused = 1;

int Refuse(Screen& screen, const std::string& cause, const std::string& target) {
  // Causes quote the catalogue's own text, which may hold control characters.
  screen.Error(PrintableText(cause));
  screen.Error(PrintableText("nothing written; " + target + " is unchanged"));
  return kExitRefused;
}

// Pads the label with spaces to 34 characters so all counts start in one column; resize would cut
// a longer label to 34. For example, "Games read:" has 11 characters, so it gets 23 spaces before
// the count. The note, when given, follows after two spaces in parentheses.
std::string Row(const std::string& label, int count, const std::string& note = "") {
  std::string text = label;
  text.resize(34, ' ');
  text += std::to_string(count);
  if (!note.empty()) {
    text += "  (" + note + ")";
  }
  return text;
}

// Rows for counts that are usually zero (cartridges, stated headers, impossible sizes, other
// entries, changed names) appear only when positive; the others always appear, even at zero.
void Report(Screen& screen, const ImportStats& s, double milliseconds) {
  screen.Line(
      Row("Games read:", s.games,
          std::to_string(s.roms) + " rom entries, " + std::to_string(s.images) + " images"));
  if (s.cartridges > 0) {
    screen.Line(Row("Cartridge entries read:", s.cartridges));
  }
  screen.Line(Row("Records written:", s.records));
  if (s.stated > 0) {
    screen.Line(Row("Headers stated by the DAT:", s.stated));
  }
  screen.Line(Row("Headers recovered:", s.recovered, "exact, from the two checksums"));
  screen.Line(Row("Headers from the cartridge DB:", s.from_cartridges));
  screen.Line(Row("Records with no known header:", s.no_header,
                  "identified and named; -rep leaves them alone"));
  screen.Line(Row("Left out, no headerless crc:", s.no_data_crc,
                  "images are looked up by the crc of their data"));
  if (s.impossible_size > 0) {
    screen.Line(Row("Left out, impossible size:", s.impossible_size,
                    "headered entries shorter than a header"));
  }
  screen.Line(Row("Duplicates dropped:", s.duplicates, "the same entry read again"));
  screen.Line(Row("Conflicts dropped:", s.conflicts, "crc already taken, the first kept"));
  // Each conflict note follows the conflicts row, indented by two spaces and made printable
  // because it may quote catalogue text.
  for (const std::string& note : s.conflict_notes) {
    screen.Line(PrintableText("  " + note));
  }
  if (s.other_roms > 0) {
    screen.Line(Row("Other entries passed over:", s.other_roms, "neither .nes nor .unh"));
  }
  if (s.names_changed > 0) {
    screen.Line(Row("Names with \";\" written with \"_\":", s.names_changed));
  }
  if (s.control_names > 0) {
    screen.Line(Row("Names with control characters:", s.control_names, "written with \"_\""));
  }
  char took[64];
  // %.0f rounds to whole milliseconds; snprintf cuts the text rather than overrun the buffer.
  std::snprintf(took, sizeof took, "Finished in %.0f ms", milliseconds);
  screen.Line(took);
}

}  // namespace

int RunImport(Screen& screen, const std::vector<std::string>& files, const std::string& home_dir) {
  // The clock starts before any file is read, so the reported time covers reading, building and
  // writing.
  const auto start = std::chrono::steady_clock::now();
  const std::string target = home_dir + "nesdbase.dat";
  std::vector<ImportSource> sources;
  for (const std::string& file : files) {
    ImportSource source{file, {}};
    // Files are read in the order given; the first failure names that file and its system error.
    if (const FileResult read = ReadWholeFile(file, source.text); !read.ok()) {
      return Refuse(screen, file + ": " + SystemErrorText(read.code()), target);
    }
    sources.push_back(std::move(source));
  }
  const ImportResult result = BuildDatabase(sources);
  if (!result.error.empty()) {
    return Refuse(screen, result.error, target);
  }
  // A build with no error but no records is refused as well, so an existing database is never
  // replaced by an empty one.
  if (result.stats.records == 0) {
    return Refuse(screen, "no record could be made from the given files", target);
  }
  // Checked before the replace, because afterwards the target always exists; it only decides
  // whether the success line mentions the backup.
  const bool had_old = ActiveFileSystem().IdentityOf(target).has_value();
  if (const FileResult written = ReplaceKeepingBackup(target, result.text, target + ".bak");
      !written.ok()) {
    return Refuse(screen, "cannot write " + target + ": " + SystemErrorText(written.code()),
                  target);
  }
  // A duration of double milliseconds turns the steady_clock ticks into a fractional count.
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  screen.Line("Wrote " + target + (had_old ? ", the old one kept as nesdbase.dat.bak" : ""));
  Report(screen, result.stats, took.count());
  return 0;
}

}  // namespace kelvap
