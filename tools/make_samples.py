#!/usr/bin/env python3
"""Writes the bundled sample collection: a few small generated images and a database for them."""
import os
import random
import shutil
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, "..", "samples")


def header(prg, chr_, f6=0, f7=0, reserved=b"\0" * 8):
    return b"NES\x1a" + bytes([prg, chr_, f6, f7]) + reserved


def bank(seed, size):
    rnd = random.Random(seed)
    return bytes(rnd.getrandbits(8) for _ in range(size))


def image_data(seed, prg, chr_):
    return b"".join(bank(seed * 100 + i, 16384) for i in range(prg)) + b"".join(
        bank(seed * 100 + 50 + i, 8192) for i in range(chr_))


def crc(data):
    return "%08x" % (zlib.crc32(data) & 0xFFFFFFFF)


def main():
    roms = os.path.join(SAMPLES, "roms")
    if os.path.isdir(roms):
        shutil.rmtree(roms)
    os.makedirs(os.path.join(roms, "more"), exist_ok=True)
    records = []

    def known(name, tags, prg, chr_, f6, f7, seed):
        data = image_data(seed, prg, chr_)
        records.append((crc(data), crc(data[:prg * 16384]), name, f6, f7, prg, chr_, tags))
        return data

    def write(rel, data):
        with open(os.path.join(roms, rel), "wb") as f:
            f.write(data)

    quest = known("Example Quest", "U", 2, 1, 0x41, 0x00, 1)
    write("Example Quest (U).nes", header(2, 1, 0x41, 0x00) + quest)
    racer = known("Sample Racer", "J", 1, 1, 0x00, 0x00, 2)
    write("racer.nes", header(1, 1, 0x00, 0x00) + racer)
    land = known("Demo Land, The", "E", 2, 0, 0x21, 0x00, 3)
    write("Demo Land, The (E).nes", header(2, 0, 0x20, 0x00, b"DiskDude") + land)
    write("Example Quest (U) copy.nes", header(2, 1, 0x41, 0x00) + quest)
    hack = known("Example Quest <Rev 1> (Hack)", "UH", 2, 1, 0x41, 0x00, 4)
    write("more/Example Quest Hack.nes", header(2, 1, 0x41, 0x00) + hack)
    write("homebrew.nes", header(1, 1, 0x01, 0x00) + image_data(5, 1, 1))
    doubled = image_data(6, 1, 1)
    write("more/doubled.nes",
          header(2, 1) + doubled[:16384] + doubled[:16384] + doubled[16384:])
    write("more/broken.nes", header(3, 1) + image_data(7, 1, 1))
    with open(os.path.join(roms, "readme.txt"), "w") as f:
        f.write("Not an image: Kelvap passes over files without an iNES header.\n")

    records.sort(key=lambda r: r[0])
    with open(os.path.join(SAMPLES, "nesdbase.dat"), "wb") as f:
        for r in records:
            f.write(("%s;%s;%s;%d;%d;%d;%d;%s\r\n" % r).encode())


if __name__ == "__main__":
    main()
