/*
 * Table test of CompareHeader and DifferenceWords. Each case compares a file header with a record
 * under one RecordHeader kind and checks the words produced. It also checks that the verdict is
 * kAgrees exactly when HeaderAgrees holds.
 */
#include "rom/header_difference.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/header_bytes.hpp"

namespace kelvap {
namespace {

// Bytes 8-15 of a NES 2.0 header.
std::string Ext(char byte8, char byte9 = 0, char prg_ram = 0x07, char timing = 0,
                char console = 0) {
  // Byte 10 defaults to 0x07, a PRG-RAM shift of 7: 64 << 7 = 8192 bytes. Byte 12 is timing and
  // byte 13 the console detail.
  return std::string{byte8, byte9, prg_ram, 0, timing, console, 0, 0};
}

TNesHdr Hdr(std::uint8_t flags6, std::uint8_t flags7, int prg, int chr,
            const std::string& rest = "") {
  return test::Decoded(test::HeaderOf(prg, chr, flags6, flags7, rest));
}

// Against a record that knows the exact NES 2.0 header (mapper 4.1, vertical, battery, 16 PRG
// and 32 CHR banks, 8 KB PRG-RAM), and against one that knows only the iNES 1.0 fields.
TEST(HeaderDifference, VerdictAndWords) {
  // Byte 8 = 0x10 means submapper 1 with mapper bits 8-11 clear, which is mapper 4.1.
  const TNesHdr nes20 = Hdr(0x43, 0x08, 16, 32, Ext(0x10));
  // The iNES 1.0 form of the same cartridge: byte 7 has no format bits and bytes 8-15 are zero.
  const TNesHdr ines10 = Hdr(0x43, 0x00, 16, 32);
  struct Case {
    const char* why;
    TNesHdr file;
    TNesHdr db;
    RecordHeader known;
    const char* words;
  };
  const RecordHeader whole = RecordHeader::kWhole;
  const RecordHeader fields10 = RecordHeader::kINes10Fields;
  // In the byte-7 case, 0x44 makes the mapper's low byte 0x44 instead of 4, and it puts 0x04 in
  // the format bits, where a NES 2.0 record expects 0. In the 4 MB case, byte 9 = 0x01 gives 256
  // banks (0x100 + 0), which an 8-bit count of 0 cannot state. In the unused-bit case, 0x10 in
  // byte 12 changes no named field, so the only words are "other bits".
  const Case cases[] = {
      {"the exact header", nes20, nes20, whole, ""},
      {"iNES 1.0 with every field it can state", ines10, nes20, whole, "older form"},
      {"iNES 1.0, another mapper", Hdr(0x13, 0x00, 16, 32), nes20, whole, "mapper"},
      {"iNES 1.0, sizes and battery", Hdr(0x41, 0x00, 8, 16), nes20, whole,
       "PRG size, CHR size, battery"},
      {"iNES 1.0 with garbage in bytes 8-15", Hdr(0x43, 0x00, 16, 32, "DiskDude"), nes20, whole,
       "reserved bytes"},
      {"DiskDude in byte 7: mapper and format", Hdr(0x43, 0x44, 16, 32, "iskDude!"), nes20, whole,
       "mapper, header format, reserved bytes"},
      {"iNES 1.0 VS bit for a NES console", Hdr(0x43, 0x01, 16, 32), nes20, whole, "console type"},
      {"iNES 1.0 for mapper 260: it cannot state it", ines10, Hdr(0x43, 0x08, 16, 32, Ext(0x01)),
       whole, "mapper"},
      {"iNES 1.0 for an extended console type: nothing more to state", ines10,
       Hdr(0x43, 0x0B, 16, 32, Ext(0x10, 0, 0x07, 0, 0x03)), whole, "older form"},
      {"iNES 1.0 for 4 MB of PRG: it cannot state it", Hdr(0x43, 0x00, 0, 32),
       Hdr(0x43, 0x08, 0, 32, Ext(0x10, 0x01)), whole, "PRG size"},
      {"NES 2.0, other submapper and RAM", Hdr(0x43, 0x08, 16, 32, Ext(0x20, 0, 0x70)), nes20,
       whole, "submapper, RAM"},
      {"NES 2.0, PAL and mirroring", Hdr(0x42, 0x08, 16, 32, Ext(0x10, 0, 0x07, 1)), nes20, whole,
       "mirroring, timing"},
      {"NES 2.0, only an unused bit", Hdr(0x43, 0x08, 16, 32, Ext(0x10, 0, 0x07, 0x10)), nes20,
       whole, "other bits"},
      {"record of iNES 1.0 fields, an agreeing NES 2.0 header", nes20, ines10, fields10, ""},
      {"record of iNES 1.0 fields: never the older form", Hdr(0x43, 0x00, 16, 32, "DiskDude"),
       ines10, fields10, "reserved bytes"},
      {"record of iNES 1.0 fields, NES 2.0 without battery", Hdr(0x41, 0x08, 16, 32, Ext(0x10)),
       ines10, fields10, "battery"},
      {"a record that knows no header judges nothing", Hdr(0x13, 0x00, 2, 0), nes20,
       RecordHeader::kUnknown, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const HeaderDifference difference = CompareHeader(c.file, c.db, c.known);
    EXPECT_EQ(c.words, DifferenceWords(difference));
    // "other bits" keeps a kWrong verdict from ever giving empty words, so empty words and kAgrees
    // coincide.
    EXPECT_EQ(HeaderAgrees(c.file, c.db, c.known), difference.verdict == HeaderVerdict::kAgrees);
  }
}

}  // namespace
}  // namespace kelvap
