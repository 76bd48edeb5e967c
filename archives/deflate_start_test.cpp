/*
 * Checks InflateStart against zlib itself. Streams that zlib's deflate makes under many level and
 * strategy pairs must decode to the data's first bytes. A stream or input that ends too early must
 * be refused. Over randomly damaged streams, any prefix the decoder accepts must be one that zlib
 * also accepts and decodes to the same bytes. Deflate and ZlibStart are the zlib-side helpers, and
 * Sample makes the inputs.
 */
#include "archives/deflate_start.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kelvap {
namespace {

// Raw deflate of `data` by zlib; with `flush_at` the stream holds an empty stored block there.
std::string Deflate(const std::string& data, int level, int strategy, std::size_t flush_at = 0) {
  // Negative window bits make zlib write raw deflate with no zlib header or trailer, which is the
  // form InflateStart takes; memory level 9 is zlib's largest.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 9, strategy), Z_OK);
  // The margin past compressBound leaves room for the empty stored block that a sync flush adds.
  std::string out(compressBound(static_cast<uLong>(data.size())) + 64, '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  std::string input = data;
  z.next_in = reinterpret_cast<Bytef*>(input.data());
  // With flush_at 5 and 300 bytes, the first 5 bytes are compressed and flushed, which ends the
  // block and writes an empty stored block, and the other 295 follow; any count past 5 makes the
  // decoder read across that block.
  if (flush_at > 0 && flush_at < data.size()) {
    z.avail_in = static_cast<uInt>(flush_at);
    EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    z.avail_in = static_cast<uInt>(data.size() - flush_at);
  } else {
    z.avail_in = static_cast<uInt>(data.size());
  }
  // Z_FINISH, with all input given and enough output room, ends the stream in one call.
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The first `count` bytes as zlib gives them, or nothing when it fails or the data ends first.
std::optional<std::string> ZlibStart(const std::string& compressed, std::size_t count) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    return std::nullopt;
  }
  std::string input = compressed;
  std::string out(count, '\0');
  z.next_in = reinterpret_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(count);
  int r = Z_OK;
  while (z.avail_out > 0 && r == Z_OK) {
    r = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR means inflate could make no progress, here because the input ran out before
    // count bytes were produced.
    if (r == Z_BUF_ERROR) {
      break;
    }
  }
  // The stream may end exactly at count bytes, which zlib reports as Z_STREAM_END with the buffer
  // full; a data error or an early end leaves the buffer short.
  const bool full = z.avail_out == 0 && (r == Z_OK || r == Z_STREAM_END);
  inflateEnd(&z);
  return full ? std::optional<std::string>(out) : std::nullopt;
}

// Image-like data: runs, repeats, text and noise.
std::string Sample(std::mt19937& random, std::size_t size, int kind) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    // Kind 0 is noise and kind 1 a repeated 20-byte text. Kind 2 is a 16-byte header followed by
    // bytes that are zero three times in four. Any other kind is bands of 97 bytes, where every
    // third band is noise and the rest are 0xFF.
    switch (kind) {
      case 0:
        data[i] = static_cast<char>(random());
        break;
      case 1:
        data[i] = std::string_view("NES\x1A graphics tiles ")[i % 20];
        break;
      case 2:
        data[i] = static_cast<char>(i < 16 ? "NES\x1A\x08\x10\x40\0\0\0\0\0\0\0\0\0"[i]
                                           : (random() % 4 == 0 ? random() : 0));
        break;
      default:
        data[i] = static_cast<char>((i / 97) % 3 == 0 ? random() % 256 : 0xFF);
    }
  }
  return data;
}

TEST(InflateStart, GivesZlibsBytesForEveryKindOfBlock) {
  std::mt19937 random(7);
  // Level 0 gives stored blocks, Z_FIXED fixed Huffman codes, Z_HUFFMAN_ONLY literals alone and
  // Z_RLE distance-1 matches; the others give dynamic codes with matches.
  const std::vector<std::pair<int, int>> ways = {
      {0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_FILTERED}, {9, Z_DEFAULT_STRATEGY},
      {9, Z_HUFFMAN_ONLY},     {9, Z_RLE},              {9, Z_FIXED}};
  for (int kind = 0; kind < 4; ++kind) {
    for (const std::size_t size : {17u, 300u, 20000u}) {
      const std::string data = Sample(random, size, kind);
      for (const auto& [level, strategy] : ways) {
        for (const std::size_t flush_at : {std::size_t{0}, std::size_t{5}}) {
          const std::string compressed = Deflate(data, level, strategy, flush_at);
          // Counts 1 and 16 stay within the header, while size - 1 reaches almost to the end and
          // across the flushed block; with size 17, 16 and size - 1 coincide.
          for (const std::size_t count : {std::size_t{1}, std::size_t{16}, size - 1}) {
            std::string out;
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", size " << size << ", level "
                                            << level << ", strategy " << strategy << ", flush "
                                            << flush_at << ", count " << count);
            ASSERT_TRUE(InflateStart(compressed, count, out));
            EXPECT_EQ(out, data.substr(0, count));
          }
        }
      }
    }
  }
}

TEST(InflateStart, EndsOfStreamAndInputAreLeftToZlib) {
  const std::string data = "NES\x1A and some more bytes of an image";
  const std::string compressed = Deflate(data, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  EXPECT_FALSE(InflateStart(compressed, data.size() + 1, out));  // the stream ends first
  EXPECT_FALSE(InflateStart(compressed.substr(0, 2), 16, out));  // the bytes in hand end first
  // A count of 0 is expected to be refused as well.
  EXPECT_FALSE(InflateStart(compressed, 0, out));
  EXPECT_FALSE(InflateStart(std::string("\x07", 1), 1, out));  // block type 3
}

// Damaged streams: whatever this decoder accepts, zlib accepts and decodes alike.
TEST(InflateStart, NeverAcceptsWhatZlibRefusesOrDecodesOtherwise) {
  std::mt19937 random(11);
  int accepted = 0;
  // Each round compresses random sample data and flips one to three bits within the first 80
  // bytes, so the damage falls near what a short count decodes; one round in four also cuts the
  // stream to a random length, possibly empty.
  for (int round = 0; round < 20000; ++round) {
    const std::string data = Sample(random, 64 + random() % 2000, static_cast<int>(random() % 4));
    std::string compressed =
        Deflate(data, static_cast<int>(random() % 10),
                random() % 3 == 0 ? Z_FIXED : Z_DEFAULT_STRATEGY);
    const int flips = 1 + static_cast<int>(random() % 3);
    for (int f = 0; f < flips; ++f) {
      const std::size_t at = random() % std::min<std::size_t>(compressed.size(), 80);
      compressed[at] = static_cast<char>(compressed[at] ^ (1 << (random() % 8)));
    }
    if (random() % 4 == 0) {
      compressed.resize(random() % compressed.size());
    }
    // Odd rounds ask for 1 to 40 bytes and even rounds for 1 to 400, so both short and longer
    // prefixes are tried.
    const std::size_t count = 1 + random() % (round % 2 ? 40 : 400);
    std::string out;
    // A refusal is always allowed, since the caller then asks zlib; only an acceptance is
    // compared.
    if (InflateStart(compressed, count, out)) {
      ++accepted;
      const std::optional<std::string> zlib = ZlibStart(compressed, count);
      ASSERT_TRUE(zlib.has_value()) << "round " << round;
      ASSERT_EQ(out, *zlib) << "round " << round;
    }
  }
  EXPECT_GT(accepted, 100);  // the check saw streams this decoder took
}

}  // namespace
}  // namespace kelvap
