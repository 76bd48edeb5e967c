#pragma once
// The 16-byte iNES header decoded into fields, plus the ten tag digits the database supplies.
//
//  byte 0-3  "NES" 0x1A                          Magic
//  byte 4    16 KB PRG-ROM banks                 PrgCount
//  byte 5    8 KB CHR-ROM banks                  ChrCount
//  byte 6    bit 0 vertical mirroring            Mirroring
//            bit 1 battery-backed RAM            Battery
//            bit 2 512-byte trainer              Trainer
//            bit 3 four-screen buffer            FourScreen
//            bits 4-7 mapper bits 0-3            MapperByte
//  byte 7    bit 0 VS Unisystem, bit 1 PC-10,    SystemBits (bits 0-3)
//            bits 4-7 mapper bits 4-7            MapperByte
//  byte 8-15 reserved, zero in a clean header    Reserved

#include <array>
#include <cstdint>
#include <string>

namespace kelvap {

using HeaderBytes = std::array<std::uint8_t, 16>;

struct TNesHdr {
  std::array<std::uint8_t, 4> Magic{};
  std::uint8_t PrgCount = 0;
  std::uint8_t ChrCount = 0;
  std::uint8_t Mirroring = 0;
  std::uint8_t Battery = 0;
  std::uint8_t Trainer = 0;
  std::uint8_t FourScreen = 0;
  std::uint8_t MapperByte = 0;
  std::uint8_t SystemBits = 0;
  std::array<std::uint8_t, 8> Reserved{};
  std::string Tags = "0000000000";

  // Fills every field from 16 header bytes; Tags become "0000000000".
  void DecodeHeader(const HeaderBytes& b);
  [[nodiscard]] HeaderBytes EncodeHeader() const;
  // 0-511: 256 is added for the VS Unisystem bit alone, except on the small boards it names.
  [[nodiscard]] std::uint16_t MapperNumber() const;
  [[nodiscard]] bool SameHeader(const HeaderBytes& other) const;
  // Magic is exactly "NES" 0x1A.
  [[nodiscard]] bool IsINes() const;
  // All eight reserved bytes are zero.
  [[nodiscard]] bool ReservedClean() const;
};

// Fills `hdr` from the first 16 bytes of the file. A file that cannot be opened gives a
// header whose Magic begins with a blank; bytes that no read filled are zero.
// A read error on the open file throws FatalIoError. When `read_only` is given, it receives
// whether the file carries the read-only attribute; the result says whether it could be opened.
bool ReadHeader(TNesHdr& hdr, const std::string& path, bool* read_only = nullptr);

// True for PRG counts 0,1,2,4,8,16,32,40,64,96,128 and CHR counts 0,1,2,4,8,16,32,64,128.
[[nodiscard]] bool PlausiblePrgCount(int count);
[[nodiscard]] bool PlausibleChrCount(int count);

}  // namespace kelvap
