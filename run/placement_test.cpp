/*
 * Tests a step whose change the system refuses, and one whose image is named like a backup. Each
 * case builds a fresh in-memory disk, a run with -c -ren -rep (and -sort when asked), and an image
 * whose header differs from its record. It makes the step's first change fail with the case's
 * code, then checks four things: the one error line, the unrenamed and unsorted counters, that no
 * success counter moved, and that the image's bytes are untouched.
 */
#include "run/placement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "files/fatal_io_error.hpp"
#include "files/memory_file_system.hpp"
#include "tests/header_bytes.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

// The file header and the record header below differ only in flags6, so a repair always has a
// field to change.
TNesHdr Header(int prg, int chr, std::uint8_t flags6) {
  return test::Decoded(test::HeaderOf(prg, chr, flags6));
}

// A step whose change the system refuses fails with the system's reason, and is counted as what
// it was: a failed rename in the image's own directory is not a failed sort.
TEST(Placement, FailuresNamedAndCountedAsWhatTheyWere) {
  // The case paths are POSIX paths like "/c/x.nes", which the in-memory disk serves only off
  // Windows.
  if (test::OnWindows()) {
    GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
  }
  const std::string image = test::MakeImage({.seed = 1});
  // The expected texts embed the system's own wording, so the test holds whatever language the
  // platform uses for this code.
  const std::string denied = SystemErrorText(EPERM);  // an immutable directory, errno 1
  struct Case {
    const char* why;
    std::string name;  // of the image in /c/
    int fail_code;     // of the first change the step makes; 0: none fails
    bool sort;         // -sort with -ren
    void (*step)(RunState&, ImageWork&);
    std::string failure;  // on standard error
    int unrenamed;
    int unsorted;
  };
  const Case cases[] = {
      {"repair refused by the system", "x.nes", EPERM, false, RepairStep,
       "Unable to repair /c/x.nes: " + denied, 0, 0},
      {"repair of an image named like a backup", "x.bak", 0, false, RepairStep,
       "Unable to repair /c/x.bak: a .bak file is a backup and is never rewritten", 0, 0},
      {"patch refused by the system", "x.nes", EPERM, false,
       [](RunState& rs, ImageWork& w) { (void)PatchStep(rs, w); },
       "Unable to patch /c/x.nes: " + denied, 0, 0},
      {"rename refused by the system", "x.nes", EPERM, false, RenameStep,
       "Unable to rename x.nes to Game.nes in /c/: " + denied, 1, 0},
      {"rename into the sort directory refused", "x.nes", EPERM, true, RenameStep,
       "Unable to move /c/x.nes to /c/Unknown/Game.nes: cannot create the directory: " + denied, 0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem files;
    files.AddFile("/c/" + c.name, image);
    // The patch is named after the image's FileCrc set below, so the patch case finds a patch to
    // apply.
    files.AddFile("/fix/0a1b2c3d.ips",
                  std::string("PATCH") + '\0' + '\0' + '\x10' + '\0' + '\x01' + "Z" + "EOF");
    if (c.fail_code != 0) {
      // Operation 1 is the first change the step makes, so the step fails before anything is
      // rewritten or moved.
      files.FailOperation(1, c.fail_code);
    }
    ScopedFileSystem active(files);
    Settings settings;
    settings.DIR_BACKUP = "/c/Backup/";
    settings.DIR_UNKNOWN = "/c/Unknown/";
    settings.DIR_FIXFILES = "/fix/";
    const RunConfig cfg{
        .start_dir = "/c/",
        .settings = settings,
        .cmd = TNesCmdLine(c.sort ? std::vector<std::string>{"-c", "-ren", "-rep", "-sort"}
                                  : std::vector<std::string>{"-c", "-ren", "-rep"},
                           "", ""),
    };
    RecordingScreen screen;
    RunState rs(cfg, files, screen);
    rs.CurDir = "/c/";
    ImageWork w;
    w.name = c.name;
    w.path = "/c/" + c.name;
    w.FileHdr = Header(1, 1, 0);
    w.DbHdr = Header(1, 1, 1);
    w.sums.FileCrc = "0a1b2c3d";
    w.TargetName = "Game";

    c.step(rs, w);
    EXPECT_EQ(std::vector<std::string>{c.failure}, screen.Errors());
    EXPECT_EQ(c.unrenamed, rs.counters.Unrenamed);
    EXPECT_EQ(c.unsorted, rs.counters.Unsorted);
    // A refused or declined change must not count as a success of any kind.
    EXPECT_EQ(0, rs.counters.Repaired + rs.counters.Fixed + rs.counters.Renamed);
    // w.path is unchanged by a failed step, so this also checks the image still lies under its old
    // name.
    EXPECT_EQ(image, files.Files().at(w.path));
  }
}

}  // namespace
}  // namespace kelvap
