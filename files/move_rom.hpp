#pragma once
// The one operation that renames or moves an image or backup file, and the renaming of an
// image's companion files (save states, patches).

#include <iosfwd>
#include <string>

#include "files/canonical_dirs.hpp"

namespace kelvap {

struct MoveEnv {
  std::string start_dir;       // relative destinations are taken against it; ends in a separator
  std::string current_dir;     // where the source lies; ends in a separator
  std::string duplicates_dir;  // DIR_DUPLICATES
  // The run's resolved directories; without them each move resolves its own.
  CanonicalDirs* dirs = nullptr;
};

// The names a move's failure line gives: the directories as expanded, the source's name and
// the name asked for (before numbering or another name tried); after a diversion, the
// destination directory is the duplicates directory.
struct MoveNames {
  std::string src_dir;
  std::string src_name;
  std::string dst_dir;
  std::string dst_name;
};

// What a move came to. On every kind but kMoved the source stays where it was.
class [[nodiscard]] MoveResult {
 public:
  enum class Kind {
    kMoved,        // path(): where the file is now (numbered, under another name, or diverted)
    kSameFile,     // source and destination are one file: nothing to do
    kNameHeld,     // path(): another file holds the name; the caller compares it and goes on
    kNoDirectory,  // refused: the destination directory cannot be made; code() tells why
    kNameTaken,    // refused: the name is held by another image
    kSystemError,  // code(): the system's error (also a full disk of a copy across)
  };

  MoveResult(Kind kind, std::string path, int code, MoveNames names)
      : kind_(kind), path_(std::move(path)), code_(code), names_(std::move(names)) {}

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool moved() const { return kind_ == Kind::kMoved; }
  // A refusal or a system error: what a run reports as a failed move.
  [[nodiscard]] bool failed() const {
    return kind_ == Kind::kNoDirectory || kind_ == Kind::kNameTaken || kind_ == Kind::kSystemError;
  }
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] int code() const { return code_; }
  [[nodiscard]] const MoveNames& names() const { return names_; }

 private:
  Kind kind_;
  std::string path_;
  int code_;
  MoveNames names_;
};

// "moved", "same file", ..., for test messages.
std::ostream& operator<<(std::ostream& out, MoveResult::Kind kind);

// One move of `src` (relative to env.current_dir) to `dst`: a directory ending in a separator
// (the file keeps its name) or a directory and a new name; a relative `dst` is taken against
// env.start_dir. Missing directories are created. No existing file is ever replaced. Across
// file systems the file is copied to a temporary file, flushed, checked, renamed into place,
// and only then is the source deleted. A moved file gets the current time. Two names of one
// file are kSameFile, except that a change of letter case alone is carried out.
//
// At a name another file holds, kNumber takes the first free numbered name (".ne1" ... ".ne9",
// ".n10" ...); kAsk stops with kNameHeld, and the caller, having compared the file there, goes
// on with Divert, TryName or Refuse. A name taken meanwhile is numbered in every case.
class RomMove {
 public:
  enum class OnTaken { kNumber, kAsk };

  RomMove(const MoveEnv& env, const std::string& src, const std::string& dst, OnTaken on_taken);

  MoveResult Start();
  // After kNameHeld: the file is a second copy and goes into the duplicates directory under the
  // name asked for (numbered there); kSameFile when it already is that file.
  MoveResult Divert();
  // After kNameHeld: `name` in the destination directory instead; refused when that is a name
  // of the source itself, kNameHeld again when another file holds it.
  MoveResult TryName(const std::string& name);
  // After kNameHeld: the move is refused, the name being held by another image.
  MoveResult Refuse();

 private:
  bool Made(const std::string& dir);
  bool OneEntry();
  MoveResult RenameSameFile();
  MoveResult Place();
  MoveResult Finish(int code);
  MoveResult Result(MoveResult::Kind kind, std::string path = {}, int code = 0) const;
  std::string Canonical(const std::string& dir);

  MoveEnv env_;
  CanonicalDirs own_dirs_;
  OnTaken on_taken_;
  std::string src_dir_;
  std::string src_name_;
  std::string dst_dir_;   // as expanded; the duplicates directory after a diversion
  std::string dst_name_;  // the name asked for, before numbering or another name
  std::string src_path_;
  std::string dst_path_;
  bool dst_free_ = false;  // nothing was at dst_path_ when Start looked
  int dir_error_ = 0;      // why the destination directory could not be made
};

// A move that numbers a taken name (never kNameHeld).
MoveResult MoveRom(const MoveEnv& env, const std::string& src, const std::string& dst);

// Renames every normal file in `dir` whose name is the base name of `rom_file` (without its
// extension) followed by a period and any extension, to `new_base` with that file's own last
// extension. Failures, taken names included, are passed over file by file.
void RenameCompanions(const std::string& rom_file, const std::string& new_base,
                      const std::string& dir);

// The name `name` numbered for the n-th attempt: the last character replaced by n for n up to
// 9, the last two by n from 10 on.
[[nodiscard]] std::string NumberedName(const std::string& name, int n);

}  // namespace kelvap
