/*
 * Writes the screens a run can end with at start-up. ShowUsage prints the banner, then the text of
 * its mode. For the help, that is two fixed pages, each followed by a PressAnyKey pause. When a
 * pause is stopped, ShowUsage returns false at once, and the rest of the help is never printed.
 * ShowOptionSummary builds an aligned option list from the single-dash forms, then prints the long
 * options. ShowVersion prints the build facts it is given. Each screen ends with a Flush.
 */
#include "run/help_screen.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "settings/cmdline.hpp"
#include "settings/long_options.hpp"

namespace kelvap {

namespace {

// The page split falls inside the entry for -sort. Its suboptions open the second page.
constexpr std::string_view kHelpPage1[] = {
    "Parameters:",
    "-b             Display PRG and CHR banks by # of blocks instead of kB",
    "-c             Calculate Checksums (CRC 32)",
    "-i             Outputs extended info if header or name are not correct",
    "-o[file]       Sends output to file (DOS 8.3 filenames for now)",
    "-ren[uscltp]   Renames ROMs to names stored in database (enables -c)",
    "                  u- Replace spaces with underscores",
    "                  s- Remove spaces completely from filename",
    "                  c- Attach country codes to end of filenames",
    "                  l- Convert ROMs to all lowercase names",
    "                  t- Places the word \"The\" at the beginning of ROM names",
    "                     instead of at the end.",
    "                  p- Use periods in appropriate ROM names (Warning: Nesticle",
    "                     will not load ROMs with extra periods in them.",
    "-rep,-repair   Repairs ROM headers with those found in database (enables -c)",
    "-res,-resize   Automatically resizes ROMs if they contain duplicate or",
    "               unused banks of data.",
    "-ips           Patches a ROM if an appropriate IPS patch is found in the",
    "               fixfiles directory.  IPS patches are named by the checksum of",
    "               the ROM they are meant to patch.",
    "-sort[mb]      Sorts ROMs into directories by region or type",
};

// Continues the -sort entry from the first page.
constexpr std::string_view kHelpPage2[] = {
    "                  m- Sorts ROMs by mapper # as well",
    "                  b- Sorts \"Bad CHR\" dumps into a CHR directory in the",
    "                     Bad Dump directory.",
    "-m#            Filter listing by mapper #",
    "-f[hvbt4]      Filter listing by mapper data",
    "                  h- Horizontal Mirroring     t- Trainer Present",
    "                  v- Vertical Mirroring       4- 4 Screen Buffer",
    "                  b- Contains SRAM (Battery backup)",
    "-u             Only display unknown ROMs (enables -c)",
    "-sub           Process all subdirecories under directories specified on path",
    "-missing[cbn]  Create a listing of missing ROMs.  If listing exists, it will be",
    "               updated.  Filename is defined in kelvap.cfg.",
    "                  c- Sort missing list by country",
    "                  b- Bare listing (Name, country codes, and checksum only)",
    "                  n- Force Kelvap to create a new missing list, even if one",
    "                     already exists (It will be overwritten.)",
    "-nobackup      Don't make backups before repairing or resizing ROMs",
    "-log           Log to kelvap.log any problems Kelvap encounters while sorting,",
    "               renaming, or repairing ROMs.",
    "-q[o]          Suppresses output to the screen (for those of you who would",
    "               prefer not to see what Kelvap is up to.)",
    "                  o- Suppresses output to the output file as well.",
    "-doall         Enables -c,-i,-ren,-repair,-resize,-sort, and -missing",
    "-h,-?,-help    Displays this screen",
};

// Printed after both pauses, behind a blank line.
constexpr std::string_view kHelpTail[] = {
    "Filename can include wildcards (*,?) anywhere inside the filename.  Long",
    "file names are allowed.  If no filename is given, (*.nes) is assumed.",
};

// Shows the prompt, waits for any key, and erases the prompt so the next line takes its row.
// Without a terminal to read a key from there is nothing to wait for, and no prompt. False when
// Ctrl+C or a stop signal ends the help instead.
bool PressAnyKey(Screen& screen) {
  // Without an interactive screen the help runs through whole, with no prompt and no wait.
  if (!screen.Interactive()) {
    return true;
  }
  screen.Write("Press any key to continue");
  // Flushed so the prompt shows before the read blocks on a key.
  screen.Flush();
  // The key is read first, and the prompt is erased whether or not the key stops the help.
  const bool stop = screen.KeyStops();
  // Back to column 1 of the prompt's row and cleared to the end. The next Line then writes over
  // the row the prompt took.
  screen.CursorTo(1, screen.CursorRow());
  screen.ClearLineEnd();
  if (stop) {
    // ShowUsage returns at once on false and skips its own final Flush, so the erase is flushed
    // here.
    screen.Flush();
    return false;
  }
  return true;
}

// Taking the array by reference keeps its length N, so one template walks pages of any size.
template <std::size_t N>
void Lines(Screen& screen, const std::string_view (&lines)[N]) {
  for (std::string_view line : lines) {
    screen.Line(line);
  }
}

}  // namespace

bool ShowUsage(Screen& screen, UsageMode mode, const std::string& fixfiles_dir,
               const std::string& download_url) {
  // The banner opens every mode.
  screen.Line(std::string("Kelvap32 ") + kVersion);
  screen.Line("");
  // Only kUsage and kHelp show the usage line; kNoPatches does not.
  if (mode == UsageMode::kUsage || mode == UsageMode::kHelp) {
    screen.Line("usage: Kelvap [parameters] pathname1 [pathname2] [pathname3] ...");
  }
  if (mode == UsageMode::kUsage) {
    screen.Line("");
    screen.Line("Type Kelvap -help for command line parameters");
    screen.Line("");
  }
  if (mode == UsageMode::kHelp) {
    Lines(screen, kHelpPage1);
    // A stopped first pause ends the help before the second page.
    if (!PressAnyKey(screen)) {
      return false;
    }
    Lines(screen, kHelpPage2);
    if (!PressAnyKey(screen)) {
      return false;
    }
    screen.Line("");
    Lines(screen, kHelpTail);
  }
  // Each branch tests a single mode, so exactly one mode's text is printed.
  if (mode == UsageMode::kNoPatches) {
    screen.Line("Kelvap is unable to locate any .ips files in");
    screen.Line(fixfiles_dir + ".");
    screen.Line("");
    screen.Line("To use the -ips command line option, you must unzip the FixFiles archive");
    screen.Line("into the above directory.  If you do not have the FixFiles archive, you can");
    screen.Line("always download the latest release from " + download_url + ".");
  }
  screen.Flush();
  return true;
}

void ShowOptionSummary(Screen& screen) {
  // Summaries start at column 21, or one space after a longer name. "  -c" is padded from 4
  // characters to 20. A name of 25 characters becomes 26, ending in one space.
  constexpr std::size_t kColumn = 20;
  screen.Line("usage: kelvap [options] [path ...]");
  screen.Line("");
  screen.Line(
      "A path is a directory ending in \"/\", a file pattern ('roms/*.nes') or a file name;");
  screen.Line("without one, *.nes in the current directory. Options may be in any letter case.");
  screen.Line("");
  screen.Line("Options:");
  for (const SingleDashForm& form : SingleDashForms()) {
    // Forms with no summary are left out of the list.
    if (form.summary.empty()) {
      continue;
    }
    // A form with no shown text is printed as ShownForm makes it.
    std::string name = "  " + (form.shown.empty() ? ShownForm(form) : std::string(form.shown));
    name.resize(std::max(kColumn, name.size() + 1), ' ');
    screen.Line(name + std::string(form.summary));
  }
  screen.Line("");
  screen.Line("Long options:");
  for (const std::string& line : LongOptionsHelp()) {
    screen.Line(line);
  }
  // Not in the long-option list, so it is written here.
  screen.Line(
      "  --                the arguments that follow are paths, even when they begin with -");
  screen.Line("");
  screen.Line("Each run that changes files keeps a journal in journal/ beside the database");
  screen.Line("(kelvap --version says where): --history lists them, --undo takes one back.");
  screen.Line("What an undo takes away is kept in journal/NAME.kept/, never removed by kelvap.");
  screen.Line("");
  // The exit codes listed here are text only; this function returns nothing.
  screen.Line("Exit codes: 0 done, 1 some image or path could not be handled, 2 bad usage or a");
  screen.Line("fatal error, 130 stopped by Esc, Ctrl+C or a signal. See kelvap(1).");
  screen.Flush();
}

void ShowVersion(Screen& screen, const VersionInfo& info) {
  screen.Line(std::string("kelvap ") + kVersion);
  screen.Line("build: " + info.build_type);
  screen.Line("CRC-32 kernel: " + info.crc_kernel);
  // data_why says why the data files are kept in data_dir.
  screen.Line("data files: " + info.data_dir + " (" + info.data_why + ")");
  // kelvap.cfg is joined to config_dir with nothing between them.
  screen.Line("configuration: " + info.config_dir + "kelvap.cfg");
  screen.Flush();
}

}  // namespace kelvap
