/*
 * Builds the NES 2.0 detail text from the header's decoded fields, joined by commas. Mapper and
 * submapper come first, then each nonzero RAM size, the timing name and the console text, and last
 * the misc ROM count and expansion device when nonzero.
 */
#include "reports/header_details.hpp"

#include <cstdint>

namespace kelvap {

namespace {

std::string SizeText(std::uint32_t bytes) {
  // From 1024 bytes up, sizes are whole kB rounded down, so 1536 bytes gives "1kB". Smaller sizes
  // are shown in bytes.
  return bytes >= 1024 ? std::to_string(bytes / 1024) + "kB" : std::to_string(bytes) + "B";
}

void AddRam(std::string& text, const char* what, std::uint32_t bytes) {
  if (bytes > 0) {
    text += std::string(", ") + what + " " + SizeText(bytes);
  }
}

std::string ConsoleText(const Nes20Fields& f) {
  switch (f.ConsoleType) {
    case 0:
      return "NES/Famicom";
    case 1:
      // The low four bits of ConsoleDetail give the PPU and the high four the hardware, so 0x12
      // gives PPU 2, hardware 1.
      return "VS System (PPU " + std::to_string(f.ConsoleDetail & 0x0F) + ", hardware " +
             std::to_string(f.ConsoleDetail >> 4) + ")";
    case 2:
      return "PlayChoice-10";
    default:
      return "console type " + std::to_string(f.ConsoleDetail & 0x0F);
  }
}

}  // namespace

std::string Nes20Details(const TNesHdr& hdr) {
  if (!hdr.IsNes20()) {
    return {};
  }
  static const char* const kTimings[] = {"NTSC", "PAL", "multi-region", "Dendy"};
  const Nes20Fields f = hdr.Nes20();
  std::string text =
      "mapper " + std::to_string(hdr.MapperNumber()) + "." + std::to_string(f.Submapper);
  AddRam(text, "PRG-RAM", f.PrgRam);
  AddRam(text, "PRG-NVRAM", f.PrgNvram);
  AddRam(text, "CHR-RAM", f.ChrRam);
  AddRam(text, "CHR-NVRAM", f.ChrNvram);
  text += std::string(", ") + kTimings[f.Timing] + ", " + ConsoleText(f);
  if (f.MiscRoms > 0) {
    text += ", " + std::to_string(f.MiscRoms) + " misc ROM" + (f.MiscRoms > 1 ? "s" : "");
  }
  if (f.ExpansionDevice > 0) {
    text += ", expansion device " + std::to_string(f.ExpansionDevice);
  }
  return text;
}

}  // namespace kelvap
