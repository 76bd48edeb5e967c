#include "run/undo.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "files/atomic_file.hpp"
#include "files/fatal_io_error.hpp"
#include "files/temp_file.hpp"
#include "naming/printable_text.hpp"

namespace kelvap {

namespace {

bool Counted(const JournalRecord& record) {
  return record.done && record.kind != "link" && record.kind != "unlink";
}

int ChangesIn(const JournalText& journal) {
  return static_cast<int>(
      std::count_if(journal.records.begin(), journal.records.end(), Counted));
}

std::string WhenText(std::int64_t when) {
  const auto t = static_cast<std::time_t>(when);
  // One thread only: the shared result of localtime is safe here and portable.
  const std::tm local = *std::localtime(&t);
  char text[32];
  (void)std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string NameOf(const std::string& path) { return path.substr(DirPartOf(path).size()); }

JournalText LoadJournal(FileSystem& fs, const std::string& dir, const std::string& name) {
  return ParseJournal(name, ReadJournalText(fs, dir + name));
}

// The journals that were begun (a crash may leave one without its header), oldest first.
std::vector<std::string> BegunJournals(FileSystem& fs, const std::string& dir) {
  std::vector<std::string> names = JournalNames(fs, dir);
  std::erase_if(names, [&](const std::string& name) { return LoadJournal(fs, dir, name).time <= 0; });
  return names;
}

// A record that no undo can take back: a rewrite whose old content was let go, a deletion that
// is not the second half of a move across file systems.
std::string CannotUndo(const std::vector<JournalRecord>& records, std::size_t i) {
  const JournalRecord& r = records[i];
  if (r.kind == "replace" && r.kept.empty()) {
    return r.to + ": rewritten without a backup";
  }
  if (r.kind == "delete" &&
      (i == 0 || records[i - 1].kind != "place" || !records[i - 1].facts.SameContent(r.facts))) {
    return r.to + ": deleted without a backup";
  }
  return "";
}

// Takes the records of one journal back, the last first, each after looking at the disk.
class Undoer {
 public:
  Undoer(Screen& screen, const JournalText& target, std::string keep_dir, bool preview)
      : screen_(screen), fs_(ActiveFileSystem()), target_(target), keep_dir_(std::move(keep_dir)),
        preview_(preview) {}

  void TakeBack() {
    const std::vector<JournalRecord>& records = target_.records;
    for (std::size_t i = records.size(); i-- > 0;) {
      index_ = i;
      Step(records[i]);
    }
  }

  int undone() const { return undone_; }
  int left() const { return left_; }
  bool kept_any() const { return kept_any_; }

 private:
  void Say(const std::string& done, const std::string& would, const std::string& rest) {
    screen_.Line(PrintableText((preview_ ? would : done) + " " + rest));
  }
  void Done(const std::string& done, const std::string& would, const std::string& rest) {
    Say(done, would, rest);
    ++undone_;
  }
  void Leave(const std::string& text) {
    screen_.Line(PrintableText("Left as it is: " + text));
    ++left_;
  }

  // As the run left it: the same size and checksum. The time is not asked: a crash or a copy
  // may change it without changing a byte, and the bytes are what an undo must not lose.
  static bool AsLeft(const FileFacts& now, const FileFacts& left) { return now.SameContent(left); }

  std::string KeepPath(const JournalRecord& r) const {
    return keep_dir_ + std::to_string(r.id) + "-" + NameOf(r.to);
  }

  // Moves `from` to the free name `to`, across file systems as a checked copy.
  int MoveBack(const std::string& from, const std::string& to) {
    (void)fs_.MakeDirectories(DirPartOf(to));
    const int code = fs_.RenameNoReplace(from, to);
    if (code != EXDEV) {
      return code;
    }
    if (const int copied = CopyTo(from, to); copied != 0) {
      return copied;
    }
    return fs_.DeleteFile(from);
  }

  // A second name `to` for `from`, on the disk when this returns 0: a link, or a copy where
  // there can be none.
  int SecondName(const std::string& from, const std::string& to) {
    const std::string dir = DirPartOf(to);
    (void)fs_.MakeDirectories(dir);
    fs_.SyncDirectory(DirPartOf(dir.substr(0, dir.size() - 1)));
    int code = fs_.HardLink(from, to);
    code = code == EXDEV || code == ENOTSUP || code == EPERM ? CopyTo(from, to) : code;
    fs_.SyncDirectory(dir);
    return code;
  }

  // The content lives on under a name the journal gives (a file moved back, then given to a
  // rewritten one as its old content): nothing to say.
  bool LivesOn(const FileFacts& content) {
    for (const JournalRecord& r : target_.records) {
      for (const std::string* path : {&r.to, &r.from, &r.kept}) {
        if (!path->empty() && FactsOf(fs_, *path).SameContent(content)) {
          return true;
        }
      }
    }
    return false;
  }

  int CopyTo(const std::string& from, const std::string& to) {
    AtomicFile copy(to);
    const int code =
        FillFrom(from, copy, [](ByteFile& in, ByteFile& out) { (void)CopyBytes(in, out); });
    return code != 0 ? code : copy.Commit({}, AtomicFile::Place::kNeverReplacing);
  }

  void Step(const JournalRecord& r) {
    if (r.kind == "mkdir") {
      UndoMakeDir(r);
    } else if (r.kind == "rmdir") {
      if (!fs_.IsDirectory(r.to) && fs_.MakeDirectories(r.to) == 0) {
        Done("Made again", "Would make again", "directory " + r.to);
      }
    } else if (r.kind == "move") {
      UndoMove(r);
    } else if (r.kind == "place") {
      UndoPlace(r);
    } else if (r.kind == "link") {
      UndoLink(r);
    } else if (r.kind == "replace") {
      UndoReplace(r);
    } else if (r.kind == "delete") {
      UndoDelete(r);
    }
  }

  void UndoMakeDir(const JournalRecord& r) {
    if (!fs_.IsDirectory(r.to)) {
      return;
    }
    if (const int code = fs_.RemoveDirectory(r.to); code == 0) {
      Done("Removed", "Would remove", "directory " + r.to);
    } else {
      screen_.Line(PrintableText("Directory " + r.to + " stays: " + SystemErrorText(code)));
    }
  }

  void UndoMove(const JournalRecord& r) {
    const FileFacts now = FactsOf(fs_, r.to);
    if (!now.Exists()) {
      // Never moved, moved back already, or gone on to be the old content of a rewrite.
      if (!fs_.EntryExists(r.from) && !LivesOn(r.facts)) {
        Leave(r.to + " is gone: it cannot be moved back to " + r.from);
      }
      return;
    }
    if (!AsLeft(now, r.facts)) {
      Leave(r.to + " has changed since the run");
      return;
    }
    if (fs_.EntryExists(r.from)) {
      Leave(r.to + ": its old name " + r.from + " is taken");
      return;
    }
    if (const int code = MoveBack(r.to, r.from); code != 0) {
      Leave(r.to + ": it cannot be moved back to " + r.from + ": " + SystemErrorText(code));
      return;
    }
    Done("Moved back", "Would move back", r.to + " to " + r.from);
  }

  void UndoPlace(const JournalRecord& r) {
    const FileFacts now = FactsOf(fs_, r.to);
    if (!now.Exists()) {
      return;
    }
    if (!AsLeft(now, r.facts)) {
      Leave(r.to + " has changed since the run");
      return;
    }
    const std::string keep = KeepPath(r);
    int code = 0;
    if (FactsOf(fs_, keep).SameContent(r.facts)) {
      code = fs_.DeleteFile(r.to);  // kept already by an undo cut short
    } else {
      code = MoveBack(r.to, keep);
    }
    if (code != 0) {
      Leave(r.to + ": it cannot be kept as " + keep + ": " + SystemErrorText(code));
      return;
    }
    kept_any_ = true;
    Done("Took away", "Would take away", r.to + ", made by the run; it is kept as " + keep);
  }

  void UndoLink(const JournalRecord& r) {
    const FileFacts now = FactsOf(fs_, r.to);
    if (!now.Exists()) {
      return;
    }
    // A backup name whose rewrite never came: the file keeps its own name with that content.
    if (now.SameContent(r.facts) && FactsOf(fs_, r.from).SameContent(r.facts) &&
        fs_.DeleteFile(r.to) == 0) {
      Done("Removed", "Would remove", r.to + ", a second name of " + r.from);
    }
  }

  void UndoReplace(const JournalRecord& r) {
    const FileFacts now = FactsOf(fs_, r.to);
    if (now.SameContent(r.old)) {
      return;  // never rewritten, or given its old content back already
    }
    if (!AsLeft(now, r.facts)) {
      Leave(r.to + " has changed since the run");
      return;
    }
    if (r.kept.empty()) {
      Leave(r.to + " was rewritten without a backup");
      return;
    }
    if (!FactsOf(fs_, r.kept).SameContent(r.old)) {
      Leave(r.to + ": its backup " + r.kept + " is gone or has changed");
      return;
    }
    // The new content gets a name first (the file it came from, or the undo's own directory),
    // and only then does the backup's content take the file's name.
    const std::string keep = r.from.empty() ? KeepPath(r) : r.from;
    const FileFacts there = FactsOf(fs_, keep);
    if (there.Exists() && !there.SameContent(r.facts)) {
      Leave(r.to + ": the name for its new content, " + keep + ", is taken");
      return;
    }
    int code = there.Exists() ? 0 : SecondName(r.to, keep);
    if (code == 0) {
      fs_.SyncDirectory(DirPartOf(keep));  // the new content's name is on the disk first
      code = fs_.RenameReplacing(r.kept, r.to);
    }
    if (code == 0) {
      fs_.SyncDirectory(DirPartOf(r.to));
    }
    if (code != 0) {
      Leave(r.to + ": its backup cannot be put back: " + SystemErrorText(code));
      return;
    }
    kept_any_ = kept_any_ || r.from.empty();
    Done("Put back", "Would put back",
         r.to + " from its backup " + r.kept + "; the run's version is kept as " + keep);
  }

  void UndoDelete(const JournalRecord& r) {
    if (FactsOf(fs_, r.to).SameContent(r.facts)) {
      return;
    }
    // The second half of a move across file systems: the copy goes back.
    const std::vector<JournalRecord>& records = target_.records;
    if (CannotUndo(records, index_).empty() &&
        FactsOf(fs_, records[index_ - 1].to).SameContent(r.facts)) {
      const std::string& copy = records[index_ - 1].to;
      if (const int code = MoveBack(copy, r.to); code == 0) {
        Done("Moved back", "Would move back", copy + " to " + r.to);
        return;
      }
    }
    Leave(r.to + " was deleted without a backup");
  }

  Screen& screen_;
  FileSystem& fs_;
  const JournalText& target_;
  std::string keep_dir_;
  bool preview_;
  std::size_t index_ = 0;
  int undone_ = 0;
  int left_ = 0;
  bool kept_any_ = false;
};

// The position in `names` (oldest first) of the undo that has taken back journal `index` and
// is not itself taken back, or nothing. An undo cut short has taken nothing back yet.
std::optional<std::size_t> TakenBackBy(FileSystem& fs, const std::string& dir,
                                       const std::vector<std::string>& names, std::size_t index) {
  std::vector<bool> standing(names.size(), true);
  std::vector<std::string> target(names.size());  // what each ended undo took back
  for (std::size_t i = names.size(); i-- > index;) {
    const JournalText journal = LoadJournal(fs, dir, names[i]);
    if (journal.undo && journal.ended) {
      target[i] = journal.what;
    }
    std::optional<std::size_t> by;
    for (std::size_t later = i + 1; later < names.size() && !by; ++later) {
      if (standing[later] && target[later] == names[i]) {
        by = later;
      }
    }
    if (i == index) {
      return by;
    }
    standing[i] = !by;
  }
  return std::nullopt;
}

}  // namespace

int ShowHistory(Screen& screen, const std::string& journal_dir) {
  FileSystem& fs = ActiveFileSystem();
  const std::vector<std::string> names = BegunJournals(fs, journal_dir);
  if (names.empty()) {
    screen.Line(PrintableText("No run has changed anything yet (journals are kept in " +
                              journal_dir + ")"));
    return 0;
  }
  screen.Line(PrintableText("Runs that changed files, the last first (journals in " +
                            journal_dir + "):"));
  for (std::size_t i = names.size(); i-- > 0;) {
    const JournalText journal = LoadJournal(fs, journal_dir, names[i]);
    const std::string what =
        journal.undo ? "--undo of " + journal.what
                     : (journal.what.empty() ? "(no options)" : journal.what);
    char number[16];
    std::snprintf(number, sizeof number, "%3zu  ", names.size() - i);
    screen.Line(PrintableText(std::string(number) + WhenText(journal.time) + "  " +
                              journal.start_dir + "  " + what + "  " +
                              std::to_string(ChangesIn(journal)) + " changes" +
                              (journal.ended ? "" : " (stopped before its end)")));
  }
  return 0;
}

int RunUndo(Screen& screen, const UndoRequest& request) {
  FileSystem& fs = ActiveFileSystem();
  const std::string& dir = request.journal_dir;
  const std::vector<std::string> names = BegunJournals(fs, dir);
  if (names.empty()) {
    screen.Error(PrintableText("no run to undo: no journal in " + dir));
    return 1;
  }
  std::size_t index = names.size() - 1;
  if (!request.which.empty()) {
    const bool digits = std::all_of(request.which.begin(), request.which.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    const std::size_t n = digits && request.which.size() < 6 ? std::stoul(request.which) : 0;
    if (n < 1 || n > names.size()) {
      screen.Error(PrintableText("no run " + request.which +
                                 " in the history: kelvap --history lists them"));
      return 1;
    }
    index = names.size() - n;
    // Taken back already, the run has nothing left to undo (each step would only find its
    // files gone): said so, and nothing is done. The undo that took it back is the one to undo
    // to have the run again.
    if (const std::optional<std::size_t> by = TakenBackBy(fs, dir, names, index)) {
      const std::string number = std::to_string(names.size() - *by);
      screen.Line(PrintableText("Run " + request.which + " (" + names[index] +
                                ") is taken back already, by run " + number + " (" + names[*by] +
                                "): nothing to do. kelvap --undo " + number + " puts it back"));
      return 0;
    }
  }
  // An undo cut short is finished, not taken back.
  std::optional<std::string> resumed;
  JournalText target = LoadJournal(fs, dir, names[index]);
  if (request.which.empty() && target.undo && !target.ended) {
    resumed = target.name;
    target = LoadJournal(fs, dir, target.what);
    if (target.records.empty()) {
      screen.Error(PrintableText("the undo " + *resumed + " was cut short, and the journal " +
                                 target.name + " it takes back cannot be read"));
      return 1;
    }
  }
  screen.Line(PrintableText((resumed ? "Finishing the undo of " : "Undoing ") +
                            std::string(target.undo ? "the undo of " : "the run of ") +
                            WhenText(target.time) + " in " + target.start_dir +
                            (target.undo ? "" : ": " + target.what) + " (" + target.name + ")"));
  std::vector<std::string> cannot;
  for (std::size_t i = 0; i < target.records.size(); ++i) {
    if (std::string why = CannotUndo(target.records, i); !why.empty()) {
      cannot.push_back(std::move(why));
    }
  }
  if (!cannot.empty()) {
    screen.Line("These changes cannot be undone, the run having kept no backup:");
    for (const std::string& why : cannot) {
      screen.Line(PrintableText("  " + why));
    }
  }
  std::optional<JournaledRun> journaled;
  if (!request.preview) {
    if (resumed) {
      journaled.emplace(RunJournal::Resume(fs, dir, *resumed));
    } else {
      journaled.emplace(dir, "undo", target.start_dir, target.name, request.keep);
    }
    journaled->journal().FlushEveryLine();
  }
  const std::string undo_name = journaled ? journaled->journal().name() : "preview.log";
  const std::string keep_dir = dir + undo_name.substr(0, undo_name.size() - 4) + ".kept" +
                               dir.back();
  Undoer undoer(screen, target, keep_dir, request.preview);
  undoer.TakeBack();
  if (journaled) {
    journaled->End();
  }
  screen.Line(std::to_string(undoer.undone()) + (request.preview ? " changes would be undone" :
                                                                   " changes undone") +
              (undoer.left() > 0 ? ", " + std::to_string(undoer.left()) + " left as they are" : ""));
  if (undoer.kept_any()) {
    screen.Line(PrintableText("What the run made or rewrote is kept in " + keep_dir));
  }
  if (journaled && journaled->journal().Made()) {
    screen.Line("This undo is journaled too: kelvap --undo takes it back");
  }
  return undoer.left() > 0 ? 1 : 0;
}

}  // namespace kelvap
