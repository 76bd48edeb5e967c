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

// One record. A run record keeps its length and value, never the bytes they spell out, so that
// a small patch cannot ask for much memory.
struct IpsRecord {
  std::uint32_t offset = 0;  // from the first byte of the file (the header is byte 0)
  std::string data;          // an ordinary record's bytes
  std::uint32_t run = 0;     // a run record's length (its data is empty)
  char value = 0;            // a run record's byte

  [[nodiscard]] std::uint64_t Size() const { return data.empty() ? run : data.size(); }
  [[nodiscard]] char ByteAt(std::uint64_t i) const {
    return data.empty() ? value : data[static_cast<std::size_t>(i)];
  }
};

struct IpsPatch {
  bool signature_ok = false;       // begins with "PATCH"
  bool complete = false;           // ended by "EOF"; else the patch ended early
  std::vector<IpsRecord> records;  // only records read in full, in file order
};

// Never fails: a patch that ends without "EOF" or inside a record keeps the records read in full
// and is not `complete`.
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

// Why a patch was not applied (the refusal of ApplyIpsPatch).
enum class IpsRefusal {
  kNone,
  kUnreadable,   // the patch file cannot be opened
  kNotIps,       // no "PATCH" signature
  kCutShort,     // ends without "EOF" or inside a record: nothing of it is applied
  kTooLarge,     // the patch or the image is larger than any NES image and its patch can be
  kBackupImage,  // the image's own extension is ".bak"
};
// The refusal in words, naming the patch.
[[nodiscard]] std::string IpsRefusalText(IpsRefusal refusal, const std::string& patch);

// Ok when applied (the old image is the backup file, unless no backup is asked for); nothing to
// do when the patch changes no byte of the image; refused, with the reason in `refusal`; else
// the system's error of the rewrite (see image_rewrite.hpp). Nothing is written and no backup
// is made unless it is ok. A read error of the patch, and read or write errors of the rewrite,
// throw FatalIoError.
FileResult ApplyIpsPatch(const std::string& image, const std::string& patch, Backup backup,
                         IpsRefusal* refusal = nullptr);

// Reads and decodes the patch file; the refusal its own faults give (unreadable, too large, no
// IPS patch, cut short), or kNone.
[[nodiscard]] IpsRefusal LoadIpsPatch(const std::string& patch, IpsPatch& decoded);

// The same patch applied to an image in memory (an archive's entry). True when it changed a
// byte; false when it changes none or is refused (`refusal` then says why).
bool ApplyIpsPatchInMemory(std::string& image, const std::string& patch, IpsRefusal& refusal);

}  // namespace kelvap
