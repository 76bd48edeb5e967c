#include "archives/deflate_start.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kelvap {

namespace {

constexpr int kMaxBits = 15;  // the longest code deflate has
constexpr int kLengthSymbols = 286;
constexpr int kDistanceSymbols = 30;

constexpr std::array<std::uint16_t, 29> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                                       1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                                       4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,
                                                         4, 4, 5, 5, 6, 6, 7, 7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// Bits of the stream, lowest first, as deflate packs them.
class BitReader {
 public:
  explicit BitReader(std::string_view bytes) : bytes_(bytes) {}

  // The next `n` bits (at most 16) as a number; false when the bytes end first.
  bool Bits(int n, unsigned& value) {
    Fill(n);
    if (held_ < n) {
      return false;
    }
    value = static_cast<unsigned>(buffer_ & ((1u << n) - 1));
    Drop(n);
    return true;
  }
  // Holds at least `n` bits (at most 24), or all that are left.
  void Fill(int n) {
    while (held_ < n && next_ < bytes_.size()) {
      buffer_ |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[next_++])) << held_;
      held_ += 8;
    }
  }
  [[nodiscard]] std::uint32_t Held() const { return buffer_; }
  [[nodiscard]] int HeldCount() const { return held_; }
  void Drop(int n) {
    buffer_ >>= n;
    held_ -= n;
  }
  // Passes over what is left of the current byte; whole bytes held go back unread.
  void ToByte() {
    next_ -= static_cast<std::size_t>(held_ / 8);
    buffer_ = 0;
    held_ = 0;
  }
  // The next `n` whole bytes, taken as they stand (after ToByte); false when fewer are left.
  bool Bytes(std::size_t n, std::string_view& taken) {
    if (bytes_.size() - next_ < n) {
      return false;
    }
    taken = bytes_.substr(next_, n);
    next_ += n;
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t next_ = 0;
  std::uint32_t buffer_ = 0;
  int held_ = 0;
};

// A canonical Huffman code as counts of codes per length and symbols in code order.
struct Code {
  std::array<std::uint16_t, kMaxBits + 1> count{};
  std::array<std::uint16_t, 288> symbol{};
  int total = 0;  // symbols that have a code
};

enum class CodeKind { kCodeLengths, kSymbols };

// Builds the code of `n` lengths. False for a set zlib refuses (over-subscribed; incomplete,
// but for a lone one-bit code of symbols or none at all, which zlib takes) and for one it takes
// that this decoder leaves to it (a code-length code of no codes).
bool BuildCode(Code& code, const std::uint8_t* lengths, int n, CodeKind kind) {
  // Lengths come in runs of one value: counted and placed a run at a time, a counter stays in a
  // register instead of waiting on its own store at every symbol.
  const auto run_end = [lengths, n](int s) {
    int end = s + 1;
    while (end < n && lengths[end] == lengths[s]) {
      ++end;
    }
    return end;
  };
  code.count.fill(0);
  for (int s = 0; s < n;) {
    const int end = run_end(s);
    code.count[lengths[s]] = static_cast<std::uint16_t>(code.count[lengths[s]] + (end - s));
    s = end;
  }
  code.count[0] = 0;
  int left = 1;
  code.total = 0;
  for (int len = 1; len <= kMaxBits; ++len) {
    left = (left << 1) - code.count[len];
    if (left < 0) {
      return false;
    }
    code.total += code.count[len];
  }
  const bool lone_bit = code.total == 1 && code.count[1] == 1;
  if (left > 0 && !(kind == CodeKind::kSymbols && (code.total == 0 || lone_bit))) {
    return false;
  }
  std::array<std::uint16_t, kMaxBits + 1> offset{};
  for (int len = 1; len < kMaxBits; ++len) {
    offset[len + 1] = static_cast<std::uint16_t>(offset[len] + code.count[len]);
  }
  for (int s = 0; s < n;) {
    const int end = run_end(s);
    if (lengths[s] != 0) {
      std::uint16_t at = offset[lengths[s]];
      for (int k = s; k < end; ++k) {
        code.symbol[at++] = static_cast<std::uint16_t>(k);
      }
      offset[lengths[s]] = at;
    }
    s = end;
  }
  return true;
}

// The code-length code as a table of its seven-bit patterns, first bit lowest: the symbol and
// its length for each. Its codes are few and short, and a dynamic block reads up to 316 of them.
struct LengthTable {
  std::array<std::uint8_t, 128> symbol{};
  std::array<std::uint8_t, 128> length{};
};

// Fills `table` from a complete code (BuildCode said so) of the 19 lengths.
void BuildLengthTable(LengthTable& table, const Code& code, const std::uint8_t* lengths) {
  std::array<unsigned, 8> next{};  // the next code of each length
  unsigned value = 0;
  for (int len = 1; len <= 7; ++len) {
    value = (value + code.count[len - 1]) << 1;
    next[len] = value;
  }
  for (int s = 0; s < 19; ++s) {
    const int len = lengths[s];
    if (len == 0) {
      continue;
    }
    const unsigned canonical = next[len]++;
    unsigned reversed = 0;
    for (int b = 0; b < len; ++b) {
      reversed |= ((canonical >> b) & 1u) << (len - 1 - b);
    }
    for (unsigned at = reversed; at < 128; at += 1u << len) {
      table.symbol[at] = static_cast<std::uint8_t>(s);
      table.length[at] = static_cast<std::uint8_t>(len);
    }
  }
}

// What a step of decoding came to.
enum class Step {
  kGoOn,      // go on: a symbol was read, or a block ended
  kDone,      // the bytes are out, and zlib stops here too, without a fault
  kNeedBits,  // the bytes in hand end
  kInvalid,   // zlib refuses the stream here (or this decoder leaves it to zlib)
};

// Decodes the first bytes of a stream. zlib, asked for n bytes, goes on reading after the n-th
// until it must write one more: through the next symbol (a match with its distance), the end of
// a block and the next block's header. A fault it meets there makes it refuse the stream, so
// this decoder reads as far, and stops where zlib stops.
class StartInflater {
 public:
  StartInflater(std::string_view compressed, std::size_t count, std::string& out)
      : bits_(compressed), count_(count), out_(out) {}

  bool Run() {
    out_.clear();
    out_.reserve(count_);
    const Step step = Blocks();
    return step == Step::kDone || (step == Step::kNeedBits && Full());
  }

 private:
  [[nodiscard]] bool Full() const { return out_.size() == count_; }

  Step Blocks() {
    for (;;) {
      unsigned last = 0;
      unsigned type = 0;
      if (!bits_.Bits(1, last) || !bits_.Bits(2, type)) {
        return Step::kNeedBits;
      }
      const Step step = type == 0   ? Stored()
                        : type == 1 ? Fixed()
                        : type == 2 ? Dynamic()
                                    : Step::kInvalid;
      if (step != Step::kGoOn) {
        return step;
      }
      if (last != 0) {
        // The stream's end: zlib reports it, no fault, when the bytes are out; fewer bytes are
        // the caller's to judge.
        return Full() ? Step::kDone : Step::kInvalid;
      }
    }
  }

  // The next symbol of `code`. A code with no symbol for the bits read (only an incomplete one
  // has such bits) is refused as soon as no longer code could match, as zlib's table does.
  Step Decode(const Code& code, int& symbol) {
    bits_.Fill(kMaxBits);
    std::uint32_t held = bits_.Held();
    int value = 0;  // the code read so far, first bit highest
    int first = 0;  // the first code of the current length
    int index = 0;  // the position of that code's symbol
    for (int len = 1; len <= kMaxBits; ++len) {
      if (len > bits_.HeldCount()) {
        return Step::kNeedBits;
      }
      value |= static_cast<int>(held & 1);
      held >>= 1;
      const int count = code.count[len];
      if (value - count < first) {
        symbol = code.symbol[index + (value - first)];
        bits_.Drop(len);
        return Step::kGoOn;
      }
      index += count;
      if (index == code.total) {
        return Step::kInvalid;
      }
      first = (first + count) << 1;
      value <<= 1;
    }
    return Step::kInvalid;
  }

  // The symbols of a block up to its end (kGoOn) or as far as zlib reads.
  Step Coded(const Code& symbols, const Code& distances) {
    for (;;) {
      int symbol = 0;
      if (const Step step = Decode(symbols, symbol); step != Step::kGoOn) {
        return step;
      }
      if (symbol < 256) {
        if (Full()) {
          return Step::kDone;
        }
        out_.push_back(static_cast<char>(symbol));
        continue;
      }
      if (symbol == 256) {
        return Step::kGoOn;
      }
      symbol -= 257;
      if (symbol >= static_cast<int>(kLengthBase.size())) {
        return Step::kInvalid;
      }
      unsigned extra = 0;
      if (!bits_.Bits(kLengthExtra[symbol], extra)) {
        return Step::kNeedBits;
      }
      std::size_t length = kLengthBase[symbol] + extra;
      int distance_symbol = 0;
      if (const Step step = Decode(distances, distance_symbol); step != Step::kGoOn) {
        return step;
      }
      if (distance_symbol >= kDistanceSymbols) {
        return Step::kInvalid;
      }
      if (!bits_.Bits(kDistanceExtra[distance_symbol], extra)) {
        return Step::kNeedBits;
      }
      if (Full()) {
        return Step::kDone;  // zlib stops before the copy, and before judging the distance
      }
      const std::size_t distance = kDistanceBase[distance_symbol] + extra;
      if (distance > out_.size()) {
        return Step::kInvalid;  // before the start
      }
      for (; length > 0 && !Full(); --length) {
        out_.push_back(out_[out_.size() - distance]);
      }
      if (length > 0) {
        return Step::kDone;  // the rest of the copy waits for room
      }
    }
  }

  Step Stored() {
    bits_.ToByte();
    std::string_view sizes;
    if (!bits_.Bytes(4, sizes)) {
      return Step::kNeedBits;
    }
    const auto byte = [&sizes](std::size_t i) {
      return static_cast<unsigned>(static_cast<unsigned char>(sizes[i]));
    };
    const unsigned length = byte(0) | byte(1) << 8;
    if (length != (~(byte(2) | byte(3) << 8) & 0xFFFFu)) {
      return Step::kInvalid;
    }
    if (length == 0) {
      return Step::kGoOn;
    }
    if (Full()) {
      return Step::kDone;
    }
    const std::size_t taken = std::min<std::size_t>(length, count_ - out_.size());
    std::string_view data;
    if (!bits_.Bytes(taken, data)) {
      return Step::kNeedBits;
    }
    out_.append(data);
    return taken == length ? Step::kGoOn : Step::kDone;
  }

  Step Fixed() {
    static const std::array<Code, 2> fixed = [] {
      std::array<std::uint8_t, 288> lengths{};
      for (int s = 0; s < 288; ++s) {
        lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
      }
      std::array<std::uint8_t, 32> distance_lengths{};
      distance_lengths.fill(5);
      std::array<Code, 2> codes;
      (void)BuildCode(codes[0], lengths.data(), 288, CodeKind::kSymbols);
      (void)BuildCode(codes[1], distance_lengths.data(), 32, CodeKind::kSymbols);
      return codes;
    }();
    return Coded(fixed[0], fixed[1]);
  }

  Step Dynamic() {
    unsigned symbol_count = 0;
    unsigned distance_count = 0;
    unsigned length_count = 0;
    if (!bits_.Bits(5, symbol_count) || !bits_.Bits(5, distance_count) ||
        !bits_.Bits(4, length_count)) {
      return Step::kNeedBits;
    }
    symbol_count += 257;
    distance_count += 1;
    length_count += 4;
    if (symbol_count > kLengthSymbols || distance_count > kDistanceSymbols) {
      return Step::kInvalid;
    }
    std::array<std::uint8_t, 19> code_lengths{};
    for (unsigned i = 0; i < length_count; ++i) {
      unsigned value = 0;
      if (!bits_.Bits(3, value)) {
        return Step::kNeedBits;
      }
      code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(value);
    }
    Code length_code;
    if (!BuildCode(length_code, code_lengths.data(), 19, CodeKind::kCodeLengths)) {
      return Step::kInvalid;
    }
    LengthTable table;
    BuildLengthTable(table, length_code, code_lengths.data());
    std::array<std::uint8_t, kLengthSymbols + kDistanceSymbols> lengths{};
    if (const Step step = CodeLengths(table, symbol_count + distance_count, lengths);
        step != Step::kGoOn) {
      return step;
    }
    if (lengths[256] == 0) {
      return Step::kInvalid;  // no end of block
    }
    Code symbols;
    Code distances;
    if (!BuildCode(symbols, lengths.data(), static_cast<int>(symbol_count), CodeKind::kSymbols) ||
        !BuildCode(distances, lengths.data() + symbol_count, static_cast<int>(distance_count),
                   CodeKind::kSymbols)) {
      return Step::kInvalid;
    }
    return Coded(symbols, distances);
  }

  // The code lengths of a dynamic block, in their run-length code.
  Step CodeLengths(const LengthTable& table, unsigned total,
                   std::array<std::uint8_t, kLengthSymbols + kDistanceSymbols>& lengths) {
    unsigned index = 0;
    while (index < total) {
      bits_.Fill(7);
      const std::uint32_t pattern = bits_.Held() & 127u;  // bits not held read as zeros
      if (table.length[pattern] > bits_.HeldCount()) {
        return Step::kNeedBits;
      }
      const int symbol = table.symbol[pattern];
      bits_.Drop(table.length[pattern]);
      if (symbol < 16) {
        lengths[index++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      unsigned times = 0;
      if (!bits_.Bits(symbol == 16 ? 2 : symbol == 17 ? 3 : 7, times)) {
        return Step::kNeedBits;
      }
      if (symbol == 16 && index == 0) {
        return Step::kInvalid;  // nothing to repeat
      }
      const std::uint8_t repeated = symbol == 16 ? lengths[index - 1] : 0;
      times += symbol == 18 ? 11 : 3;
      if (index + times > total) {
        return Step::kInvalid;
      }
      for (; times > 0; --times) {
        lengths[index++] = repeated;
      }
    }
    return Step::kGoOn;
  }

  BitReader bits_;
  std::size_t count_;
  std::string& out_;
};

}  // namespace

bool InflateStart(std::string_view compressed, std::size_t count, std::string& out) {
  if (count == 0) {
    out.clear();
    return false;
  }
  return StartInflater(compressed, count, out).Run();
}

}  // namespace kelvap
