// End-to-end: the JSON report of --json, read back line by line.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

using Json = nlohmann::json;

// Every line of `text` as JSON; a line that is not fails the test.
std::vector<Json> ParseLines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    try {
      lines.push_back(Json::parse(line));
    } catch (const Json::parse_error& e) {
      ADD_FAILURE() << "not JSON: " << line << " (" << e.what() << ")";
    }
  }
  return lines;
}

std::string FileName(const Json& path) {
  return fs::path(path.get<std::string>()).filename().generic_string();
}

using Change = std::tuple<std::string, std::string, std::string>;  // kind, source, destination

// The changes of a report, of its images and of the run, in their order.
std::vector<Change> ChangesOf(const std::vector<Json>& lines) {
  std::vector<Change> changes;
  for (const Json& line : lines) {
    for (const Json& action : line.at("actions")) {
      changes.emplace_back(action.at("kind"), action.value("source", ""), action.at("destination"));
    }
  }
  return changes;
}

class JsonReport : public CollectionTest {
 protected:
  // A known image whose header the database corrects, a second copy of it, an unknown image,
  // and (where a name may be any bytes) one whose name is no UTF-8.
  void Collection() {
    Database({Record("Alpha Quest", alpha_, "U")});
    File("Alpha.nes", wrong_);
    File("zz copy.nes", alpha_);
    File("unknown.nes", MakeImage({.seed = 4}));
    if (!OnWindows()) {
      File("caf\xe9.nes", MakeImage({.seed = 5}));
    }
    AgeFiles();
  }
  const std::string alpha_ = MakeImage({.seed = 1});
  const std::string wrong_ = [this] {
    std::string image = alpha_;
    image[6] = 0x01;
    return image;
  }();
};

// The preview's report plans the very changes the run's report then says it made; every line of
// standard output is JSON, the image's facts are right, and a name's bytes come back whole.
TEST_F(JsonReport, APreviewPlansWhatTheRunDoes) {
  Collection();
  const std::vector<std::string> args = {"--json", "-c", "-rep", "-ren", "-sort", "-missing"};
  std::vector<std::string> dry = args;
  dry.insert(dry.begin(), "--dry-run");
  const RunResult preview = Run(dry);
  const RunResult real = Run(args);
  const std::vector<Json> planned = ParseLines(preview.out);
  const std::vector<Json> made = ParseLines(real.out);
  // The images, then the summary; no name of stray bytes on Windows.
  const std::size_t lines = OnWindows() ? 4 : 5;
  ASSERT_EQ(lines, made.size()) << real.out;
  ASSERT_EQ(lines, planned.size()) << preview.out;
  EXPECT_EQ(ChangesOf(made), ChangesOf(planned));
  EXPECT_TRUE(planned[0]["actions"][0]["planned"]);
  EXPECT_FALSE(made[0]["actions"][0]["planned"]);
  const Json& summary = made.back();
  EXPECT_EQ(Json::array({"missing_list"}), Json::array({summary["actions"][0]["kind"]}));

  const Json& alpha = made[0];
  EXPECT_EQ("image", alpha["type"]);
  EXPECT_EQ("Alpha.nes", FileName(alpha["path"]));
  EXPECT_EQ(wrong_.size(), alpha["size"]);
  EXPECT_EQ("4e45531a010101000000000000000000", alpha["header"]["bytes"]);
  EXPECT_EQ("vertical", alpha["header"]["mirroring"]);
  EXPECT_EQ(0, alpha["header"]["mapper"]);
  EXPECT_EQ(16384, alpha["header"]["prg_rom_bytes"]);
  EXPECT_EQ(DataCrc(alpha_), alpha["data_crc"]);
  EXPECT_EQ(PrgCrc(alpha_), alpha["prg_crc"]);
  EXPECT_EQ("bad_header", alpha["status"]);
  EXPECT_EQ(Json::array({"name", "header"}), alpha["problems"]);
  EXPECT_EQ("Alpha Quest", alpha["record"]["name"]);
  EXPECT_EQ("0100000000", alpha["record"]["tags"]);
  std::vector<std::string> kinds;
  for (const Json& action : alpha["actions"]) {
    kinds.push_back(action["kind"]);
  }
  EXPECT_EQ((std::vector<std::string>{"repair_header", "backup", "rename"}), kinds);
  EXPECT_EQ("Alpha Quest.nes", FileName(alpha["actions"][2]["destination"]));

  if (!OnWindows()) {
    const Json& cafe = made[1];
    EXPECT_EQ("caf\xEF\xBF\xBD.nes", FileName(cafe["path"]));
    EXPECT_EQ((start_ / "caf\xe9.nes").string(), FromHex(cafe["path_bytes"]));
  }
  const Json& copy = made[lines - 2];
  EXPECT_EQ("duplicate", copy["status"]);
  EXPECT_EQ("duplicate_move", copy["actions"][0]["kind"]);

  EXPECT_EQ("summary", summary["type"]);
  EXPECT_EQ(true, planned.back()["preview"]);
  EXPECT_EQ(static_cast<int>(lines) - 1, summary["found"]);
  EXPECT_EQ(1, summary["repaired"]);
}

// --json=FILE: the listing stays on standard output; the report replaces the file whole, also
// in a preview, whose report is its own output.
TEST_F(JsonReport, ToAFileBesideTheListing) {
  Collection();
  // The preview first: the run then moves the second copy away.
  for (const bool preview : {true, false}) {
    SCOPED_TRACE(preview ? "preview" : "run");
    File("report.json", "an earlier report\n");
    std::vector<std::string> args = {"-c", "--json=report.json"};
    if (preview) {
      args.insert(args.begin(), "--dry-run");
    }
    const RunResult result = Run(args);
    EXPECT_NE(std::string::npos, result.out.find(Header())) << result.out;
    const std::vector<Json> lines = ParseLines(ReadFile(start_ / "report.json"));
    ASSERT_EQ(OnWindows() ? 4u : 5u, lines.size());
    EXPECT_EQ(preview, lines.back()["preview"]);
  }
}

TEST_F(JsonReport, AFileThatCannotBeMadeStopsTheRunFirst) {
  Collection();
  const RunResult empty = Run({"-c", "--json="}, 2);
  EXPECT_EQ("kelvap: option --json= needs a file name\n", empty.err.substr(0, 41));
  fs::create_directories(start_ / "taken");
  const RunResult dir = Run({"-c", "-ren", "--json=taken"}, 2);
  EXPECT_NE(std::string::npos, dir.err.find("Cannot create")) << dir.err;
  EXPECT_TRUE(fs::exists(start_ / "Alpha.nes"));  // nothing was done
}

}  // namespace
}  // namespace kelvap::test
