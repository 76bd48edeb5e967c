#include "files/move_rom.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "files/atomic_file.hpp"
#include "files/byte_file.hpp"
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

// Removes `tag` from `name` where it stands (in any letter case), or puts it in front of the
// extension.
std::string ToggleTag(const std::string& name, const std::string& tag) {
  std::string out = name;
  const std::size_t at = LowerAscii(name).find(LowerAscii(tag));
  if (at != std::string::npos) {
    return out.erase(at, tag.size());
  }
  const std::size_t dot = name.rfind('.');
  return out.insert(dot == std::string::npos ? name.size() : dot, tag);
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

class RomMove {
 public:
  RomMove(MoveEnv& env, const std::string& src, const std::string& dst, const std::string& crc,
          const std::string& tag)
      : env_(env), crc_(crc), tag_(tag) {
    SplitResult s = SplitPath(src, env.current_dir);
    SplitResult d = SplitPath(dst, env.start_dir);
    src_dir_ = std::move(s.dir);
    src_name_ = std::move(s.name);
    dst_dir_ = std::move(d.dir);
    dst_name_ = d.name.empty() ? src_name_ : std::move(d.name);
    src_path_ = Canonical(src_dir_) + src_name_;
  }

  int Run() {
    int result = Decide();
    if (result == 0 && !moved_) {
      result = Place();
    }
    if (result > 0) {
      Report(result);
    }
    if (result == 0) {
      // The time marks a file this run moved; the move itself is done even when it fails.
      (void)ActiveFileSystem().TouchNow(dst_path_);
      env_.moved_to = dst_path_;
    }
    return result;
  }

 private:
  // Where the file goes, or why it does not move.
  int Decide() {
    if (!Made(dst_dir_)) {
      return 1;
    }
    dst_path_ = Canonical(dst_dir_) + dst_name_;
    if (dst_path_ == src_path_) {
      return RenameSameFile();
    }
    // The destination is looked up once: mostly it is free, and the move follows at once.
    const std::optional<FileId> dst_id = ActiveFileSystem().EntryIdentityOf(dst_path_);
    if (!dst_id) {
      dst_free_ = true;
      return 0;
    }
    if (ActiveFileSystem().EntryIdentityOf(src_path_) == dst_id) {
      // A second name of the file in another entry (a move cut short between its link and its
      // unlink leaves one) is a taken name like any other where taken names are numbered.
      return crc_.empty() && !OneEntry() ? 0 : RenameSameFile();
    }
    if (crc_.empty()) {
      return 0;
    }
    if (env_.image_crc(dst_path_) == crc_) {
      return Divert();
    }
    if (tag_.empty()) {
      return Taken();
    }
    const std::string toggled = Canonical(dst_dir_) + ToggleTag(dst_name_, tag_);
    if (SameFile(toggled, src_path_)) {
      return Taken();
    }
    if (Exists(toggled)) {
      return env_.image_crc(toggled) == crc_ ? Divert() : Taken();
    }
    dst_path_ = toggled;
    return 0;
  }

  // The destination directory exists or has been made; otherwise the reason is kept.
  bool Made(const std::string& dir) {
    const int code = MakeDirs(dir);
    if (code != 0) {
      reason_ = "cannot create the directory: " + SystemErrorText(code);
    }
    return code == 0;
  }

  int Taken() {
    reason_ = "the name is taken by another image";
    return 1;
  }

  // True when source and destination can be spellings of one directory entry.
  bool OneEntry() {
    return Canonical(src_dir_) == Canonical(dst_dir_) &&
           LowerAscii(src_name_) == LowerAscii(dst_name_);
  }

  // Two names of one file: only a change of letter case of one directory entry is carried out.
  int RenameSameFile() {
    if (src_name_ == dst_name_ || LowerAscii(src_name_) != LowerAscii(dst_name_) ||
        !OnlyAnotherSpelling(dst_path_)) {
      return -1;
    }
    moved_ = true;
    const int code = ActiveFileSystem().RenameNoReplace(src_path_, dst_path_);
    // A file system that ignores case sees the name as taken by the file itself.
    return code == EEXIST ? ChangeCase(src_path_, dst_path_) : code;
  }

  // The destination already holds this image: the second copy goes to the duplicates.
  int Divert() {
    env_.mark_seen = false;
    dst_dir_ = SplitPath(env_.duplicates_dir, env_.start_dir).dir;
    if (!Made(dst_dir_)) {
      return 1;
    }
    dst_path_ = Canonical(dst_dir_) + dst_name_;
    return SameFile(src_path_, dst_path_) ? -1 : 0;
  }

  // Moves under the first free numbered name; a name taken meanwhile gets the next number.
  int Place() {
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
        return code;
      }
    }
    return EEXIST;
  }

  void Report(int result) {
    if (!env_.report) {
      return;
    }
    const std::string reason = ": " + (reason_.empty() ? SystemErrorText(result) : reason_);
    const bool same_dir = Canonical(src_dir_) == Canonical(dst_dir_);
    const bool same_name = src_name_ == dst_name_;
    if (same_dir && !same_name) {
      env_.report("Unable to rename " + src_name_ + " to " + dst_name_ + " in " + src_dir_ +
                  reason);
    } else if (!same_dir && same_name) {
      env_.report("Unable to move " + src_name_ + " from " + src_dir_ + " to " + dst_dir_ + reason);
    } else {
      env_.report("Unable to move " + src_dir_ + src_name_ + " to " + dst_dir_ + dst_name_ +
                  reason);
    }
  }

  std::string Canonical(const std::string& dir) {
    return (env_.dirs != nullptr ? *env_.dirs : own_dirs_).Of(dir);
  }

  MoveEnv& env_;
  CanonicalDirs own_dirs_;
  const std::string& crc_;
  const std::string& tag_;
  std::string src_dir_;
  std::string src_name_;
  std::string dst_dir_;   // as expanded; the duplicates directory after a diversion
  std::string dst_name_;  // the name asked for, before numbering or the tag
  std::string src_path_;
  std::string dst_path_;
  bool moved_ = false;
  bool dst_free_ = false;  // nothing was at dst_path_ when Decide looked
  std::string reason_;     // why the move was refused, when it is not the system's error
};

}  // namespace

int MoveRom(MoveEnv& env, const std::string& src, const std::string& dst, const std::string& crc,
            const std::string& tag) {
  return RomMove(env, src, dst, crc, tag).Run();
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
