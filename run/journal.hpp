#pragma once
// The journal of a changing run: one text file per run in the journal directory of the data
// directory, which says before each change of the disk what is about to happen and after it
// that it happened, so that `kelvap --undo` can take the run back, and after a crash knows how
// far it got. A run that changes nothing writes none.
//
// The format, one record a line, fields separated by a tab; in a field "\\", "\t", "\n", "\r"
// stand for a backslash, tab, line feed and carriage return, "\xHH" for another control byte:
//   kelvap journal 1
//   run <time> <start directory> <options and paths>      a run of the listing
//   undo <time> <start directory> <journal taken back>     an undo
//   <id> <kind> <from> <to> <kept> <size> <time> <crc> <old size> <old time> <old crc>
//   done <id> <time of <to> afterwards>
//   end <time>                                             the run came to its end
// Times are seconds since 1970; a size of -1 and empty texts stand for nothing. The kinds:
//   mkdir    <to> was made (a directory)
//   rmdir    <to> was removed (an empty directory)
//   move     <from> was renamed or moved to <to>; size, time and crc are the file's
//   place    a new file was put at <to> (<from> empty): its facts
//   link     <to> became a second name of <from>: a backup of its content
//   replace  <to> got new content (the facts) in place of the old (old facts); <from> is the
//            file whose content it took when that had a name of its own, <kept> the name that
//            keeps the old content (empty: it was let go)
//   delete   <to> was deleted: its facts
//   unlink   <to>, a name the run had given itself, was deleted again
// (A moved file then gets the current time; that is not journaled: an undo knows a file by its
// size and checksum.)
// A line is written to the system before the change it announces (a killed run never loses
// it) and flushed to the disk before every flush of a directory (which makes the changes in it
// last), before a deletion of the user's file, and at the end; an undo checks the disk for each
// record, so a change without its done line, or never made, is understood.

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/file_system.hpp"

namespace kelvap {

// What a file holds, as far as an undo needs to recognise it.
struct FileFacts {
  std::int64_t size = -1;  // -1: no file
  std::int64_t time = -1;
  std::string crc;
  [[nodiscard]] bool Exists() const { return size >= 0; }
  // The same content: size and checksum.
  [[nodiscard]] bool SameContent(const FileFacts& other) const {
    return size == other.size && crc == other.crc;
  }
};

// The facts of `path` on `fs`; size -1 when it is no readable regular file.
[[nodiscard]] FileFacts FactsOf(FileSystem& fs, const std::string& path);

struct JournalRecord {
  int id = 0;
  std::string kind;
  std::string from;
  std::string to;
  std::string kept;
  FileFacts facts;
  FileFacts old;
  bool done = false;
  std::int64_t done_time = -1;
};

// A journal as read back.
struct JournalText {
  std::string name;       // its file name
  bool undo = false;      // the journal of an undo
  std::int64_t time = 0;  // when the run began
  std::string start_dir;
  std::string what;  // the options and paths, or the journal an undo took back
  bool ended = false;
  std::vector<JournalRecord> records;
};

// Escapes a field for a journal line, and back.
[[nodiscard]] std::string EscapeField(const std::string& text);
[[nodiscard]] std::string UnescapeField(const std::string& text);
// Reads a journal's text; unknown or cut lines (the last one of a crash) are passed over.
[[nodiscard]] JournalText ParseJournal(const std::string& name, const std::string& text);

// "20261216-091500.log" for the time; "-2" ... before ".log" for a second run in one second.
[[nodiscard]] std::string JournalFileName(std::time_t when, int number);
// The journals in `dir`, oldest first.
[[nodiscard]] std::vector<std::string> JournalNames(FileSystem& fs, const std::string& dir);
// The journal's whole text; empty when it cannot be read.
[[nodiscard]] std::string ReadJournalText(FileSystem& fs, const std::string& path);

// The journal file of one run, written through `fs` (the disk below the journaling), made on
// its first record; the oldest journals beyond `keep` are removed then.
class RunJournal {
 public:
  // `header` is the run or undo line without its leading kind; `kind` "run" or "undo".
  RunJournal(FileSystem& fs, std::string dir, std::string kind, std::string start_dir,
             std::string what, int keep);
  // Appends to the existing journal `name` in `dir` (an undo that was cut short, resumed).
  static std::unique_ptr<RunJournal> Resume(FileSystem& fs, const std::string& dir,
                                            const std::string& name);
  ~RunJournal();
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;

  // The record's line, before its change; returns its id. `flush` puts it on the disk first.
  int Intent(JournalRecord record, bool flush);
  void Done(int id, std::int64_t time);
  // Puts the lines written so far on the disk.
  void Sync();
  // The end line, flushed; a journal never made stays unmade.
  void End();
  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] const std::string& dir() const { return dir_; }
  [[nodiscard]] bool Made() const { return made_; }
  // Every line on the disk before its change (an undo, which is rare and must resume).
  void FlushEveryLine() { flush_every_line_ = true; }

 private:
  RunJournal() = default;
  void Line(const std::string& line);
  void Make();

  FileSystem* fs_ = nullptr;
  std::string dir_;
  std::string name_;
  std::string header_;
  int keep_ = 20;
  std::unique_ptr<OpenFile> file_;
  int next_id_ = 1;
  int unflushed_ = 0;
  bool made_ = false;
  bool flush_every_line_ = false;
};

// A file system that journals every change made through it to the one below. Files it creates
// (temporary files of a rewrite) are the run's own: their writes are not journaled, their
// rename into place is.
//
// The size and checksum a record needs are read from the file unless they are known: the run
// tells what it read of an image (KnownContent), and the writes of a file created here are
// checksummed as they pass; a change through here keeps what is known in step.
class JournalingFileSystem final : public FileSystem {
 public:
  JournalingFileSystem(FileSystem& below, RunJournal& journal) : below_(below), journal_(journal) {}

  // `path` holds `size` bytes with checksum `crc`, as the run has just read it whole.
  void KnownContent(const std::string& path, std::int64_t size, const std::string& crc);

#include "files/file_system_overrides.inc"

 private:
  // What is known of a file's content: size and checksum.
  struct Content {
    std::int64_t size = -1;
    std::string crc;
  };
  // The writes of a file created here, while they go on from its start without a seek.
  struct Written {
    bool sequential = true;
    std::int64_t size = 0;
    std::uint32_t running = 0xFFFFFFFFu;
  };
  class TrackedFile;

  int Journaled(JournalRecord record, bool flush, const std::string& after,
                const std::function<int()>& change);
  // The latest name this run gave to content with these facts, for the backup of a rewrite.
  std::string KeptName(const FileFacts& old) const;
  // The facts of `path`: its content as known, else read.
  FileFacts Facts(const std::string& path);
  // After a change that gave `to` the content `facts` (and took the name `from` away).
  void Moved(const std::string& from, const std::string& to, const FileFacts& facts);
  // After a rename that gave `to` the content `facts`; `placed` when `from` was a new file.
  void Renamed(const std::string& from, const std::string& to, const FileFacts& facts,
               bool placed);

  FileSystem& below_;
  RunJournal& journal_;
  std::set<std::string> fresh_;  // files created through this file system, not yet placed
  std::vector<std::pair<std::string, FileFacts>> made_;  // second names and new files
  std::map<std::string, Content> known_;
  std::map<std::string, std::shared_ptr<Written>> written_;  // writes of the fresh files
};

// The options and paths of a run, as its journal names them.
[[nodiscard]] std::string WhatWasAsked(const std::vector<std::string>& options,
                                       const std::vector<std::string>& paths);
// Where the journals are kept: "journal" in the data directory.
[[nodiscard]] std::string JournalDir(const std::string& data_dir);
// The JOURNALS setting as a number: 20 when it is not one, at least 1.
[[nodiscard]] int JournalsKept(const std::string& setting);

// A run journaled for its lifetime: every change through the active file system goes into the
// journal `kind` ("run" or "undo") in `dir`.
class JournaledRun {
 public:
  JournaledRun(const std::string& dir, const std::string& kind, const std::string& start_dir,
               const std::string& what, int keep);
  explicit JournaledRun(std::unique_ptr<RunJournal> resumed);
  RunJournal& journal() { return *journal_; }
  JournalingFileSystem& files() { return fs_; }
  void End() { journal_->End(); }

 private:
  FileSystem& below_;
  std::unique_ptr<RunJournal> journal_;
  JournalingFileSystem fs_;
  ScopedFileSystem active_;
};

}  // namespace kelvap
