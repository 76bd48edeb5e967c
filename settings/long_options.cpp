/*
 * Splits the process's arguments into long options, single-dash options and paths, driven by
 * kRows. Each row names an option and, through member pointers into LongOptions, says whether it
 * is a switch, takes one value, a list of values, or a value attached after '='. ParseArguments
 * walks the arguments once and stops at the first error. For an unknown option, ClosestOption
 * suggests a match: first a single-dash stem, then the smallest edit distance. LongOptionsHelp
 * renders the same table, so --help lists the rows in table order.
 */
#include "settings/long_options.hpp"

#include <algorithm>
#include <numeric>

#include "naming/name_conversion.hpp"
#include "settings/cmdline.hpp"

namespace kelvap {

namespace {

// Fields follow LongOptionRow's order: name, value, summary, flag, values, attached, single. A row
// sets only the members its kind needs, so --json fills flag and attached while --base fills only
// single.
constexpr LongOptionRow kRows[] = {
    {"--help", "", "show this summary and end", &LongOptions::Help},
    {"--version", "", "show the version, the build and where the data files are kept",
     &LongOptions::Version},
    {"--dry-run", "", "show what the run would do and print, changing nothing on disk",
     &LongOptions::DryRun},
    {"--import", "FILE...", "build nesdbase.dat from DATs and a cartridge database", nullptr,
     &LongOptions::Import},
    {"--json", "[=FILE]", "write a JSON report (a line per image) to stdout or FILE",
     &LongOptions::Json, nullptr, &LongOptions::JsonFile},
    {"--undo", "[=N]", "take back the last run that changed files, or run N of --history",
     &LongOptions::Undo, nullptr, &LongOptions::UndoWhich},
    {"--history", "", "list the runs that changed files, the last first", &LongOptions::History},
    {"--base", "DIR", "sort into directories under DIR in this run (DIR_BASE)", nullptr, nullptr,
     nullptr, &LongOptions::Base},
    {"--verify-archives", "",
     "read every image in a .zip whole and check it against its stored CRC",
     &LongOptions::VerifyArchives},
    {"--7z-to-zip", "",
     "change images in a .7z by writing it as a .zip beside it",
     &LongOptions::SevenZipToZip},
};

constexpr std::size_t kHelpColumn = 20;

const LongOptionRow* FindRow(std::string_view name) {
  // Lookup is by lower-cased name, so "--VERSION" finds "--version"; every name in the table is
  // lower case.
  const std::string lower = LowerAscii(name);
  for (const LongOptionRow& row : kRows) {
    if (row.name == lower) {
      return &row;
    }
  }
  return nullptr;
}

std::string Unknown(std::string_view arg) {
  return "unknown option " + std::string(arg) + " (the closest option is " + ClosestOption(arg) +
         ")";
}

// Edit distance with adjacent transpositions, so "-reapir" is one step from "-repair".
std::size_t Distance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b; the first
  // column and row are the costs of deleting or inserting everything.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  std::iota(d[0].begin(), d[0].end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two swapped neighbours cost one step: "-reapir" against "-repair" takes this branch where
      // "ap" meets "pa", giving 1 instead of 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// Takes the value of a long option from "--name=value" or from the arguments that follow.
// Returns an error text, or empty.
std::string TakeValues(const LongOptionRow& row, const std::vector<std::string>& args,
                       std::size_t& i, std::string_view attached, bool has_value,
                       LongOptions& into) {
  // Values from an earlier use of the same option stay; only the count added now decides the
  // error.
  std::vector<std::string>& values = into.*row.values;
  const std::size_t before = values.size();
  if (has_value) {
    // An empty "--import=" adds nothing and so falls to the error below.
    if (!attached.empty()) {
      values.emplace_back(attached);
    }
  } else {
    // Takes the following arguments until one starts with '-', empty ones included; i moves past
    // each, so the caller's loop resumes after them.
    while (i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != '-')) {
      values.push_back(args[++i]);
    }
  }
  if (values.size() == before) {
    return "option " + std::string(row.name) + " needs " + std::string(row.value);
  }
  return "";
}

}  // namespace

std::span<const LongOptionRow> LongOptionTable() { return kRows; }

std::string ClosestOption(std::string_view arg) {
  const std::string lower = LowerAscii(arg);
  // An option's stem with a wrong tail ("-renx", "-mapper"): that option, the longest stem.
  const SingleDashForm* stem_match = nullptr;
  // Only forms with a tail qualify here; among the stems that begin the argument the longest wins,
  // so a shorter stem that prefixes it does not shadow it.
  for (const SingleDashForm& form : SingleDashForms()) {
    if (form.tail != SingleDashForm::Tail::kNone && lower.rfind(form.stem, 0) == 0 &&
        (stem_match == nullptr || form.stem.size() > stem_match->stem.size())) {
      stem_match = &form;
    }
  }
  if (stem_match != nullptr) {
    return ShownForm(*stem_match);
  }
  std::string best;
  std::size_t best_distance = SIZE_MAX;
  auto consider = [&](std::string_view name, const std::string& shown) {
    const std::size_t distance = Distance(lower, name);
    // Strict less-than keeps the first candidate on a tie, so the loop order below is the
    // tie-break: long names first for a "--" argument, single-dash forms first otherwise.
    if (distance < best_distance) {
      best_distance = distance;
      best = shown;
    }
  };
  const bool is_long = lower.rfind("--", 0) == 0;
  auto long_rows = [&] {
    for (const LongOptionRow& row : kRows) {
      consider(row.name, std::string(row.name));
    }
  };
  if (is_long) {
    long_rows();
  }
  for (const SingleDashForm& form : SingleDashForms()) {
    consider(form.stem, ShownForm(form));
  }
  if (!is_long) {
    long_rows();
  }
  return best;
}

ParsedArgs ParseArguments(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  bool only_paths = false;
  // The loop ends at the first error, so later arguments are never looked at.
  for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
    const std::string& arg = args[i];
    if (only_paths || arg.empty() || arg[0] != '-') {
      parsed.paths.push_back(arg);
    } else if (arg == "--") {
      only_paths = true;
    } else if (arg.rfind("--", 0) == 0) {
      const std::size_t equals = arg.find('=');
      // When there is no '=', find gives npos and substr takes the whole argument as the name.
      const std::string_view name = std::string_view(arg).substr(0, equals);
      const bool has_value = equals != std::string::npos;
      const std::string_view value =
          has_value ? std::string_view(arg).substr(equals + 1) : std::string_view();
      const LongOptionRow* row = FindRow(name);
      if (row == nullptr) {
        // Only the part before '=' is named, as in "unknown option --dryrun" for "--dryrun=yes".
        parsed.error = Unknown(name);
      } else if (row->single != nullptr) {
        // Without '=', the next argument is taken whatever it is, even one starting with '-';
        // "--base=" or a trailing "--base" leaves the value empty, which is an error.
        const bool next = !has_value && i + 1 < args.size();
        parsed.long_options.*(row->single) = next ? args[++i] : std::string(value);
        if ((parsed.long_options.*(row->single)).empty()) {
          parsed.error = "option " + std::string(row->name) + " needs " + std::string(row->value);
        }
      } else if (row->values != nullptr) {
        parsed.error = TakeValues(*row, args, i, value, has_value, parsed.long_options);
      } else if (row->attached != nullptr && has_value && value.empty()) {
        parsed.error = "option " + std::string(row->name) + "= needs a file name";
      } else if (row->attached != nullptr) {
        // An attached row sets its flag as well, so such a row must also name a flag.
        parsed.long_options.*(row->flag) = true;
        parsed.long_options.*(row->attached) = value;
        // "--undo 2": a run's number may follow as the next argument too.
        if (row->attached == &LongOptions::UndoWhich && !has_value && i + 1 < args.size() &&
            !args[i + 1].empty() &&
            args[i + 1].find_first_not_of("0123456789") == std::string::npos) {
          parsed.long_options.UndoWhich = args[++i];
        }
      } else if (has_value) {
        // A switch given '=' is an error even with an empty value, as in "--help=".
        parsed.error = "option " + std::string(row->name) + " takes no value";
      } else {
        parsed.long_options.*(row->flag) = true;
      }
    } else if (IsSingleDashOption(arg)) {
      parsed.options.push_back(arg);
    } else {
      parsed.error = Unknown(arg);
    }
  }
  return parsed;
}

std::vector<std::string> LongOptionsHelp() {
  std::vector<std::string> lines;
  for (const LongOptionRow& row : kRows) {
    std::string name = "  " + std::string(row.name);
    if (!row.value.empty()) {
      // An optional value ("[=FILE]") is attached to the name.
      name += (row.value.front() == '[' ? "" : " ") + std::string(row.value);
    }
    // Pads to column 20, or adds a single space once the name part reaches 20: "  --json[=FILE]"
    // is 15 characters and gets five spaces.
    name.resize(std::max(kHelpColumn, name.size() + 1), ' ');
    lines.push_back(name + std::string(row.summary));
  }
  return lines;
}

}  // namespace kelvap
