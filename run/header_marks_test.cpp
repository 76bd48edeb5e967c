// An image's header against its record's, as the listing shows it: the status mark of the
// image's line, and with -i the database's line with its problem mark and what differs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/in_process_run.hpp"
#include "run/pipeline.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

// Mapper 4, vertical, battery, 2 PRG and 1 CHR banks; NES 2.0 adds submapper 1 and 8 KB PRG-RAM.
test::ImageRecipe Recipe(std::uint8_t flags6, std::uint8_t flags7, std::string reserved = "",
                         std::string extra = "") {
  // The fields are named in declaration order; any field not named keeps its default. Every image
  // shares seed 7, and the cases find the record made from one image with another. So their data
  // is the same, and only header and trailing bytes differ.
  return {.prg = 2,
          .chr = 1,
          .flags6 = flags6,
          .flags7 = flags7,
          .seed = 7,
          .extra = std::move(extra),
          .reserved = std::move(reserved)};
}
// Given to Recipe as `reserved` for the exact NES 2.0 image. The submapper case changes only its
// first byte and expects the note to say mapper 4.2.
const std::string kNes20Bytes = std::string{0x10, 0, 0x07, 0, 0, 0, 0, 0};
// Printed under the database line whenever -i shows exact_record's line; the fields_record case
// expects no note.
constexpr char kDbNes20Note[] = "     NES 2.0 database: mapper 4.1, PRG-RAM 8kB, NTSC, NES/Famicom";

// Each case is one image checked against one record, and the whole screen output is compared.
TEST(HeaderMarks, ImageHeaderAgainstRecordHeader) {
  if (!MemoryFileSystem::ServesThisPlatform()) {
    GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
  }
  // flags7 0x08 puts the header in the NES 2.0 form; the 0x00 below leaves it in the iNES 1.0
  // form.
  const std::string nes20 = test::MakeImage(Recipe(0x43, 0x08, kNes20Bytes));
  const std::string ines10 = test::MakeImage(Recipe(0x43, 0x00));
  // Most cases judge against the record of the exact NES 2.0 image; only the last uses one built
  // from the iNES 1.0 image.
  const std::string exact_record = test::RecordWithHeader("Game", nes20, "U");
  const std::string fields_record = test::Record("Game", ines10, "U");
  struct Case {
    const char* why;
    std::vector<std::string> options;
    std::string record;
    std::string file_name;
    std::string image;
    const char* mark;     // of the image's line
    std::string db_tail;  // after the database line's sizes; empty: no database line
    // Printed after the database line, one per line, and only when db_tail is not empty.
    std::vector<std::string> notes = {};
  };
  const Case cases[] = {
      {"the exact NES 2.0 header", {"-c", "-i"}, exact_record, "Game.nes", nes20, "* ", ""},
      {"iNES 1.0 with all it can state: the older form",
       {"-c", "-i"},
       exact_record,
       "Game.nes",
       ines10,
       "o ",
       "   Old [-O--] older form",
       {kDbNes20Note}},
      {"the older form and a wrong name: the name shows",
       {"-c", "-i"},
       exact_record,
       "x.nes",
       ines10,
       "n ",
       "   Bad [NO--] older form",
       {kDbNes20Note}},
      {"the older form with trailing bytes: a fault",
       {"-c", "-i"},
       exact_record,
       "Game.nes",
       test::MakeImage(Recipe(0x43, 0x00, "", "tail")),
       "x ",
       "   Bad [-O-T] older form",
       {kDbNes20Note}},
      {"-rep gives the older form its NES 2.0 header",
       {"-c", "-i", "-rep"},
       exact_record,
       "Game.nes",
       ines10,
       "o ",
       "   Rep [-O--] older form",
       {kDbNes20Note}},
      {"iNES 1.0 of another mapper: wrong",
       {"-c", "-i"},
       exact_record,
       "Game.nes",
       test::MakeImage(Recipe(0x13, 0x00)),
       "x ",
       "   Bad [-H--] mapper",
       {kDbNes20Note}},
      {"iNES 1.0 with garbage: wrong",
       {"-c", "-i"},
       exact_record,
       "Game.nes",
       test::MakeImage(Recipe(0x43, 0x00, "DiskDude")),
       "x ",
       "   Bad [-HG-] reserved bytes",
       {kDbNes20Note}},
      {"NES 2.0 of another submapper",
       {"-c", "-i"},
       exact_record,
       "Game.nes",
       test::MakeImage(Recipe(0x43, 0x08, std::string{0x20, 0, 0x07})),
       "x ",
       "   Bad [-H--] submapper",
       {"     NES 2.0 image:    mapper 4.2, PRG-RAM 8kB, NTSC, NES/Famicom", kDbNes20Note}},
      {"a record of iNES 1.0 fields: no battery is wrong",
       {"-c", "-i"},
       fields_record,
       "Game.nes",
       test::MakeImage(Recipe(0x41, 0x00)),
       "x ",
       "   Bad [-H--] battery"},
  };
  // Each case gets a fresh run, so no record seen or counter kept from an earlier case changes its
  // listing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InProcessRun run(c.options, {c.record});
    run.files.AddFile("/c/" + c.file_name, c.image);
    // Handed the name alone, as the pass does; the run looks for it under /c/.
    ProcessImage(run.rs, c.file_name);
    // The image line's columns come from byte 6. With 0x43: 0x43 >> 4 gives mapper 4, bit 0 gives
    // V, and bit 1 gives B, so "4 VB..". With 0x41 the battery bit is clear, so "4 V...".
    const auto byte6 = static_cast<unsigned char>(c.image[6]);
    const std::string columns = "   " + std::to_string(byte6 >> 4) + " " +
                                ((byte6 & 1) != 0 ? "V" : "H") + ((byte6 & 2) != 0 ? "B" : ".") +
                                ".." + "   32kB    8kB";
    std::string expected =
        test::Row(c.mark, c.file_name, columns + "  U  " + test::DataCrc(c.image)) + "\n";
    // Only -i and a header or name that differs bring the database line, which always shows the
    // record's own mapper 4, VB and sizes.
    if (!c.db_tail.empty()) {
      expected += test::Row("  ", "Game", "   4 VB..   32kB    8kB" + c.db_tail) + "\n";
      for (const std::string& note : c.notes) {
        expected += note + "\n";
      }
      // A blank line closes the database block.
      expected += "\n";
    }
    // The whole output is compared, so an extra or missing line fails the case.
    EXPECT_EQ(expected, run.screen.Out());
  }
}

}  // namespace
}  // namespace kelvap
