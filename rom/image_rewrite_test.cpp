/*
 * Tests the rewrite of image files: backup naming, how much trailing data a repair keeps, repair
 * and resize of files in a temporary directory, and their failure results. Each fixture test
 * writes an image with MakeImage from a recipe, runs RepairHeader or ResizeImage, then compares
 * the file's bytes, the backup's bytes and the directory's entry names. Expected data is cut from
 * a fresh MakeImage of the same recipe, so MakeImage must give the same bytes each time for a
 * recipe. RewriteFaults puts the image on a small tmpfs of its own so that a full disk and a
 * read-only remount can be provoked, and its tests are skipped where that cannot be mounted.
 */
#include "rom/image_rewrite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "files/fatal_io_error.hpp"
#include "tests/header_bytes.hpp"
#include "tests/scratch_mount.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::EntryNames;
using test::ImageRecipe;
using test::MakeHeader;
using test::MakeImage;
using test::ReadFile;
using test::ScratchMount;
using test::TempDir;
using test::WriteFile;
namespace fs = test::fs;

// A recipe of `prg` 16 KB and `chr` 8 KB banks followed by `extra` trailing bytes; every other
// field keeps ImageRecipe's default.
ImageRecipe Recipe(int prg, int chr, std::string extra = "") {
  ImageRecipe recipe;
  recipe.prg = prg;
  recipe.chr = chr;
  recipe.extra = std::move(extra);
  return recipe;
}

// Sets the trainer bit (byte 6 bit 2) and asks for the 512 trainer bytes too, so that header and
// data agree.
ImageRecipe WithTrainer(ImageRecipe recipe) {
  recipe.flags6 |= 0x04;
  recipe.trainer_data = true;
  return recipe;
}

// Decodes the first 16 bytes of an image or header string into the TNesHdr the rewrite functions
// take.
TNesHdr Header(const std::string& bytes) { return test::Decoded(test::HeaderOf(bytes)); }

// The cases cover an upper-case extension (the backup is still ".bak"), no extension at all,
// earlier dots in the file name, and a dot in a directory name that must not count as the
// extension.
TEST(BackupName, ReplacesTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"Game.nes", "Game.bak"},
      {"Game.NES", "Game.bak"},
      {"Game", "Game.bak"},
      {"Game (E).v1.nes", "Game (E).v1.bak"},
      {"/roms/dir.v2/Game", "/roms/dir.v2/Game.bak"},
  };
  for (const auto& [image, backup] : cases) {
    SCOPED_TRACE(image);
    EXPECT_EQ(backup, BackupName(image));
  }
}

// Worked numbers: 3 x 8192 + 600 with the trainer bit keeps 24576 + 512; without the bit even a
// remainder of exactly 512 is cut; a remainder below 512 is cut even with the bit.
TEST(RepairedDataLength, CutsWhatIsNoWhole8kUnit) {
  struct Case {
    const char* why;
    std::uint64_t length;
    bool trainer;
    std::uint64_t kept;
  };
  const Case cases[] = {
      {"garbage of 100 bytes", 3 * 8192 + 100, false, 3 * 8192},
      {"512 trainer bytes kept", 3 * 8192 + 512, true, 3 * 8192 + 512},
      {"512 bytes without the trainer bit cut", 3 * 8192 + 512, false, 3 * 8192},
      {"trainer plus garbage", 3 * 8192 + 600, true, 3 * 8192 + 512},
      {"less than a trainer", 3 * 8192 + 100, true, 3 * 8192},
      {"whole units", 40 * 8192, false, 40 * 8192},
      {"no data", 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.kept, RepairedDataLength(c.length, c.trainer));
  }
}

// temp_ is declared before image_ and backup_ because their initializers call Path, which uses it;
// each test gets a fresh directory.
class RewriteTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (temp_.path() / name).string(); }
  TempDir temp_;
  const std::string image_ = Path("Game.nes");
  const std::string backup_ = Path("Game.bak");
};

// The old header has mapper bits in byte 6 and "DiskDude" in the reserved bytes; the database
// header replaces all 16 bytes, the 24576 bytes of one PRG and one CHR bank stay and the 100
// trailing bytes go. The entry list shows no temporary file left over.
TEST_F(RewriteTest, RepairWritesTheHeaderAndCutsGarbage) {
  ImageRecipe recipe = Recipe(1, 1, std::string(100, 'g'));
  recipe.flags6 = 0x10;
  recipe.reserved = "DiskDude";
  const std::string old = MakeImage(recipe);
  WriteFile(image_, old);
  const std::string db_header = MakeHeader(1, 1, 0x01, 0);
  ASSERT_EQ(FileResult::Ok(), RepairHeader(image_, Header(db_header), Backup::kKeep));
  EXPECT_EQ(db_header + old.substr(16, 24576), ReadFile(image_));
  EXPECT_EQ(old, ReadFile(backup_));
  EXPECT_EQ((std::vector<std::string>{"Game.bak", "Game.nes"}), EntryNames(temp_.path()));
}

// The database header's byte 6 value 0x05 sets the trainer bit, so the 512 trainer bytes after the
// header stay with the banks.
TEST_F(RewriteTest, RepairWithTrainerBitKeepsTheTrainer) {
  const std::string old = MakeImage(WithTrainer(Recipe(1, 1)));
  WriteFile(image_, old);
  const std::string db_header = MakeHeader(1, 1, 0x05, 0);
  ASSERT_EQ(FileResult::Ok(), RepairHeader(image_, Header(db_header), Backup::kKeep));
  EXPECT_EQ(db_header + old.substr(16), ReadFile(image_));
}

// The file repair serves as the reference: the in-memory repair of the same bytes must give the
// file's bytes, and report a change only when there is one. The 600 trailing bytes keep 512 of
// them with the trainer header, none otherwise; "header alone" is an image of 16 bytes with no
// data to cut.
TEST(RepairHeaderInMemory, GivesWhatTheFileRepairWrites) {
  const std::string header = MakeHeader(1, 1, 0x01, 0);
  const std::string trainer_header = MakeHeader(1, 1, 0x05, 0);
  const std::string data = MakeImage(Recipe(1, 1, std::string(600, 'g'))).substr(16);
  struct Case {
    const char* why;
    std::string image;
    std::string hdr;
    bool changes;
  };
  const Case cases[] = {
      {"header and garbage", MakeHeader(1, 1, 0x10, 0) + data, header, true},
      {"trainer kept, garbage cut", MakeHeader(1, 1, 0x10, 0) + data, trainer_header, true},
      {"already right", header + data.substr(0, 24576), header, false},
      {"header alone", MakeHeader(0, 0, 0, 0), header, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir dir;
    const std::string path = (dir.path() / "Game.nes").string();
    WriteFile(path, c.image);
    ASSERT_TRUE(RepairHeader(path, Header(c.hdr), Backup::kNone).ok());
    std::string bytes = c.image;
    EXPECT_EQ(c.changes, RepairHeaderInMemory(bytes, Header(c.hdr)));
    EXPECT_EQ(ReadFile(path), bytes);
  }
}

// A file at the backup name gives EEXIST and leaves both files as they were; without a backup the
// name is not needed, so the repair goes ahead and the file there stays untouched.
TEST_F(RewriteTest, AFileAtTheBackupNameIsNeverDeleted) {
  const std::string old = MakeImage({});
  const TNesHdr hdr = Header(MakeHeader(1, 1, 0x01, 0));
  WriteFile(image_, old);
  WriteFile(backup_, "the user's own");
  EXPECT_EQ(FileResult::FromCode(EEXIST), RepairHeader(image_, hdr, Backup::kKeep));
  EXPECT_EQ(old, ReadFile(image_));
  EXPECT_EQ((std::vector<std::string>{"Game.bak", "Game.nes"}), EntryNames(temp_.path()));
  // Without a backup the name is not needed and the file stays as it is.
  ASSERT_EQ(FileResult::Ok(), RepairHeader(image_, hdr, Backup::kNone));
  EXPECT_EQ(MakeHeader(1, 1, 0x01, 0), ReadFile(image_).substr(0, 16));
  EXPECT_EQ("the user's own", ReadFile(backup_));
  EXPECT_EQ((std::vector<std::string>{"Game.bak", "Game.nes"}), EntryNames(temp_.path()));
}

// Both functions give ENOENT, and the failed resize leaves hdr's PRG count at its old 2.
TEST_F(RewriteTest, MissingImageChangesNothing) {
  TNesHdr hdr = Header(MakeHeader(2, 1, 0, 0));
  EXPECT_EQ(FileResult::FromCode(ENOENT), RepairHeader(image_, hdr, Backup::kKeep));
  EXPECT_EQ(FileResult::FromCode(ENOENT), ResizeImage(image_, hdr, 1, 1, Backup::kKeep));
  EXPECT_EQ(2, hdr.PrgCount);
  EXPECT_TRUE(EntryNames(temp_.path()).empty());
}

// Both cases of ".bak" are refused before anything is written; the file is removed after each name
// so the entry list holds only the current one.
TEST_F(RewriteTest, ImageNamedLikeABackupIsRefused) {
  const std::string old = MakeImage({});
  TNesHdr hdr = Header(old);
  for (const char* name : {"Game.bak", "GAME.BAK"}) {
    SCOPED_TRACE(name);
    WriteFile(Path(name), old);
    EXPECT_EQ(FileResult::Refused(kBackupNeverRewritten),
              RepairHeader(Path(name), hdr, Backup::kNone));
    EXPECT_EQ(FileResult::Refused(kBackupNeverRewritten),
              ResizeImage(Path(name), hdr, 1, 0, Backup::kKeep));
    EXPECT_EQ(old, ReadFile(Path(name)));
    EXPECT_EQ((std::vector<std::string>{name}), EntryNames(temp_.path()));
    fs::remove(Path(name));
  }
}

// PRG banks `first`-`last` (counted from 1) of an image made from `recipe`.
std::string PrgBanks(const ImageRecipe& recipe, int first, int last) {
  // The header, then the trainer when the recipe has one; PRG bank n starts 16384 x (n - 1) bytes
  // later, so bank 17 of p32 starts at 16 + 16 x 16384.
  const std::size_t start = 16 + (recipe.trainer_data ? 512 : 0);
  return MakeImage(recipe).substr(start + (first - 1) * 16384u,
                                  static_cast<std::size_t>(last - first + 1) * 16384u);
}

// CHR banks `first`-`last` (counted from 1); they follow every PRG bank, so with Recipe(1, 4) CHR
// bank 3 starts at 16 + 16384 + 2 x 8192.
std::string ChrBanks(const ImageRecipe& recipe, int first, int last) {
  const std::size_t start = 16 + (recipe.trainer_data ? 512 : 0) + recipe.prg * 16384u;
  return MakeImage(recipe).substr(start + (first - 1) * 8192u,
                                  static_cast<std::size_t>(last - first + 1) * 8192u);
}

TEST_F(RewriteTest, ResizeKeepsDropsAndFillsBanks) {
  struct Case {
    const char* why;
    ImageRecipe recipe;
    std::uint8_t new_prg;
    std::uint8_t new_chr;
    std::string data;  // expected image after the header
    int prg;           // expected header counts
    int chr;
  };
  const ImageRecipe p16 = Recipe(16, 2);
  const ImageRecipe p32 = Recipe(32, 0);
  const ImageRecipe surplus = Recipe(2, 1, std::string(8192, 's'));
  const ImageRecipe one = Recipe(1, 1);
  const ImageRecipe c4 = Recipe(1, 4);
  const ImageRecipe p128 = Recipe(128, 0);
  const ImageRecipe trainer = WithTrainer(Recipe(2, 1));
  // Byte 240 stands for -16: dropping 16 of 32 PRG banks keeps banks 17-32. Byte 254 stands for
  // -2: with one CHR bank that exceeds the present count, so every bank is kept and the section
  // filled with 0x00 up to 2 banks; with 4 banks the same byte drops banks 1-2.
  const Case cases[] = {
      {"16 to 8 PRG keeps banks 1-8", p16, 8, 2, PrgBanks(p16, 1, 8) + ChrBanks(p16, 1, 2), 8, 2},
      {"PRG byte 240 (-16) keeps banks 17-32", p32, 240, 0, PrgBanks(p32, 17, 32), 16, 0},
      {"same counts drop a surplus", surplus, 2, 1,
       PrgBanks(surplus, 1, 2) + ChrBanks(surplus, 1, 1), 2, 1},
      {"CHR 1 to 2 fills with 0xFF", one, 1, 2,
       PrgBanks(one, 1, 1) + ChrBanks(one, 1, 1) + std::string(8192, '\xFF'), 1, 2},
      {"CHR byte 254 fills with 0x00", one, 1, 254,
       PrgBanks(one, 1, 1) + ChrBanks(one, 1, 1) + std::string(8192, '\0'), 1, 2},
      {"CHR byte 254 of 4 banks keeps banks 3-4", c4, 1, 254,
       PrgBanks(c4, 1, 1) + ChrBanks(c4, 3, 4), 1, 2},
      {"PRG 128 of 128 keeps all", p128, 128, 0, PrgBanks(p128, 1, 128), 128, 0},
      {"a larger PRG count adds no data", one, 2, 1, PrgBanks(one, 1, 1) + ChrBanks(one, 1, 1), 2,
       1},
      {"trainer carried over", trainer, 1, 1,
       MakeImage(trainer).substr(16, 512) + PrgBanks(trainer, 1, 1) + ChrBanks(trainer, 1, 1), 1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string old = MakeImage(c.recipe);
    WriteFile(image_, old);
    // A backup left by the previous case would make this resize fail with EEXIST.
    fs::remove(backup_);
    TNesHdr hdr = Header(old);
    ASSERT_EQ(FileResult::Ok(), ResizeImage(image_, hdr, c.new_prg, c.new_chr, Backup::kKeep));
    EXPECT_EQ(c.prg, hdr.PrgCount);
    EXPECT_EQ(c.chr, hdr.ChrCount);
    const std::string now = ReadFile(image_);
    // Only the counts change in the header; the recipe's byte 6 is carried over.
    EXPECT_EQ(MakeHeader(c.prg, c.chr, c.recipe.flags6, 0), now.substr(0, 16));
    EXPECT_TRUE(now.substr(16) == c.data);
    // The backup holds the old image byte for byte.
    EXPECT_TRUE(ReadFile(backup_) == old);
  }
}

// The recipe's 256 PRG banks need byte 9's PRG MSB nibble 1 with a count byte of 0; byte 7 value
// 0x08 marks NES 2.0, byte 8 holds submapper 1 and byte 10 a PRG-RAM size.
TEST_F(RewriteTest, ResizeOfNes20HeadersCountsTheirBanksAndKeepsTheirFields) {
  // 256 PRG banks through the size MSB nibble; submapper 1 and PRG-RAM in bytes 8 and 10.
  ImageRecipe big = Recipe(256, 1);
  big.flags7 = 0x08;
  big.reserved = std::string("\x10\x01\x07", 3);
  const std::string old = MakeImage(big);
  WriteFile(image_, old);
  TNesHdr hdr = Header(old);
  ASSERT_EQ(FileResult::Ok(), ResizeImage(image_, hdr, 128, 1, Backup::kKeep));
  // 128 fits byte 4 alone, so byte 9 goes back to 0 while bytes 8 and 10 keep their values.
  std::string header = MakeHeader(128, 1, 0, 0x08);
  header[8] = '\x10';
  header[10] = '\x07';
  const std::string now = ReadFile(image_);
  EXPECT_EQ(header, now.substr(0, 16));
  EXPECT_TRUE(now.substr(16) == PrgBanks(big, 1, 128) + ChrBanks(big, 1, 1));
  EXPECT_EQ(128, hdr.PrgBanks());

  // A size in exponent form says nothing about banks: refused, nothing changes.
  std::string exponent = MakeImage(Recipe(1, 0));
  // Exponent 13 with multiplier bits 0 gives 2^13 x 1 = 8192 bytes, which PrgBanks reports as -1;
  // byte 9's low nibble 0xF selects the exponent form for PRG.
  exponent[4] = 13 << 2;  // 2^13 bytes: half a bank
  exponent[7] = 0x08;
  exponent[9] = 0x0F;
  WriteFile(image_, exponent);
  hdr = Header(exponent);
  EXPECT_EQ(FileResult::Refused(kExponentSize), ResizeImage(image_, hdr, 1, 0, Backup::kKeep));
  EXPECT_TRUE(exponent == ReadFile(image_));
}

// An image on a small file system of its own.
class RewriteFaults : public ::testing::Test {
 protected:
  // Skips rather than fails where the tmpfs cannot be mounted; the image is written only once the
  // mount exists.
  void SetUp() override {
    if (!disk_.mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs (not root?)";
    }
    WriteFile(image_, old_);
  }
  // Members are initialized in declaration order: disk_ is mounted inside temp_, and image_ lies
  // on disk_.
  TempDir temp_;
  ScratchMount disk_{temp_.path() / "disk", "256k"};
  const std::string image_ = (disk_.path() / "Game.nes").string();
  const std::string old_ = MakeImage(Recipe(4, 0, "garbage"));
};

// Only 16384 bytes stay free, less than the 65552-byte repaired image, so a write fails:
// FatalIoError, the image unchanged and no temporary file beside the image and the filler.
TEST_F(RewriteFaults, FullDiskLeavesTheImageUntouched) {
  ASSERT_TRUE(disk_.FillLeaving(16384));
  EXPECT_THROW((void)RepairHeader(image_, Header(old_), Backup::kKeep), FatalIoError);
  EXPECT_TRUE(ReadFile(image_) == old_);
  EXPECT_EQ((std::vector<std::string>{"Game.nes", "filler"}), EntryNames(disk_.path()));
}

// On a read-only file system the temporary file cannot be created, so the error is EROFS and no
// entry is added.
TEST_F(RewriteFaults, ReadOnlyFileSystemChangesNothing) {
  ASSERT_TRUE(disk_.RemountReadOnly());
  EXPECT_EQ(FileResult::FromCode(EROFS), RepairHeader(image_, Header(old_), Backup::kKeep));
  EXPECT_TRUE(ReadFile(image_) == old_);
  EXPECT_EQ((std::vector<std::string>{"Game.nes"}), EntryNames(disk_.path()));
}

}  // namespace
}  // namespace kelvap
