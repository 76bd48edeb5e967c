#include "rom/image_rewrite.hpp"

#include <algorithm>
#include <vector>

#include "files/atomic_file.hpp"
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

void CopyPrg(ByteFile& in, ByteFile& out, int old_count, BankRequest prg) {
  std::vector<char> bank(kPrgBankSize);
  for (int i = 1; i <= old_count; ++i) {
    const std::size_t got = in.Read(bank.data(), bank.size());
    // A bank the file does not fully hold is written as far as it was read.
    if (KeepBank(i, prg.count, prg.drop_front)) {
      out.Write(bank.data(), got);
    }
  }
}

void CopyChr(ByteFile& in, ByteFile& out, int old_count, BankRequest chr) {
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

void WriteHeader(ByteFile& out, const TNesHdr& hdr) {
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
  const int old_prg = hdr.PrgBanks();
  const int old_chr = hdr.ChrBanks();
  if (old_prg < 0 || old_chr < 0) {
    return FileResult::Refused(kExponentSize);
  }
  const BankRequest prg = request.prg;
  const BankRequest chr = request.chr;
  TNesHdr resized = hdr;
  if (!SetBankCounts(resized, prg.count, chr.count)) {
    return FileResult::Refused("its header cannot state that many banks");
  }
  const FileResult result = RewriteImage(
      image,
      [&](ByteFile& in, ByteFile& out) {
        WriteHeader(out, resized);
        in.Seek(kHeaderSize);
        if (hdr.Trainer == 1) {
          CopyBytes(in, out, kTrainerSize);
        }
        CopyPrg(in, out, old_prg, prg);
        CopyChr(in, out, old_chr, chr);
      },
      backup);
  if (result.ok()) {
    hdr.PrgCount = resized.PrgCount;
    hdr.ChrCount = resized.ChrCount;
    hdr.Reserved = resized.Reserved;
  }
  return result;
}

}  // namespace kelvap
