#pragma once
// Every option of a run. Options are not parsed left to right: for each known option in a fixed
// order the first matching argument counts, so later rows of the table can undo earlier ones.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvap {

class TNesCmdLine {
 public:
  // `args` are the process's arguments without the program name. The defaults are the
  // configured PARAM_REN and PARAM_MISSING letters.
  TNesCmdLine(const std::vector<std::string>& args, const std::string& ren_defaults,
              const std::string& missing_defaults);

  // Position (1-based) of the first argument matching `option` ("-m#", "-ren*", "-sub"),
  // or -1; `rest` gets the upper-cased text after the stem.
  int FindOption(const std::string& option, std::string& rest) const;

  bool Crc = false;
  bool ExtInfo = false;
  bool OutputToFile = false;
  bool Resize = false;
  bool Repair = false;
  bool SubDirs = false;
  bool UnknownOnly = false;
  bool ShowBlocks = false;
  bool Ips = false;
  bool Missing = false;
  bool MissingFull = true;
  bool MissingByCountry = false;
  bool MissingNew = false;
  bool Sort = false;
  bool SortByMapper = false;
  bool SortBadChr = false;
  bool FilterFourScreen = false;
  bool FilterBattery = false;
  bool FilterHorizontal = false;
  bool FilterTrainer = false;
  bool FilterVertical = false;
  bool Rename = false;
  bool RenCountry = false;
  bool RenLower = false;
  bool RenTheFirst = false;
  bool RenNoPeriods = true;
  bool RenNoSpaces = false;
  bool RenUnderscores = false;
  bool DbaseMode = false;
  bool Dbase2Mode = false;
  bool Quiet = false;
  bool QuietFile = false;
  bool Help = false;
  bool Log = false;
  bool NoBackup = false;
  int MapperFilter = -1;
  std::string OutputName;

 private:
  // The options in the order they are read, each group after the one before: a later option
  // may undo what an earlier one set ("-q" the extended information, "-dbase" every change).
  void ReadListingOptions();
  void ReadChangeOptions(const std::string& ren_defaults, const std::string& missing_defaults);
  void ReadOutputModes();
  void ApplyRenameLetters(const std::string& letters);
  void ApplyMissingLetters(const std::string& letters);
  std::vector<std::string> args_;
};

// One way a single-dash option may be written, for the check of unknown options and for the
// option summary of --help. The table follows the options TNesCmdLine reads.
struct SingleDashForm {
  enum class Tail { kNone, kLetters, kNumber, kName };
  std::string_view stem;     // "-ren", lower case
  Tail tail = Tail::kNone;   // what may follow the stem
  std::string_view letters;  // kLetters: the letters allowed after the stem, in any case
  std::string_view summary;  // its line in the summary; empty for a second spelling
  std::string_view shown;    // the summary's name when it is not the form itself ("-rep, -repair")
};
[[nodiscard]] std::span<const SingleDashForm> SingleDashForms();
// The form as the summary writes it: "-ren[uscltp]", "-m#", "-o[file]".
[[nodiscard]] std::string ShownForm(const SingleDashForm& form);
// True when `arg` is one of the single-dash options, letters and number included.
[[nodiscard]] bool IsSingleDashOption(std::string_view arg);

// Reads a whole number as "-m#" does: blanks, then a sign and decimal digits, or "$", "X" or
// "0X" and hex digits. False when the text is not such a number or leaves the 32-bit range.
[[nodiscard]] bool ParseWholeNumber(const std::string& text, int& value);

}  // namespace kelvap
