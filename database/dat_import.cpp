// From catalogue entries to database lines.
//
// An image is a rom name without its extension. Its ".unh" entry (or a ".nes" entry whose
// size is whole 8 KB units, as headerless DATs have) gives the checksum of the data, which is
// the record's key; its headered ".nes" entry gives the checksum the header can be recovered
// from. Every image with a data checksum becomes a record. Its header is the one the DAT
// states, else one recovered and verified, else one from a cartridge database; an image with
// none of them gets a record that says its header is not known, never a made-up header.

#include "database/dat_import.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "database/dat_parse.hpp"
#include "database/header_recovery.hpp"
#include "database/tags.hpp"
#include "naming/name_conversion.hpp"
#include "rom/ines_header.hpp"

namespace kelvap {

namespace {

struct Entry {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::string where;  // "file:line" of the entry
};

struct StatedHeader {
  HeaderBytes header{};
  std::string where;
};

struct Image {
  std::string name;
  std::optional<Entry> headered;
  std::optional<Entry> data;
  std::optional<StatedHeader> stated;  // the header the DAT gives for the image
};

struct ImportError {
  std::string message;
};

struct Record {
  std::string key;  // data checksum text
  std::string line;
};

std::string CrcText8(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

bool WholeUnits(std::uint64_t size) {
  return size % kChrBankSize == 0 || size % kChrBankSize == kTrainerSize;
}

// Files one rom entry under its image; the same entry read twice counts as a duplicate.
void AddRom(std::map<std::string, Image>& images, std::vector<std::string>& order,
            const DatRom& rom, const std::string& file, ImportStats& stats) {
  const std::size_t dot = rom.name.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : LowerAscii(rom.name.substr(dot));
  if (ext != ".nes" && ext != ".unh") {
    ++stats.other_roms;
    return;
  }
  // A ".nes" entry of whole 8 KB units is the data without a header (a headerless DAT).
  const bool headered = ext == ".nes" && !WholeUnits(rom.size);
  if (headered && rom.size < kHeaderSize) {
    ++stats.impossible_size;
    return;
  }
  const std::string stem = rom.name.substr(0, dot);
  auto [it, added] = images.try_emplace(stem, Image{stem, {}, {}});
  if (added) {
    order.push_back(stem);
  }
  std::optional<Entry>& slot = headered ? it->second.headered : it->second.data;
  const Entry entry{rom.size, rom.crc, file + ":" + std::to_string(rom.line)};
  if (slot && (slot->crc != entry.crc || slot->size != entry.size)) {
    throw ImportError{entry.where + ": \"" + rom.name +
                      "\" is listed again with another size or crc (first at " + slot->where + ")"};
  }
  if (slot) {
    ++stats.duplicates;
  }
  slot = entry;
  if (rom.header) {
    std::optional<StatedHeader>& stated = it->second.stated;
    if (stated && stated->header != *rom.header) {
      throw ImportError{entry.where + ": \"" + rom.name +
                        "\" states another header than its image's other entry (at " +
                        stated->where + ")"};
    }
    stated = StatedHeader{*rom.header, entry.where};
  }
}

void CheckSizes(const Image& image) {
  if (image.headered && image.data && image.headered->size != image.data->size + kHeaderSize) {
    throw ImportError{
        image.headered->where + ": \"" + image.name + ".nes\" is " +
        std::to_string(image.headered->size) + " bytes, but its data without the header is " +
        std::to_string(image.data->size) + " bytes: a headered image is 16 bytes longer"};
  }
}

// A header the DAT states must give the checksum of the headered entry it goes with.
void CheckStatedHeader(const Image& image) {
  if (image.stated && image.headered && image.data &&
      HeaderedCrc(image.stated->header, image.data->crc, image.data->size) != image.headered->crc) {
    throw ImportError{image.stated->where + ": \"" + image.name +
                      "\": the header stated does not give the crc of its .nes entry"};
  }
}

// The data entry of an image: its own, or, where the DAT states the header of its headered
// entry, the data checksum worked out from the two (CRC-32 is affine in the data's checksum).
std::optional<Entry> DataEntry(const Image& image) {
  if (image.data || !image.stated || !image.headered) {
    return image.data;
  }
  const std::uint64_t size = image.headered->size - kHeaderSize;
  return Entry{size, image.headered->crc ^ HeaderedCrc(image.stated->header, 0, size),
               image.headered->where};
}

// An iNES header from a cartridge database entry whose sizes fit the data, or nullopt.
std::optional<HeaderBytes> CartridgeHeader(const Cartridge& cart, std::uint64_t data_size) {
  const std::uint64_t data =
      data_size - (data_size % kChrBankSize == kTrainerSize ? kTrainerSize : 0);
  const int prg = cart.prg_kb / 16;
  const int chr = cart.chr_kb / 8;
  if (cart.mapper < 0 || cart.mapper > 255 || prg < 1 || prg > 255 || chr > 255 ||
      cart.prg_kb % 16 != 0 || cart.chr_kb % 8 != 0 ||
      static_cast<std::uint64_t>(prg) * kPrgBankSize +
              static_cast<std::uint64_t>(chr) * kChrBankSize !=
          data) {
    return std::nullopt;
  }
  HeaderBytes h{'N', 'E', 'S', 0x1A};
  h[4] = static_cast<std::uint8_t>(prg);
  h[5] = static_cast<std::uint8_t>(chr);
  h[6] = static_cast<std::uint8_t>(((cart.mapper & 0x0F) << 4) | (cart.vertical ? 0x01 : 0) |
                                   (cart.battery ? 0x02 : 0) | (data != data_size ? 0x04 : 0));
  h[7] =
      static_cast<std::uint8_t>((cart.mapper & 0xF0) | (cart.system == "VS-Unisystem" ? 0x01 : 0) |
                                (cart.system == "Playchoice-10" ? 0x02 : 0));
  return h;
}

std::string HexBytes(const HeaderBytes& h) {
  std::string text;
  for (const std::uint8_t b : h) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  return text;
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The name as a record can hold it: ";" would end the field, a line end split the record, and
// the loader of older versions takes 0x1A for the end of the file. Each becomes "_".
std::string RecordName(std::string name, ImportStats& stats) {
  if (name.find(';') != std::string::npos) {
    std::replace(name.begin(), name.end(), ';', '_');
    ++stats.names_changed;
  }
  if (std::any_of(name.begin(), name.end(), IsControl)) {
    std::replace_if(name.begin(), name.end(), IsControl, '_');
    ++stats.control_names;
  }
  return name;
}

// crc;prg-crc;name;byte6;byte7;prg;chr;tags[;full header]
std::string RecordLine(const Image& image, const Entry& data, const HeaderBytes& h, bool exact,
                       ImportStats& stats) {
  const std::string key = CrcText8(data.crc);
  // The PRG section is the whole data only without CHR banks and trainer; otherwise its
  // checksum is unknown and the field stays empty (it then never matches).
  const bool prg_only = h[5] == 0 && (h[9] & 0xF0) == 0 && (h[6] & 0x04) == 0;
  const std::string name = RecordName(image.name, stats);
  std::string line = key + ";" + (prg_only ? key : "") + ";" + name + ";" + std::to_string(h[6]) +
                     ";" + std::to_string(h[7]) + ";" + std::to_string(h[4]) + ";" +
                     std::to_string(h[5]) + ";" + TagLettersFromName(image.name);
  if (exact) {
    line += ";" + HexBytes(h);
  }
  return line;
}

// ?crc;;name;;;;;tags;size: field 1 marked, so that no loader takes the empty fields for a
// header (older ones skip the line, or never match its checksum), and no PRG checksum to match
// by. The data's size lets a headerless file be told by its size before its checksum.
std::string NoHeaderLine(const Image& image, const Entry& data, ImportStats& stats) {
  return "?" + CrcText8(data.crc) + ";;" + RecordName(image.name, stats) + ";;;;;" +
         TagLettersFromName(image.name) + ";" + std::to_string(data.size);
}

// The header of an image, from the best source that has one: stated, recovered, cartridge.
std::optional<Record> MakeRecord(const Image& image,
                                 const std::unordered_map<std::uint32_t, Cartridge>& carts,
                                 ImportStats& stats) {
  const std::optional<Entry> data = DataEntry(image);
  if (!data) {
    ++stats.no_data_crc;
    return std::nullopt;
  }
  const std::string key = CrcText8(data->crc);
  if (image.stated) {
    ++stats.stated;
    return Record{key, RecordLine(image, *data, image.stated->header, true, stats)};
  }
  if (image.headered) {
    const HeaderRecovery found = RecoverHeader(image.headered->crc, data->crc, data->size);
    if (found.status == RecoveryStatus::kRecovered) {
      ++stats.recovered;
      return Record{key, RecordLine(image, *data, found.header, true, stats)};
    }
  }
  const auto cart = carts.find(data->crc);
  if (cart != carts.end()) {
    if (const std::optional<HeaderBytes> h = CartridgeHeader(cart->second, data->size)) {
      ++stats.from_cartridges;
      return Record{key, RecordLine(image, *data, *h, false, stats)};
    }
  }
  ++stats.no_header;
  return Record{key, NoHeaderLine(image, *data, stats)};
}

std::string ErrorAt(const std::string& file, const Catalogue& c) {
  return file + ":" + std::to_string(c.error_line) + ": " + c.error;
}

// What the catalogues of one import hold together: the images of the DATs in the order first
// named, and the cartridges of the cartridge databases by checksum.
struct Gathered {
  std::map<std::string, Image> images;
  std::vector<std::string> order;
  std::unordered_map<std::uint32_t, Cartridge> carts;
  std::unordered_set<std::string> game_names;  // a DAT may list each rom as a game of its own
};

// Adds one catalogue's images or cartridges; throws ImportError for a catalogue that cannot be
// read, or a DAT that names no NES image.
void Gather(const ImportSource& source, Gathered& g, ImportStats& stats) {
  const Catalogue c = ParseCatalogue(source.text);
  if (!c.error.empty()) {
    throw ImportError{ErrorAt(source.file, c)};
  }
  if (c.kind == CatalogueKind::kCartridgeXml) {
    stats.cartridges += static_cast<int>(c.cartridges.size());
    for (const Cartridge& cart : c.cartridges) {
      g.carts.try_emplace(cart.crc, cart);
    }
    return;
  }
  const int entries_before = stats.roms - stats.other_roms;
  for (const DatGame& game : c.games) {
    g.game_names.insert(game.name);
    for (const DatRom& rom : game.roms) {
      ++stats.roms;
      AddRom(g.images, g.order, rom, source.file, stats);
    }
  }
  if (stats.roms - stats.other_roms == entries_before) {
    throw ImportError{source.file + ": no NES images in it (no \".nes\" or \".unh\" entries)"};
  }
}

// One record for each image with a data checksum, the first image of a checksum keeping it.
std::vector<Record> UniqueRecords(const Gathered& g, ImportStats& stats) {
  std::vector<Record> records;
  std::unordered_map<std::string, std::string> owner;  // checksum -> first image's name
  for (const std::string& stem : g.order) {
    std::optional<Record> record = MakeRecord(g.images.at(stem), g.carts, stats);
    if (!record) {
      continue;
    }
    const auto [it, added] = owner.try_emplace(record->key, stem);
    if (!added) {
      ++stats.conflicts;
      stats.conflict_notes.push_back("\"" + stem + "\" left out: checksum " + record->key +
                                     " is already \"" + it->second + "\"");
      continue;
    }
    records.push_back(std::move(*record));
  }
  return records;
}

// The database text: the lines in the order of field 1 as written, which the lookups of every
// loader bisect (records of no known header form a block of their own between the digits and
// the letters).
std::string DatabaseText(std::vector<Record> records) {
  std::sort(records.begin(), records.end(),
            [](const Record& a, const Record& b) { return a.line < b.line; });
  std::string text;
  for (const Record& r : records) {
    text += r.line + "\r\n";
  }
  return text;
}

}  // namespace

ImportResult BuildDatabase(const std::vector<ImportSource>& sources) {
  ImportResult result;
  ImportStats& stats = result.stats;
  Gathered g;
  try {
    for (const ImportSource& source : sources) {
      Gather(source, g, stats);
    }
    if (g.order.empty()) {
      throw ImportError{"no DAT given: a cartridge database alone names no images"};
    }
    for (const std::string& stem : g.order) {
      CheckSizes(g.images.at(stem));
      CheckStatedHeader(g.images.at(stem));
    }
  } catch (const ImportError& failed) {
    return ImportResult{failed.message, {}, {}};
  }
  stats.games = static_cast<int>(g.game_names.size());
  stats.images = static_cast<int>(g.order.size());
  std::vector<Record> records = UniqueRecords(g, stats);
  stats.records = static_cast<int>(records.size());
  result.text = DatabaseText(std::move(records));
  return result;
}

}  // namespace kelvap
