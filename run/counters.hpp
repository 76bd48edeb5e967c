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
  int Scanned = 0;       // images listed for the path entry in hand
  int Images = 0;        // files with the iNES signature handed to the pipeline
  bool Stopped = false;  // the run was stopped before its end
};

}  // namespace kelvap
