// End-to-end: images inside .zip and .7z archives are found, identified and moved as loose
// images are, and a hostile archive is reported and left as it is. The archives are made with
// the zip and 7z commands; a test skips where they are not installed, or where the program was
// built without zlib and libarchive.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

using Files = std::vector<std::string>;

// The command is installed, and the program was built to read archives.
bool HasCommand(const std::string& probe) {
  return KELVAP_READS_ARCHIVES && !OnWindows() &&
         std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

class Archives : public CollectionTest {
 protected:
  const std::string alpha_ = MakeImage({.seed = 1});
  const std::string beta_ = MakeImage({.prg = 2, .chr = 1, .flags6 = 0x41, .seed = 2});
  const std::string unknown_ = MakeImage({.seed = 4});
  const std::string three_prg_ = MakeImage({.prg = 3, .chr = 1, .seed = 5});
  // Beta with horizontal mirroring where the database says vertical.
  const std::string beta_wrong_ = [this] {
    std::string b = beta_;
    b[6] = 0x40;
    return b;
  }();

  void SetUp() override {
    Database({Record("Alpha Quest", alpha_, "U"), Record("Beta Quest", beta_, "J")});
  }

  // The small collection: a right name, a wrong name, a wrong header, a second copy, an
  // unknown image and a bad dump.
  std::map<std::string, std::string> Collection() const {
    return {{"Alpha Quest.nes", alpha_},
            {"alpha copy.nes", alpha_},
            {"beta.nes", beta_wrong_},
            {"three.nes", three_prg_},
            {"zz unknown.nes", unknown_}};
  }

  // Each image of the collection alone in an archive of its base name, made by `command` ("zip
  // -q" or "7z a"), with `extension`.
  void Archived(const std::string& command, const std::string& extension) {
    for (const auto& [name, bytes] : Collection()) {
      const std::string base = name.substr(0, name.size() - 4);
      Pack(command, base + extension, {{name, bytes}});
    }
  }

  // Makes the archive `archive` in the start directory holding `entries`.
  void Pack(const std::string& command, const std::string& archive,
            const std::map<std::string, std::string>& entries) {
    TempDir work;
    std::string names;
    for (const auto& [name, bytes] : entries) {
      WriteFile(work.path() / name, bytes);
      names += " '" + name + "'";
    }
    const std::string target = (start_ / archive).string();
    const std::string line = "cd '" + work.path().string() + "' && " + command + " '" + target +
                             "'" + names + " >/dev/null";
    ASSERT_EQ(0, std::system(line.c_str())) << line;
  }

  void Loose() {
    for (const auto& [name, bytes] : Collection()) {
      File(name, bytes);
    }
  }

  void ClearStart() {
    fs::remove_all(start_);
    fs::create_directories(start_);
  }

  // The listing's rows, each with `extension` in place of the archive's: what the run judged.
  static std::vector<std::string> Rows(const std::string& out, const std::string& extension) {
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (at < out.size()) {
      const std::size_t end = out.find('\n', at);
      std::string line = out.substr(at, end - at);
      at = end == std::string::npos ? out.size() : end + 1;
      if (line.size() > 2 && line[1] == ' ' && line.find(" H...") != std::string::npos) {
        // ".7z" is one letter short of ".nes": the column after the name stays where it is.
        const std::string wide = (extension + "    ").substr(0, 4);
        if (const std::size_t ext = line.find(wide); ext != std::string::npos) {
          line.replace(ext, wide.size(), ".nes");
        }
        rows.push_back(line);
      }
    }
    return rows;
  }

  // The files under the start directory, `extension` shown as ".nes".
  Files TreeAsLoose(const std::string& extension) const {
    Files files;
    for (std::string file : FilesUnder(start_)) {
      if (file.size() > extension.size() &&
          file.compare(file.size() - extension.size(), extension.size(), extension) == 0) {
        file = file.substr(0, file.size() - extension.size()) + ".nes";
      }
      files.push_back(file);
    }
    std::sort(files.begin(), files.end());
    return files;
  }
};

struct Packer {
  const char* probe;
  const char* command;
  const char* extension;
};
const Packer kPackers[] = {{"zip -v", "zip -q", ".zip"},     // deflated
                           {"zip -v", "zip -q -0", ".zip"},  // stored
                           {"7z i", "7z a -bd -y", ".7z"}};

TEST_F(Archives, ListingAndChecksumsJudgeAsLooseImages) {
  Loose();
  const std::vector<std::string> loose = Rows(Run({"-c"}, 0).out, ".nes");
  ASSERT_EQ(5u, loose.size());
  for (const Packer& packer : kPackers) {
    if (!HasCommand(packer.probe)) {
      GTEST_SKIP() << packer.probe << " is not installed, or this build reads no archive";
    }
    ClearStart();
    Archived(packer.command, packer.extension);
    const RunResult r = Run({"-c", "-sub", "./"}, 0);
    EXPECT_EQ(loose, Rows(r.out, packer.extension)) << packer.command << "\n" << r.out;
    // A pattern that names archives takes them directly. The second copy was moved away.
    ClearStart();
    Archived(packer.command, packer.extension);
    const RunResult named = Run({"-c", std::string("*") + packer.extension}, 0);
    EXPECT_EQ(loose, Rows(named.out, packer.extension)) << packer.command << "\n" << named.out;
  }
}

TEST_F(Archives, RenameAndSortMoveOneImageArchivesAsLooseImagesMove) {
  // A renamed zip's entry is renamed by writing the archive anew; no backup is kept here, so
  // that the trees compare.
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-ren", "-nobackup"}, {"-sort"}, {"-ren", "-sort", "-nobackup"}}) {
    ClearStart();
    Loose();
    AgeFiles();
    Run(options, 0);
    const Files loose = FilesUnder(start_);
    for (const Packer& packer : kPackers) {
      if (!HasCommand(packer.probe)) {
        GTEST_SKIP() << packer.probe << " is not installed, or this build reads no archive";
      }
      ClearStart();
      Archived(packer.command, packer.extension);
      AgeFiles();
      std::vector<std::string> args = options;
      args.push_back(std::string("*") + packer.extension);
      const RunResult r = Run(args, 0);
      EXPECT_EQ(loose, TreeAsLoose(packer.extension)) << packer.command << " " << options[0] << "\n"
                                                      << r.out;
    }
  }
}

TEST_F(Archives, DatabaseLinesHeaderlessImagesAndTheMissingListAsLoose) {
  if (!HasCommand("zip -v")) {
    GTEST_SKIP() << "zip is not installed, or this build reads no archive";
  }
  const std::map<std::string, std::string> images = {{"h.nes", alpha_.substr(16)},
                                                     {"zz unknown.nes", unknown_}};
  struct Seen {
    std::string dbase;
    std::vector<std::string> rows;
    std::string missing;
  };
  const auto run = [this](const std::string& extension) {
    Seen seen;
    seen.dbase = WithoutTime(Run({"-dbase"}, 0).out);
    seen.rows = Rows(Run({"-c", "-missing"}, 0).out, extension);
    for (const std::string& file : FilesUnder(start_)) {
      if (file.find(".nes") == std::string::npos && file.find(".zip") == std::string::npos) {
        seen.missing = ReadFile(start_ / file);
      }
    }
    return seen;
  };
  for (const auto& [name, bytes] : images) {
    File(name, bytes);
  }
  const Seen loose = run(".nes");
  ASSERT_EQ(2u, loose.rows.size());
  EXPECT_EQ("h ", loose.rows[0].substr(0, 2));
  ClearStart();
  for (const auto& [name, bytes] : images) {
    Pack("zip -q", name.substr(0, name.size() - 4) + ".zip", {{name, bytes}});
  }
  const Seen zipped = run(".zip");
  EXPECT_EQ(loose.dbase, zipped.dbase);
  EXPECT_EQ(loose.rows, zipped.rows);
  EXPECT_NE("", loose.missing);
  EXPECT_EQ(loose.missing, zipped.missing);
}

TEST_F(Archives, RenameNamesTheEntryInsideAZipToo) {
  if (!HasCommand("zip -v") || !HasCommand("unzip -v")) {
    GTEST_SKIP() << "zip or unzip is not installed, or this build reads no archive";
  }
  Pack("zip -q", "alpha.zip", {{"alpha.nes", alpha_}, {"readme.txt", "notes"}});
  const std::string before = ReadFile(start_ / "alpha.zip");
  const RunResult r = Run({"-ren"}, 0);
  EXPECT_EQ((Files{"Alpha Quest.zip", "Backup/alpha.bak"}), FilesUnder(start_)) << r.out;
  EXPECT_EQ(before, ReadFile(start_ / "Backup/alpha.bak"));
  // The new archive is a canonical zip that holds the same bytes under the new name.
  const std::string zip = (start_ / "Alpha Quest.zip").string();
  EXPECT_EQ(0, std::system(("unzip -tq '" + zip + "' >/dev/null").c_str()));
  const std::string listed = (tmp_.path() / "listed").string();
  ASSERT_EQ(0, std::system(("unzip -Z1 '" + zip + "' > '" + listed + "'").c_str()));
  EXPECT_EQ("Alpha Quest.nes\nreadme.txt\n", ReadFile(listed));
  const std::string bytes = ReadFile(start_ / "Alpha Quest.zip");
  EXPECT_NE(std::string::npos, bytes.find("TORRENTZIPPED-"));
  // A second run finds everything named right and changes nothing.
  const RunResult again = Run({"-ren", "-nobackup"}, 0);
  EXPECT_EQ(bytes, ReadFile(start_ / "Alpha Quest.zip")) << again.out;
}

TEST_F(Archives, ImagesOfOneArchiveAreListedEachButNeverSplit) {
  if (!HasCommand("zip -v")) {
    GTEST_SKIP() << "zip is not installed, or this build reads no archive";
  }
  Pack("zip -q", "pair.zip", {{"alpha.nes", alpha_}, {"beta.nes", beta_}, {"notes.txt", "x"}});
  const RunResult r = Run({"-ren", "-sort", "-rep", "*.zip"}, 0);
  EXPECT_TRUE(HasLine(
      r.out, Row("n ", "pair.zip:alpha.nes", "   0 H...   16kB    8kB  U  " + DataCrc(alpha_))))
      << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Not renamed: pair.zip holds other images too"));
  EXPECT_EQ((Files{"pair.zip"}), FilesUnder(start_));
}

// The entry `entry` of the zip `zip` under the start directory, as unzip gives it.
std::string Unzipped(const fs::path& zip, const std::string& entry, const fs::path& scratch) {
  const std::string out = (scratch / "entry").string();
  const std::string line =
      "unzip -p '" + zip.string() + "' '" + entry + "' > '" + out + "' 2>/dev/null";
  return std::system(line.c_str()) == 0 ? ReadFile(out) : "(unzip failed)";
}

// The entry names of the zip, one a line, as unzip lists them; the archive tested first.
std::string ZipListing(const fs::path& zip, const fs::path& scratch) {
  if (std::system(("unzip -tq '" + zip.string() + "' >/dev/null").c_str()) != 0) {
    return "(unzip -t refused it)";
  }
  const std::string listed = (scratch / "listed").string();
  return std::system(("unzip -Z1 '" + zip.string() + "' > '" + listed + "'").c_str()) == 0
             ? ReadFile(listed)
             : "(unzip -Z1 failed)";
}

TEST_F(Archives, RepairRewritesEveryChangedEntryOfAZipKeepingTheOthers) {
  if (!HasCommand("zip -v") || !HasCommand("unzip -v")) {
    GTEST_SKIP() << "zip or unzip is not installed, or this build reads no archive";
  }
  const std::string gamma = MakeImage({.prg = 1, .chr = 2, .seed = 6});
  Database({Record("Alpha Quest", alpha_, "U"), Record("Beta Quest", beta_, "J"),
            Record("Gamma Quest", gamma, "E")});
  std::string alpha_wrong = alpha_;
  alpha_wrong[6] = 0x01;
  // Three changes to one archive: each rewrite starts from the one before. The headerless
  // entry gets its header and a ".nes" name.
  Pack("zip -q", "pair.zip",
       {{"alpha.nes", alpha_wrong},
        {"beta.nes", beta_wrong_},
        {"gamma.unh", gamma.substr(16)},
        {"notes.txt", "x"}});
  Pack("zip -q", "Beta Quest.zip", {{"Beta Quest.nes", beta_wrong_}});
  const std::string pair = ReadFile(start_ / "pair.zip");
  const std::string one = ReadFile(start_ / "Beta Quest.zip");
  const RunResult r = Run({"-rep", "*.zip"}, 0);
  EXPECT_EQ("alpha.nes\nbeta.nes\ngamma.nes\nnotes.txt\n",
            ZipListing(start_ / "pair.zip", tmp_.path()))
      << r.out << r.err;
  EXPECT_EQ(Digest(alpha_), Digest(Unzipped(start_ / "pair.zip", "alpha.nes", tmp_.path())));
  EXPECT_EQ(Digest(beta_), Digest(Unzipped(start_ / "pair.zip", "beta.nes", tmp_.path())));
  EXPECT_EQ(Digest(gamma), Digest(Unzipped(start_ / "pair.zip", "gamma.nes", tmp_.path())));
  EXPECT_EQ("x", Unzipped(start_ / "pair.zip", "notes.txt", tmp_.path()));
  EXPECT_EQ(Digest(beta_),
            Digest(Unzipped(start_ / "Beta Quest.zip", "Beta Quest.nes", tmp_.path())));
  EXPECT_TRUE(HasLine(r.out, "4 ROMs repaired")) << r.out;
  // The archive as it was is kept, as a rewritten image's old content is.
  EXPECT_EQ(one, ReadFile(start_ / "Backup/Beta Quest.bak"));
  EXPECT_EQ(pair, ReadFile(start_ / "Backup/pair.bak"));
  // The same archive changed once more gives the same bytes.
  const std::string written = ReadFile(start_ / "pair.zip");
  EXPECT_NE(std::string::npos, written.find("TORRENTZIPPED-"));
  ClearStart();
  File("pair.zip", pair);
  Run({"-rep", "-nobackup", "*.zip"}, 0);
  EXPECT_EQ((Files{"pair.zip"}), FilesUnder(start_));
  EXPECT_TRUE(written == ReadFile(start_ / "pair.zip"));
}

TEST_F(Archives, PatchAndSizeFixChangeEntriesInsideAZip) {
  if (!HasCommand("zip -v") || !HasCommand("unzip -v")) {
    GTEST_SKIP() << "zip or unzip is not installed, or this build reads no archive";
  }
  // A dump with a surplus PRG bank that only the database's size fix names, and a bad dump
  // that its IPS patch makes good.
  const std::string fixed = MakeImage({.prg = 1, .chr = 1, .seed = 10});
  const std::string dump = MakeImage({.prg = 2, .chr = 1, .seed = 10});
  const std::string good = MakeImage({.seed = 11});
  std::string bad = good;
  bad.replace(1000, 4, "bbbb");
  Database({DataCrc(dump) + ";" + PrgCrc(dump) + "*1,1;Fix;0;0;2;1;U",
            Record("Fixed Quest", fixed, "U"), Record("Patched Quest", good, "U")});
  std::string patch = "PATCH";
  patch += std::string("\x00\x03\xE8\x00\x04", 5) + good.substr(1000, 4) + "EOF";
  WriteFile(home_ / "fixfiles" / (DataCrc(bad) + ".ips"), patch);
  // An image the database does not know, its PRG bank stored twice: cut by the bank analysis.
  const std::string single = MakeImage({.prg = 1, .chr = 1, .seed = 12});
  std::string doubled = single;
  doubled[4] = 2;
  doubled.insert(16 + 16384, single.substr(16, 16384));
  Pack("zip -q", "fixes.zip", {{"dump.nes", dump}, {"bad.nes", bad}, {"twice.nes", doubled}});
  const RunResult r = Run({"-res", "-ips", "*.zip"}, 0);
  EXPECT_EQ("bad.nes\ndump.nes\ntwice.nes\n", ZipListing(start_ / "fixes.zip", tmp_.path()))
      << r.out << r.err;
  EXPECT_EQ(Digest(good), Digest(Unzipped(start_ / "fixes.zip", "bad.nes", tmp_.path())));
  EXPECT_EQ(Digest(fixed), Digest(Unzipped(start_ / "fixes.zip", "dump.nes", tmp_.path())));
  EXPECT_EQ(Digest(single), Digest(Unzipped(start_ / "fixes.zip", "twice.nes", tmp_.path())));
  EXPECT_TRUE(HasLine(r.out, "2 ROMs resized")) << r.out;
  EXPECT_TRUE(HasLine(r.out, "1 Bad Dump fixed")) << r.out;
  EXPECT_TRUE(HasLine(
      r.out, Row("n ", "fixes.zip:dump.nes", "   0 H...   16kB    8kB  U  " + DataCrc(fixed))))
      << r.out;
}

TEST_F(Archives, ASevenZipIsChangedOnlyAsAZipBesideIt) {
  if (!HasCommand("7z i") || !HasCommand("unzip -v")) {
    GTEST_SKIP() << "7z or unzip is not installed, or this build reads no archive";
  }
  Pack("7z a -bd -y", "Beta Quest.7z", {{"Beta Quest.nes", beta_wrong_}});
  std::string alpha_wrong = alpha_;
  alpha_wrong[6] = 0x01;
  Pack("7z a -bd -y", "pair.7z", {{"alpha.nes", alpha_wrong}, {"beta.nes", beta_wrong_}});
  const std::string seven = ReadFile(start_ / "Beta Quest.7z");
  const std::string pair = ReadFile(start_ / "pair.7z");
  // Without consent a 7z is never rewritten; the refusal names the option.
  const RunResult refused = Run({"-rep", "*.7z"}, 1);
  EXPECT_NE(std::string::npos,
            refused.err.find("Unable to repair " + start_.generic_string() +
                             "/Beta Quest.7z, entry Beta Quest.nes: a .7z is not rewritten; "
                             "--7z-to-zip writes it as a .zip beside it"))
      << refused.err;
  EXPECT_EQ((Files{"Beta Quest.7z", "pair.7z"}), FilesUnder(start_));
  // A file at the zip's name is never replaced.
  File("Beta Quest.zip", "mine");
  const RunResult taken = Run({"-rep", "--7z-to-zip", "Beta Quest.7z"}, 1);
  EXPECT_NE(std::string::npos, taken.err.find("the .zip it is to become, Beta Quest.zip, is taken"))
      << taken.err;
  EXPECT_EQ("mine", ReadFile(start_ / "Beta Quest.zip"));
  EXPECT_TRUE(seven == ReadFile(start_ / "Beta Quest.7z"));
  fs::remove(start_ / "Beta Quest.zip");
  const RunResult r = Run({"-rep", "--7z-to-zip", "*.7z"}, 0);
  // Each rewrite keeps what it replaced; the first backup of each is the 7z.
  EXPECT_FALSE(fs::exists(start_ / "Beta Quest.7z") || fs::exists(start_ / "pair.7z"))
      << r.out << r.err;
  EXPECT_TRUE(seven == ReadFile(start_ / "Backup/Beta Quest.bak"));
  EXPECT_TRUE(pair == ReadFile(start_ / "Backup/pair.bak"));
  EXPECT_EQ("Beta Quest.nes\n", ZipListing(start_ / "Beta Quest.zip", tmp_.path()));
  EXPECT_EQ(Digest(beta_),
            Digest(Unzipped(start_ / "Beta Quest.zip", "Beta Quest.nes", tmp_.path())));
  // The second entry's change is made in the zip the first one's wrote.
  EXPECT_EQ("alpha.nes\nbeta.nes\n", ZipListing(start_ / "pair.zip", tmp_.path()));
  EXPECT_EQ(Digest(alpha_), Digest(Unzipped(start_ / "pair.zip", "alpha.nes", tmp_.path())));
  EXPECT_EQ(Digest(beta_), Digest(Unzipped(start_ / "pair.zip", "beta.nes", tmp_.path())));
}

// -doall -sub over one-image zips, renamed, sorted, moved and repaired (the archive written anew
// with its old one kept): --undo gives back every archive to the byte, no directory left over.
TEST_F(Archives, UndoTakesBackARunOverAZippedSet) {
  if (!HasCommand("zip -v")) {
    GTEST_SKIP() << "zip is not installed, or this build reads no archive";
  }
  Archived("zip -q", ".zip");
  AgeFiles();
  const auto before = TreeOf(start_);
  const RunResult run = Run({"-doall", "-sub"});
  // The zip with the wrong header was written anew, the old one kept as a backup.
  ASSERT_TRUE(fs::exists(start_ / "Backup" / "beta.bak")) << run.out;
  ASSERT_NE(before, TreeOf(start_));
  const RunResult undo = Run({"--undo"});
  EXPECT_NE(std::string::npos, undo.out.find("Put back ")) << undo.out;
  EXPECT_EQ(before, TreeOf(start_)) << undo.out;
}

TEST_F(Archives, HostileArchivesAreNamedAndLeftAsTheyAre) {
  if (!HasCommand("zip -v")) {
    GTEST_SKIP() << "zip is not installed, or this build reads no archive";
  }
  Pack("zip -q -0", "stored.zip", {{"alpha.nes", alpha_}});
  // A byte of the stored data changed: the stored CRC still names Alpha Quest, and only reading
  // every byte finds the difference.
  std::string stored = ReadFile(start_ / "stored.zip");
  const std::size_t data = stored.find(alpha_.substr(0, 16)) + 100;
  stored[data] = static_cast<char>(stored[data] ^ 0xFF);
  File("stored.zip", stored);
  File("damaged.zip", "PK\x03\x04 this is no archive");
  File("empty.7z", "7z\xBC\xAF\x27\x1C");
  const std::string damaged = ReadFile(start_ / "damaged.zip");
  const RunResult quick = Run({"-c", "*.*"}, 1);
  EXPECT_NE(std::string::npos, quick.out.find("stored.zip:alpha.nes")) << quick.out;
  EXPECT_NE(std::string::npos, quick.err.find("damaged.zip: damaged archive")) << quick.err;
  EXPECT_NE(std::string::npos, quick.err.find("empty.7z: damaged archive")) << quick.err;
  const RunResult verified = Run({"-c", "--verify-archives", "-ren", "*.zip"}, 1);
  EXPECT_NE(std::string::npos,
            verified.err.find("stored.zip, entry alpha.nes: data differs from its stored CRC"))
      << verified.err;
  EXPECT_EQ((Files{"damaged.zip", "empty.7z", "stored.zip"}), FilesUnder(start_));
  EXPECT_EQ(damaged, ReadFile(start_ / "damaged.zip"));
  if (HasCommand("zip -v") && std::system("zip -h2 2>/dev/null | grep -q encrypt") == 0) {
    ClearStart();
    TempDir work;
    WriteFile(work.path() / "alpha.nes", alpha_);
    const std::string line = "cd '" + work.path().string() + "' && zip -q -P secret '" +
                             (start_ / "locked.zip").string() + "' alpha.nes";
    ASSERT_EQ(0, std::system(line.c_str()));
    const RunResult locked = Run({"-c", "-ren"}, 1);
    EXPECT_NE(std::string::npos, locked.err.find("locked.zip, entry alpha.nes: encrypted entry"))
        << locked.err;
    EXPECT_EQ((Files{"locked.zip"}), FilesUnder(start_));
  }
}

TEST_F(Archives, JsonReportNamesTheArchiveAndTheEntry) {
  if (!HasCommand("zip -v")) {
    GTEST_SKIP() << "zip is not installed, or this build reads no archive";
  }
  Pack("zip -q", "Alpha Quest.zip", {{"Alpha Quest.nes", alpha_}});
  const RunResult r = Run({"-c", "--json"}, 0);
  EXPECT_NE(std::string::npos, r.out.find("\"entry\":\"Alpha Quest.nes\"")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Alpha Quest.zip\"")) << r.out;
}

}  // namespace
}  // namespace kelvap::test
