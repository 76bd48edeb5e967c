// Reading, writing and resolving "kelvap.cfg".

#include "settings/config.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <utility>

#include "files/atomic_file.hpp"
#include "files/byte_file.hpp"
#include "files/fatal_io_error.hpp"
#include "files/path_list.hpp"
#include "files/platform_fs.hpp"
#include "naming/name_conversion.hpp"

namespace kelvap {

namespace {

constexpr std::size_t kMaxLetters = 10;
constexpr char kCmdLineKey[] = "CMDLINE";
constexpr char kFileName[] = "kelvap.cfg";

enum class Kind { kDir, kFlag, kLetters, kFileName, kText };

// One key of the file. The table is in the order of a new file; `group` starts a group that a
// new file sets apart with an empty line, and keys that are not `written` are only read.
struct Key {
  const char* name;
  Kind kind;
  std::string Settings::*text;
  bool Settings::*flag;
  bool group;
  bool written;
};

constexpr Key Dir(const char* name, std::string Settings::*field, bool group = false) {
  return {name, Kind::kDir, field, nullptr, group, true};
}
constexpr Key Flag(const char* name, bool Settings::*field, bool group = false,
                   bool written = true) {
  return {name, Kind::kFlag, nullptr, field, group, written};
}

const Key kKeys[] = {
    Dir("DIR_BASE", &Settings::DIR_BASE),
    Dir("DIR_ASIA", &Settings::DIR_ASIA),
    Dir("DIR_BACKUP", &Settings::DIR_BACKUP),
    Dir("DIR_BAD", &Settings::DIR_BAD),
    Dir("DIR_DUPLICATES", &Settings::DIR_DUPLICATES),
    Dir("DIR_EUROPE", &Settings::DIR_EUROPE),
    Dir("DIR_GAMEHACKS", &Settings::DIR_GAMEHACKS),
    Dir("DIR_HACKED", &Settings::DIR_HACKED),
    Dir("DIR_JAPAN", &Settings::DIR_JAPAN),
    Dir("DIR_MAPHACKS", &Settings::DIR_MAPHACKS),
    Dir("DIR_NORTHAMERICA", &Settings::DIR_NORTHAMERICA),
    Dir("DIR_OTHER", &Settings::DIR_OTHER),
    Dir("DIR_PC10", &Settings::DIR_PC10),
    Dir("DIR_PD", &Settings::DIR_PD),
    Dir("DIR_PIRATE", &Settings::DIR_PIRATE),
    Dir("DIR_TRANS", &Settings::DIR_TRANS),
    Dir("DIR_UNKNOWN", &Settings::DIR_UNKNOWN),
    Dir("DIR_VS", &Settings::DIR_VS),
    Dir("DIR_FIXFILES", &Settings::DIR_FIXFILES, true),
    Dir("DIR_SAVESTATES", &Settings::DIR_SAVESTATES),
    Dir("DIR_PATCHES", &Settings::DIR_PATCHES),
    Flag("MOVE_BAD", &Settings::MOVE_BAD, true),
    Flag("MOVE_HACKED", &Settings::MOVE_HACKED),
    Flag("MOVE_PIRATE", &Settings::MOVE_PIRATE),
    Flag("SORT_TRANS", &Settings::SORT_TRANS),
    Flag("SORT_UNLICENSED", &Settings::SORT_UNLICENSED),
    Flag("MISSING_BAD", &Settings::MISSING_BAD, true),
    Flag("MISSING_HACKED", &Settings::MISSING_HACKED),
    Flag("MISSING_PIRATE", &Settings::MISSING_PIRATE),
    Flag("SMGH", &Settings::SMGH, false, false),
    Flag("SMTR", &Settings::SMTR, false, false),
    {"FILE_MISSING", Kind::kFileName, &Settings::FILE_MISSING, nullptr, true, true},
    Flag("SHORT_NAMES", &Settings::SHORT_NAMES),
    Flag("JOLIET", &Settings::JOLIET),
    Flag("TAG_UNLICENSED", &Settings::TAG_UNLICENSED),
    {"PARAM_MISSING", Kind::kLetters, &Settings::PARAM_MISSING, nullptr, true, true},
    {"PARAM_REN", Kind::kLetters, &Settings::PARAM_REN, nullptr, false, true},
    Flag("NO_BACKUP", &Settings::NO_BACKUP),
    // Read, never written: a new file keeps its defaults.
    {"JOURNALS", Kind::kText, &Settings::JOURNALS, nullptr, false, false},
    // The download address of the missing-patches screen: read, never written.
    {"FIXFILES_URL", Kind::kText, &Settings::FIXFILES_URL, nullptr, false, false},
};

// A configuration written on Windows names directories with "\", one written elsewhere with
// "/": both are read as this platform's separator.
[[nodiscard]] std::string NativeSeparators(std::string value) {
  std::replace_if(
      value.begin(), value.end(), [](char c) { return c == '/' || c == '\\'; }, PathSeparator());
  return value;
}

[[nodiscard]] std::string AsDirectory(std::string value) {
  value = NativeSeparators(std::move(value));
  if (!value.empty() && value.back() != '/' && value.back() != PathSeparator()) {
    value += PathSeparator();
  }
  return value;
}

// Stores one key's value; unknown keys are ignored.
void StoreValue(Settings& settings, const std::string& key, std::string value) {
  const Key* found =
      std::find_if(std::begin(kKeys), std::end(kKeys), [&](const Key& k) { return key == k.name; });
  if (found == std::end(kKeys)) {
    return;
  }
  switch (found->kind) {
    case Kind::kDir:
      settings.*found->text = AsDirectory(std::move(value));
      break;
    case Kind::kFlag:
      settings.*found->flag = IsTrue(value);
      break;
    case Kind::kLetters:
      value = UpperAscii(value);
      value.resize(std::min(value.size(), kMaxLetters));
      settings.*found->text = std::move(value);
      break;
    case Kind::kFileName:
      settings.*found->text = NativeSeparators(std::move(value));
      break;
    case Kind::kText:
      settings.*found->text = std::move(value);
      break;
  }
}

// The start-up directory stands in for the current directory, so the result does not depend
// on where the process happens to be when the settings are resolved.
[[nodiscard]] std::string ResolveDir(const std::string& value, const std::string& base,
                                     const std::string& start_dir) {
  const std::string start = AsDirectory(start_dir);
  if (value.empty()) {
    return DirOf(start, "");
  }
  // DirOf takes the last name as a file name: the value must end in a separator.
  const std::string dir = AsDirectory(value);
  if (dir.front() == '.') {
    return DirOf(start + dir, "");
  }
  return DirOf(dir, base);
}

// Only where nothing has the name: neither a file of the user's nor a link is ever replaced,
// and a crash leaves no part of the file.
void WriteDefaultFile(const Settings& settings, const std::string& path) {
  AtomicFile file(path);
  int code = file.Open();
  if (code == 0) {
    file.Write(DefaultConfigText(settings));
    code = file.Commit({}, AtomicFile::Place::kNeverReplacing);
  }
  if (code != 0) {
    throw FatalIoError(path, code);
  }
}

}  // namespace

void ParseConfig(Settings& settings, std::string_view text) {
  // A 0x1A character ends a text file.
  text = text.substr(0, text.find('\x1A'));
  bool unquote = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    line = StripComments(std::move(line));
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      continue;
    }
    const std::string key = UpperAscii(TrimQuotes(std::string_view(line).substr(0, equals), true));
    // From a CMDLINE line on, values keep their quotes.
    if (key == kCmdLineKey) {
      unquote = false;
    }
    StoreValue(settings, key, TrimQuotes(std::string_view(line).substr(equals + 1), unquote));
  }
}

std::string DefaultConfigText(const Settings& settings) {
  std::string text;
  for (const Key& k : kKeys) {
    if (!k.written) {
      continue;
    }
    if (k.group) {
      text += "\r\n";
    }
    // Directories are written with this platform's separator.
    const std::string value = k.kind == Kind::kFlag  ? (settings.*k.flag ? "TRUE" : "FALSE")
                              : k.kind == Kind::kDir ? NativeSeparators(settings.*k.text)
                                                     : settings.*k.text;
    text += std::string(k.name) + " = " + value + "\r\n";
  }
  return text;
}

void ResolveDirs(Settings& settings, const std::string& data_dir, const std::string& start_dir) {
  settings.DIR_BASE = ResolveDir(settings.DIR_BASE, data_dir, start_dir);
  std::string Settings::*const under_base[] = {
      &Settings::DIR_ASIA,         &Settings::DIR_BACKUP,  &Settings::DIR_BAD,
      &Settings::DIR_DUPLICATES,   &Settings::DIR_EUROPE,  &Settings::DIR_GAMEHACKS,
      &Settings::DIR_HACKED,       &Settings::DIR_JAPAN,   &Settings::DIR_MAPHACKS,
      &Settings::DIR_NORTHAMERICA, &Settings::DIR_OTHER,   &Settings::DIR_PC10,
      &Settings::DIR_PD,           &Settings::DIR_PIRATE,  &Settings::DIR_REPAIR,
      &Settings::DIR_TRANS,        &Settings::DIR_UNKNOWN, &Settings::DIR_VS,
  };
  for (std::string Settings::*field : under_base) {
    settings.*field = ResolveDir(settings.*field, settings.DIR_BASE, start_dir);
  }
  // Companion and patch directories belong to the program, not to the sorted collection;
  // an empty one stays empty (switched off).
  for (std::string Settings::*field :
       {&Settings::DIR_SAVESTATES, &Settings::DIR_PATCHES, &Settings::DIR_FIXFILES}) {
    if (!(settings.*field).empty()) {
      settings.*field = ResolveDir(settings.*field, data_dir, start_dir);
    }
  }
}

void LoadConfig(Settings& settings, const std::string& config_dir, const std::string& data_dir,
                const std::string& start_dir, const std::string& base) {
  const std::string path = config_dir + kFileName;
  ByteFile file;
  const int code = file.Open(path, ByteFile::Mode::kRead, ByteFile::Links::kRefuse);
  if (code == ENOENT) {
    // No file yet: the user gets an editable one, and the built-in values hold.
    WriteDefaultFile(settings, path);
  } else if (code != 0) {
    // The user's settings are there but cannot be read (or a link stands at the name): running
    // on defaults would sort and rename by settings the user did not choose.
    throw FatalIoError(path, code);
  } else {
    std::string text(file.Size(), '\0');
    text.resize(file.Read(text.data(), text.size()));
    file.Close();
    ParseConfig(settings, text);
  }
  if (!base.empty()) {
    settings.DIR_BASE = IsAbsolutePath(base) ? base : AsDirectory(start_dir) + base;
  }
  ResolveDirs(settings, data_dir, start_dir);
}

}  // namespace kelvap
