/*
 * Decodes and encodes the 16-byte iNES header field by field and derives from it the mapper
 * number, the NES 2.0 fields, ROM sizes in bytes and in whole banks, and plausibility checks.
 * EncodeHeader puts back exactly the bits DecodeHeader took, so decoding and then encoding gives
 * the same 16 bytes, which SameHeader compares against. Sizes go through RomBytes, whose NES 2.0
 * exponent form can state sizes no bank count fits; WholeBanks turns those into -1. ReadHeader
 * feeds a file's first 16 bytes, or a blank header, to DecodeHeader.
 */
#include "rom/ines_header.hpp"

#include <algorithm>
#include <initializer_list>

#include "files/byte_file.hpp"

namespace kelvap {

void TNesHdr::DecodeHeader(const HeaderBytes& b) {
  for (int i = 0; i < 4; ++i) {
    Magic[static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(i)];
  }
  PrgCount = b[4];
  ChrCount = b[5];
  Mirroring = b[6] & 1;
  Battery = (b[6] >> 1) & 1;
  Trainer = (b[6] >> 2) & 1;
  FourScreen = (b[6] >> 3) & 1;
  // Byte 7's high nibble gives mapper bits 4-7 and byte 6's high nibble bits 0-3: bytes 6 = 0x41
  // and 7 = 0x10 give mapper 0x14.
  MapperByte = static_cast<std::uint8_t>((b[7] & 0xF0) | (b[6] >> 4));
  SystemBits = b[7] & 0x0F;
  for (int i = 0; i < 8; ++i) {
    Reserved[static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(8 + i)];
  }
  // Tags are not part of the 16 bytes; decoding resets them to all zeros instead of keeping
  // earlier values.
  Tags = "0000000000";
}

HeaderBytes TNesHdr::EncodeHeader() const {
  HeaderBytes b{};
  for (int i = 0; i < 4; ++i) {
    b[static_cast<std::size_t>(i)] = Magic[static_cast<std::size_t>(i)];
  }
  b[4] = PrgCount;
  b[5] = ChrCount;
  // Each flag is taken as 0 or 1, as DecodeHeader leaves it; only MapperByte is masked.
  b[6] = static_cast<std::uint8_t>(((MapperByte & 0x0F) << 4) | (FourScreen << 3) | (Trainer << 2) |
                                   (Battery << 1) | Mirroring);
  b[7] = static_cast<std::uint8_t>((MapperByte & 0xF0) | SystemBits);
  for (int i = 0; i < 8; ++i) {
    b[static_cast<std::size_t>(8 + i)] = Reserved[static_cast<std::size_t>(i)];
  }
  return b;
}

std::uint16_t TNesHdr::MapperNumber() const {
  if (IsNes20()) {
    // Byte 8's low nibble supplies mapper bits 8-11 above the 8 bits of bytes 6 and 7.
    return static_cast<std::uint16_t>(((Reserved[0] & 0x0F) << 8) | MapperByte);
  }
  if (SystemBits != 1) {
    return MapperByte;
  }
  // The VS Unisystem bit alone: small boards of the usual mappers keep their number, every
  // other combination names one of the extended mappers 256-511.
  const bool small_board =
      (MapperByte == 0 && PrgCount <= 4 && ChrCount <= 2) ||
      ((MapperByte == 1 || MapperByte == 4) && PrgCount <= 8 && ChrCount <= 16) ||
      (MapperByte == 2 && ChrCount == 0) || MapperByte == 68 || MapperByte == 99 ||
      MapperByte == 151;
  return small_board ? MapperByte : static_cast<std::uint16_t>(256 + MapperByte);
}

bool TNesHdr::IsNes20() const { return (SystemBits & 0x0C) == 0x08; }

Nes20Fields TNesHdr::Nes20() const {
  Nes20Fields f;
  if (!IsNes20()) {
    return f;
  }
  // A size nibble n stands for 64 << n bytes and 0 for none: n = 7 gives 8192.
  const auto ram = [](int shift) { return shift == 0 ? 0u : 64u << shift; };
  f.Submapper = Reserved[0] >> 4;
  f.PrgRam = ram(Reserved[2] & 0x0F);
  f.PrgNvram = ram(Reserved[2] >> 4);
  f.ChrRam = ram(Reserved[3] & 0x0F);
  f.ChrNvram = ram(Reserved[3] >> 4);
  f.Timing = Reserved[4] & 0x03;
  f.ConsoleType = SystemBits & 0x03;
  f.ConsoleDetail = Reserved[5];
  f.MiscRoms = Reserved[6] & 0x03;
  f.ExpansionDevice = Reserved[7] & 0x3F;
  return f;
}

namespace {

constexpr std::uint64_t kSizeLimit = std::uint64_t{1} << 62;
constexpr int kExponentForm = 0x0F;

// A ROM size from its count byte and, for NES 2.0, the MSB nibble of byte 9.
std::uint64_t RomBytes(bool nes20, std::uint8_t count, int msb, std::uint64_t bank) {
  if (!nes20) {
    return count * bank;
  }
  if (msb != kExponentForm) {
    // With an MSB nibble below 0xF the count has 12 bits: MSB 1 and count 0 give 256 banks.
    return static_cast<std::uint64_t>((msb << 8) | count) * bank;
  }
  // Count 0x34 gives exponent 13 and multiplier 2 x 0 + 1, so 8192 bytes; exponents run up to 63,
  // and from 60 on the result is held at 2^62.
  const int exponent = count >> 2;
  const std::uint64_t multiplier = 2 * static_cast<std::uint64_t>(count & 3) + 1;
  // 7 x 2^59 still lies below the limit.
  return exponent >= 60 ? kSizeLimit : (std::uint64_t{1} << exponent) * multiplier;
}

// -1 both for a partial bank and for more than 65535 banks, so a result that is not -1 always fits
// an int.
int WholeBanks(std::uint64_t bytes, std::uint64_t bank) {
  return bytes % bank == 0 && bytes / bank <= 65535 ? static_cast<int>(bytes / bank) : -1;
}

bool PowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// A NES 2.0 size: an exponent form is deliberate; a large count must be a power of two.
bool PlausibleNes20(int msb, int banks, bool (*plausible)(int)) {
  if (msb == kExponentForm) {
    return true;
  }
  // Up to 128 banks the iNES 1.0 list decides; above it only a power of two passes, so 256 passes
  // and 200 fails. A -1 from WholeBanks fails through the list.
  return banks <= 128 ? plausible(banks) : PowerOfTwo(banks);
}

}  // namespace

std::uint64_t TNesHdr::PrgRomBytes() const {
  return RomBytes(IsNes20(), PrgCount, Reserved[1] & 0x0F, kPrgBankSize);
}

std::uint64_t TNesHdr::ChrRomBytes() const {
  return RomBytes(IsNes20(), ChrCount, Reserved[1] >> 4, kChrBankSize);
}

int TNesHdr::PrgBanks() const { return WholeBanks(PrgRomBytes(), kPrgBankSize); }

int TNesHdr::ChrBanks() const { return WholeBanks(ChrRomBytes(), kChrBankSize); }

// Each size is rounded up to whole 8 KB units on its own: PRG of 16384 bytes and CHR of 4096 bytes
// give 2 + 1 = 3.
std::uint64_t TNesHdr::RomUnits8k() const {
  const std::uint64_t units = (PrgRomBytes() + kChrBankSize - 1) / kChrBankSize;
  return units + (ChrRomBytes() + kChrBankSize - 1) / kChrBankSize;
}

bool TNesHdr::PlausibleSizes() const {
  if (!IsNes20()) {
    return PlausiblePrgCount(PrgCount) && PlausibleChrCount(ChrCount);
  }
  return PlausibleNes20(Reserved[1] & 0x0F, PrgBanks(), PlausiblePrgCount) &&
         PlausibleNes20(Reserved[1] >> 4, ChrBanks(), PlausibleChrCount);
}

bool TNesHdr::SameHeader(const HeaderBytes& other) const { return EncodeHeader() == other; }

bool TNesHdr::IsINes() const {
  return Magic[0] == 'N' && Magic[1] == 'E' && Magic[2] == 'S' && Magic[3] == 0x1A;
}

bool TNesHdr::ReservedClean() const {
  for (std::uint8_t b : Reserved) {
    if (b != 0) {
      return false;
    }
  }
  return true;
}

bool TNesHdr::Dirty() const { return !IsNes20() && !ReservedClean(); }

bool ReadHeader(TNesHdr& hdr, const std::string& path, bool* read_only) {
  HeaderBytes buffer{};
  // A blank first byte makes Magic fail IsINes for a file that cannot be opened.
  buffer[0] = ' ';
  ByteFile file;
  const bool opened = file.Open(path, ByteFile::Mode::kRead) == 0;
  if (opened) {
    if (read_only != nullptr) {
      *read_only = file.ReadOnlyAttribute();
    }
    // A file shorter than a header is no image, whatever its first bytes: it keeps the blank.
    if (file.Read(buffer.data(), buffer.size()) < buffer.size()) {
      // Clears whatever bytes the short read did put into the buffer.
      buffer = HeaderBytes{};
      buffer[0] = ' ';
    }
    file.Close();
  }
  hdr.DecodeHeader(buffer);
  return opened;
}

namespace {

bool OneOf(int count, std::initializer_list<int> allowed) {
  return std::find(allowed.begin(), allowed.end(), count) != allowed.end();
}

}  // namespace

// The PRG list also holds 40 and 96, which are no powers of two.
bool PlausiblePrgCount(int count) { return OneOf(count, {0, 1, 2, 4, 8, 16, 32, 40, 64, 96, 128}); }

bool PlausibleChrCount(int count) { return OneOf(count, {0, 1, 2, 4, 8, 16, 32, 64, 128}); }

}  // namespace kelvap
