#include "database/classify.hpp"

#include <gtest/gtest.h>

namespace kelvap {
namespace {

TEST(ClassifyForSort, LastRuleThatHoldsDecides) {
  const Settings s;
  struct Case {
    const char* kind;
    std::string dir;
    bool regional;
  };
  const Case cases[] = {
      {"0000000000", s.DIR_OTHER, false},
      {"1100000000", s.DIR_NORTHAMERICA, true},  // North America beats Japan
      {"1010000000", s.DIR_JAPAN, true},         // Japan beats Europe
      {"0101000000", s.DIR_ASIA, true},          // Asia beats North America
      {"0030000000", s.DIR_EUROPE, true},        // any digit above 0
      {"0100000010", s.DIR_NORTHAMERICA, true},  // region beats bad dump
      {"0000001000", s.DIR_PIRATE, false},
      {"0000000100", s.DIR_HACKED, false},
      {"0000000200", s.DIR_MAPHACKS, false},
      {"0000000300", s.DIR_GAMEHACKS, false},
      {"0000000010", s.DIR_BAD, false},
      {"0000001110", s.DIR_BAD, false},
      {"1000100000", s.DIR_VS, false},  // system beats region
      {"0100200000", s.DIR_PC10, false},
      {"0000300000", s.DIR_PD, false},
      {"0110010000", s.DIR_TRANS, false},  // translation beats everything
      {"0000000001", "", false},           // unlicensed alone matches nothing
      {"PIRATE", s.DIR_PIRATE, false},
      {"MAPHACKS", s.DIR_MAPHACKS, false},
      {"GAMEHACKS", s.DIR_GAMEHACKS, false},
      {"HACKED", s.DIR_HACKED, false},
      {"BAD", s.DIR_BAD, false},
      {"bad", "", false},
      {"100000000", "", false},  // nine digits are no tag text
      {"10000000x0", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const SortClass result = ClassifyForSort(c.kind, s);
    EXPECT_EQ(c.dir, result.Dir);
    EXPECT_EQ(c.regional, result.Regional);
  }
}

}  // namespace
}  // namespace kelvap
