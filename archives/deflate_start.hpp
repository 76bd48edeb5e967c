#pragma once
// The first bytes of a deflate stream, decoded without zlib's tables. An image's header is its
// first 16 bytes; zlib builds full decoding tables for every block before it gives one byte,
// which costs most of the time of identifying a zipped image from its stored checksum. This
// decoder reads the code lengths through a small table and the few symbols it needs bit by bit.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvap {

// Decodes the first `count` bytes of the raw deflate stream that starts `compressed` into
// `out`. True only when it got them all from a stream that is well formed as far as they go,
// and then they are the bytes zlib gives. False when it cannot say: the stream ends first,
// needs more than `compressed` holds, or has anything zlib would refuse or that this decoder
// leaves to zlib (a code set that is not complete, a distance before the start). The caller
// then asks zlib, whose verdict stands.
[[nodiscard]] bool InflateStart(std::string_view compressed, std::size_t count, std::string& out);

}  // namespace kelvap
