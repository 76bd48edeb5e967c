#include "run/target_name.hpp"

#include "database/tags.hpp"
#include "naming/name_conversion.hpp"
#include "naming/safe_name.hpp"
#include "rom/header_difference.hpp"

namespace kelvap {

namespace {

// `name` followed by the image's extension `ext`, without a second period.
std::string WithExt(const std::string& name, const std::string& ext) {
  if (!name.empty() && name.back() == '.' && !ext.empty() && ext.front() == '.') {
    return name + ext.substr(1);
  }
  return name + ext;
}

bool HasUpper(const std::string& text) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') {
      return true;
    }
  }
  return false;
}

// One acceptance stage: the usual ways a collector writes a name without renaming.
bool AcceptedForm(std::string candidate, std::string candidate2, const TNesCmdLine& cmd,
                  const std::string& cur_file) {
  if (!cmd.RenTheFirst && LowerAscii(cur_file.substr(0, 3)) == "the") {
    candidate = TheFirst(candidate);
    candidate2 = TheFirst(candidate2);
  }
  if (!HasUpper(cur_file)) {
    candidate = LowerAscii(candidate);
    candidate2 = LowerAscii(candidate2);
  }
  for (const std::string* c : {&candidate, &candidate2}) {
    if (cur_file == *c || cur_file == ConvertSpaces(*c, SpaceMode::kUnderscore) ||
        cur_file == ConvertSpaces(*c, SpaceMode::kRemove)) {
      return true;
    }
  }
  return false;
}

// The record's name as a file name wants it: optional text resolved (short names where the
// settings or a long Joliet name ask for them), "(Unl)" where the settings add it, and the
// checksum of a dump with bad CHR banks, whose record header then takes the file's CHR count.
void NameFromRecord(const Database& db, const Settings& settings, ImageWork& w) {
  GetDbRecord(db, w.match.Record(), w.TargetName, w.DbHdr);
  if (!db.Record(w.match.Record()).HeaderKnown) {
    // A record that knows no header shows, and sorts by, the image's own.
    const std::string tags = w.DbHdr.Tags;
    w.DbHdr.DecodeHeader(w.FileHdr.EncodeHeader());
    w.DbHdr.Tags = tags;
  }
  bool short_names = settings.SHORT_NAMES;
  int length = static_cast<int>(w.TargetName.size());
  if (w.TargetName.find('<') != std::string::npos) {
    length -= 2;
  }
  if (settings.JOLIET && length > 60) {
    short_names = true;
  }
  w.TargetName = ResolveOptionalText(w.TargetName, short_names);
  if (UpperAscii(w.TargetName).find("(UNL") == std::string::npos && settings.TAG_UNLICENSED &&
      TagAt(w.DbHdr.Tags, Tag::kUnlicensed) == '1') {
    w.TargetName += " (Unl)";
  }
  if (w.match.BadChr()) {
    w.TargetName += " (Bad CHR " + w.sums.FileCrc + ")";
    w.DbHdr.ChrCount = w.FileHdr.ChrCount;
  }
}

// The record's tags become the image's, and say what kind of image it is.
void KindFromTags(ImageWork& w) {
  w.FileHdr.Tags = w.DbHdr.Tags;
  const std::string& tags = w.FileHdr.Tags;
  w.kind.pirate = TagAt(tags, Tag::kPirate) == '1';
  w.kind.hacked = TagAt(tags, Tag::kHack) == '1';
  w.kind.mapper_hack = TagAt(tags, Tag::kHack) == '2';
  w.kind.game_hack = TagAt(tags, Tag::kHack) == '3';
  if (TagAt(tags, Tag::kBadDump) == '1') {
    w.kind.bad_dump = true;
  }
}

// The letters of "-ren": "The" first, the region text, lower case, spaces; then the name made
// safe, with and without its periods (TargetName and AltName).
void ApplyRenameStyle(const TNesCmdLine& cmd, ImageWork& w) {
  const std::string& tags = w.FileHdr.Tags;
  if (cmd.RenTheFirst) {
    w.TargetName = TheFirst(w.TargetName);
  }
  // A catalogue name already holds its region (and is a file name as it stands, periods
  // included); older names get the region text of the tags.
  const bool catalogue_name = NameCarriesRegion(w.TargetName);
  if ((cmd.RenCountry || TagAt(tags, Tag::kNorthAmerica) > '1' ||
       TagAt(tags, Tag::kEurope) > '1') &&
      !catalogue_name && w.TargetName.find(RegionSuffix(w.FileHdr)) == std::string::npos) {
    w.TargetName += RegionSuffix(w.FileHdr);
  }
  if (cmd.RenLower) {
    w.TargetName = LowerAscii(w.TargetName);
  }
  if (cmd.RenNoSpaces) {
    w.TargetName = ConvertSpaces(w.TargetName, SpaceMode::kRemove);
  }
  if (cmd.RenUnderscores) {
    w.TargetName = ConvertSpaces(w.TargetName, SpaceMode::kUnderscore);
  }
  // A database name never leads a file out of its directory. It is made safe after its
  // periods are converted, so a leading period the conversion removes never becomes "_".
  const std::string kept = SafeFileName(w.TargetName);
  const std::string converted = SafeFileName(ConvertPeriods(w.TargetName));
  const bool drop_periods = cmd.RenNoPeriods && !catalogue_name;
  w.TargetName = drop_periods ? converted : kept;
  w.AltName = drop_periods ? kept : converted;
}

// Whether the file's header agrees with the record, and its name with the target name or, when
// not renaming, with one of the usual ways of writing it.
void JudgeHeaderAndName(const Database& db, const TNesCmdLine& cmd, const std::string& cur_file,
                        ImageWork& w) {
  const TNesDbRec& rec = db.Record(w.match.Record());
  w.record_header = !rec.HeaderKnown            ? RecordHeader::kUnknown
                    : RecordHasExactHeader(rec) ? RecordHeader::kWhole
                                                : RecordHeader::kINes10Fields;
  // A headerless image has no header to agree, unless no header is known to judge.
  if (w.headerless) {
    w.HeaderOk = w.record_header == RecordHeader::kUnknown;
  } else {
    w.header_diff = CompareHeader(w.FileHdr, w.DbHdr, w.record_header);
    w.HeaderOk = w.header_diff.verdict == HeaderVerdict::kAgrees;
  }
  const std::string& ext = w.extension;
  w.NameOk = w.TargetName + ext == cur_file;
  if (!w.NameOk && !cmd.Rename) {
    w.NameOk = AcceptedForm(WithExt(w.TargetName, ext), WithExt(w.AltName, ext), cmd, cur_file);
    if (!w.NameOk) {
      const std::string region = RegionSuffix(w.FileHdr);
      w.NameOk = AcceptedForm(WithExt(w.TargetName + region, ext),
                              WithExt(w.AltName + region, ext), cmd, cur_file);
    }
  }
}

}  // namespace

void DeriveNames(const Database& db, const TNesCmdLine& cmd, const Settings& settings,
                 const std::string& cur_file, ImageWork& w) {
  NameFromRecord(db, settings, w);
  KindFromTags(w);
  ApplyRenameStyle(cmd, w);
  JudgeHeaderAndName(db, cmd, cur_file, w);
  if (!w.TargetName.empty() && w.TargetName.back() == '.') {
    w.TargetName.pop_back();
  }
}

}  // namespace kelvap
