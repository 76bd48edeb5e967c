/*
 * Checks Nes20Details on headers built from raw bytes by the test helpers. An iNES 1.0 header
 * gives no text, and the NES 2.0 cases cover submapper, RAM, VS System, extended console, misc
 * ROMs, expansion device and PlayChoice-10.
 */
#include "reports/header_details.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/header_bytes.hpp"

namespace kelvap {
namespace {

// The first two arguments to HeaderOf are the same for every case, and only flags6, flags7 and the
// bytes after them vary.
TNesHdr Header(std::uint8_t flags6, std::uint8_t flags7, const std::string& rest) {
  return test::Decoded(test::HeaderOf(2, 1, flags6, flags7, rest));
}

TEST(Nes20Details, WhatTheListingHasNoRoomFor) {
  struct Case {
    const char* why;
    TNesHdr hdr;
    const char* text;
  };
  const Case cases[] = {
      {"iNES 1.0: nothing", Header(0x40, 0x00, std::string("\x10\0\x70\x07", 4)), ""},
      {"submapper and RAM", Header(0x40, 0x08, std::string("\x10\0\x70\x07", 4)),
       "mapper 4.1, PRG-NVRAM 8kB, CHR-RAM 8kB, NTSC, NES/Famicom"},
      {"VS System", Header(0x30, 0x69, std::string("\0\0\0\0\x01\x12", 6)),
       "mapper 99.0, PAL, VS System (PPU 2, hardware 1)"},
      {"extended console, devices, a small RAM",
       Header(0x00, 0x0B, std::string("\x01\0\x03\0\x03\x03\x01\x2A", 8)),
       "mapper 256.0, PRG-RAM 512B, Dendy, console type 3, 1 misc ROM, expansion device 42"},
      {"PlayChoice-10, multi-region", Header(0x00, 0x0A, std::string("\0\0\0\0\x02", 5)),
       "mapper 0.0, multi-region, PlayChoice-10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.text, Nes20Details(c.hdr));
  }
}

}  // namespace
}  // namespace kelvap
