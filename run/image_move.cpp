/*
 * Moves the image in hand and files the failures of a run's moves. MoveImage drives a RomMove one
 * step at a time: at a name another file holds, it compares data checksums and then diverts,
 * refuses or tries the name with the region text toggled. Every result passes through Reported,
 * which prints a failed move's line built by MoveFailureLine.
 */
#include "run/image_move.hpp"

#include <string>
#include <utility>

#include "database/tags.hpp"
#include "files/fatal_io_error.hpp"
#include "naming/name_conversion.hpp"
#include "rom/image_checksums.hpp"
#include "run/entry_image.hpp"

namespace kelvap {

namespace {

MoveEnv MoveEnvOf(RunState& rs) {
  return {.start_dir = rs.cfg.start_dir,
          .current_dir = rs.CurDir,
          .duplicates_dir = rs.cfg.settings.DIR_DUPLICATES,
          .dirs = &rs.dirs};
}

MoveResult Reported(RunState& rs, MoveResult result) {
  if (result.failed()) {
    rs.out.Failure(MoveFailureLine(rs.dirs, result));
  }
  return result;
}

// The name with the region text removed where it stands (in any letter case), or put in front
// of the extension.
std::string ToggleTag(const std::string& name, const std::string& tag) {
  std::string out = name;
  // Lowercasing ASCII keeps the length, so the offset found in the lowered copy also holds in the
  // original, and erasing tag.size() bytes removes it.
  const std::size_t at = LowerAscii(name).find(LowerAscii(tag));
  if (at != std::string::npos) {
    return out.erase(at, tag.size());
  }
  const std::size_t dot = name.rfind('.');
  // For example, "Game.nes" with " (E)" gives "Game (E).nes"; a name with no dot gets the text at
  // its end.
  return out.insert(dot == std::string::npos ? name.size() : dot, tag);
}

// The data checksum of the image at `path`, or of the one image inside the archive there.
std::string ImageCrcOf(const std::string& path) {
  if (IsArchiveName(path)) {
    return ArchivedImageCrc(path);
  }
  ImageSums sums;
  ImageChecksums(path, 0, sums);
  return sums.FileCrc;
}

}  // namespace

std::string MoveFailureLine(CanonicalDirs& dirs, const MoveResult& result) {
  std::string reason;
  switch (result.kind()) {
    case MoveResult::Kind::kNoDirectory:
      reason = "cannot create the directory: " + SystemErrorText(result.code());
      break;
    case MoveResult::Kind::kNameTaken:
      reason = "the name is taken by another image";
      break;
    default:
      reason = SystemErrorText(result.code());
  }
  const MoveNames& n = result.names();
  // The directories are compared through dirs.Of, not as raw text.
  const bool same_dir = dirs.Of(n.src_dir) == dirs.Of(n.dst_dir);
  const bool same_name = n.src_name == n.dst_name;
  if (same_dir && !same_name) {
    return "Unable to rename " + n.src_name + " to " + n.dst_name + " in " + n.src_dir + ": " +
           reason;
  }
  if (!same_dir && same_name) {
    return "Unable to move " + n.src_name + " from " + n.src_dir + " to " + n.dst_dir + ": " +
           reason;
  }
  // A change of both directory and name, or of neither, shows both full paths.
  return "Unable to move " + n.src_dir + n.src_name + " to " + n.dst_dir + n.dst_name + ": " +
         reason;
}

MoveResult MoveNumbering(RunState& rs, const std::string& src, const std::string& dst) {
  return Reported(rs, MoveRom(MoveEnvOf(rs), src, dst));
}

MoveResult MoveImage(RunState& rs, ImageWork& w, const std::string& dst) {
  const std::string& crc = w.sums.FileCrc;
  RomMove move(MoveEnvOf(rs), w.path, dst,
               crc.empty() ? RomMove::OnTaken::kNumber : RomMove::OnTaken::kAsk);
  MoveResult result = move.Start();
  const std::string tag = RegionSuffix(w.FileHdr);
  bool tag_toggled = false;
  while (result.kind() == MoveResult::Kind::kNameHeld) {
    // The same data makes this a second copy: it is diverted into the duplicates directory and its
    // record is not marked as met.
    if (ImageCrcOf(result.path()) == crc) {
      w.mark_seen = false;
      result = move.Divert();
    } else if (tag.empty() || tag_toggled) {
      result = move.Refuse();
    } else {
      tag_toggled = true;
      result = move.TryName(ToggleTag(result.names().dst_name, tag));
    }
  }
  return Reported(rs, std::move(result));
}

}  // namespace kelvap
