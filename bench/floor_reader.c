/* The floor for reading a collection: opens each named file, reads it to the end in 64 KiB
 * pieces into one reused buffer, and closes it; nothing is computed. Names come from the
 * arguments or, when there are none, one per line on standard input. Prints the number of
 * files and bytes read. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { kPiece = 64 * 1024 };

static unsigned char buffer[kPiece];
static unsigned long long files_read;
static unsigned long long bytes_read;
static int failures;

static void ReadOne(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "floor_reader: %s: %s\n", path, strerror(errno));
    ++failures;
    return;
  }
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      fprintf(stderr, "floor_reader: %s: %s\n", path, strerror(errno));
      ++failures;
      break;
    }
    if (n == 0) {
      break;
    }
    bytes_read += (unsigned long long)n;
  }
  close(fd);
  ++files_read;
}

int main(int argc, char** argv) {
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      ReadOne(argv[i]);
    }
  } else {
    char line[4096];
    while (fgets(line, sizeof line, stdin) != NULL) {
      size_t len = strlen(line);
      while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) {
        line[--len] = '\0';
      }
      if (len > 0) {
        ReadOne(line);
      }
    }
  }
  printf("%llu files, %llu bytes\n", files_read, bytes_read);
  return failures == 0 ? 0 : 1;
}
