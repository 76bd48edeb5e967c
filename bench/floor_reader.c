/* The floor for reading a collection: the least a program must do to read each image, so that
 * kelvap's time can be set against it. By default it opens each named file, reads it to the end
 * in 64 KiB pieces into one reused buffer, and closes it; nothing is computed.
 *
 *   floor_reader [--head N] [--stat] [--move-to DIR] [--dir DIR | FILE...]
 *
 *   --head N      read only the first N bytes (the header of an image: N = 16)
 *   --stat        fstat each open file and read its size in one read, with no read at the end
 *                 (open, fstat, read, close: what a checksum of a small image needs)
 *   --move-to DIR after closing it, rename each file into DIR under its own name
 *   --rewrite     after reading it whole, write it again with byte 6 of its header cleared to a
 *                 new file beside it and rename that over it (a header repair)
 *   --sync        with --rewrite, flush each new file to disk before its rename
 *   --dir DIR     the files are the "*.nes" entries of DIR, in the order readdir gives them
 *
 * Without --dir or file arguments, names are read one per line from standard input. Prints the
 * number of files and bytes read. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kPiece = 64 * 1024 };

static unsigned char buffer[kPiece];
static unsigned long long files_read;
static unsigned long long bytes_read;
static int failures;
static long head = -1;
static int use_stat;
static const char* move_to;
static int rewrite;
static int sync_rewrite;

static void Fail(const char* path) {
  fprintf(stderr, "floor_reader: %s: %s\n", path, strerror(errno));
  ++failures;
}

/* Writes the `length` bytes read into `buffer`, header byte 6 cleared, to a new file beside
 * `path`, flushed with --sync, and renames it over `path`. */
static void Rewrite(const char* path, size_t length) {
  char temp[8192];
  snprintf(temp, sizeof temp, "%s.floor-tmp", path);
  int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    Fail(temp);
    return;
  }
  if (length > 6) {
    buffer[6] = 0;
  }
  if (write(fd, buffer, length) != (ssize_t)length || (sync_rewrite && fsync(fd) != 0)) {
    Fail(temp);
  }
  close(fd);
  if (rename(temp, path) != 0) {
    Fail(path);
  }
}

static void ReadOne(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail(path);
    return;
  }
  size_t want = sizeof buffer;
  const unsigned long long before = bytes_read;
  if (use_stat) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
      Fail(path);
      close(fd);
      return;
    }
    want = (size_t)st.st_size < want ? (size_t)st.st_size : want;
  }
  if (head >= 0 && (size_t)head < want) {
    want = (size_t)head;
  }
  for (;;) {
    ssize_t n = read(fd, buffer, want);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      Fail(path);
      break;
    }
    bytes_read += (unsigned long long)n;
    /* A header, or a file whose size fstat gave, needs no read that finds the end. */
    if (n == 0 || head >= 0 || (use_stat && (size_t)n == want && want < sizeof buffer)) {
      break;
    }
  }
  close(fd);
  ++files_read;
  if (rewrite) {
    /* An image of one piece or less is all in the buffer still. */
    Rewrite(path, (size_t)(bytes_read - before));
  }
  if (move_to != NULL) {
    const char* slash = strrchr(path, '/');
    char target[8192];
    snprintf(target, sizeof target, "%s/%s", move_to, slash != NULL ? slash + 1 : path);
    if (rename(path, target) != 0) {
      Fail(target);
    }
  }
}

static int EndsWithNes(const char* name) {
  size_t len = strlen(name);
  return len >= 4 && strcasecmp(name + len - 4, ".nes") == 0;
}

static void ReadDirectory(const char* dir) {
  DIR* d = opendir(dir);
  if (d == NULL) {
    Fail(dir);
    return;
  }
  struct dirent* e;
  char path[8192];
  while ((e = readdir(d)) != NULL) {
    if (e->d_name[0] != '.' && EndsWithNes(e->d_name)) {
      snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
      ReadOne(path);
    }
  }
  closedir(d);
}

int main(int argc, char** argv) {
  const char* dir = NULL;
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    if (strcmp(argv[i], "--stat") == 0) {
      use_stat = 1;
    } else if (strcmp(argv[i], "--head") == 0 && i + 1 < argc) {
      head = atol(argv[++i]);
    } else if (strcmp(argv[i], "--move-to") == 0 && i + 1 < argc) {
      move_to = argv[++i];
    } else if (strcmp(argv[i], "--rewrite") == 0) {
      rewrite = 1;
    } else if (strcmp(argv[i], "--sync") == 0) {
      sync_rewrite = 1;
    } else if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      dir = argv[++i];
    } else {
      fprintf(stderr, "floor_reader: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (dir != NULL) {
    ReadDirectory(dir);
  } else if (i < argc) {
    for (; i < argc; ++i) {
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
