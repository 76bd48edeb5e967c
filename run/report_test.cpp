// The events the run says once, and the two reports made of them beside the listing: the JSON
// report and the progress row.

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "database/tags.hpp"
#include "files/fatal_io_error.hpp"
#include "run/driver.hpp"
#include "run/in_process_run.hpp"
#include "run/json_report.hpp"
#include "run/listing_screen.hpp"
#include "run/pipeline.hpp"
#include "run/progress_row.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

// Keeps the events as lines, and the facts of each file.
class RecordingSink final : public ReportSink {
 public:
  void FileTaken(const std::string& path) override { events.push_back("taken " + path); }
  void Action(const ActionReport& a) override {
    events.push_back(std::string(ActionName(a.kind)) + " " + a.source + " -> " + a.destination);
  }
  void Failure(const std::string& text) override { events.push_back("failure " + text); }
  void ImageEnded(const ImageFacts& f) override {
    events.push_back("ended " + f.path);
    facts.push_back(f);
  }
  std::vector<std::string> events;
  std::vector<ImageFacts> facts;
};

class Events : public testing::Test {
 protected:
  void SetUp() override {
    if (!MemoryFileSystem::ServesThisPlatform()) {
      GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
    }
  }
  // A run that repairs, renames and sorts "/c/x.nes", whose header the database corrects.
  RecordingSink& Start(InProcessRun& run) const {
    run.files.AddFile("/c/x.nes", wrong_);
    auto sink = std::make_unique<RecordingSink>();
    RecordingSink& events = *sink;
    run.rs.out.AddSink(std::move(sink));
    return events;
  }
  const std::vector<std::string> options_ = {"-c", "-ren", "-rep", "-sort"};
  const std::string alpha_ = test::MakeImage({.seed = 1});
  const std::string wrong_ = [this] {
    std::string image = alpha_;
    image[6] = 0x01;  // vertical where the database says horizontal
    return image;
  }();
  const std::vector<std::string> records_ = {test::Record("Alpha Quest", alpha_, "U")};
};

// Each change once, in the order made, with where the file went; then the image's facts as
// judged before the changes.
TEST_F(Events, EachChangeWithItsDestinationThenTheFacts) {
  InProcessRun run(options_, records_);
  RecordingSink& sink = Start(run);
  ProcessImage(run.rs, "x.nes");
  EXPECT_EQ((std::vector<std::string>{
                "taken /c/x.nes",
                "repair_header /c/x.nes -> /c/x.nes",
                "backup /c/x.nes -> /c/Backup/x.bak",
                "rename /c/x.nes -> /c/North America/Alpha Quest.nes",
                "ended /c/x.nes",
            }),
            sink.events);
  ASSERT_EQ(1u, sink.facts.size());
  const ImageFacts& f = sink.facts[0];
  EXPECT_TRUE(f.listed);
  EXPECT_EQ(static_cast<std::int64_t>(wrong_.size()), f.size);
  EXPECT_EQ(wrong_.size(), f.bytes_checksummed);
  EXPECT_EQ(test::DataCrc(alpha_), f.data_crc);
  EXPECT_EQ(Status::kBadHeader, f.status);
  EXPECT_EQ((std::vector<std::string>{"name", "header"}), f.problems);
  EXPECT_TRUE(f.known);
  EXPECT_EQ("Alpha Quest", f.record_name);
  EXPECT_EQ("U", f.tag_letters);
  EXPECT_EQ('1', TagAt(f.tags, Tag::kNorthAmerica));
}

// A move that fails is no change: its failure belongs to the image, which can't be renamed.
TEST_F(Events, AFailedMoveIsTheImagesFailure) {
  InProcessRun run(options_, records_);
  RecordingSink& sink = Start(run);
  run.files.FailOperation(12, EACCES);  // the move into the sort directory
  ProcessImage(run.rs, "x.nes");
  ASSERT_EQ(5u, sink.events.size());
  EXPECT_EQ("backup /c/x.nes -> /c/Backup/x.bak", sink.events[2]);
  EXPECT_EQ("failure Unable to move", sink.events[3].substr(0, 22));
  EXPECT_EQ("ended /c/x.nes", sink.events[4]);
  EXPECT_EQ((std::vector<std::string>{"name", "header", "cant_rename"}), sink.facts.at(0).problems);
}

using Json = nlohmann::json;

std::vector<Json> JsonLines(const std::string& out) {
  std::vector<Json> lines;
  std::size_t start = 0;
  for (std::size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', start)) {
    lines.push_back(Json::parse(out.substr(start, end - start)));
    start = end + 1;
  }
  EXPECT_EQ(out.size(), start) << "a last line without its end";
  return lines;
}

// With standard output given to the JSON report the listing stays off it: a line per listed
// image with its changes, a name that is no UTF-8 kept whole in hexadecimal, and the summary
// with the run's own failures last.
TEST_F(Events, JsonLinesOfAPass) {
  InProcessRun run({"-c", "-ren"}, records_);
  run.files.AddFile("/c/Alpha.nes", alpha_);
  run.files.AddFile("/c/caf\xe9.nes", test::MakeImage({.seed = 6}));
  run.files.AddFile("/c/notes.nes", "not an image");
  run.rs.out.LeaveStandardOutput();
  run.rs.out.AddSink(std::make_unique<JsonReport>(run.screen, false));
  EXPECT_EQ(1, PassOverPaths(run.rs, {"*.nes", "none/"}));
  const std::vector<Json> lines = JsonLines(run.screen.Out());
  ASSERT_EQ(3u, lines.size()) << run.screen.Out();

  EXPECT_EQ("image", lines[0]["type"]);
  EXPECT_EQ("/c/Alpha.nes", lines[0]["path"]);
  EXPECT_FALSE(lines[0].contains("path_bytes"));
  EXPECT_EQ("bad_name", lines[0]["status"]);
  EXPECT_EQ("Alpha Quest", lines[0]["record"]["name"]);
  EXPECT_EQ(Json::parse(R"([{"kind":"rename","source":"/c/Alpha.nes",
                             "destination":"/c/Alpha Quest.nes","planned":false}])"),
            lines[0]["actions"]);

  EXPECT_EQ("/c/caf\xEF\xBF\xBD.nes", lines[1]["path"]);
  EXPECT_EQ("2f632f636166e92e6e6573", lines[1]["path_bytes"]);
  EXPECT_EQ("unknown", lines[1]["status"]);
  EXPECT_TRUE(lines[1]["record"].is_null());

  EXPECT_EQ("summary", lines[2]["type"]);
  EXPECT_EQ(2, lines[2]["found"]);
  EXPECT_EQ(1, lines[2]["renamed"]);
  EXPECT_EQ(Json::array({"none/: " + SystemErrorText(ENOENT)}), lines[2]["failures"]);
}

TEST(ProgressText, Table) {
  struct Case {
    int done;
    int total;
    std::uint64_t bytes;
    double seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, 10, 0, 1.0, "0 of 10 images"},
      {5, 10, 50'000'000, 2.0, "5 of 10 images  25.0 MB/s  0:02 left"},
      {1, 3601, 0, 1.0, "1 of 3601 images  1:00:00 left"},
      {3, 7, 0, 1.5, "3 of 7 images  0:02 left"},
      {12, 10, 0, 4.0, "12 of 12 images"},  // images met again pass the count
      {7, -1, 0, 1.0, "7 images"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, ProgressText(c.done, c.total, c.bytes, c.seconds));
  }
}

// A terminal that keeps what is written, clearing to the line end as "<clear>".
class TerminalRecord final : public Screen {
 public:
  void Write(std::string_view text) override { out.append(text); }
  void Flush() override {}
  void Error(std::string_view message) override { out += "<error " + std::string(message) + ">"; }
  std::string_view LineEnd() const override { return "\n"; }
  bool Interactive() override { return true; }
  void Title(std::string_view) override {}
  int CursorRow() override { return 1; }
  void CursorTo(int, int) override {}
  void ClearLineEnd() override { out += "<clear>"; }
  bool KeyStops() override { return false; }
  bool StopAsked() override { return false; }
  bool ReaderLeft() override { return false; }
  std::string Take() { return std::exchange(out, ""); }
  std::string out;
};

// The row shows after a second, stays below the listing, is drawn again after a line with the
// text it had until a quarter second has passed, and is gone for good at the summary.
TEST(ProgressRow, StaysBelowTheListingAndGoesAtTheSummary) {
  TerminalRecord terminal;
  double now = 100.0;
  ProgressRow row(terminal, [&now] { return now; });
  ListingScreen listing(terminal);
  listing.KeepRow(&row);
  const ImageFacts image{.path = "/c/a.nes", .bytes_checksummed = 1'000'000};

  row.PassBegun(4);
  now = 100.5;
  row.ImageEnded(image);
  listing.Line("first");
  EXPECT_EQ("first\n", terminal.Take());  // too soon for a row
  now = 101.0;
  row.ImageEnded(image);
  EXPECT_EQ("\r2 of 4 images  2.0 MB/s  0:01 left<clear>", terminal.Take());
  listing.Line("second");
  EXPECT_EQ("\r<clear>second\n", terminal.Take());
  now = 101.1;
  row.ImageEnded(image);
  EXPECT_EQ("\r2 of 4 images  2.0 MB/s  0:01 left<clear>", terminal.Take());
  row.ImageEnded(image);
  EXPECT_EQ("", terminal.Take());  // shown, and its text not yet due
  listing.Error("a failure");
  EXPECT_EQ("\r<clear><error a failure>", terminal.Take());
  now = 101.5;
  row.ImageEnded(image);
  EXPECT_EQ("\r5 of 5 images  3.3 MB/s<clear>", terminal.Take());
  row.Summary(Counters{}, 1);
  listing.Line("summary");
  EXPECT_EQ("\r<clear>summary\n", terminal.Take());
  now = 103.0;
  row.ImageEnded(image);
  EXPECT_EQ("", terminal.Take());
}

}  // namespace
}  // namespace kelvap
