#include "files/move_rom.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "files/atomic_file.hpp"
#include "files/byte_file.hpp"
#include "files/directory_flush.hpp"
#include "files/fatal_io_error.hpp"
#include "files/file_system.hpp"
#include "files/name_sort.hpp"
#include "files/path_list.hpp"
#include "files/platform_fs.hpp"
#include "files/temp_file.hpp"
#include "naming/name_conversion.hpp"

namespace kelvap {

namespace {

// Numbered names tried before a move gives up on a destination that stays taken.
constexpr int kMaxNumbers = 100000;

bool Exists(const std::string& path) { return ActiveFileSystem().EntryExists(path); }

// Returns 0 when `dir` is a directory afterwards, else the system's error code.
int MakeDirs(const std::string& dir) { return ActiveFileSystem().MakeDirectories(dir); }

// The same name, or two names of one file (identity where both exist). A link is a file of its
// own, never the file it leads to.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) {
    return true;
  }
  const auto id_b = ActiveFileSystem().EntryIdentityOf(b);
  return id_b && ActiveFileSystem().EntryIdentityOf(a) == id_b;
}

// Whether `path`, a second name of a file, is only another spelling of its one directory entry
// (a file system that ignores letter case), and not a hard link listed under its own name.
bool OnlyAnotherSpelling(const std::string& path) {
  const std::string dir = DirPartOf(path);
  const std::string name = path.substr(dir.size());
  const std::vector<DirEntry> entries = ActiveFileSystem().ListDirectory(dir);
  return std::none_of(entries.begin(), entries.end(),
                      [&name](const DirEntry& entry) { return entry.name == name; });
}

// Changes the letter case of a name on a file system that ignores it, through a free temporary
// name, so that no rename replaces anything; on failure the file keeps its old name.
int ChangeCase(const std::string& from, const std::string& to) {
  std::string temp;
  int code = EEXIST;
  for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
    temp = TempName(DirPartOf(to));
    code = ActiveFileSystem().RenameNoReplace(from, temp);
  }
  if (code != 0) {
    return code;
  }
  code = ActiveFileSystem().RenameNoReplace(temp, to);
  if (code != 0) {
    (void)ActiveFileSystem().RenameNoReplace(temp, from);
  }
  return code;
}

bool SameContent(const std::string& a, const std::string& b) {
  ByteFile fa;
  ByteFile fb;
  if (fa.Open(a, ByteFile::Mode::kRead) != 0 || fb.Open(b, ByteFile::Mode::kRead) != 0 ||
      fa.Size() != fb.Size()) {
    return false;
  }
  std::vector<char> ba(32768);
  std::vector<char> bb(32768);
  for (;;) {
    const std::size_t na = fa.Read(ba.data(), ba.size());
    const std::size_t nb = fb.Read(bb.data(), bb.size());
    if (na != nb ||
        !std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(na), bb.begin())) {
      return false;
    }
    if (na == 0) {
      return true;
    }
  }
}

// Moves to another file system: a checked copy is put in place under `dst`, never replacing a
// file, and the source is deleted only then.
int CopyAcross(const std::string& src, const std::string& dst) {
  int code = 0;
  try {
    AtomicFile copy(dst);
    code = FillFrom(src, copy, [](ByteFile& in, ByteFile& out) { CopyBytes(in, out); });
    if (code != 0) {
      return code;
    }
    code = SameContent(src, copy.temp_path()) ? 0 : EIO;
    if (code == 0) {
      code = copy.Commit({}, AtomicFile::Place::kNeverReplacing);
    }
  } catch (const FatalIoError& error) {
    // A full disk or an unreadable source fails this move only; the source stays.
    code = error.code() != 0 ? error.code() : EIO;
  }
  if (code == 0) {
    // A source that cannot be deleted leaves the image twice, never lost.
    (void)ActiveFileSystem().DeleteFile(src);
  }
  return code;
}

int MoveFile(const std::string& src, const std::string& dst) {
  const int code = ActiveFileSystem().RenameNoReplace(src, dst);
  return code == EXDEV ? CopyAcross(src, dst) : code;
}

}  // namespace

RomMove::RomMove(const MoveEnv& env, const std::string& src, const std::string& dst,
                 OnTaken on_taken)
    : env_(env), on_taken_(on_taken) {
  SplitResult s = SplitPath(src, env.current_dir);
  SplitResult d = SplitPath(dst, env.start_dir);
  src_dir_ = std::move(s.dir);
  src_name_ = std::move(s.name);
  dst_dir_ = std::move(d.dir);
  dst_name_ = d.name.empty() ? src_name_ : std::move(d.name);
  src_path_ = Canonical(src_dir_) + src_name_;
}

MoveResult RomMove::Start() {
  if (!Made(dst_dir_)) {
    return Result(MoveResult::Kind::kNoDirectory, {}, dir_error_);
  }
  dst_path_ = Canonical(dst_dir_) + dst_name_;
  if (dst_path_ == src_path_) {
    return RenameSameFile();
  }
  // The destination is looked up once: mostly it is free, and the move follows at once.
  const std::optional<FileId> dst_id = ActiveFileSystem().EntryIdentityOf(dst_path_);
  if (!dst_id) {
    dst_free_ = true;
    return Place();
  }
  const bool number = on_taken_ == OnTaken::kNumber;
  if (ActiveFileSystem().EntryIdentityOf(src_path_) == dst_id) {
    // A second name of the file in another entry (a move cut short between its link and its
    // unlink leaves one) is a taken name like any other where taken names are numbered.
    return number && !OneEntry() ? Place() : RenameSameFile();
  }
  return number ? Place() : Result(MoveResult::Kind::kNameHeld, dst_path_);
}

MoveResult RomMove::Divert() {
  dst_dir_ = SplitPath(env_.duplicates_dir, env_.start_dir).dir;
  if (!Made(dst_dir_)) {
    return Result(MoveResult::Kind::kNoDirectory, {}, dir_error_);
  }
  dst_path_ = Canonical(dst_dir_) + dst_name_;
  return SameFile(src_path_, dst_path_) ? Result(MoveResult::Kind::kSameFile) : Place();
}

MoveResult RomMove::TryName(const std::string& name) {
  const std::string path = Canonical(dst_dir_) + name;
  if (SameFile(path, src_path_)) {
    return Refuse();
  }
  if (Exists(path)) {
    return Result(MoveResult::Kind::kNameHeld, path);
  }
  dst_path_ = path;
  return Place();
}

MoveResult RomMove::Refuse() { return Result(MoveResult::Kind::kNameTaken); }

// The destination directory exists or has been made; otherwise the reason is kept.
bool RomMove::Made(const std::string& dir) {
  dir_error_ = MakeDirs(dir);
  return dir_error_ == 0;
}

// True when source and destination can be spellings of one directory entry.
bool RomMove::OneEntry() {
  return Canonical(src_dir_) == Canonical(dst_dir_) &&
         LowerAscii(src_name_) == LowerAscii(dst_name_);
}

// Two names of one file: only a change of letter case of one directory entry is carried out.
MoveResult RomMove::RenameSameFile() {
  if (src_name_ == dst_name_ || LowerAscii(src_name_) != LowerAscii(dst_name_) ||
      !OnlyAnotherSpelling(dst_path_)) {
    return Result(MoveResult::Kind::kSameFile);
  }
  const int code = ActiveFileSystem().RenameNoReplace(src_path_, dst_path_);
  // A file system that ignores case sees the name as taken by the file itself.
  return Finish(code == EEXIST ? ChangeCase(src_path_, dst_path_) : code);
}

// Moves under the first free numbered name; a name taken meanwhile gets the next number.
MoveResult RomMove::Place() {
  const std::string dir = DirPartOf(dst_path_);
  const std::string name = dst_path_.substr(dir.size());
  for (int n = 0; n < kMaxNumbers; ++n) {
    const std::string path = dir + (n == 0 ? name : NumberedName(name, n));
    // A name just found free is not looked up again: the rename refuses a taken one anyway.
    if (!(n == 0 && dst_free_) && Exists(path)) {
      continue;
    }
    const int code = MoveFile(src_path_, path);
    if (code != EEXIST) {
      dst_path_ = path;
      return Finish(code);
    }
  }
  return Finish(EEXIST);
}

MoveResult RomMove::Finish(int code) {
  if (code != 0) {
    return Result(MoveResult::Kind::kSystemError, {}, code);
  }
  // The time marks a file this run moved; the move itself is done even when it fails.
  (void)ActiveFileSystem().TouchNow(dst_path_);
  NoteMoveInto(DirPartOf(dst_path_));
  return Result(MoveResult::Kind::kMoved, dst_path_);
}

MoveResult RomMove::Result(MoveResult::Kind kind, std::string path, int code) const {
  return MoveResult(kind, std::move(path), code, {src_dir_, src_name_, dst_dir_, dst_name_});
}

std::string RomMove::Canonical(const std::string& dir) {
  return (env_.dirs != nullptr ? *env_.dirs : own_dirs_).Of(dir);
}

std::ostream& operator<<(std::ostream& out, MoveResult::Kind kind) {
  static constexpr const char* kNames[] = {"moved",        "same file",  "name held",
                                           "no directory", "name taken", "system error"};
  return out << kNames[static_cast<int>(kind)];
}

MoveResult MoveRom(const MoveEnv& env, const std::string& src, const std::string& dst) {
  return RomMove(env, src, dst, RomMove::OnTaken::kNumber).Start();
}

std::string NumberedName(const std::string& name, int n) {
  const std::size_t cut = std::min<std::size_t>(n <= 9 ? 1 : 2, name.size());
  return name.substr(0, name.size() - cut) + std::to_string(n);
}

void RenameCompanions(const std::string& rom_file, const std::string& new_base,
                      const std::string& dir) {
  if (dir.empty()) {
    return;
  }
  const std::string d = dir.back() == PathSeparator() ? dir : dir + PathSeparator();
  const std::string rom_name = rom_file.substr(DirPartOf(rom_file).size());
  const std::size_t dot = rom_name.rfind('.');
  // Matched literally: a file name may hold "*" or "?" on POSIX.
  const std::string prefix = LowerAscii(rom_name.substr(0, dot)) + ".";
  std::vector<std::string> names;
  for (DirEntry& entry : ActiveFileSystem().ListDirectory(d)) {
    if (!entry.is_dir && !entry.hidden && !entry.system &&
        LowerAscii(entry.name.substr(0, prefix.size())) == prefix) {
      names.push_back(std::move(entry.name));
    }
  }
  // Two of them may want one new name: the first in name order gets it, on every platform.
  SortInNameOrder(names, Extension::kCompared);
  for (const std::string& name : names) {
    const std::string new_name = new_base + name.substr(name.rfind('.'));
    if (new_name != name) {
      (void)ActiveFileSystem().RenameNoReplace(d + name, d + new_name);
    }
  }
}

}  // namespace kelvap
