#pragma once
// The run's counts, for the progress row and the closing summary.

namespace kelvap {

struct Counters {
  int Found = 0;
  int InDatabase = 0;
  int BadChr = 0;
  int Repaired = 0;
  int Renamed = 0;
  int Resized = 0;
  int Fixed = 0;
  int Unrenamed = 0;     // renames within the image's directory that failed
  int Unsorted = 0;      // moves into a sort directory, under a new name or not, that failed
  int Images = 0;        // files with the iNES signature handed to the pipeline
  bool Stopped = false;  // the run was stopped before its end

  // What the run changed, and what it left to change.
  int Sorted = 0;             // images moved into their sort directory (or the repair directory)
  int SecondCopiesMoved = 0;  // images moved into the duplicates directory
  int BackupsKept = 0;        // backup files moved into the backup directory
  int BackupsBeside = 0;      // backup files that stay beside their images: the move failed
  int HeadersToRepair = 0;    // wrong headers or trailing bytes a run without -rep leaves
  int OlderHeaders = 0;       // headers in the older form a run without -rep leaves
};

}  // namespace kelvap
