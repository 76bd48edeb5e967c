#include "archives/seven_zip.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "files/byte_file.hpp"
#include "files/utf8_text_locale.hpp"
#include "rom/ines_header.hpp"

namespace kelvap {

namespace {

// The file as libarchive reads it: every byte comes through the active file system. An
// exception cannot cross libarchive's C frames, so it is kept and thrown again afterwards.
struct Client {
  ByteFile file;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  std::vector<char> buffer = std::vector<char>(65536);
  std::exception_ptr error;
};

la_ssize_t ReadBlock(struct archive*, void* data, const void** block) {
  auto* c = static_cast<Client*>(data);
  try {
    const std::size_t got = c->file.Read(c->buffer.data(), c->buffer.size());
    c->position += got;
    *block = c->buffer.data();
    return static_cast<la_ssize_t>(got);
  } catch (...) {
    c->error = std::current_exception();
    return ARCHIVE_FATAL;
  }
}

la_int64_t SeekTo(struct archive*, void* data, la_int64_t offset, int whence) {
  auto* c = static_cast<Client*>(data);
  const la_int64_t base = whence == SEEK_SET   ? 0
                          : whence == SEEK_CUR ? static_cast<la_int64_t>(c->position)
                                               : static_cast<la_int64_t>(c->size);
  const la_int64_t target = base + offset;
  if (target < 0) {
    return ARCHIVE_FATAL;
  }
  try {
    c->file.Seek(static_cast<std::uint64_t>(target));
    c->position = static_cast<std::uint64_t>(target);
    return target;
  } catch (...) {
    c->error = std::current_exception();
    return ARCHIVE_FATAL;
  }
}

struct ArchiveCloser {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

// The entry's bytes, at most one more than an image can have. kNone, or why they are unusable.
ArchiveProblem ReadData(struct archive* a, const SevenZipEntry& entry, std::string& bytes,
                        bool& fatal) {
  const std::uint64_t limit = entry.size != 0 ? entry.size : kMaxImageBytes;
  std::vector<char> piece(65536);
  bytes.clear();
  for (;;) {
    const la_ssize_t n = archive_read_data(a, piece.data(), piece.size());
    if (n == 0) {
      break;
    }
    if (n < 0) {
      fatal = n == ARCHIVE_FATAL;
      return archive_read_has_encrypted_entries(a) > 0 ? ArchiveProblem::kEncrypted
                                                        : ArchiveProblem::kBadData;
    }
    if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      // More than stated is a lie; more than an image can hold is never read further.
      fatal = entry.size == 0;
      return entry.size == 0 ? ArchiveProblem::kTooLarge : ArchiveProblem::kSizeLies;
    }
    bytes.append(piece.data(), static_cast<std::size_t>(n));
  }
  return entry.size != 0 && bytes.size() != entry.size ? ArchiveProblem::kSizeLies
                                                       : ArchiveProblem::kNone;
}

}  // namespace

int ReadSevenZip(const std::string& path, const WantEntry& want, const VisitEntry& visit,
                 ArchiveProblem& archive_problem) {
  archive_problem = ArchiveProblem::kNone;
  // 7z names are UTF-16; libarchive converts them through the thread's locale, which must be
  // there before the archive is made (it keeps the character set it first finds).
  const Utf8TextLocale utf8_names;
  Client client;
  const int code = client.file.Open(path, ByteFile::Mode::kRead);
  if (code != 0) {
    return code;
  }
  client.size = client.file.Size();
  std::unique_ptr<struct archive, ArchiveCloser> a(archive_read_new());
  archive_read_support_format_7zip(a.get());
  archive_read_set_callback_data(a.get(), &client);
  archive_read_set_read_callback(a.get(), ReadBlock);
  archive_read_set_seek_callback(a.get(), SeekTo);
  if (archive_read_open1(a.get()) != ARCHIVE_OK) {
    archive_problem = ArchiveProblem::kDamaged;
  }
  while (archive_problem == ArchiveProblem::kNone) {
    struct archive_entry* e = nullptr;
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) {
      break;
    }
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      archive_problem = ArchiveProblem::kDamaged;
      break;
    }
    if (archive_entry_filetype(e) != AE_IFREG) {
      continue;
    }
    SevenZipEntry entry;
    // As UTF-8 on every system: the plain form is in the locale's code page, on Windows the ANSI
    // one, which holds few of the letters a name may have.
    const char* name = archive_entry_pathname_utf8(e);
    if (name == nullptr) {
      name = archive_entry_pathname(e);
    }
    entry.name = name != nullptr ? name : "";
    entry.size = archive_entry_size_is_set(e) ? static_cast<std::uint64_t>(archive_entry_size(e)) : 0;
    if (archive_entry_is_encrypted(e) > 0) {
      entry.problem = ArchiveProblem::kEncrypted;
    } else if (entry.size > kMaxImageBytes) {
      entry.problem = ArchiveProblem::kTooLarge;
      archive_problem = ArchiveProblem::kTooLarge;
    }
    if (entry.problem != ArchiveProblem::kNone || !want(entry)) {
      visit(entry, nullptr);
      continue;  // the next header skips the data
    }
    std::string bytes;
    bool fatal = false;
    entry.problem = ReadData(a.get(), entry, bytes, fatal);
    if (fatal) {
      archive_problem = entry.problem == ArchiveProblem::kTooLarge ? ArchiveProblem::kTooLarge
                                                                   : ArchiveProblem::kDamaged;
    }
    visit(entry, entry.problem == ArchiveProblem::kNone ? &bytes : nullptr);
  }
  a.reset();
  if (client.error) {
    std::rethrow_exception(client.error);
  }
  return code;
}

}  // namespace kelvap
