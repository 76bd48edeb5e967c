#pragma once
// Kelvap's own long options ("--help", "--version", ...), taken out of the arguments before the
// single-dash options are read, so they never change what those mean. Every other argument that
// begins with "-" must be a single-dash option: a misspelled option stops the run before
// anything is read or changed. A new long option is one row of the table in long_options.cpp
// and, when it is more than a switch, one field of LongOptions.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvap {

// What the long options of a run ask for.
struct LongOptions {
  bool Help = false;
  bool Version = false;
  bool DryRun = false;  // the run over an overlay of the disk that keeps every change in memory
  std::vector<std::string> Import;  // catalogue files to build the database from
  bool Json = false;                // the JSON report
  std::string JsonFile;             // its file; empty or "-": standard output
  bool Undo = false;                // take back a run from its journal
  std::string UndoWhich;            // its number in --history; empty: the last
  bool History = false;             // list the journaled runs
  std::string Base;                 // the base of the sort directories for this run
  bool VerifyArchives = false;      // every archived image read whole and checked
  bool SevenZipToZip = false;       // a 7z that a change must rewrite becomes a zip beside it
};

struct LongOptionRow {
  std::string_view name;     // "--version"
  std::string_view value;    // what follows: "" for a switch, "FILE..." for one or more values
  std::string_view summary;  // its line in --help
  bool LongOptions::*flag = nullptr;                        // a switch sets this
  std::vector<std::string> LongOptions::*values = nullptr;  // values are appended here
  // A switch whose value may follow "=" only (never the next argument, which stays a path).
  std::string LongOptions::*attached = nullptr;
  // One value, after "=" or as the next argument ("--base DIR").
  std::string LongOptions::*single = nullptr;
};

// The rows in the order --help lists them.
[[nodiscard]] std::span<const LongOptionRow> LongOptionTable();

struct ParsedArgs {
  LongOptions long_options;
  std::vector<std::string> options;  // the single-dash options, in their order
  std::vector<std::string> paths;    // everything else, in order; after "--" every argument
  std::string error;                 // a usage error; nothing else is meaningful then
};

// Splits the process's arguments (without the program name). A long option that takes values
// takes "--name=value" or the arguments after it up to the next one beginning with "-"; one whose
// value is optional ("--json[=FILE]") takes it only after "=".
// An unknown option, a switch given a value, or a value option given none is an error naming
// the argument and the closest option.
[[nodiscard]] ParsedArgs ParseArguments(const std::vector<std::string>& args);

// The option closest to `arg` by edit distance, long and single-dash alike, as --help shows it.
[[nodiscard]] std::string ClosestOption(std::string_view arg);

// Lines of --help for the long options: name and value in a column, then the summary.
[[nodiscard]] std::vector<std::string> LongOptionsHelp();

}  // namespace kelvap
