#include "rom/image_rewrite.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "files/atomic_file.hpp"
#include "files/directory_flush.hpp"
#include "files/fatal_io_error.hpp"
#include "files/file_system.hpp"
#include "files/temp_file.hpp"
#include "naming/name_conversion.hpp"

namespace kelvap {

namespace {

// Position of the extension's period in `path`, or npos when its file name has none.
std::size_t ExtensionStart(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < DirPartOf(path).size()) {
    return std::string::npos;
  }
  return dot;
}

bool KeepBank(int i, int count, bool drop_front) { return drop_front ? i > count : i <= count; }

// An image in memory read as a file is: from a position, fewer bytes at its end.
class BytesIn {
 public:
  explicit BytesIn(const std::string& bytes) : bytes_(bytes) {}
  std::size_t Read(void* buffer, std::size_t count) {
    const std::size_t got = std::min(count, bytes_.size() - std::min(position_, bytes_.size()));
    std::copy_n(bytes_.data() + position_, got, static_cast<char*>(buffer));
    position_ += got;
    return got;
  }
  void Seek(std::uint64_t offset) { position_ = static_cast<std::size_t>(offset); }

 private:
  const std::string& bytes_;
  std::size_t position_ = 0;
};

// A new image in memory, written as a file is.
class BytesOut {
 public:
  explicit BytesOut(std::string& bytes) : bytes_(bytes) {}
  void Write(const void* buffer, std::size_t count) {
    bytes_.append(static_cast<const char*>(buffer), count);
  }

 private:
  std::string& bytes_;
};

template <class In, class Out>
void CopyPrg(In& in, Out& out, int old_count, BankRequest prg) {
  std::vector<char> bank(kPrgBankSize);
  for (int i = 1; i <= old_count; ++i) {
    const std::size_t got = in.Read(bank.data(), bank.size());
    // A bank the file does not fully hold is written as far as it was read.
    if (KeepBank(i, prg.count, prg.drop_front)) {
      out.Write(bank.data(), got);
    }
  }
}

template <class In, class Out>
void CopyChr(In& in, Out& out, int old_count, BankRequest chr) {
  int passes = old_count;
  char fill = static_cast<char>(0xFF);
  bool drop_front = chr.drop_front;
  if (chr.count > old_count) {
    // Filling up to a larger count; a negative request then counts from the start with zeros.
    passes = chr.count;
    if (drop_front) {
      fill = 0;
      drop_front = false;
    }
  }
  std::vector<char> bank(kChrBankSize);
  for (int i = 1; i <= passes; ++i) {
    const std::size_t got = in.Read(bank.data(), bank.size());
    std::fill(bank.begin() + static_cast<std::ptrdiff_t>(got), bank.end(), fill);
    if (KeepBank(i, chr.count, drop_front)) {
      out.Write(bank.data(), bank.size());
    }
  }
}

template <class Out>
void WriteHeader(Out& out, const TNesHdr& hdr) {
  const HeaderBytes bytes = hdr.EncodeHeader();
  out.Write(bytes.data(), bytes.size());
}

// Writes the bank counts into the header's count bytes (and for NES 2.0 the size MSB nibbles).
// False when the header's form cannot state them.
bool SetBankCounts(TNesHdr& hdr, int prg, int chr) {
  const int limit = hdr.IsNes20() ? static_cast<int>(kMaxBankCount) : 0xFF;
  if (prg > limit || chr > limit) {
    return false;
  }
  hdr.PrgCount = static_cast<std::uint8_t>(prg & 0xFF);
  hdr.ChrCount = static_cast<std::uint8_t>(chr & 0xFF);
  if (hdr.IsNes20()) {
    hdr.Reserved[1] = static_cast<std::uint8_t>(((chr >> 8) << 4) | (prg >> 8));
  }
  return true;
}

// The header with the requested counts, or the refusal: counts its form cannot state, or a
// size in exponent form, whose banks cannot be told apart.
FileResult ResizedHeader(const TNesHdr& hdr, const ResizeRequest& request, TNesHdr& resized) {
  if (hdr.PrgBanks() < 0 || hdr.ChrBanks() < 0) {
    return FileResult::Refused(kExponentSize);
  }
  if (!SetBankCounts(resized, request.prg.count, request.chr.count)) {
    return FileResult::Refused("its header cannot state that many banks");
  }
  return FileResult::Ok();
}

// The resized image from the old one, whose header is `hdr`.
template <class In, class Out>
void WriteResized(In& in, Out& out, const TNesHdr& hdr, const TNesHdr& resized,
                  const ResizeRequest& request) {
  WriteHeader(out, resized);
  in.Seek(kHeaderSize);
  if (hdr.Trainer == 1) {
    std::vector<char> trainer(kTrainerSize);
    out.Write(trainer.data(), in.Read(trainer.data(), trainer.size()));
  }
  CopyPrg(in, out, hdr.PrgBanks(), request.prg);
  CopyChr(in, out, hdr.ChrBanks(), request.chr);
}

void TakeCounts(TNesHdr& hdr, const TNesHdr& resized) {
  hdr.PrgCount = resized.PrgCount;
  hdr.ChrCount = resized.ChrCount;
  hdr.Reserved = resized.Reserved;
}

// The old name's end once the new file is in place: kept as the backup, or deleted.
int LetGoOfOldName(FileSystem& fs, const std::string& image, Backup backup) {
  return backup == Backup::kKeep ? fs.RenameNoReplace(image, BackupName(image))
                                 : fs.DeleteFile(image);
}

}  // namespace

BankRequest DecodeCount(std::uint8_t value) {
  if (value <= 128) {
    return {value, false};
  }
  return {256 - value, true};
}

bool HasBackupExtension(const std::string& image) {
  const std::size_t dot = ExtensionStart(image);
  return dot != std::string::npos && LowerAscii(image.substr(dot)) == ".bak";
}

std::string BackupName(const std::string& image) {
  const std::size_t dot = ExtensionStart(image);
  return (dot == std::string::npos ? image : image.substr(0, dot)) + ".bak";
}

namespace {

// A read or write error names the image that could not be rewritten, with its directory.
[[noreturn]] void ThrowNamingImage(const std::string& image, int code) {
  throw FatalIoError(ActiveFileSystem().AbsolutePath(image), code);
}

}  // namespace

FileResult RewriteImage(const std::string& image, const ImageCopier& copy, Backup backup_mode,
                        PendingRewrite* pending) {
  if (HasBackupExtension(image)) {
    return FileResult::Refused(kBackupNeverRewritten);
  }
  const std::string backup = backup_mode == Backup::kKeep ? BackupName(image) : std::string();
  // A file at the backup name is not this run's to delete.
  if (!backup.empty() && ActiveFileSystem().EntryIdentityOf(backup).has_value()) {
    return FileResult::FromCode(EEXIST);
  }
  try {
    auto out = std::make_unique<AtomicFile>(image);
    const int code =
        FillFrom(image, *out, copy, pending != nullptr ? FlushWhen::kLater : FlushWhen::kNow);
    if (code != 0 || pending == nullptr) {
      return FileResult::FromCode(code != 0 ? code : out->Commit(backup));
    }
    pending->image_ = image;
    pending->backup_ = backup;
    pending->file_ = std::move(out);
    return FileResult::Ok();
  } catch (const FatalIoError& error) {
    ThrowNamingImage(image, error.code());
  }
}

FileResult PendingRewrite::Place() {
  const std::unique_ptr<AtomicFile> file = std::move(file_);
  if (flush_error_ != 0) {
    ThrowNamingImage(image_, flush_error_);
  }
  try {
    return FileResult::FromCode(file->Commit(backup_));
  } catch (const FatalIoError& error) {
    ThrowNamingImage(image_, error.code());
  }
}

void FlushTogether(const std::vector<PendingRewrite*>& rewrites) {
  std::vector<AtomicFile*> files;
  for (PendingRewrite* rewrite : rewrites) {
    files.push_back(rewrite->file_.get());
  }
  int code = 0;
  if (const std::size_t failed = AtomicFile::FinishTogether(files, code); failed < files.size()) {
    rewrites[failed]->flush_error_ = code;
  }
}

FileResult RewriteAs(const std::string& image, const std::string& named, const ImageCopier& copy,
                     Backup backup) {
  if (HasBackupExtension(image)) {
    return FileResult::Refused(kBackupNeverRewritten);
  }
  FileSystem& fs = ActiveFileSystem();
  // A file at the backup name is not this run's to delete.
  if (backup == Backup::kKeep && fs.EntryIdentityOf(BackupName(image)).has_value()) {
    return FileResult::FromCode(EEXIST);
  }
  try {
    AtomicFile out(named);
    if (const int code = FillFrom(image, out, copy); code != 0) {
      return FileResult::FromCode(code);
    }
    if (const int code = out.Commit({}, AtomicFile::Place::kNeverReplacing); code != 0) {
      return FileResult::FromCode(code);
    }
  } catch (const FatalIoError& error) {
    throw FatalIoError(fs.AbsolutePath(image), error.code());
  }
  if (const int code = LetGoOfOldName(fs, image, backup); code != 0) {
    // The old file is whole under its name: the new one, made here, goes again.
    (void)fs.DeleteFile(named);
    FlushDirectoryChange(DirPartOf(named));
    return FileResult::FromCode(code);
  }
  FlushDirectoryChange(DirPartOf(image));
  return FileResult::Ok();
}

std::uint64_t RepairedDataLength(std::uint64_t data_length, bool trainer) {
  std::uint64_t cut = data_length % kChrBankSize;
  if (cut >= kTrainerSize && trainer) {
    cut -= kTrainerSize;
  }
  return data_length - cut;
}

FileResult RepairHeader(const std::string& image, const TNesHdr& hdr, Backup backup,
                        PendingRewrite* pending) {
  return RewriteImage(
      image,
      [&hdr](ByteFile& in, ByteFile& out) {
        WriteHeader(out, hdr);
        const std::uint64_t size = in.Size();
        const std::uint64_t data = size > kHeaderSize ? size - kHeaderSize : 0;
        in.Seek(kHeaderSize);
        CopyBytes(in, out, RepairedDataLength(data, hdr.Trainer == 1));
      },
      backup, pending);
}

bool RepairHeaderInMemory(std::string& image, const TNesHdr& hdr) {
  const HeaderBytes header = hdr.EncodeHeader();
  const std::size_t data = image.size() > kHeaderSize ? image.size() - kHeaderSize : 0;
  std::string repaired(header.begin(), header.end());
  repaired.append(image, image.size() - data,
                  static_cast<std::size_t>(RepairedDataLength(data, hdr.Trainer == 1)));
  if (repaired == image) {
    return false;
  }
  image = std::move(repaired);
  return true;
}

FileResult ResizeImage(const std::string& image, TNesHdr& hdr, std::uint8_t new_prg,
                       std::uint8_t new_chr, Backup backup) {
  return ResizeImage(image, hdr, {DecodeCount(new_prg), DecodeCount(new_chr)}, backup);
}

FileResult ResizeImage(const std::string& image, TNesHdr& hdr, const ResizeRequest& request,
                       Backup backup) {
  TNesHdr resized = hdr;
  if (const FileResult refused = ResizedHeader(hdr, request, resized); !refused.ok()) {
    return refused;
  }
  const FileResult result = RewriteImage(
      image, [&](ByteFile& in, ByteFile& out) { WriteResized(in, out, hdr, resized, request); },
      backup);
  if (result.ok()) {
    TakeCounts(hdr, resized);
  }
  return result;
}

FileResult ResizeInMemory(std::string& image, TNesHdr& hdr, const ResizeRequest& request) {
  TNesHdr resized = hdr;
  if (const FileResult refused = ResizedHeader(hdr, request, resized); !refused.ok()) {
    return refused;
  }
  std::string bytes;
  BytesIn in(image);
  BytesOut out(bytes);
  WriteResized(in, out, hdr, resized, request);
  TakeCounts(hdr, resized);
  if (bytes == image) {
    return FileResult::NothingToDo();
  }
  image = std::move(bytes);
  return FileResult::Ok();
}

}  // namespace kelvap
