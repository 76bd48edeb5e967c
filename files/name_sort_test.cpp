/*
 * Tests for the name comparison and the name sorts. CompareNames folds capitals to lower case and
 * can drop a name's last extension; it returns a signed result. SortNames sorts an inclusive index
 * range of a list, up or down, and cuts a range that runs past the list. SortInNameOrder breaks
 * the comparison's ties by byte order, so equal names always land in one fixed order.
 */
#include "files/name_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvap {
namespace {

// Reduces any comparison result to -1, 0 or 1, so the tests check only its sign; for example,
// Sign(-7) is -1.
int Sign(int value) { return (value > 0) - (value < 0); }

TEST(CompareNames, CaseAndExtensions) {
  struct Case {
    const char* why;
    const char* a;
    const char* b;
    Extension extension;
    int sign;
  };
  constexpr Extension kIgnored = Extension::kIgnored;
  constexpr Extension kCompared = Extension::kCompared;
  // Worked cases. Without the extension, "Game" is a prefix of "Game (U)", so it sorts first. With
  // the extension, '.' (0x2E) meets ' ' (0x20), which makes the sign 1. "_a" vs "Za": 'Z' folds to
  // 'z' (0x7A), which is above '_' (0x5F).
  const Case cases[] = {
      {"case ignored", "alpha.nes", "ALPHA.NES", kCompared, 0},
      {"a prefix sorts first once the extension is gone", "Game.nes", "Game (U).nes", kIgnored, -1},
      {"with the extension the period decides", "Game.nes", "Game (U).nes", kCompared, 1},
      {"only the last extension is removed", "a.b.nes", "A.b.sav", kIgnored, 0},
      {"the inner period stays", "a.b.nes", "a.nes", kIgnored, 1},
      {"name without a period compared whole", "abc", "abc.nes", kIgnored, 0},
      {"period before a separator is no extension", "dir.x/name", "dir", kIgnored, 1},
      {"extensions alone differ", "Game.nes", "Game.bak", kIgnored, 0},
      {"capitals fold to lower case, after the underscore", "_a", "Za", kCompared, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.sign, Sign(CompareNames(c.a, c.b, c.extension)));
    // Swapping the arguments must negate the sign, so each case also checks that the comparison is
    // antisymmetric and that a tie stays a tie.
    EXPECT_EQ(-c.sign, Sign(CompareNames(c.b, c.a, c.extension)));
  }
}

// The checksum index is bisected by byte order, so the sort must agree with it on hex text.
TEST(CompareNames, HexTextInByteOrder) {
  // All letters here are lower case, so folding leaves them alone and byte order applies. A
  // shorter text that is a prefix comes first, so "f" sorts before "ff".
  const char* texts[] = {"0", "00", "09", "0a", "9f", "a0", "af", "f", "ff", "ffffffff"};
  for (const char* a : texts) {
    for (const char* b : texts) {
      SCOPED_TRACE(std::string(a) + " vs " + b);
      EXPECT_EQ(Sign(std::string(a).compare(b)), Sign(CompareNames(a, b, Extension::kCompared)));
    }
  }
}

TEST(SortNames, OrdersANameListByNameWithoutExtension) {
  std::vector<std::string> list = {"Game (U).nes", "b.nes", "Game.nes", "A.nes", "game (j).nes"};
  // The range is first and last index, both inclusive. Ignoring the extension, "game" is a prefix
  // of "game (j)", and 'j' folds below 'u'.
  SortNames(list, 0, 4, Extension::kIgnored);
  EXPECT_EQ(
      (std::vector<std::string>{"A.nes", "b.nes", "Game.nes", "game (j).nes", "Game (U).nes"}),
      list);
}

TEST(SortNames, SameNameWithOtherExtensionsGroupsTogether) {
  std::vector<std::string> list = {"b.nes", "A.NES", "a.bak"};
  SortNames(list, 0, 2, Extension::kCompared);
  // With extensions, "a.bak" precedes "A.NES" because 'b' is below 'n' once case is folded.
  EXPECT_EQ((std::vector<std::string>{"a.bak", "A.NES", "b.nes"}), list);

  list = {"b.nes", "A.NES", "a.bak"};
  SortNames(list, 0, 2, Extension::kIgnored);
  EXPECT_EQ("b.nes", list[2]);  // "A" and "a" are equal: either order
}

TEST(SortNames, TouchesOnlyTheGivenRange) {
  std::vector<std::string> list = {"z", "c", "b", "a", "0"};
  SortNames(list, 1, 3, Extension::kCompared);
  EXPECT_EQ((std::vector<std::string>{"z", "a", "b", "c", "0"}), list);
  SortNames(list, 4, 4, Extension::kCompared);
  EXPECT_EQ("0", list[4]);
}

TEST(SortNames, DescendingDirection) {
  std::vector<std::string> list = {"b", "C", "a"};
  SortNames(list, 0, 2, Extension::kCompared, Direction::kDescending);
  EXPECT_EQ((std::vector<std::string>{"C", "b", "a"}), list);
}

TEST(SortNames, LargeSortedReversedAndShuffledLists) {
  std::vector<std::string> sorted;
  // Each i gives a zero-padded, lower-case hex text, so std::sort's byte order is also the
  // expected name order.
  for (int i = 0; i < 4000; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(i * 2654435761u));
    sorted.push_back(text);
  }
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
  std::vector<std::string> shuffled = sorted;
  for (std::size_t i = 0; i < shuffled.size(); ++i) {
    // Swaps each slot with one picked by a fixed formula, so the scrambled order is the same on
    // every run.
    std::swap(shuffled[i], shuffled[(i * 7919) % shuffled.size()]);
  }
  for (std::vector<std::string>* list : {&sorted, &reversed, &shuffled}) {
    std::vector<std::string> copy = *list;
    // The last index is size - 1, because the end of the range is inclusive.
    SortNames(copy, 0, static_cast<int>(copy.size()) - 1, Extension::kCompared);
    EXPECT_EQ(sorted, copy);
  }
}

// Names the name sort takes as equal come in byte order, whatever order they were listed in.
TEST(SortInNameOrder, OneOrderForEveryListingOrder) {
  struct Case {
    const char* why;
    Extension extension;
    std::vector<std::string> sorted;
  };
  const Case cases[] = {
      {"capitals fold, then ties in byte order",
       Extension::kCompared,
       {"_x", "A", "a", "B", "b.nes", "Game", "game"}},
      {"extensions ignored: a name and its other extensions tie",
       Extension::kIgnored,
       {"A.NES", "a.bak", "a.nes", "b", "Game.nes", "Game (U).nes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Starting from the byte-sorted order lets next_permutation visit every ordering before it
    // returns false: 5040 orderings for seven names, 720 for six. ASSERT stops the case at its
    // first failing ordering.
    std::vector<std::string> listed = c.sorted;
    std::sort(listed.begin(), listed.end());
    do {
      std::vector<std::string> names = listed;
      SortInNameOrder(names, c.extension);
      ASSERT_EQ(c.sorted, names);
    } while (std::next_permutation(listed.begin(), listed.end()));
  }
}

TEST(SortNames, RangePastTheListIsCut) {
  std::vector<std::string> list = {"b", "a"};
  // Last index 5 on a two-name list sorts only indices 0 and 1. On an empty list, the range 0 to
  // -1 does nothing.
  SortNames(list, 0, 5, Extension::kCompared);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), list);
  std::vector<std::string> empty;
  SortNames(empty, 0, -1, Extension::kCompared);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace kelvap
