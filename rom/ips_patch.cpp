#include "rom/ips_patch.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "files/byte_file.hpp"
#include "rom/image_rewrite.hpp"

namespace kelvap {

namespace {

constexpr std::size_t kChunkSize = 32768;
// A patch can rewrite each byte of the largest image once, with room for its records' own bytes.
constexpr std::uint64_t kMaxPatchBytes = 2 * kMaxImageBytes;

// Reads big-endian numbers off the front of the patch; false when too few bytes are left.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : rest_(bytes) {}
  bool Number(std::size_t width, std::uint32_t& value) {
    if (rest_.size() < width) {
      return false;
    }
    value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      value = (value << 8) | static_cast<std::uint8_t>(rest_[i]);
    }
    rest_.remove_prefix(width);
    return true;
  }
  bool Bytes(std::size_t count, std::string& out) {
    if (rest_.size() < count) {
      return false;
    }
    out.assign(rest_.substr(0, count));
    rest_.remove_prefix(count);
    return true;
  }
  bool StartsWith(std::string_view text) const { return rest_.substr(0, text.size()) == text; }

 private:
  std::string_view rest_;
};

// One record; false at the end marker or when the patch ends inside the record.
bool ReadRecord(Cursor& cursor, IpsRecord& record, bool& complete) {
  if (cursor.StartsWith("EOF")) {
    complete = true;
    return false;
  }
  std::uint32_t size = 0;
  if (!cursor.Number(3, record.offset) || !cursor.Number(2, size)) {
    return false;
  }
  if (size != 0) {
    return cursor.Bytes(size, record.data);
  }
  std::string value;
  if (!cursor.Number(2, record.run) || !cursor.Bytes(1, value)) {
    return false;
  }
  record.value = value[0];
  return true;
}

std::string ReadWholeFile(ByteFile& file) {
  std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  return bytes;
}

// True when the records change at least one byte of the image; also when the image cannot be
// opened, so that the rewrite reports why. An image larger than any NES image is refused.
bool ChangesImage(const std::string& image, const std::vector<IpsRecord>& records,
                  IpsRefusal& refusal) {
  ByteFile file;
  if (file.Open(image, ByteFile::Mode::kRead) != 0) {
    return true;
  }
  if (file.Size() > kMaxImageBytes) {
    refusal = IpsRefusal::kTooLarge;
    return true;
  }
  IpsApplier applier(records);
  std::vector<char> chunk(kChunkSize);
  std::vector<char> patched;
  while (const std::size_t got = file.Read(chunk.data(), chunk.size())) {
    patched.assign(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    applier.Apply(patched.data(), got);
    if (!std::equal(patched.begin(), patched.end(), chunk.begin())) {
      return true;
    }
  }
  file.Close();
  return false;
}

}  // namespace

IpsPatch DecodeIps(std::string_view bytes) {
  IpsPatch patch;
  Cursor cursor(bytes);
  std::string signature;
  patch.signature_ok = cursor.Bytes(5, signature) && signature == "PATCH";
  if (!patch.signature_ok) {
    return patch;
  }
  IpsRecord record;
  while (ReadRecord(cursor, record, patch.complete)) {
    patch.records.push_back(std::move(record));
    record = IpsRecord();
  }
  return patch;
}

IpsApplier::IpsApplier(const std::vector<IpsRecord>& records) : records_(records) {
  if (!records_.empty()) {
    current_ = &records_[0];
    next_ = 1;
  }
}

void IpsApplier::Apply(char* chunk, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t p = position_ + i;
    if (current_ == nullptr) {
      break;
    }
    // Records are applied in one forward pass; one behind the position is skipped there.
    if (p >= current_->offset + current_->Size()) {
      current_ = next_ < records_.size() ? &records_[next_++] : nullptr;
      if (current_ == nullptr) {
        break;
      }
    }
    if (p >= current_->offset && p < current_->offset + current_->Size()) {
      chunk[i] = current_->ByteAt(p - current_->offset);
    }
  }
  position_ += count;
}

void ApplyIpsRecords(std::string& image, const std::vector<IpsRecord>& records) {
  IpsApplier applier(records);
  applier.Apply(image.data(), image.size());
}

std::string IpsRefusalText(IpsRefusal refusal, const std::string& patch) {
  switch (refusal) {
    case IpsRefusal::kUnreadable:
      return "the patch " + patch + " cannot be read";
    case IpsRefusal::kNotIps:
      return "the patch " + patch + " is not an IPS patch";
    case IpsRefusal::kCutShort:
      return "the patch " + patch + " is cut short (it ends without its end marker)";
    case IpsRefusal::kTooLarge:
      return "the image or the patch " + patch + " is larger than any NES image";
    case IpsRefusal::kBackupImage:
      return kBackupNeverRewritten;
    case IpsRefusal::kNone:
      break;
  }
  return "";
}

IpsRefusal LoadIpsPatch(const std::string& patch, IpsPatch& decoded) {
  ByteFile patch_file;
  if (patch_file.Open(patch, ByteFile::Mode::kRead) != 0) {
    return IpsRefusal::kUnreadable;
  }
  if (patch_file.Size() > kMaxPatchBytes) {
    return IpsRefusal::kTooLarge;
  }
  decoded = DecodeIps(ReadWholeFile(patch_file));
  patch_file.Close();
  if (!decoded.signature_ok) {
    return IpsRefusal::kNotIps;
  }
  // A patch that does not parse whole is damaged: half of it would be a new fault.
  return decoded.complete ? IpsRefusal::kNone : IpsRefusal::kCutShort;
}

FileResult ApplyIpsPatch(const std::string& image, const std::string& patch, Backup backup,
                         IpsRefusal* refusal) {
  IpsRefusal ignored = IpsRefusal::kNone;
  IpsRefusal& why = refusal != nullptr ? *refusal : ignored;
  IpsPatch decoded;
  why = LoadIpsPatch(patch, decoded);
  if (why != IpsRefusal::kNone) {
    return FileResult::Refused();
  }
  if (HasBackupExtension(image)) {
    why = IpsRefusal::kBackupImage;
    return FileResult::Refused();
  }
  // Already as the patch would make it: rewriting would only leave a needless backup behind.
  const bool changes = ChangesImage(image, decoded.records, why);
  if (why != IpsRefusal::kNone) {
    return FileResult::Refused();
  }
  if (!changes) {
    return FileResult::NothingToDo();
  }
  return RewriteImage(
      image,
      [&decoded](ByteFile& in, ByteFile& out) {
        IpsApplier applier(decoded.records);
        std::vector<char> chunk(kChunkSize);
        while (const std::size_t got = in.Read(chunk.data(), chunk.size())) {
          applier.Apply(chunk.data(), got);
          out.Write(chunk.data(), got);
        }
      },
      backup);
}

bool ApplyIpsPatchInMemory(std::string& image, const std::string& patch, IpsRefusal& refusal) {
  IpsPatch decoded;
  refusal = LoadIpsPatch(patch, decoded);
  if (refusal == IpsRefusal::kNone && image.size() > kMaxImageBytes) {
    refusal = IpsRefusal::kTooLarge;
  }
  if (refusal != IpsRefusal::kNone) {
    return false;
  }
  std::string patched = image;
  ApplyIpsRecords(patched, decoded.records);
  if (patched == image) {
    return false;
  }
  image = std::move(patched);
  return true;
}

}  // namespace kelvap
