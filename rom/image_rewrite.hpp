#pragma once
// Rewriting an image file in place: a new header from the database (repair), other bank counts
// (resize), and the crash-safe backup scheme that both share with the IPS patcher.
//
// Every rewrite first writes the new content to a temporary file in the image's directory and
// flushes it to disk. Then the old file gets the backup name as a second name (a hard link, or a
// flushed copy where the file system has no hard links), and the temporary file is renamed over
// the image's name in one step. At every instant the image's name holds the whole old or the
// whole new content, and once the new one is in place the old one is whole under the backup
// name. Without a backup the temporary file simply takes the image's name.
//
// Nothing is deleted that the rewrite did not make: a file already at the backup name refuses
// the rewrite (EEXIST); the caller moves it away first.
//
// Results: ok, the image was rewritten (and the old file is the backup file, unless no backup
// was asked for); refused, with its reason (the image's own extension is ".bak", in any case:
// its backup name would be its own name); a system error EEXIST when the backup name is taken; else
// the system's error of opening the image, creating the temporary file, the backup name or the
// rename (a missing image gives ENOENT, a read-only directory EROFS or EACCES, an immutable one
// EPERM). On any result but ok nothing has changed. A read or write error on the open files (a full
// disk) removes the temporary file, leaves the image untouched and throws FatalIoError naming the
// image by its absolute path.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/atomic_file.hpp"
#include "files/byte_file.hpp"
#include "files/file_result.hpp"
#include "rom/ines_header.hpp"

namespace kelvap {

// The image's name with its extension replaced by ".bak" (".bak" appended without one).
[[nodiscard]] std::string BackupName(const std::string& image);
// The file's extension is ".bak", in any case: it is a backup and never rewritten.
[[nodiscard]] bool HasBackupExtension(const std::string& image);
// The reason a rewrite of such a file gives.
inline constexpr const char* kBackupNeverRewritten =
    "a .bak file is a backup and is never rewritten";
// The reason a resize gives for a NES 2.0 size in exponent form.
inline constexpr const char* kExponentSize =
    "its banks cannot be told apart: a NES 2.0 size in exponent form";

// Writes the new image from the old one: `old_image` is open for reading at byte 0,
// `new_image` is the empty temporary file.
using ImageCopier = std::function<void(ByteFile& old_image, ByteFile& new_image)>;

// Whether a rewrite keeps the old content under the backup name, or lets it go.
enum class Backup { kKeep, kNone };

// A rewrite cut in two, so that the new contents of several images are flushed together: the
// new content written, not yet flushed, and the image untouched; then FlushTogether, then
// Place, which puts each in place as the rewrite would have.
class PendingRewrite {
 public:
  // Whether the new content is written and waits to be put in place.
  [[nodiscard]] bool Waiting() const { return file_ != nullptr; }
  // The rest of the rewrite: the backup name, the rename. Results and errors as RewriteImage's;
  // a new content whose flush failed throws FatalIoError naming the image. Called once.
  [[nodiscard]] FileResult Place();

 private:
  friend FileResult RewriteImage(const std::string&, const ImageCopier&, Backup,
                                 PendingRewrite*);
  friend void FlushTogether(const std::vector<PendingRewrite*>& rewrites);
  std::string image_;
  std::string backup_;
  std::unique_ptr<AtomicFile> file_;
  int flush_error_ = 0;
};

// Flushes the new contents of `rewrites` together (one flush of their file system where the
// system has one). A failed flush is told by the Place of the rewrite it belongs to; those
// after it are flushed each on its own when placed.
void FlushTogether(const std::vector<PendingRewrite*>& rewrites);

// The crash-safe rewrite described above. With `pending`, only the new content is written, not
// flushed, and the result is ok with `pending` waiting (or any other result with nothing
// written); pending->Place() does the rest.
FileResult RewriteImage(const std::string& image, const ImageCopier& copy, Backup backup,
                        PendingRewrite* pending = nullptr);

// Writes the new content as the file `named` in the same directory, never replacing a file
// there, then lets go of the old name: with a backup it becomes the backup name (BackupName of
// `image`), without one it is deleted. At every instant the content is whole under a name: the
// old file until the new one is in place, then both, then the new one (and the backup). Results
// as RewriteImage's, and EEXIST also when `named` is taken. On any result but ok nothing has
// changed: a new file whose old name cannot be let go is removed again.
FileResult RewriteAs(const std::string& image, const std::string& named, const ImageCopier& copy,
                     Backup backup);

// Replaces the 16-byte header by `hdr.EncodeHeader()` and cuts trailing data that is no whole
// 8 KB unit (a remainder of 512 or more keeps 512 bytes when `hdr` announces a trainer). With
// `pending`, as RewriteImage.
FileResult RepairHeader(const std::string& image, const TNesHdr& hdr, Backup backup,
                        PendingRewrite* pending = nullptr);
// The same repair of an image in memory (an archive's entry). False when it is already so.
bool RepairHeaderInMemory(std::string& image, const TNesHdr& hdr);

// Bytes of image data (after the header) that a repair keeps of `data_length`.
[[nodiscard]] std::uint64_t RepairedDataLength(std::uint64_t data_length, bool trainer);

// What a resize does with one section's banks: keep the first `count`, or drop the first
// `count` and keep every bank after them.
struct BankRequest {
  int count = 0;
  bool drop_front = false;
};
struct ResizeRequest {
  BankRequest prg;
  BankRequest chr;
};
// A size fix's count byte: 0-128 keep the first n banks; 129-255 stand for -n (n = 256 - byte),
// dropping the first n.
[[nodiscard]] BankRequest DecodeCount(std::uint8_t value);

// Rewrites the image with other bank counts. A CHR count above the present one fills the CHR
// section up to it: with 0xFF when keeping from the start, with 0x00 for a drop from the front
// (which then keeps every bank). A larger PRG count adds no data. The 512 trainer bytes of an
// image with the trainer bit are carried over unchanged and the banks counted after them. Data
// after the last bank is dropped. A NES 2.0 header states counts above 255 with its size MSB
// nibbles; one whose size is in exponent form, or an iNES 1.0 header asked for more than 255
// banks, is refused. When done, `hdr` holds the new counts; otherwise it is unchanged.
FileResult ResizeImage(const std::string& image, TNesHdr& hdr, const ResizeRequest& request,
                       Backup backup);
// The same resize of an image in memory (an archive's entry): ok when it changed the bytes,
// nothing to do when they stay the same (`hdr` takes the new counts in both), or refused.
FileResult ResizeInMemory(std::string& image, TNesHdr& hdr, const ResizeRequest& request);
// The same with a size fix's two count bytes.
FileResult ResizeImage(const std::string& image, TNesHdr& hdr, std::uint8_t new_prg,
                       std::uint8_t new_chr, Backup backup);

}  // namespace kelvap
