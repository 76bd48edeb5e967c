/*
 * Table tests of HeaderAgrees and HeaderToWrite, one test for each RecordHeader kind. Each case
 * decodes a 16-byte header, checks the verdict against the record, and compares the re-encoded
 * result with the bytes a repair should write.
 */
#include "rom/header_agreement.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/header_bytes.hpp"

namespace kelvap {
namespace {

// Takes the flags before the bank counts, unlike test::HeaderOf. `rest` fills bytes 8-15.
HeaderBytes Bytes(std::uint8_t flags6, std::uint8_t flags7, std::uint8_t prg, std::uint8_t chr,
                  const std::string& rest = "") {
  return test::HeaderOf(prg, chr, flags6, flags7, rest);
}

// Bytes 8-15 of a NES 2.0 header: submapper/mapper high nibble, size MSBs, then RAM sizes.
std::string Ext(char byte8, char byte9, char prg_ram = 0x70) {
  // Brace initialisation keeps the zero bytes in the string, which a string literal would end at.
  return std::string{byte8, byte9, prg_ram, 0, 0, 0, 0, 0};
}

TEST(HeaderAgreement, RecordThatKnowsOnlyINes10Fields) {
  // The record: mapper 4, vertical mirroring, battery, 16 PRG and 32 CHR banks.
  const TNesHdr db = test::Decoded(Bytes(0x43, 0x00, 16, 32));
  struct Case {
    const char* why;
    HeaderBytes file;
    bool agrees;
    HeaderBytes written;
  };
  // In the 272-bank case, byte 9's low nibble adds 0x100 to 16, giving 272 banks; the sizes then
  // differ, and the written header gets 16 banks with byte 9 cleared. In the mapper 260 case, byte
  // 8 adds 0x100 to low byte 4; the record knows only that low byte. In the other-mapper case,
  // 0x13 gives low byte 1 instead of 4, so byte 8 (0x51) is cleared. In the VS case, 0x09 sets a
  // byte-7 bit outside the format bits.
  const Case cases[] = {
      {"iNES 1.0, equal", Bytes(0x43, 0x00, 16, 32), true, Bytes(0x43, 0x00, 16, 32)},
      {"iNES 1.0, dirty", Bytes(0x43, 0x00, 16, 32, "DiskDude"), false, Bytes(0x43, 0x00, 16, 32)},
      {"NES 2.0 with submapper and PRG-NVRAM: kept", Bytes(0x43, 0x08, 16, 32, Ext(0x10, 0)), true,
       Bytes(0x43, 0x08, 16, 32, Ext(0x10, 0))},
      {"NES 2.0 mapper 260: the record knows the low byte only",
       Bytes(0x43, 0x08, 16, 32, Ext(0x01, 0)), true, Bytes(0x43, 0x08, 16, 32, Ext(0x01, 0))},
      {"NES 2.0, PRG size in exponent form (2^18)", Bytes(0x43, 0x08, 18 << 2, 32, Ext(0, 0x0F)),
       true, Bytes(0x43, 0x08, 18 << 2, 32, Ext(0, 0x0F))},
      {"NES 2.0 without battery: flags from the record, the rest kept",
       Bytes(0x41, 0x08, 16, 32, Ext(0x10, 0)), false, Bytes(0x43, 0x08, 16, 32, Ext(0x10, 0))},
      {"NES 2.0 of another mapper: its submapper and mapper bits 8-11 go",
       Bytes(0x13, 0x08, 16, 32, Ext(0x51, 0)), false, Bytes(0x43, 0x08, 16, 32, Ext(0, 0))},
      {"NES 2.0 with 272 PRG banks: the MSB nibble goes", Bytes(0x43, 0x08, 16, 32, Ext(0, 0x01)),
       false, Bytes(0x43, 0x08, 16, 32, Ext(0, 0))},
      {"NES 2.0 on the VS System", Bytes(0x43, 0x09, 16, 32, Ext(0, 0)), false,
       Bytes(0x43, 0x08, 16, 32, Ext(0, 0))},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's reason.
    SCOPED_TRACE(c.why);
    const TNesHdr file = test::Decoded(c.file);
    EXPECT_EQ(c.agrees, HeaderAgrees(file, db, RecordHeader::kINes10Fields));
    EXPECT_EQ(c.written, HeaderToWrite(file, db, RecordHeader::kINes10Fields).EncodeHeader());
  }
}

TEST(HeaderAgreement, FullRecordHeaderMustBeMatchedExactly) {
  const HeaderBytes full = Bytes(0x43, 0x08, 16, 32, Ext(0x10, 0));
  const TNesHdr db = test::Decoded(full);
  // Only the first file equals the full header: one has submapper 2, one is the iNES 1.0 form.
  // Every file is written as the record's full header.
  const HeaderBytes files[] = {full, Bytes(0x43, 0x08, 16, 32, Ext(0x20, 0)),
                               Bytes(0x43, 0x00, 16, 32)};
  for (const HeaderBytes& file : files) {
    EXPECT_EQ(file == full, HeaderAgrees(test::Decoded(file), db, RecordHeader::kWhole));
    EXPECT_EQ(full, HeaderToWrite(test::Decoded(file), db, RecordHeader::kWhole).EncodeHeader());
  }
}

// A record that knows no header has nothing to hold against any header, dirty ones included,
// and a repair keeps the image's own.
TEST(HeaderAgreement, RecordOfNoKnownHeaderAgreesWithAnyAndWritesNone) {
  // Under kUnknown the record is never read, so a blank one serves.
  const TNesHdr db = test::Decoded(Bytes(0, 0, 0, 0));
  const HeaderBytes files[] = {Bytes(0x43, 0x08, 16, 32, Ext(0x10, 0)), Bytes(0x10, 0, 9, 0),
                               Bytes(0, 0, 2, 1, "DiskDude")};
  for (const HeaderBytes& file : files) {
    EXPECT_TRUE(HeaderAgrees(test::Decoded(file), db, RecordHeader::kUnknown));
    // The file's own bytes come back unchanged, including the dirty tail after byte 7.
    EXPECT_EQ(file, HeaderToWrite(test::Decoded(file), db, RecordHeader::kUnknown).EncodeHeader());
  }
}

}  // namespace
}  // namespace kelvap
