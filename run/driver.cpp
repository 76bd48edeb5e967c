#include "run/driver.hpp"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archives/archive_reader.hpp"
#include "console/arguments.hpp"
#include "files/byte_file.hpp"
#include "files/directory_flush.hpp"
#include "files/fatal_io_error.hpp"
#include "files/file_system.hpp"
#include "files/memory_file_system.hpp"
#include "files/name_sort.hpp"
#include "files/path_list.hpp"
#include "files/platform_fs.hpp"
#include "naming/printable_text.hpp"
#include "reports/missing_list.hpp"
#include "rom/crc32.hpp"
#include "run/help_screen.hpp"
#include "run/import_command.hpp"
#include "run/journal.hpp"
#include "run/leftovers.hpp"
#include "run/pipeline.hpp"
#include "run/rewrite_batch.hpp"
#include "run/report_setup.hpp"
#include "run/run_state.hpp"
#include "run/terminal_screen.hpp"
#include "run/undo.hpp"
#include "settings/data_home.hpp"
#include "settings/long_options.hpp"

#ifndef KELVAP_BUILD_TYPE
#define KELVAP_BUILD_TYPE "unknown"
#endif

namespace kelvap {

namespace {

constexpr int kSubDirDepth = 6;
constexpr int kExitIncomplete = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFatal = 2;
constexpr int kExitStopped = 130;
// The reader of standard output went away, as a pager quit early: the code of a tool that
// SIGPIPE ended (128 + 13), without the message.
constexpr int kExitReaderLeft = 141;

void AddPath(RunState& rs, const std::string& path) {
  SplitResult split = SplitPath(path, rs.cfg.start_dir);
  if (split.name.empty()) {
    split.name = "*.nes";
  }
  rs.PathList.Add(split.dir, split.name, rs.cfg.cmd.SubDirs ? Walk::kSubDirs : Walk::kThisDir,
                  kSubDirDepth);
}

// The path patterns of the command line become entries of the path list. Only a run given no
// path at all lists "*.nes" in the start directory: a named directory that holds nothing, or
// does not exist, is reported as it is and never replaced by a walk of another.
void AddPathPatterns(RunState& rs, const std::vector<std::string>& paths) {
  bool any_named = false;
  for (const std::string& path : paths) {
    if (!path.empty()) {
      NamedPath named{path, rs.PathList.Count() + 1};
      AddPath(rs, path);
      named.end = rs.PathList.Count() + 1;
      rs.NamedPaths.push_back(named);
      any_named = true;
    }
  }
  if (!any_named) {
    AddPath(rs, "*.nes");
  }
}

bool SameDir(FileSystem& fs, const std::string& a, const std::string& b) {
  return fs.CanonicalDir(a) == fs.CanonicalDir(b);
}

// How one path entry went, for the named path it belongs to.
enum class EntryEnd { kDone, kSkipped, kStopped };

// A walk of subdirectories passes over the duplicates and backup directories.
bool PassedOver(RunState& rs, const std::string& dir) {
  return rs.cfg.cmd.SubDirs && (SameDir(rs.fs, dir, rs.cfg.settings.DIR_DUPLICATES) ||
                                SameDir(rs.fs, dir, rs.cfg.settings.DIR_BACKUP));
}

// A file a path entry takes: an image, or an archive whose entries are taken.
struct TakenFile {
  std::string name;
  bool archive = false;
  bool every_entry = false;  // the pattern named the archive itself
};

// The files of a directory listing that `pattern` takes, in name order: those it matches, and
// when it is a wildcard, the archives whose entries it may match. An archive the pattern names
// itself ("*.zip", "Game.zip") gives all its entries.
std::vector<TakenFile> TakenFiles(std::vector<DirEntry> entries, const std::string& pattern) {
  const bool wildcard = pattern.find_first_of("*?") != std::string::npos;
  std::vector<std::string> names = MatchingFiles(std::move(entries), "*");
  SortInNameOrder(names, Extension::kIgnored);
  std::vector<TakenFile> taken;
  for (std::string& name : names) {
    const bool matches = MatchPattern(pattern, name);
    if (IsArchiveName(name) && (matches || wildcard)) {
      taken.push_back({std::move(name), true, matches});
    } else if (matches) {
      taken.push_back({std::move(name)});
    }
  }
  return taken;
}

// The files the path entries hold now, for the progress row's total.
int FilesToTake(RunState& rs) {
  std::size_t files = 0;
  for (int i = 1; i <= rs.PathList.Count(); ++i) {
    const SplitResult split = SplitPath(rs.PathList.Get(i), "");
    if (!PassedOver(rs, split.dir)) {
      files += TakenFiles(rs.fs.ListDirectory(split.dir), split.name).size();
    }
  }
  return static_cast<int>(files);
}

EntryEnd ProcessEntry(RunState& rs, int index) {
  const SplitResult split = SplitPath(rs.PathList.Get(index), "");
  rs.CurDir = split.dir;
  rs.CurPattern = split.name;
  if (PassedOver(rs, rs.CurDir)) {
    return EntryEnd::kSkipped;
  }
  rs.out.Line("");
  rs.out.Write(PrintableText(rs.CurDir + rs.CurPattern));
  int list_error = 0;
  std::vector<DirEntry> entries = rs.fs.ListDirectory(rs.CurDir, &list_error);
  if (list_error == 0 && !rs.fs.IdentityOf(rs.CurDir + ".").has_value()) {
    // Listed, but its files cannot be reached: the user may not enter it.
    list_error = EACCES;
  }
  if (list_error != 0) {
    // A directory the user may not read is there: saying it is missing would mislead.
    rs.out.Line(list_error == EACCES ? " [Access Denied]" : " [Path Not Found]");
    return EntryEnd::kDone;
  }
  rs.out.Line("");
  ReportLeftovers(rs, entries);
  const std::vector<TakenFile> names = TakenFiles(std::move(entries), rs.CurPattern);
  std::size_t done = 0;
  for (; done < names.size() && !rs.AbortRequested; ++done) {
    rs.AbortRequested = rs.out.StopAsked();
    if (rs.out.ReaderLeft()) {
      break;  // the reader left while the image before was in hand: that one was the last
    }
    if (names[done].archive) {
      ProcessArchive(rs, names[done].name, names[done].every_entry);
    } else {
      ProcessImage(rs, names[done].name);
    }
    if (rs.rewrites != nullptr && rs.rewrites->Due()) {
      rs.rewrites->Complete();
    }
  }
  return done == names.size() ? EntryEnd::kDone : EntryEnd::kStopped;
}

// Why a named path gave no image, for its line on standard error.
std::string WhyNoImage(const RunState& rs, const std::string& arg) {
  const SplitResult split = SplitPath(arg, rs.cfg.start_dir);
  // The listing's own error tells a missing directory from a file, a name too long and a
  // directory that may not be read.
  if (int error = 0; (void)rs.fs.ListDirectory(split.dir, &error), error != 0) {
    return arg + ": " + SystemErrorText(error);
  }
  if (split.name.empty() || split.name.find_first_of("*?") != std::string::npos) {
    return arg + ": no image found";
  }
  const std::string file = split.dir + split.name;
  if (!rs.fs.IdentityOf(file)) {
    ByteFile probe;
    const int code = probe.Open(file, ByteFile::Mode::kRead);
    return arg + ": " + SystemErrorText(code != 0 ? code : ENOENT);
  }
  if (rs.fs.IsDirectory(file)) {
    return arg + ": a directory; name it with a \"/\" at the end to list its images";
  }
  return arg +
         (IsArchiveName(split.name) ? ": no image found in the archive" : ": not an iNES image");
}

void ThePass(RunState& rs) {
  rs.out.PassBegun(rs.out.ShowsProgress() ? FilesToTake(rs) : -1);
  auto named = rs.NamedPaths.begin();
  for (int i = 1; i <= rs.PathList.Count() && !rs.AbortRequested; ++i) {
    const int images_before = rs.counters.Images;
    const EntryEnd end = ProcessEntry(rs, i);
    CompleteRewrites(rs);
    FlushNotedDirectories();  // a directory's changes are made durable when it is done
    if (end == EntryEnd::kStopped) {
      break;
    }
    rs.EntriesDone = i;
    while (named != rs.NamedPaths.end() && named->end <= i) {
      ++named;
    }
    if (named != rs.NamedPaths.end() && named->first <= i) {
      named->images += rs.counters.Images - images_before;
      named->skipped = named->skipped || end == EntryEnd::kSkipped;
    }
  }
  // A named path that was not found or held no image gets one line; the listing shows it too.
  for (const NamedPath& path : rs.NamedPaths) {
    if (path.end - 1 <= rs.EntriesDone && path.images == 0 && !path.skipped) {
      rs.out.Failure(WhyNoImage(rs, path.arg));
    }
  }
}

// The missing list, when asked for; its path and number of lines go into `places`.
void MissingListStep(RunState& rs, ChangePlaces& places) {
  const TNesCmdLine& cmd = rs.cfg.cmd;
  if (cmd.Missing && rs.counters.Stopped) {
    // Images the run did not reach would be listed as missing, and the next run would keep them.
    rs.out.Failure("the missing list was not written: the run was stopped before its end");
  } else if (cmd.Missing) {
    const MissingOptions options{
        .full = cmd.MissingFull, .by_country = cmd.MissingByCountry, .force_new = cmd.MissingNew};
    const std::string message =
        WriteMissingList(rs.db, rs.cfg.settings, rs.cfg.start_dir, options, &places.missing_lines);
    if (!message.empty()) {
      rs.out.Failure(message);
    } else {
      places.missing_list = rs.cfg.start_dir + rs.cfg.settings.FILE_MISSING;
      rs.out.Action({ActionKind::kMissingList, "", places.missing_list});
    }
  }
}

// After the pass: the missing list, the summary of everything the run did, the repair directory
// when it is empty.
void CloseTheRun(RunState& rs) {
  rs.counters.Stopped = rs.AbortRequested;
  ChangePlaces places{.sort_dirs = rs.SortDirs,
                      .duplicates_dir = rs.cfg.settings.DIR_DUPLICATES,
                      .backup_dir = rs.cfg.settings.DIR_BACKUP};
  MissingListStep(rs, places);
  const long long elapsed = static_cast<long long>(std::time(nullptr) - rs.StartTime);
  rs.out.Summary(rs.counters, places, rs.Preview ? Wording::kPreview : Wording::kDone, elapsed);
  // Only an empty repair directory goes; one that still holds files stays.
  if (rs.fs.IsDirectory(rs.cfg.settings.DIR_REPAIR)) {
    (void)rs.fs.RemoveDirectory(rs.cfg.settings.DIR_REPAIR);
  }
}

// A change the preview kept from the disk, as its closing list names it.
std::string PreviewLine(const MemoryFileSystem::Change& change) {
  using Kind = MemoryFileSystem::Change::Kind;
  switch (change.kind) {
    case Kind::kWrite:
      return "Would write " + change.path;
    case Kind::kMove:
      return "Would move " + change.path + " to " + change.to;
    case Kind::kBackup:
      return "Would keep a backup of " + change.path + " as " + change.to;
    case Kind::kMakeDirectory:
      return "Would make directory " + change.path;
    case Kind::kRemoveDirectory:
      return "Would remove directory " + change.path;
    case Kind::kMakeWritable:
      return "Would make " + change.path + " writable";
    case Kind::kDelete:
      return "Would delete " + change.path;
  }
  return "";
}

// The preview of --dry-run: the same run over an overlay of the disk, which reads the real files
// and keeps every write, rename and deletion in memory.
struct Preview {
  Preview() : overlay(&ActiveFileSystem(), PlatformPathStyle()), active(overlay) {}
  MemoryFileSystem overlay;
  ScopedFileSystem active;
};

// The changes the preview kept from the disk, after the summary.
void ShowPreviewChanges(Screen& screen, const Preview& preview) {
  for (const MemoryFileSystem::Change& change : preview.overlay.Changes()) {
    screen.Line(PrintableText(PreviewLine(change)));
  }
}

// --help and --version end the run before anything is written.
std::optional<int> LongOptionScreen(Screen& screen, const LongOptions& options,
                                    const DataHome& home) {
  if (options.Help) {
    ShowOptionSummary(screen);
    return 0;
  }
  if (options.Version) {
    ShowVersion(screen,
                {KELVAP_BUILD_TYPE, Crc32KernelName(), home.data_dir, home.config_dir, home.why});
    return 0;
  }
  return std::nullopt;
}

// The screens that end a run at start-up: usage without arguments, the help, and -ips without
// a patch to apply.
std::optional<int> UsageScreen(Screen& screen, const RunConfig& cfg, bool no_arguments) {
  if (no_arguments) {
    (void)ShowUsage(screen, UsageMode::kUsage, "", "");
    return 0;
  }
  if (cfg.cmd.Help) {
    return ShowUsage(screen, UsageMode::kHelp, "", "") ? 0 : kExitStopped;
  }
  if (cfg.cmd.Ips && CountFiles(cfg.settings.DIR_FIXFILES + "*.ips") == 0) {
    (void)ShowUsage(screen, UsageMode::kNoPatches, cfg.settings.DIR_FIXFILES,
                    cfg.settings.FIXFILES_URL);
    return 0;
  }
  return std::nullopt;
}

// The listing run: database, configuration and options, the pass, and a preview's changes.
int ListingRun(TerminalScreen& screen, const ParsedArgs& parsed, const DataHome& home,
               bool no_arguments, const Preview* preview) {
  screen.Title("Kelvap");
  screen.TakeStopKeys();
  const std::string database_path = home.data_dir + "nesdbase.dat";
  Database db = LoadDatabase(database_path);
  if (const std::string warning = LoadWarning(database_path, db.problems); !warning.empty()) {
    screen.Error(PrintableText(warning));
  }
  RunConfig cfg = MakeRunConfig(parsed.options, home, ActiveFileSystem().CurrentDir(),
                                parsed.long_options.Base);
  cfg.verify_archives = parsed.long_options.VerifyArchives;
  cfg.seven_zip_to_zip = parsed.long_options.SevenZipToZip;
  if (const std::optional<int> code = UsageScreen(screen, cfg, no_arguments)) {
    return *code;
  }
  if (cfg.cmd.Crc || cfg.cmd.Missing) {
    if (const std::string none = NoRecordsWarning(database_path, db); !none.empty()) {
      screen.Error(PrintableText(none));
    }
  }
  // A run on the disk journals its changes, for --undo.
  std::optional<JournaledRun> journaled;
  if (preview == nullptr) {
    journaled.emplace(JournalDir(home.data_dir), "run", cfg.start_dir,
                      WhatWasAsked(parsed.options, parsed.paths),
                      JournalsKept(cfg.settings.JOURNALS));
  }
  RunState rs(cfg, ActiveFileSystem(), screen);
  rs.db = std::move(db);
  rs.Preview = preview != nullptr;
  if (journaled) {
    rs.journaling = &journaled->files();
  }
  if (cfg.cmd.OutputToFile && !rs.out.OpenFile()) {
    return kExitFatal;
  }
  // The report file is the run's own output: a preview writes it on the disk too.
  const std::string report_error =
      AttachReports(rs.out, parsed.long_options, screen, TheDisk(), preview != nullptr);
  if (!report_error.empty()) {
    screen.Error(PrintableText(report_error));
    return kExitFatal;
  }
  const int code = PassOverPaths(rs, parsed.paths);
  if (journaled) {
    journaled->End();
  }
  if (preview != nullptr && !JsonOnStandardOutput(parsed.long_options)) {
    ShowPreviewChanges(screen, *preview);
  }
  screen.Flush();
  return code;
}

// --history, or --undo over the active file system (an overlay under --dry-run).
int UndoOrHistory(TerminalScreen& screen, const ParsedArgs& parsed, const DataHome& home,
                  bool preview) {
  if (!parsed.options.empty() || !parsed.paths.empty() ||
      (parsed.long_options.Undo && parsed.long_options.History)) {
    screen.Error("--undo and --history take no other options or paths");
    return kExitUsage;
  }
  const std::string dir = JournalDir(home.data_dir);
  if (parsed.long_options.History) {
    return ShowHistory(screen, dir);
  }
  const RunConfig cfg = MakeRunConfig({}, home, ActiveFileSystem().CurrentDir());
  const int code = RunUndo(screen, {.journal_dir = dir,
                                    .which = parsed.long_options.UndoWhich,
                                    .preview = preview,
                                    .keep = JournalsKept(cfg.settings.JOURNALS)});
  screen.Flush();
  return code;
}

int Run(TerminalScreen& screen, const std::vector<std::string>& args) {
  // Bad usage ends the run before anything is read or written.
  const ParsedArgs parsed = ParseArguments(args);
  if (!parsed.error.empty()) {
    screen.Error(PrintableText(parsed.error));
    screen.Error("type kelvap --help for the options");
    return kExitUsage;
  }
  const DataHome home = FindDataHome();
  if (const std::optional<int> code = LongOptionScreen(screen, parsed.long_options, home)) {
    return *code;
  }
  std::optional<Preview> preview;
  if (parsed.long_options.DryRun) {
    preview.emplace();
    if (!JsonOnStandardOutput(parsed.long_options)) {
      screen.Line("Preview (--dry-run): nothing on disk is changed.");
    }
  }
  if (home.make_dirs) {
    // A failure shows when the files are read or written there, naming them.
    (void)ActiveFileSystem().MakeDirectories(home.data_dir);
    (void)ActiveFileSystem().MakeDirectories(home.config_dir);
  }
  if (parsed.long_options.Undo || parsed.long_options.History) {
    return UndoOrHistory(screen, parsed, home, preview.has_value());
  }
  if (!parsed.long_options.Import.empty()) {
    if (!parsed.options.empty() || !parsed.paths.empty()) {
      screen.Error("--import takes only the files to import");
      return kExitUsage;
    }
    return RunImport(screen, parsed.long_options.Import, home.data_dir);
  }
  return ListingRun(screen, parsed, home, args.empty(), preview ? &*preview : nullptr);
}

// The end of a run that a failure cut short: what was written reaches the screen, the terminal
// is restored, and `report` goes to standard error.
int EndFatally(TerminalScreen& screen, const std::string& report) {
  try {
    screen.Flush();
  } catch (const FatalIoError&) {
    // The screen itself failed; the report goes to standard error all the same.
  }
  screen.Restore();
  screen.Error(report);
  return kExitFatal;
}

// The report of a fatal error, with a hint where the data files could not be written.
int EndWithIoError(TerminalScreen& screen, const FatalIoError& e) {
  const int code = EndFatally(
      screen, "I/O error on " + PrintableText(e.path()) + ": " + SystemErrorText(e.code()));
  const std::string name = e.path().substr(e.path().find_last_of(PathSeparator()) + 1);
  if (name == "kelvap.cfg" || name == "nesdbase.dat") {
    screen.Error(
        "the data files are kept where kelvap --version says; set KELVAP_HOME "
        "to a directory you can write to keep them there");
  }
  return code;
}

}  // namespace

int PassOverPaths(RunState& rs, const std::vector<std::string>& paths) {
  // Whichever way the run ends, what it changed is flushed before it does.
  DirectoryFlushBatch flushes;
  RewriteBatch rewrites(rs);
  AddPathPatterns(rs, paths);
  rs.StartTime = std::time(nullptr);
  try {
    ThePass(rs);
  } catch (...) {
    // The rewrites written before the error are made, and what the run printed is shown.
    rewrites.CompleteQuietly();
    throw;
  }
  CloseTheRun(rs);
  rs.out.RunEnded();
  if (rs.counters.Stopped) {
    return kExitStopped;
  }
  return rs.out.Failures() > 0 ? kExitIncomplete : 0;
}

int RunKelvap(int argc, char** argv) {
  TerminalScreen screen;
  int code = 0;
  try {
    code = Run(screen, console::ProgramArguments(argc, argv));
  } catch (const FatalIoError& e) {
    return EndWithIoError(screen, e);
  } catch (const UnusableFileError& e) {
    return EndFatally(screen, PrintableText(e.what()));
  } catch (const std::bad_alloc&) {
    // The memory the failed request asked for was never taken: a report still fits.
    return EndFatally(screen, "out of memory: the run stopped where it was");
  } catch (const std::exception& e) {
    return EndFatally(screen, PrintableText(std::string("fatal error: ") + e.what()));
  }
  screen.Restore();
  return screen.ReaderLeft() ? kExitReaderLeft : code;
}

}  // namespace kelvap
