#pragma once
// IPS patches: "PATCH", records of a 3-byte offset, a 2-byte size and the data (size 0: a 2-byte
// run length and one byte value), and "EOF". Decoding and applying work on bytes; ApplyIpsPatch
// rewrites an image file with the crash-safe backup scheme of image_rewrite.hpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rom/image_rewrite.hpp"

namespace kelvap {

struct IpsRecord {
  std::uint32_t offset = 0;  // from the first byte of the file (the header is byte 0)
  std::string data;          // run records expanded
};

struct IpsPatch {
  bool signature_ok = false;       // begins with "PATCH"
  bool complete = false;           // ended by "EOF"; else the patch ended early
  std::vector<IpsRecord> records;  // only records read in full, in file order
};

// Never fails: a patch that ends without "EOF" or inside a record keeps the records read in full.
[[nodiscard]] IpsPatch DecodeIps(std::string_view bytes);

// Applies records to an image in one forward pass over its bytes, handed over in chunks. Each
// record is taken when the position has passed the end of the one before (one record per
// byte at most); bytes of a record behind the position at that moment, and bytes at or after
// the end of the image, are not applied. The image keeps its length.
class IpsApplier {
 public:
  explicit IpsApplier(const std::vector<IpsRecord>& records);
  // The next `count` bytes of the image.
  void Apply(char* chunk, std::size_t count);

 private:
  const std::vector<IpsRecord>& records_;
  std::size_t next_ = 0;
  const IpsRecord* current_ = nullptr;
  std::uint64_t position_ = 0;
};

// The whole image at once.
void ApplyIpsRecords(std::string& image, const std::vector<IpsRecord>& records);

// Result 0 when applied (the old image is the backup file, unless no backup is asked for);
// -1 when the patch changes no byte of the image (nothing is written, no backup is made);
// kRefused when the patch cannot be opened or lacks the signature (no backup is made), or the
// image's extension is ".bak"; else the system's error code of the rewrite (see
// image_rewrite.hpp).
// A read error of the patch, and read or write errors of the rewrite, throw FatalIoError.
[[nodiscard]] int ApplyIpsPatch(const std::string& image, const std::string& patch, Backup backup);

}  // namespace kelvap
