/* small_images DIR FIRST COUNT: writes COUNT small iNES images into DIR, numbered from FIRST:
 * a 16-byte header of varied mappers, flags and sizes, and 48 to 111 bytes of data, so that the
 * cost per image, not the cost per byte, is what a benchmark over them measures. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: small_images DIR FIRST COUNT\n");
    return 2;
  }
  long first = atol(argv[2]), count = atol(argv[3]);
  static const char* regions[] = {"(U)", "(J)", "(E)", "(JU)", "(U) [!]", "(Unl)"};
  for (long i = first; i < first + count; ++i) {
    char path[4096];
    snprintf(path, sizeof path, "%s/Example Title Number %06ld %s.nes", argv[1], i,
             regions[i % 6]);
    FILE* f = fopen(path, "wb");
    if (f == NULL) {
      perror(path);
      return 1;
    }
    unsigned char h[16] = {'N', 'E', 'S', 0x1a, (unsigned char)(1 << (i % 5)),
                           (unsigned char)(i % 3), (unsigned char)((i * 16 + i % 4) & 0xff),
                           (unsigned char)((i * 7) & 0xf0)};
    fwrite(h, 1, sizeof h, f);
    for (int k = 0; k < 48 + (int)(i % 64); ++k) {
      fputc((int)((i * 31 + k) & 0xff), f);
    }
    if (fclose(f) != 0) {
      perror(path);
      return 1;
    }
  }
  return 0;
}
