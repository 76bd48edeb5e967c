/* repair_images DIR COUNT DATABASE: writes COUNT images of 16 KB (one PRG bank, no CHR) into
 * DIR, each of its own content and with vertical mirroring in its header, and a database
 * (nesdbase.dat) whose records know each of them with horizontal mirroring: a run with -rep
 * rewrites every header. Written again over the same names, they are the same images. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kBank = 16384 };

static uint32_t Crc32(const unsigned char* data, size_t length) {
  static uint32_t table[256];
  if (table[1] == 0) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) {
        c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
      }
      table[i] = c;
    }
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
  }
  return crc ^ 0xFFFFFFFFu;
}

static int ByValue(const void* a, const void* b) {
  const uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: repair_images DIR COUNT DATABASE\n");
    return 2;
  }
  const long count = atol(argv[2]);
  uint32_t* crcs = malloc(sizeof(uint32_t) * 2 * (size_t)(count > 0 ? count : 1));
  static unsigned char image[16 + kBank];
  for (long i = 0; i < count; ++i) {
    const unsigned char header[16] = {'N', 'E', 'S', 0x1a, 1, 0, 0x01};
    memcpy(image, header, sizeof header);
    uint32_t seed = (uint32_t)i * 2654435761u + 1u;
    for (int k = 0; k < kBank; ++k) {
      seed = seed * 1103515245u + 12345u;
      image[16 + k] = (unsigned char)(seed >> 24);
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/Repair Title %06ld (U).nes", argv[1], i);
    FILE* f = fopen(path, "wb");
    if (f == NULL || fwrite(image, 1, sizeof image, f) != sizeof image || fclose(f) != 0) {
      perror(path);
      return 1;
    }
    crcs[2 * i] = Crc32(image + 16, kBank);
    crcs[2 * i + 1] = (uint32_t)i;
  }
  qsort(crcs, (size_t)count, 2 * sizeof(uint32_t), ByValue);
  FILE* db = fopen(argv[3], "wb");
  if (db == NULL) {
    perror(argv[3]);
    return 1;
  }
  for (long i = 0; i < count; ++i) {
    /* data checksum; PRG checksum (the same: one bank); name; bytes 6 and 7; counts; tags */
    fprintf(db, "%08x;%08x;Repair Title %06u;0;0;1;0;U\r\n", crcs[2 * i], crcs[2 * i],
            crcs[2 * i + 1]);
  }
  free(crcs);
  return fclose(db) == 0 ? 0 : 1;
}
