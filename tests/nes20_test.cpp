// End-to-end: images with NES 2.0 headers are listed, judged against records that know only
// iNES 1.0 fields or hold a full header, repaired without losing their fields, and resized.

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

// Submapper 1, 8 KB PRG-NVRAM, 8 KB CHR-RAM.
const std::string kExtension("\x10\x00\x70\x07\x00\x00\x00\x00", 8);

class Nes20 : public CollectionTest {
 protected:
  // Mapper 4, vertical mirroring, battery, 2 PRG and 1 CHR banks.
  const std::string nes20_ = MakeImage(
      {.prg = 2, .chr = 1, .flags6 = 0x43, .flags7 = 0x08, .seed = 21, .reserved = kExtension});
  // The same image with an iNES 1.0 header.
  const std::string ines_ = MakeImage({.prg = 2, .chr = 1, .flags6 = 0x43, .seed = 21});
  const std::string crc_ = DataCrc(nes20_);
  const std::string line_ = Row("* ", "Quest.nes", "   4 VB..   32kB    8kB  U  " + crc_);
};

TEST_F(Nes20, AgreeingHeaderIsFoundAndRepairLeavesIt) {
  Database({Record("Quest", ines_, "U")});
  File("Quest.nes", nes20_);
  RunResult r = Run({"-i"});
  EXPECT_EQ(Header() + line_ + "\n\n1 ROM found\n1 ROM found in database\n\n", WithoutTime(r.out));
  r = Run({"-rep"});
  EXPECT_TRUE(HasLine(r.out, line_)) << r.out;
  EXPECT_TRUE(nes20_ == ReadFile(start_ / "Quest.nes"));
  EXPECT_EQ(std::vector<std::string>{"Quest.nes"}, FilesUnder(start_));
}

TEST_F(Nes20, SortByMapperUsesTheFullMapperOfAnAgreeingHeader) {
  std::string mapper260 = nes20_;
  mapper260[8] = 0x11;  // mapper bits 8-11: 1
  Database({Record("Quest", ines_, "U")});
  File("Quest.nes", mapper260);
  Run({"-sortm"});
  EXPECT_EQ(std::vector<std::string>{"North America/260/Quest.nes"}, FilesUnder(start_));
}

// Repair gives the image the NES 2.0 header it should have: its own with the record's flags, or
// the record's full header. No "G": bytes 8-15 of a NES 2.0 header are its fields, not garbage.
TEST_F(Nes20, RepairWritesNes20Headers) {
  std::string no_battery = nes20_;
  no_battery[6] = 0x41;
  const std::string details = "mapper 4.1, PRG-NVRAM 8kB, CHR-RAM 8kB, NTSC, NES/Famicom";
  struct Case {
    const char* why;
    std::string record;
    std::string image;
    std::string flags;  // as the image's line shows them
    std::string status;
    std::string mark;  // and what differs
    std::string note;
  };
  const Case cases[] = {
      {"a NES 2.0 header without the battery the record has", Record("Quest", ines_, "U"),
       no_battery, "V...", "x ", "Rep [-H--] battery", "     NES 2.0 image:    " + details},
      // Fields 4-7 agree with the full header's bytes 4-7, as older loaders read only them.
      {"an iNES 1.0 header where the record holds a full one: only its older form",
       RecordWithHeader("Quest", nes20_, "U"), ines_, "VB..", "o ", "Rep [-O--] older form",
       "     NES 2.0 database: " + details},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Database({c.record});
    File("Quest.nes", c.image);
    RunResult r = Run({"-i", "-rep", "-nobackup"});
    EXPECT_EQ(
        Header() +
            Lines({Row(c.status, "Quest.nes", "   4 " + c.flags + "   32kB    8kB  U  " + crc_),
                   Row("  ", "Quest", "   4 VB..   32kB    8kB   " + c.mark), c.note, ""}) +
            "\n1 ROM found\n1 ROM found in database\n1 ROM repaired\n\n",
        WithoutTime(r.out));
    EXPECT_TRUE(nes20_ == ReadFile(start_ / "Quest.nes"));
    EXPECT_TRUE(HasLine(Run({"-c"}).out, line_));
  }
}

TEST_F(Nes20, ResizeCountsNes20Banks) {
  // PRG stored twice under a NES 2.0 header: cut to one copy, the header's fields kept.
  const std::string doubled = nes20_.substr(0, 16) + nes20_.substr(16, 32768) +
                              nes20_.substr(16, 32768) + nes20_.substr(16 + 32768);
  std::string doubled_file = doubled;
  doubled_file[4] = 4;
  File("Twice.nes", doubled_file);
  // 256 different PRG banks through the size MSB nibble stay whole, and a NES 2.0 size of 4 MB
  // is no bad dump; the same 256 banks held twice are cut to one copy, the count of 256 stated
  // with the MSB nibble again.
  std::string big = nes20_.substr(0, 16);
  big[4] = 0;
  big[5] = 0;
  big[9] = 0x01;
  for (int i = 0; i < 256; ++i) {
    std::string bank = nes20_.substr(16, 16384);
    bank[0] = static_cast<char>(i);
    big += bank;
  }
  File("Big.nes", big);
  std::string big_twice = big + big.substr(16);
  big_twice[9] = 0x02;
  File("Big Twice.nes", big_twice);
  RunResult r = Run({"-c", "-res"});
  EXPECT_TRUE(HasLine(r.out, Row("? ", "Big.nes", "   4 VB.. 4096kB  ----- ??? " + DataCrc(big))))
      << r.out;
  EXPECT_TRUE(big == ReadFile(start_ / "Big.nes"));
  EXPECT_TRUE(big == ReadFile(start_ / "Big Twice.nes"));
  std::string expected = doubled_file.substr(0, 16 + 32768) + nes20_.substr(16 + 32768);
  expected[4] = 2;
  EXPECT_TRUE(expected == ReadFile(start_ / "Twice.nes"));
  EXPECT_TRUE(HasLine(r.out, Row("? ", "Twice.nes", "   4 VB..   32kB    8kB ??? " + crc_)))
      << r.out;
}

TEST_F(Nes20, MapperAbove999KeepsTheColumns) {
  // Mapper 4095: byte 8 gives bits 8-11.
  std::string image = nes20_;
  image[6] = static_cast<char>(0xF3);
  image[7] = static_cast<char>(0xF8);
  image[8] = 0x1F;
  File("Wide Mapper.nes", image);
  RunResult r = Run({"-m4095"});
  const std::string line = "Wide Mapper.nes" + std::string(39, ' ') + " 4095 VB..   32kB    8kB";
  EXPECT_EQ(78u, line.size());
  EXPECT_EQ(Header() + line + "\n\n1 ROM found\n\n", WithoutTime(r.out));
}

}  // namespace
}  // namespace kelvap::test
