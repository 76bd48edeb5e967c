// Header recovery by linear algebra over GF(2) on the CRC-32 register.
//
// With u(s, M) the raw register after feeding M from state s (linear in s and M together),
// I = 0xFFFFFFFF and n the data length:
//   crc(H || D) xor crc(D) = Z^n(u(I, H) xor I),   u(I, H) = u(I, 0^16) xor u(0, H)
// where Z is one step over a zero byte. So u(0, H) = Z^-n(delta) xor I xor u(I, 0^16): a fixed
// linear map of the header bits equals a target that depends only on the two checksums and n.
// Bytes 6, 7, 8 and 12 (mapper, flags, submapper, timing) are solved from the 32 equations;
// every other byte comes from the bank counts or from a short list of values in use, and each
// solution must then look like a real header.

#include "database/header_recovery.hpp"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "rom/crc32.hpp"
#include "rom/ines_header.hpp"

namespace kelvap {

namespace {

using Gf2Matrix = std::array<std::uint32_t, 32>;  // column j: the image of bit j

constexpr std::array<int, 4> kSolvedBytes = {6, 7, 8, 12};

std::uint32_t Apply(const Gf2Matrix& m, std::uint32_t v) {
  std::uint32_t r = 0;
  for (int j = 0; v != 0; ++j, v >>= 1) {
    if ((v & 1u) != 0) {
      r ^= m[static_cast<std::size_t>(j)];
    }
  }
  return r;
}

Gf2Matrix Compose(const Gf2Matrix& a, const Gf2Matrix& b) {
  Gf2Matrix c{};
  for (std::size_t j = 0; j < 32; ++j) {
    c[j] = Apply(a, b[j]);
  }
  return c;
}

// Gauss-Jordan elimination on the columns, tracking which inputs make each column.
Gf2Matrix Invert(Gf2Matrix m) {
  Gf2Matrix made{};
  for (std::size_t j = 0; j < 32; ++j) {
    made[j] = 1u << j;
  }
  for (std::size_t bit = 0; bit < 32; ++bit) {
    std::size_t pivot = bit;
    while (pivot < 32 && ((m[pivot] >> bit) & 1u) == 0) {
      ++pivot;
    }
    if (pivot == 32) {
      throw std::logic_error("singular GF(2) matrix");
    }
    std::swap(m[bit], m[pivot]);
    std::swap(made[bit], made[pivot]);
    for (std::size_t j = 0; j < 32; ++j) {
      if (j != bit && ((m[j] >> bit) & 1u) != 0) {
        m[j] ^= m[bit];
        made[j] ^= made[bit];
      }
    }
  }
  return made;  // column `bit` of m is now exactly that bit
}

// Everything that depends only on the CRC polynomial, computed once.
struct CrcAlgebra {
  std::array<Gf2Matrix, 64> zero_inv_pow{};                             // Z^-(2^k)
  std::array<std::array<std::uint32_t, 256>, kHeaderSize> byte_term{};  // u(0, v at byte k)
  std::array<std::array<std::uint32_t, 256>, 4> solve{};  // solved-byte bits from a target
  std::uint32_t init_term = 0;                            // I xor u(I, 0^16)

  CrcAlgebra() {
    Gf2Matrix step{};
    const std::uint8_t zero = 0;
    for (std::size_t j = 0; j < 32; ++j) {
      step[j] = Crc32Update(1u << j, &zero, 1);
    }
    zero_inv_pow[0] = Invert(step);
    for (std::size_t k = 1; k < 64; ++k) {
      zero_inv_pow[k] = Compose(zero_inv_pow[k - 1], zero_inv_pow[k - 1]);
    }
    for (std::size_t k = 0; k < kHeaderSize; ++k) {
      std::array<std::uint32_t, 8> bit_term{};
      for (std::size_t b = 0; b < 8; ++b) {
        std::array<std::uint8_t, kHeaderSize> message{};
        message[k] = static_cast<std::uint8_t>(1u << b);
        bit_term[b] = Crc32Update(0, message.data(), message.size());
      }
      for (std::size_t v = 0; v < 256; ++v) {
        for (std::size_t b = 0; b < 8; ++b) {
          if (((v >> b) & 1u) != 0) {
            byte_term[k][v] ^= bit_term[b];
          }
        }
      }
    }
    Gf2Matrix solved{};
    for (std::size_t i = 0; i < kSolvedBytes.size(); ++i) {
      for (std::size_t b = 0; b < 8; ++b) {
        solved[8 * i + b] = byte_term[static_cast<std::size_t>(kSolvedBytes[i])][1u << b];
      }
    }
    const Gf2Matrix inverse = Invert(solved);
    for (std::size_t i = 0; i < 4; ++i) {
      for (std::uint32_t v = 0; v < 256; ++v) {
        solve[i][v] = Apply(inverse, v << (8 * i));
      }
    }
    const std::array<std::uint8_t, kHeaderSize> zeros{};
    init_term = kCrcInit ^ Crc32Update(kCrcInit, zeros.data(), zeros.size());
  }

  std::uint32_t Advance(const std::array<Gf2Matrix, 64>& pow, std::uint32_t v,
                        std::uint64_t n) const {
    for (std::size_t k = 0; n != 0; ++k, n >>= 1) {
      if ((n & 1u) != 0) {
        v = Apply(pow[k], v);
      }
    }
    return v;
  }

  std::uint32_t Solve(std::uint32_t target) const {
    return solve[0][target & 0xFFu] ^ solve[1][(target >> 8) & 0xFFu] ^
           solve[2][(target >> 16) & 0xFFu] ^ solve[3][target >> 24];
  }
};

const CrcAlgebra& Algebra() {
  static const CrcAlgebra algebra;
  return algebra;
}

// Bank counts as dumps have them: 1, 3 or 5 times a power of two.
bool UsualCount(std::uint64_t count) {
  while (count > 0 && count % 2 == 0) {
    count /= 2;
  }
  return count == 1 || count == 3 || count == 5;
}

struct Split {
  int prg = 0;
  int chr = 0;
};

// The PRG and CHR bank counts that make `units` 8 KB units; at most kMaxBankCount tries, whatever
// the size.
std::vector<Split> SplitsOf(std::uint64_t units) {
  std::vector<Split> splits;
  for (std::uint64_t prg = 1; prg <= kMaxBankCount && 2 * prg <= units; ++prg) {
    const std::uint64_t chr = units - 2 * prg;
    if (chr > kMaxBankCount) {
      continue;
    }
    if (UsualCount(prg) && (chr == 0 || UsualCount(chr))) {
      splits.push_back({static_cast<int>(prg), static_cast<int>(chr)});
    }
  }
  return splits;
}

// PRG RAM and battery-backed PRG RAM: each none or 2 KB to 64 KB (shift counts 5-10).
constexpr std::array<std::uint8_t, 49> kPrgRam = [] {
  std::array<std::uint8_t, 49> values{};
  constexpr std::array<std::uint8_t, 7> kShifts = {0, 7, 5, 6, 8, 9, 10};
  std::size_t i = 0;
  for (const std::uint8_t nvram : kShifts) {
    for (const std::uint8_t ram : kShifts) {
      values[i++] = static_cast<std::uint8_t>((nvram << 4) | ram);
    }
  }
  return values;
}();

// The solved bytes of a candidate must look like those of a real NES 2.0 header.
bool Plausible(const HeaderBytes& h, bool trainer) {
  const bool battery = (h[6] & 0x02) != 0;
  return ((h[6] & 0x04) != 0) == trainer     // the trainer bit as the size says
         && (h[7] & 0x0F) == 0x08            // NES 2.0 marker, plain console
         && (h[8] & 0x0F) <= 2               // mappers up to 767
         && h[12] <= 3                       // timing
         && ((h[10] >> 4) == 0 || battery);  // battery-backed RAM needs the battery bit
}

constexpr std::array<std::uint8_t, 5> kChrRamOnly = {0x07, 0x08, 0x09, 0x0A, 0x00};
constexpr std::array<std::uint8_t, 1> kChrRomToo = {0x00};
constexpr std::array<std::uint8_t, 2> kExpansion = {0x00, 0x01};

}  // namespace

bool DataSizeFitsHeader(std::uint64_t data_size) {
  const std::uint64_t trainer = data_size % kChrBankSize == kTrainerSize ? kTrainerSize : 0;
  return (data_size - trainer) % kChrBankSize == 0 &&
         (data_size - trainer) / kChrBankSize <= 3 * kMaxBankCount;  // 2 units a PRG bank, 1 a CHR one
}

std::uint32_t HeaderedCrc(const HeaderBytes& header, std::uint32_t data_crc,
                          std::uint64_t data_size) {
  const std::uint32_t header_crc = Crc32Update(kCrcInit, header.data(), header.size()) ^ kCrcInit;
  return Crc32Combine(header_crc, data_crc, data_size);
}

HeaderRecovery RecoverHeader(std::uint32_t headered_crc, std::uint32_t data_crc,
                             std::uint64_t data_size) {
  HeaderRecovery result;
  if (!DataSizeFitsHeader(data_size)) {
    result.status = RecoveryStatus::kUnusualSize;
    return result;
  }
  const bool trainer = data_size % kChrBankSize == kTrainerSize;
  const CrcAlgebra& a = Algebra();
  const std::uint32_t target =
      a.Advance(a.zero_inv_pow, headered_crc ^ data_crc, data_size) ^ a.init_term;
  HeaderBytes h{'N', 'E', 'S', 0x1A};
  const std::uint32_t magic_term =
      a.byte_term[0]['N'] ^ a.byte_term[1]['E'] ^ a.byte_term[2]['S'] ^ a.byte_term[3][0x1A];
  for (const Split split : SplitsOf((data_size - (trainer ? kTrainerSize : 0)) / kChrBankSize)) {
    h[4] = static_cast<std::uint8_t>(split.prg & 0xFF);
    h[5] = static_cast<std::uint8_t>(split.chr & 0xFF);
    h[9] = static_cast<std::uint8_t>((split.prg >> 8) | ((split.chr >> 8) << 4));
    const std::uint32_t size_term =
        magic_term ^ a.byte_term[4][h[4]] ^ a.byte_term[5][h[5]] ^ a.byte_term[9][h[9]];
    const auto chr_ram = split.chr == 0
                             ? std::vector<std::uint8_t>(kChrRamOnly.begin(), kChrRamOnly.end())
                             : std::vector<std::uint8_t>(kChrRomToo.begin(), kChrRomToo.end());
    for (const std::uint8_t b10 : kPrgRam) {
      for (const std::uint8_t b11 : chr_ram) {
        for (const std::uint8_t b15 : kExpansion) {
          h[10] = b10;
          h[11] = b11;
          h[13] = 0;
          h[14] = 0;
          h[15] = b15;
          const std::uint32_t solved = a.Solve(target ^ size_term ^ a.byte_term[10][b10] ^
                                               a.byte_term[11][b11] ^ a.byte_term[15][b15]);
          for (std::size_t i = 0; i < kSolvedBytes.size(); ++i) {
            h[static_cast<std::size_t>(kSolvedBytes[i])] =
                static_cast<std::uint8_t>(solved >> (8 * i));
          }
          if (Plausible(h, trainer) && HeaderedCrc(h, data_crc, data_size) == headered_crc) {
            ++result.matches;
            result.header = h;
          }
        }
      }
    }
  }
  if (result.matches == 1) {
    result.status = RecoveryStatus::kRecovered;
  } else {
    result.status = result.matches == 0 ? RecoveryStatus::kNoMatch : RecoveryStatus::kAmbiguous;
    result.header = HeaderBytes{};
  }
  return result;
}

}  // namespace kelvap
