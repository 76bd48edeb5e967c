#include "run/pipeline.hpp"

#include <gtest/gtest.h>

#include <string>

#include "settings/cmdline.hpp"

namespace kelvap {
namespace {

TNesHdr Decoded(std::uint8_t byte6, std::uint8_t byte7, int prg, int chr) {
  HeaderBytes b{
      'N',   'E',  'S', 0x1A, static_cast<std::uint8_t>(prg), static_cast<std::uint8_t>(chr),
      byte6, byte7};
  TNesHdr h;
  h.DecodeHeader(b);
  return h;
}

TEST(DatabaseLine, BothForms) {
  struct Case {
    const char* why;
    TNesHdr hdr;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"mapper 4, vertical, battery", Decoded(0x43, 0x00, 16, 16),
       "0a1b2c3d;11223344;Example Quest;67;0;16;16",
       R"("0a1b2c3d","Example Quest",4,1,1,0,0,"VB..",16,16)"},
      {"VS bit adds 256 to the mapper number", Decoded(0x30, 0x01, 2, 1),
       "0a1b2c3d;11223344;Example Quest;48;1;2;1",
       R"("0a1b2c3d","Example Quest",259,0,0,0,0,"H...",2,1)"},
      {"trainer, four-screen, high mapper nibble, no CHR", Decoded(0x1C, 0x40, 8, 0),
       "0a1b2c3d;11223344;Example Quest;28;64;8;0",
       R"("0a1b2c3d","Example Quest",65,0,0,1,1,"H.T4",8,0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.first,
              DatabaseLine(c.hdr, "0a1b2c3d", "11223344", "Example Quest", DbaseForm::kFields));
    EXPECT_EQ(c.second,
              DatabaseLine(c.hdr, "0a1b2c3d", "11223344", "Example Quest", DbaseForm::kQuoted));
  }
}

TEST(DatabaseLine, ReservedBytesAndTagsLeftOut) {
  TNesHdr h = Decoded(0x43, 0x00, 16, 16);
  h.Reserved[0] = 'D';
  h.Tags = "1100000001";
  EXPECT_EQ("0a1b2c3d;11223344;Example Quest;67;0;16;16",
            DatabaseLine(h, "0a1b2c3d", "11223344", "Example Quest", DbaseForm::kFields));
}

TEST(ProblemMark, Table) {
  struct Case {
    const char* why;
    bool rename;
    bool repair;
    bool name_ok;
    bool header_ok;
    bool reserved;
    bool odd_size;
    bool cant_rename;
    bool cant_repair;
    const char* mark;
  };
  const Case cases[] = {
      {"wrong name only", false, false, false, true, false, false, false, false, "   Bad [N---]"},
      {"wrong header only", false, false, true, false, false, false, false, false, "   Bad [-H--]"},
      {"reserved bytes and wrong header", false, false, true, false, true, false, false, false,
       "   Bad [-HG-]"},
      {"wrong name and reserved bytes", false, false, false, true, true, false, false, false,
       "   Bad [N-G-]"},
      {"odd size", false, false, true, true, false, true, false, false, "   Bad [---T]"},
      {"all four", false, false, false, false, true, true, false, false, "   Bad [NHGT]"},
      {"renamed", true, false, false, true, false, false, false, false, "   Ren [N---]"},
      {"rename on, name right, header wrong", true, false, true, false, false, false, false, false,
       "   Bad [-H--]"},
      {"repaired", false, true, true, false, false, false, false, false, "   Rep [-H--]"},
      {"repair on, header right, name wrong", false, true, false, true, false, false, false, false,
       "   Bad [N---]"},
      {"repair wins over rename", true, true, false, false, false, false, false, false,
       "   Rep [NH--]"},
      {"rename failed", true, false, false, true, true, false, true, false, " Can't Rename"},
      {"repair failed", false, true, true, false, false, false, false, true, " Can't Repair"},
      {"both failed", true, true, false, false, false, false, true, true, " Can't Repair"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TNesCmdLine cmd({"-c"}, "", "");
    cmd.Rename = c.rename;
    cmd.Repair = c.repair;
    ImageWork w;
    w.NameOk = c.name_ok;
    w.HeaderOk = c.header_ok;
    if (c.reserved) {
      w.FileHdr.Reserved[7] = 1;
    }
    w.sums.OddSize = c.odd_size;
    w.CantRename = c.cant_rename;
    w.CantRepair = c.cant_repair;
    const std::string mark = ProblemMark(cmd, w);
    EXPECT_EQ(c.mark, mark);
    EXPECT_EQ(13u, mark.size());
  }
}

}  // namespace
}  // namespace kelvap
