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
//
// A NES 2.0 header has binary 10 in byte 7 bits 2-3; bytes 8-15 then carry more fields:
//  byte 8    bits 0-3 mapper bits 8-11, bits 4-7 submapper
//  byte 9    bits 0-3 PRG-ROM size MSB, bits 4-7 CHR-ROM size MSB; an MSB of 0xF makes byte 4
//            (or 5) an exponent-multiplier size: 2^(bits 2-7) x (2 x bits 0-1 + 1) bytes
//  byte 10   PRG-RAM (bits 0-3) and PRG-NVRAM (bits 4-7) sizes: 64 << n bytes, 0 for none
//  byte 11   CHR-RAM and CHR-NVRAM sizes, likewise
//  byte 12   bits 0-1 timing: NTSC, PAL, multiple regions, Dendy
//  byte 13   VS PPU and hardware type, or the extended console type (byte 7 bits 0-1 = 3)
//  byte 14   bits 0-1 number of miscellaneous ROMs
//  byte 15   bits 0-5 default expansion device
// Byte 7 bits 0-1 are then the console type: NES/Famicom, VS System, PlayChoice-10, extended.

#include <array>
#include <cstdint>
#include <string>

namespace kelvap {

using HeaderBytes = std::array<std::uint8_t, 16>;

// Sizes of an image's parts: the header, the trainer, and the banks its counts are in; a CHR
// bank is also the 8 KB unit that whole images are made of.
inline constexpr std::uint64_t kHeaderSize = 16;
inline constexpr std::uint64_t kTrainerSize = 512;
inline constexpr std::uint64_t kPrgBankSize = 16384;
inline constexpr std::uint64_t kChrBankSize = 8192;

// The most PRG or CHR banks a header counts: 0xEFF with the NES 2.0 size nibbles (0xF there is
// the exponent form).
inline constexpr std::uint64_t kMaxBankCount = 0xEFF;
// The largest image a header states by bank counts: the header, a trainer, and the most banks
// of PRG and of CHR; the exponent form serves odd small sizes. Nothing larger is a NES image.
inline constexpr std::uint64_t kMaxImageBytes =
    kHeaderSize + kTrainerSize + kMaxBankCount * (kPrgBankSize + kChrBankSize);

// The fields only a NES 2.0 header holds.
struct Nes20Fields {
  int Submapper = 0;
  std::uint32_t PrgRam = 0;  // bytes; 0 when none
  std::uint32_t PrgNvram = 0;
  std::uint32_t ChrRam = 0;
  std::uint32_t ChrNvram = 0;
  int Timing = 0;         // 0 NTSC, 1 PAL, 2 multiple regions, 3 Dendy
  int ConsoleType = 0;    // 0 NES/Famicom, 1 VS System, 2 PlayChoice-10, 3 extended
  int ConsoleDetail = 0;  // byte 13: VS PPU/hardware type, or the extended console type
  int MiscRoms = 0;
  int ExpansionDevice = 0;
};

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
  // iNES 1.0: 0-511, 256 is added for the VS Unisystem bit alone, except on the small boards it
  // names. NES 2.0: 0-4095, byte 8 giving bits 8-11.
  [[nodiscard]] std::uint16_t MapperNumber() const;
  // Byte 7 bits 2-3 are binary 10.
  [[nodiscard]] bool IsNes20() const;
  // Zero fields for an iNES 1.0 header.
  [[nodiscard]] Nes20Fields Nes20() const;
  // ROM sizes in bytes: the bank counts, for NES 2.0 with their MSB nibbles or exponent form
  // (sizes beyond 2^62 are held at 2^62).
  [[nodiscard]] std::uint64_t PrgRomBytes() const;
  [[nodiscard]] std::uint64_t ChrRomBytes() const;
  // Whole 16 KB PRG and 8 KB CHR banks, or -1 for a size that is no whole number of banks
  // (or more than 65535 of them).
  [[nodiscard]] int PrgBanks() const;
  [[nodiscard]] int ChrBanks() const;
  // PRG and CHR ROM in 8 KB units, a partial unit counted whole: 2 x PrgCount + ChrCount for
  // an iNES 1.0 header.
  [[nodiscard]] std::uint64_t RomUnits8k() const;
  // Bank counts a dump can have: the lists below, for NES 2.0 also powers of two above 128 and
  // any size given in exponent form.
  [[nodiscard]] bool PlausibleSizes() const;
  [[nodiscard]] bool SameHeader(const HeaderBytes& other) const;
  // Magic is exactly "NES" 0x1A.
  [[nodiscard]] bool IsINes() const;
  // All eight reserved bytes are zero.
  [[nodiscard]] bool ReservedClean() const;
  // Bytes 8-15 hold something an iNES 1.0 header should not: never for NES 2.0, whose fields
  // live there.
  [[nodiscard]] bool Dirty() const;
};

// Fills `hdr` from the first 16 bytes of the file. A file that cannot be opened, or is shorter
// than 16 bytes, gives a header whose Magic begins with a blank and whose other bytes are zero.
// A read error on the open file throws FatalIoError. When `read_only` is given, it receives
// whether the file carries the read-only attribute; the result says whether it could be opened.
bool ReadHeader(TNesHdr& hdr, const std::string& path, bool* read_only = nullptr);

// True for PRG counts 0,1,2,4,8,16,32,40,64,96,128 and CHR counts 0,1,2,4,8,16,32,64,128.
[[nodiscard]] bool PlausiblePrgCount(int count);
[[nodiscard]] bool PlausibleChrCount(int count);

}  // namespace kelvap
