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
  MapperByte = static_cast<std::uint8_t>((b[7] & 0xF0) | (b[6] >> 4));
  SystemBits = b[7] & 0x0F;
  for (int i = 0; i < 8; ++i) {
    Reserved[static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(8 + i)];
  }
  Tags = "0000000000";
}

HeaderBytes TNesHdr::EncodeHeader() const {
  HeaderBytes b{};
  for (int i = 0; i < 4; ++i) {
    b[static_cast<std::size_t>(i)] = Magic[static_cast<std::size_t>(i)];
  }
  b[4] = PrgCount;
  b[5] = ChrCount;
  b[6] = static_cast<std::uint8_t>(((MapperByte & 0x0F) << 4) | (FourScreen << 3) | (Trainer << 2) |
                                   (Battery << 1) | Mirroring);
  b[7] = static_cast<std::uint8_t>((MapperByte & 0xF0) | SystemBits);
  for (int i = 0; i < 8; ++i) {
    b[static_cast<std::size_t>(8 + i)] = Reserved[static_cast<std::size_t>(i)];
  }
  return b;
}

std::uint16_t TNesHdr::MapperNumber() const {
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

bool ReadHeader(TNesHdr& hdr, const std::string& path, bool* read_only) {
  HeaderBytes buffer{};
  buffer[0] = ' ';
  ByteFile file;
  const bool opened = file.Open(path, ByteFile::Mode::kRead) == 0;
  if (opened) {
    if (read_only != nullptr) {
      *read_only = file.ReadOnlyAttribute();
    }
    // Bytes a short file leaves unfilled stay zero; an empty file keeps the blank.
    (void)file.Read(buffer.data(), buffer.size());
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

bool PlausiblePrgCount(int count) { return OneOf(count, {0, 1, 2, 4, 8, 16, 32, 40, 64, 96, 128}); }

bool PlausibleChrCount(int count) { return OneOf(count, {0, 1, 2, 4, 8, 16, 32, 64, 128}); }

}  // namespace kelvap
