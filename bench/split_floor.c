/* split_floor: the I/O floor of a splitter, for the benchmark to run beside peltrak.
 *
 * It does what a plain line-by-line C program needs to make the same files as peltrak on a
 * log of plain single-volume postings: one read of the log in large blocks (a stream buffer
 * of 128 KiB), a scan for line ends (getline, which hands over each line whole however long
 * it is), one create-or-truncate, write and close per posting, every other line to a
 * remainder, and no text-mode work. Its only header rule: a line beginning "<<< " outside a
 * posting opens NAME.ish, NAME being the bytes after "<<< " up to the first '.', blank or
 * line end, at most eight; that line goes to the remainder and to the ish file. A line
 * beginning "---" ends the posting. The remainder ends with a Ctrl-Z, as peltrak's does.
 *
 *   split_floor LOG OUT   prints "N files" on standard error; exit status 0 on success,
 *                         1 when a file could not be read, created or written, 2 for usage
 */
#define _POSIX_C_SOURCE 200809L /* getline */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kStreamBuffer = 1 << 17, kNameMax = 8 };

static char log_buffer[kStreamBuffer], remainder_buffer[kStreamBuffer], ish_buffer[kStreamBuffer];

/* Where the split stands: the remainder, the open posting (if any), the files made. */
struct split {
  const char* remainder_name;
  FILE* remainder;
  FILE* ish;
  char ish_name[kNameMax + sizeof ".ish"];
  long files;
};

/* Reports that `what` failed on `name` and ends the program. */
static void fail(const char* what, const char* name) {
  fprintf(stderr, "split_floor: %s %s: %s\n", what, name, strerror(errno));
  exit(1);
}

/* Writes `size` bytes at `bytes` to `out`, which is the file `name`. */
static void put(FILE* out, const char* name, const char* bytes, size_t size) {
  if (fwrite(bytes, 1, size, out) != size) fail("cannot write", name);
}

/* True when the line of `size` bytes at `line` begins with `prefix`. */
static int begins_with(const char* line, size_t size, const char* prefix) {
  size_t n = strlen(prefix);
  return size >= n && memcmp(line, prefix, n) == 0;
}

/* Creates (or empties) the ish file that the "<<< " line at `line` names. */
static void open_posting(struct split* s, const char* line, size_t size) {
  size_t k = 0;
  for (const char* p = line + 4; p < line + size && k < kNameMax; ++p, ++k) {
    if (*p == '.' || *p == ' ' || *p == '\r' || *p == '\n') break;
    s->ish_name[k] = *p;
  }
  memcpy(s->ish_name + k, ".ish", sizeof ".ish");
  s->ish = fopen(s->ish_name, "wb");
  if (!s->ish) fail("cannot create", s->ish_name);
  setvbuf(s->ish, ish_buffer, _IOFBF, sizeof ish_buffer);
  s->files++;
}

/* Closes the open ish file. */
static void close_posting(struct split* s) {
  if (fclose(s->ish) != 0) fail("cannot write", s->ish_name);
  s->ish = NULL;
}

/* Sends one whole line (its line end included) where it belongs. */
static void split_line(struct split* s, const char* line, size_t size) {
  if (!s->ish && begins_with(line, size, "<<< ")) {
    open_posting(s, line, size);
    put(s->remainder, s->remainder_name, line, size);
  }
  if (s->ish) {
    put(s->ish, s->ish_name, line, size);
    if (begins_with(line, size, "---")) close_posting(s);
  } else {
    put(s->remainder, s->remainder_name, line, size);
  }
}

/* Reads the log `in` a line at a time, through a stream buffer of 128 KiB, and splits it. */
static void split_log(struct split* s, FILE* in, const char* log_name) {
  char* line = NULL;
  size_t capacity = 0;
  ssize_t size;
  while ((size = getline(&line, &capacity, in)) > 0) split_line(s, line, (size_t)size);
  if (ferror(in)) fail("cannot read", log_name);
  free(line);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: split_floor LOG OUT\n");
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  if (!in) fail("cannot open", argv[1]);
  setvbuf(in, log_buffer, _IOFBF, sizeof log_buffer);
  struct split s = {argv[2], fopen(argv[2], "wb"), NULL, "", 0};
  if (!s.remainder) fail("cannot create", argv[2]);
  setvbuf(s.remainder, remainder_buffer, _IOFBF, sizeof remainder_buffer);
  split_log(&s, in, argv[1]);
  fclose(in);
  if (s.ish) close_posting(&s);
  if (fputc(0x1a, s.remainder) == EOF || fclose(s.remainder) != 0) fail("cannot write", argv[2]);
  fprintf(stderr, "%ld files\n", s.files);
  return 0;
}
