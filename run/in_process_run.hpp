#pragma once
// A run inside the test process: the program's own configuration and a database from record
// lines, over a MemoryFileSystem that holds the collection under /c/ and a RecordingScreen.
// The file system records every operation and can fail any one of them; only the run's own
// operations count, as the configuration is read from a file system of its own.

#include <algorithm>
#include <string>
#include <vector>

#include "database/nes_database.hpp"
#include "files/memory_file_system.hpp"
#include "run/run_config.hpp"
#include "run/run_state.hpp"
#include "run/screen.hpp"

namespace kelvap {

class InProcessRun {
 public:
  static constexpr const char* kStartDir = "/c/";

  InProcessRun(const std::vector<std::string>& options, std::vector<std::string> records)
      : cfg_(ConfigFor(options)), active_(files), rs(cfg_, files, screen) {
    std::sort(records.begin(), records.end());  // look-ups need checksum order
    std::string text;
    for (const std::string& record : records) {
      text += record + "\r\n";
    }
    rs.db = ParseDatabase(text);
    rs.CurDir = kStartDir;
    files.AddDirectory(kStartDir);
  }

  MemoryFileSystem files;
  RecordingScreen screen;

 private:
  static RunConfig ConfigFor(const std::vector<std::string>& options) {
    MemoryFileSystem home;
    home.AddDirectory("/home/");
    ScopedFileSystem active(home);
    return MakeRunConfig(options, DataHome{"/home/", "/home/"}, kStartDir);
  }
  const RunConfig cfg_;
  ScopedFileSystem active_;

 public:
  RunState rs;
};

}  // namespace kelvap
