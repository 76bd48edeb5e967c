#pragma once
// Readers of the catalogues a database is built from: ROM catalogues (DATs) in the
// parenthesised text format and in the XML "datafile" format, and an emulator's cartridge
// database (XML). Each reads the whole text and either gives every entry or one error that
// names the line; they touch no file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rom/ines_header.hpp"

namespace kelvap {

struct DatRom {
  std::string name;  // file name with extension
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  int line = 0;
  // The image's 16-byte iNES header, where the catalogue states it (an XML DAT's "header"
  // attribute: 32 hex digits, blanks between them allowed).
  std::optional<HeaderBytes> header;
};

struct DatGame {
  std::string name;
  std::vector<DatRom> roms;
  int line = 0;
};

struct Cartridge {
  std::uint32_t crc = 0;  // of PRG and CHR data together
  int mapper = -1;        // -1 when not given
  int prg_kb = 0;
  int chr_kb = 0;
  bool battery = false;
  bool vertical = false;  // mirroring from the solder pads
  std::string system;     // "NES-NTSC", "NES-PAL", "Famicom", "VS-UNISYSTEM", ...
  int line = 0;
};

enum class CatalogueKind { kDatText, kDatXml, kCartridgeXml };

struct Catalogue {
  CatalogueKind kind = CatalogueKind::kDatText;
  std::vector<DatGame> games;
  std::vector<Cartridge> cartridges;
  int error_line = 0;  // 0: no error
  std::string error;   // the cause, without file and line
};

// Reads either DAT format or a cartridge database, told apart by their content.
[[nodiscard]] Catalogue ParseCatalogue(std::string_view text);

[[nodiscard]] Catalogue ParseDatText(std::string_view text);
[[nodiscard]] Catalogue ParseXmlCatalogue(std::string_view text);

}  // namespace kelvap
