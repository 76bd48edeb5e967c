#include "run/help_screen.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/terminal.hpp"
#include "run/emit.hpp"
#include "settings/cmdline.hpp"
#include "settings/long_options.hpp"

namespace kelvap {

namespace {

constexpr int kCtrlC = 3;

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

constexpr std::string_view kHelpTail[] = {
    "Filename can include wildcards (*,?) anywhere inside the filename.  Long",
    "file names are allowed.  If no filename is given, (*.nes) is assumed.",
};

// Shows the prompt, waits for any key, and erases the prompt so the next line takes its row.
// Without a terminal to read a key from there is nothing to wait for, and no prompt. False when
// Ctrl+C or a stop signal ends the help instead.
bool PressAnyKey() {
  if (!console::Interactive()) {
    return true;
  }
  Screen("Press any key to continue");
  console::Flush();
  const int key = console::GetKey();
  console::CursorTo(1, console::CursorRow());
  console::ClearLineEnd();
  if (key == kCtrlC || console::StopRequested()) {
    console::Flush();
    return false;
  }
  return true;
}

template <std::size_t N>
void Lines(const std::string_view (&lines)[N]) {
  for (std::string_view line : lines) {
    ScreenLine(line);
  }
}

}  // namespace

bool ShowUsage(UsageMode mode, const std::string& fixfiles_dir, const std::string& download_url) {
  ScreenLine(std::string("Kelvap32 ") + kVersion);
  ScreenLine("");
  if (mode == UsageMode::kUsage || mode == UsageMode::kHelp) {
    ScreenLine("usage: Kelvap [parameters] pathname1 [pathname2] [pathname3] ...");
  }
  if (mode == UsageMode::kUsage) {
    ScreenLine("");
    ScreenLine("Type Kelvap -help for command line parameters");
    ScreenLine("");
  }
  if (mode == UsageMode::kHelp) {
    Lines(kHelpPage1);
    if (!PressAnyKey()) {
      return false;
    }
    Lines(kHelpPage2);
    if (!PressAnyKey()) {
      return false;
    }
    ScreenLine("");
    Lines(kHelpTail);
  }
  if (mode == UsageMode::kNoPatches) {
    ScreenLine("Kelvap is unable to locate any .ips files in");
    ScreenLine(fixfiles_dir + ".");
    ScreenLine("");
    ScreenLine("To use the -ips command line option, you must unzip the FixFiles archive");
    ScreenLine("into the above directory.  If you do not have the FixFiles archive, you can");
    ScreenLine("always download the latest release from " + download_url + ".");
  }
  console::Flush();
  return true;
}

void ShowOptionSummary() {
  constexpr std::size_t kColumn = 20;
  ScreenLine("usage: kelvap [options] [path ...]");
  ScreenLine("");
  ScreenLine(
      "A path is a directory ending in \"/\", a file pattern ('roms/*.nes') or a file name;");
  ScreenLine("without one, *.nes in the current directory. Options may be in any letter case.");
  ScreenLine("");
  ScreenLine("Options:");
  for (const SingleDashForm& form : SingleDashForms()) {
    if (form.summary.empty()) {
      continue;
    }
    std::string name = "  " + (form.shown.empty() ? ShownForm(form) : std::string(form.shown));
    name.resize(std::max(kColumn, name.size() + 1), ' ');
    ScreenLine(name + std::string(form.summary));
  }
  ScreenLine("");
  ScreenLine("Long options:");
  for (const std::string& line : LongOptionsHelp()) {
    ScreenLine(line);
  }
  ScreenLine(
      "  --                the arguments that follow are paths, even when they begin with -");
  ScreenLine("");
  ScreenLine("Exit codes: 0 done, 1 some image or path could not be handled, 2 bad usage or a");
  ScreenLine("fatal error, 130 stopped by Esc, Ctrl+C or a signal. See kelvap(1).");
  console::Flush();
}

void ShowVersion(const VersionInfo& info) {
  ScreenLine(std::string("kelvap ") + kVersion);
  ScreenLine("build: " + info.build_type);
  ScreenLine("CRC-32 kernel: " + info.crc_kernel);
  ScreenLine("data files: " + info.data_dir + " (" + info.data_why + ")");
  ScreenLine("configuration: " + info.config_dir + "kelvap.cfg");
  console::Flush();
}

}  // namespace kelvap
