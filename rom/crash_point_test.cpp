// Every changing operation on a collection, stopped by a crash after each of its steps and
// failed at each of its steps: an image's old or new content is always whole under a name the
// user finds, and no user's name ever holds a part of a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "files/directory_flush.hpp"
#include "files/fatal_io_error.hpp"
#include "files/memory_file_system.hpp"
#include "files/move_rom.hpp"
#include "rom/headerless_image.hpp"
#include "rom/image_rewrite.hpp"
#include "rom/ines_header.hpp"
#include "rom/ips_patch.hpp"
#include "tests/header_bytes.hpp"

namespace kelvap {
namespace {

using Snapshot = MemoryFileSystem::Snapshot;

// One 16 KB PRG bank, one 8 KB CHR bank and 100 bytes after the last bank.
std::string Image(char fill) {
  std::string image = std::string("NES\x1a\x01\x01", 6) + std::string(10, '\0');
  for (int i = 0; i < 16384 + 8192 + 100; ++i) {
    image += static_cast<char>(fill + i % 7);
  }
  return image;
}

TNesHdr HeaderOf(const std::string& image) { return test::Decoded(test::HeaderOf(image)); }

// 0 when done, as a move reports it; any other outcome is not.
int CodeOf(FileResult result) {
  if (result.ok()) {
    return 0;
  }
  return result.code() != 0 ? result.code() : -1;
}
int CodeOf(const MoveResult& result) {
  if (result.moved()) {
    return 0;
  }
  return result.code() != 0 ? result.code() : -1;
}

// An image and every name under which the user may find it after the operation.
struct Tracked {
  std::string path;
  std::vector<std::string> names;
};

struct Operation {
  const char* name;
  std::function<void(MemoryFileSystem&)> setup;
  std::function<int()> run;
  std::vector<Tracked> images;
  // The operation flushes its directory at its end: a crash after it keeps its result.
  bool durable_at_end = false;
  std::string expected_new;  // when set, the content the first image's name must hold at the end
};

bool IsTemporary(const std::string& path) { return path.find("/.kelvap-") != std::string::npos; }

MoveEnv Env() {
  MoveEnv env;
  env.start_dir = "/c/";
  env.current_dir = "/c/";
  env.duplicates_dir = "Dup/";
  return env;
}

const std::string kIps =
    std::string("PATCH") + std::string("\x00\x00\x20\x00\x03", 5) + "abc" + std::string("EOF");

// Three repairs as a batch makes them: each new content written, all flushed together, each
// put in place; the first that fails ends it, and the rest are dropped.
int RewritesFlushedTogether(const TNesHdr& repaired) {
  DirectoryFlushBatch directories;
  std::vector<PendingRewrite> pending(3);
  const std::vector<std::pair<std::string, Backup>> images{
      {"/c/a.nes", Backup::kKeep}, {"/c/b.nes", Backup::kNone}, {"/c/c.nes", Backup::kKeep}};
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (const int code = CodeOf(RepairHeader(images[i].first, repaired, images[i].second,
                                             &pending[i]));
        code != 0) {
      return code;
    }
  }
  FlushTogether({&pending[0], &pending[1], &pending[2]});
  for (PendingRewrite& rewrite : pending) {
    if (const int code = CodeOf(rewrite.Place()); code != 0) {
      return code;
    }
  }
  return 0;
}

std::vector<Operation> Operations() {
  const std::string a = Image('a');
  const std::string b = Image('b');
  const auto one_image = [a](MemoryFileSystem& fs) { fs.AddFile("/c/a.nes", a); };
  TNesHdr repaired = HeaderOf(a);
  repaired.MapperByte = 0x10;
  const HeaderBytes repaired_bytes = repaired.EncodeHeader();
  // A repair keeps the whole banks and drops the bytes after the last one.
  const std::string expected_repair =
      std::string(repaired_bytes.begin(), repaired_bytes.end()) + a.substr(16, 16384 + 8192);
  return {
      {"repair",
       one_image,
       [repaired] { return CodeOf(RepairHeader("/c/a.nes", repaired, Backup::kKeep)); },
       {{"/c/a.nes", {"/c/a.nes", "/c/a.bak"}}},
       true,
       expected_repair},
      {"repair without backup",
       one_image,
       [repaired] { return CodeOf(RepairHeader("/c/a.nes", repaired, Backup::kNone)); },
       {{"/c/a.nes", {"/c/a.nes"}}},
       true,
       expected_repair},
      {"resize",
       one_image,
       [a] {
         TNesHdr hdr = HeaderOf(a);
         return CodeOf(ResizeImage("/c/a.nes", hdr, 1, 0, Backup::kKeep));
       },
       {{"/c/a.nes", {"/c/a.nes", "/c/a.bak"}}},
       true,
       ""},
      {"IPS patch",
       [a](MemoryFileSystem& fs) {
         fs.AddFile("/c/a.nes", a);
         fs.AddFile("/c/a.ips", kIps);
       },
       [] { return CodeOf(ApplyIpsPatch("/c/a.nes", "/c/a.ips", Backup::kKeep)); },
       {{"/c/a.nes", {"/c/a.nes", "/c/a.bak"}}},
       true,
       ""},
      {"header for a headerless image",
       [a](MemoryFileSystem& fs) { fs.AddFile("/c/a.unh", a.substr(16)); },
       [a] { return CodeOf(GiveHeader("/c/a.unh", "/c/a.nes", HeaderOf(a), Backup::kKeep)); },
       {{"/c/a.unh", {"/c/a.unh", "/c/a.nes", "/c/a.bak"}}},
       true,
       ""},
      {"header for a headerless image, without backup",
       [a](MemoryFileSystem& fs) { fs.AddFile("/c/a.unh", a.substr(16)); },
       [a] { return CodeOf(GiveHeader("/c/a.unh", "/c/a.nes", HeaderOf(a), Backup::kNone)); },
       {{"/c/a.unh", {"/c/a.unh", "/c/a.nes"}}},
       true,
       ""},
      {"rename",
       one_image,
       [] { return CodeOf(MoveRom(Env(), "a.nes", "b.nes")); },
       {{"/c/a.nes", {"/c/a.nes", "/c/b.nes"}}}},
      {"sort",
       one_image,
       [] { return CodeOf(MoveRom(Env(), "a.nes", "Sorted/")); },
       {{"/c/a.nes", {"/c/a.nes", "/c/Sorted/a.nes"}}}},
      {"duplicate move",
       [a](MemoryFileSystem& fs) {
         fs.AddFile("/c/a.nes", a);
         fs.AddFile("/c/Sorted/a.nes", a);
       },
       [] {
         // The image at the name is the same one: the file goes into the duplicates.
         RomMove move(Env(), "a.nes", "Sorted/", RomMove::OnTaken::kAsk);
         const MoveResult held = move.Start();
         return held.kind() == MoveResult::Kind::kNameHeld ? CodeOf(move.Divert()) : CodeOf(held);
       },
       {{"/c/a.nes", {"/c/a.nes", "/c/Dup/a.nes"}}, {"/c/Sorted/a.nes", {"/c/Sorted/a.nes"}}}},
      {"cross-device move",
       [a, b](MemoryFileSystem& fs) {
         fs.AddFile("/c/a.nes", a);
         fs.AddFile("/c/b.nes", b);
         fs.AddDevice("/mnt");
         fs.AddDirectory("/mnt");
       },
       [] { return CodeOf(MoveRom(Env(), "a.nes", "/mnt/Sorted/")); },
       {{"/c/a.nes", {"/c/a.nes", "/mnt/Sorted/a.nes"}}, {"/c/b.nes", {"/c/b.nes"}}}},
      {"a batch: two repairs and a move, the directories flushed at its end",
       [a, b](MemoryFileSystem& fs) {
         fs.AddFile("/c/a.nes", a);
         fs.AddFile("/c/b.nes", b);
         fs.AddFile("/c/c.nes", a);
       },
       [repaired] {
         DirectoryFlushBatch batch;
         const int first = CodeOf(RepairHeader("/c/a.nes", repaired, Backup::kKeep));
         const int second = CodeOf(RepairHeader("/c/b.nes", repaired, Backup::kNone));
         const int third = CodeOf(MoveRom(Env(), "c.nes", "Sorted/"));
         return first != 0 ? first : second != 0 ? second : third;
       },
       {{"/c/a.nes", {"/c/a.nes", "/c/a.bak"}},
        {"/c/b.nes", {"/c/b.nes"}},
        {"/c/c.nes", {"/c/c.nes", "/c/Sorted/c.nes"}}}},
      {"rewrites written, flushed together, then put in place one by one",
       [a, b](MemoryFileSystem& fs) {
         fs.AddFile("/c/a.nes", a);
         fs.AddFile("/c/b.nes", b);
         fs.AddFile("/c/c.nes", b);
       },
       [repaired] { return RewritesFlushedTogether(repaired); },
       {{"/c/a.nes", {"/c/a.nes", "/c/a.bak"}},
        {"/c/b.nes", {"/c/b.nes"}},
        {"/c/c.nes", {"/c/c.nes", "/c/c.bak"}}}},
      {"backup disposal",
       [a, b](MemoryFileSystem& fs) {
         fs.AddFile("/c/a.nes", a);
         fs.AddFile("/c/a.bak", b);
         fs.AddDevice("/c/Backup");
         fs.AddDirectory("/c/Backup");
       },
       [] { return CodeOf(MoveRom(Env(), "a.bak", "Backup/")); },
       {{"/c/a.nes", {"/c/a.nes"}}, {"/c/a.bak", {"/c/a.bak", "/c/Backup/a.bak"}}}},
  };
}

// The operation run to its end on a fresh file system prepared by `prepare`.
struct Outcome {
  Snapshot before;
  Snapshot after;
  int result = 0;
  bool threw = false;
  int operations = 0;
};

Outcome RunOn(const Operation& op, MemoryFileSystem& fs) {
  op.setup(fs);
  Outcome out;
  out.before = fs.Files();
  {
    ScopedFileSystem active(fs);
    try {
      out.result = op.run();
    } catch (const FatalIoError&) {
      out.threw = true;
    }
  }
  out.after = fs.Files();
  out.operations = fs.Operations();
  return out;
}

// Each tracked image is whole (old, or what its names hold after a full run) under one of its
// names, and every other file holds a content that some file had before or after the run.
void ExpectSafe(const Operation& op, const Outcome& full, const Snapshot& state,
                const std::string& where) {
  std::set<std::string> whole;
  for (const Snapshot* s : {&full.before, &full.after}) {
    for (const auto& [path, content] : *s) {
      whole.insert(content);
    }
  }
  for (const auto& [path, content] : state) {
    EXPECT_TRUE(IsTemporary(path) || whole.count(content) != 0)
        << op.name << ", " << where << ": a part of a file under " << path;
  }
  for (const Tracked& image : op.images) {
    std::set<std::string> contents{full.before.at(image.path)};
    for (const std::string& name : image.names) {
      if (full.after.count(name) != 0) {
        contents.insert(full.after.at(name));
      }
    }
    bool found = false;
    for (const std::string& name : image.names) {
      found = found || (state.count(name) != 0 && contents.count(state.at(name)) != 0);
    }
    EXPECT_TRUE(found) << op.name << ", " << where << ": " << image.path << " is lost";
  }
}

TEST(CrashPoint, EveryOperationKeepsEachImageWholeAtEveryStep) {
  for (const Operation& op : Operations()) {
    MemoryFileSystem clean;
    const Outcome full = RunOn(op, clean);
    ASSERT_EQ(0, full.result) << op.name;
    ASSERT_NE(full.before, full.after) << op.name;
    if (!op.expected_new.empty()) {
      EXPECT_EQ(op.expected_new, full.after.at(op.images[0].path)) << op.name;
    }
    for (int k = 0; k < full.operations; ++k) {
      MemoryFileSystem fs;
      fs.CrashAfter(k);
      RunOn(op, fs);
      const std::string where = "crash after step " + std::to_string(k);
      ASSERT_TRUE(fs.CrashLosingEntries().has_value());
      ExpectSafe(op, full, *fs.CrashLosingEntries(), where + " (directory changes lost)");
      ExpectSafe(op, full, *fs.CrashKeepingEntries(), where + " (directory changes kept)");
    }
    ExpectSafe(op, full, clean.CrashKeepingEntriesNow(), "crash at the end");
    ExpectSafe(op, full, clean.CrashLosingEntriesNow(), "crash at the end");
    if (op.durable_at_end) {
      Snapshot kept;
      for (const auto& [path, content] : clean.CrashLosingEntriesNow()) {
        if (!IsTemporary(path)) {
          kept[path] = content;
        }
      }
      EXPECT_EQ(full.after, kept) << op.name << ": a crash after the end undoes the operation";
    }
  }
}

// A failure at any step (a full disk, a rename or flush that fails, a file gone) ends the
// operation with every image whole, and a failed rewrite leaves the collection as it was.
TEST(CrashPoint, AFailureAtAnyStepLosesNothing) {
  for (const Operation& op : Operations()) {
    MemoryFileSystem clean;
    const Outcome full = RunOn(op, clean);
    for (const int code : {ENOSPC, EIO, ENOENT}) {
      for (int k = 1; k <= full.operations; ++k) {
        MemoryFileSystem fs;
        fs.FailOperation(k, code);
        const Outcome failed = RunOn(op, fs);
        const std::string where = "error " + std::to_string(code) + " at step " +
                                  std::to_string(k) + " (" +
                                  fs.Journal()[static_cast<std::size_t>(k - 1)] + ")";
        ExpectSafe(op, full, failed.after, where);
        for (const auto& [path, content] : failed.after) {
          EXPECT_FALSE(IsTemporary(path)) << op.name << ", " << where << ": left " << path;
        }
        if (op.durable_at_end && (failed.threw || failed.result != 0)) {
          EXPECT_EQ(full.before, failed.after) << op.name << ", " << where;
        }
      }
    }
  }
}

// A copy to another device that reads back different from its source never costs the source.
TEST(CrashPoint, ACopyThatDiffersFromItsSourceKeepsTheSource) {
  const std::vector<Operation> all = Operations();
  for (const Operation& op : all) {
    if (std::string(op.name) != "cross-device move" && std::string(op.name) != "backup disposal") {
      continue;
    }
    MemoryFileSystem clean;
    const Outcome full = RunOn(op, clean);
    int writes = 0;
    for (int k = 1; k <= full.operations; ++k) {
      if (clean.Journal()[static_cast<std::size_t>(k - 1)].rfind("write ", 0) != 0) {
        continue;
      }
      ++writes;
      MemoryFileSystem fs;
      fs.CorruptWrite(k);
      const Outcome corrupted = RunOn(op, fs);
      EXPECT_NE(0, corrupted.result) << op.name << ", write at step " << k;
      EXPECT_EQ(full.before, corrupted.after) << op.name << ", write at step " << k;
    }
    EXPECT_GT(writes, 0) << op.name;
  }
}

// Within a batch each directory is flushed once, at the batch's end, and not before: a crash
// until then may bring back old contents (whole, as above), a crash after it keeps every change.
TEST(CrashPoint, ABatchFlushesEachDirectoryOnceAtItsEnd) {
  for (const Operation& batch : Operations()) {
    if (std::string(batch.name).rfind("a batch", 0) != 0) {
      continue;
    }
    MemoryFileSystem fs;
    const Outcome full = RunOn(batch, fs);
    ASSERT_EQ(0, full.result);
    const std::vector<std::string>& journal = fs.Journal();
    const auto first_flush = std::find_if(journal.begin(), journal.end(), [](const std::string& op) {
      return op.rfind("syncdir ", 0) == 0;
    });
    EXPECT_EQ((std::vector<std::string>{"syncdir /c/Sorted", "syncdir /c"}),
              std::vector<std::string>(first_flush, journal.end()));
    Snapshot kept;
    for (const auto& [path, content] : fs.CrashLosingEntriesNow()) {
      if (!IsTemporary(path)) {
        kept[path] = content;
      }
    }
    EXPECT_EQ(full.after, kept);
  }
}

// A batch of rewrites flushes the new contents once, together, before any of them takes its
// image's name; at the batch's end a crash keeps every new content.
TEST(CrashPoint, ABatchOfRewritesIsFlushedTogetherBeforeAnyIsPutInPlace) {
  const std::vector<Operation> all = Operations();
  const auto op = std::find_if(all.begin(), all.end(), [](const Operation& o) {
    return std::string(o.name).rfind("rewrites written", 0) == 0;
  });
  ASSERT_NE(all.end(), op);
  MemoryFileSystem fs;
  const Outcome full = RunOn(*op, fs);
  ASSERT_EQ(0, full.result);
  std::vector<std::string> kinds;
  for (const std::string& step : fs.Journal()) {
    const std::string kind = step.substr(0, step.find(' '));
    if (kind != "write" && kind != "open" && (kinds.empty() || kinds.back() != kind)) {
      kinds.push_back(kind);
    }
  }
  EXPECT_EQ((std::vector<std::string>{"syncfs", "link", "rename", "link", "rename", "syncdir"}),
            kinds);
  Snapshot kept;
  for (const auto& [path, content] : fs.CrashLosingEntriesNow()) {
    if (!IsTemporary(path)) {
      kept[path] = content;
    }
  }
  EXPECT_EQ(full.after, kept);
}

}  // namespace
}  // namespace kelvap
