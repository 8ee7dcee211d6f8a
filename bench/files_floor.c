/* files_floor: the cost of making a run's files alone, with no reading and no line work.
 *
 * It reads a list of files, "SIZE NAME" a line (as `find -printf '%s %f\n'` prints the
 * outputs of a peltrak run, the remainder among them), and makes those files in the current
 * folder with those sizes, the bytes taken from a 1 MiB buffer of ish-like text lines (not
 * the log's bytes: nothing is read). Threads take whole files, in the order of the list,
 * from a shared counter, so the list should name its largest file first.
 *
 * A name that does not exist yet is created and written in place. A name that exists is
 * replaced as --replace says:
 *   aside     (the default, what a careful run does) the new text is written under a
 *             private name beside the old file; once every file is written (a commit, after
 *             all the threads have finished writing), the old file is renamed aside under
 *             another private name, the new one renamed into its name, and the old one
 *             removed; the commit is shared out among the threads the same way;
 *   over      the new text is written under a private name and, at the commit, renamed over
 *             the old file;
 *   truncate  the old file is emptied and written again in place.
 *
 *   files_floor [--threads N] [--replace aside|over|truncate] < LIST
 * Exit status 0 on success, 1 when a file could not be made, 2 for usage.
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "file_list.h"

enum { kChunk = 1 << 20, kMaxThreads = 64, kNameMax = 4096 };
enum replace { kAside, kOver, kTruncate };

/* One file of the list, and what became of it. */

/* The work the threads share. */
static struct listed_file* files;
static char* replaced; /* per file: 1 when the name existed and the new text lies under a
                         private name */
static size_t file_count;
static enum replace how = kAside;
static atomic_size_t next_file;
static atomic_int failed;
static char text[kChunk];

/* Reports that `what` failed on `name`; the run will end with status 1. */
static void fail(const char* what, const char* name) {
  fprintf(stderr, "files_floor: %s %s: %s\n", what, name, strerror(errno));
  atomic_store(&failed, 1);
}

/* The private name of file `index`: `kind` 'n' for its new text, 'o' for the old file. */
static void private_name(char* out, size_t index, char kind) {
  snprintf(out, 64, ".floor-%c%zu", kind, index);
}

/* Writes `size` bytes of the text buffer to `fd`; 0 on success. */
static int fill(int fd, unsigned long long size) {
  while (size != 0) {
    size_t want = size < kChunk ? (size_t)size : kChunk;
    ssize_t put = write(fd, text, want);
    if (put <= 0) return -1;
    size -= (unsigned long long)put;
  }
  return 0;
}

/* Opens the file that will hold the new text of file `index`, as --replace says. */
static int open_new_text(size_t index, char* opened) {
  struct listed_file* f = &files[index];
  strcpy(opened, f->name);
  int fd = open(f->name, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd >= 0 || errno != EEXIST) return fd;
  if (how == kTruncate) return open(f->name, O_WRONLY | O_TRUNC);
  replaced[index] = 1;
  private_name(opened, index, 'n');
  return open(opened, O_WRONLY | O_CREAT | O_EXCL, 0644);
}

/* Creates and writes file `index`. */
static void make_file(size_t index) {
  char opened[kNameMax + 64];
  int fd = open_new_text(index, opened);
  if (fd < 0) {
    fail("cannot create", opened);
  } else {
    if (fill(fd, files[index].size) != 0) fail("cannot write", opened);
    if (close(fd) != 0) fail("cannot close", opened);
  }
}

/* Puts the new text of file `index` in place of the old file, as --replace says. */
static void commit_file(size_t index) {
  struct listed_file* f = &files[index];
  char new_text[64], old_text[64];
  if (!replaced[index]) return;
  private_name(new_text, index, 'n');
  if (how == kOver) {
    if (rename(new_text, f->name) != 0) fail("cannot rename over", f->name);
    return;
  }
  private_name(old_text, index, 'o');
  if (rename(f->name, old_text) != 0)
    fail("cannot move aside", f->name);
  else if (rename(new_text, f->name) != 0)
    fail("cannot rename into", f->name);
  else if (unlink(old_text) != 0)
    fail("cannot remove", old_text);
}

/* A thread of one phase: takes files from the shared counter until none is left. */
static void* work(void* phase) {
  void (*step)(size_t) = *(void (**)(size_t))phase;
  size_t index;
  while ((index = atomic_fetch_add(&next_file, 1)) < file_count) step(index);
  return NULL;
}

/* Runs `step` on every file with `threads` threads (the calling one among them). */
static void run_phase(void (*step)(size_t), int threads) {
  pthread_t helpers[kMaxThreads];
  atomic_store(&next_file, 0);
  for (int i = 1; i < threads; ++i)
    if (pthread_create(&helpers[i], NULL, work, &step) != 0) {
      fprintf(stderr, "files_floor: cannot start a thread\n");
      exit(1);
    }
  work(&step);
  for (int i = 1; i < threads; ++i) pthread_join(helpers[i], NULL);
}

/* Fills the text buffer with lines of 70 ish-like characters and CR LF. */
static void make_text(void) {
  static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnpqrstuvxyz0123456789$%&*+";
  for (size_t i = 0; i < kChunk; ++i)
    text[i] = i % 72 == 70 ? '\r' : i % 72 == 71 ? '\n' : chars[i * 7 % (sizeof chars - 1)];
}

/* The way of replacing that `word` names; 0 when it names one. */
static int parse_replace(const char* word) {
  static const char* const words[] = {"aside", "over", "truncate"};
  for (int i = 0; i < 3; ++i)
    if (strcmp(word, words[i]) == 0) {
      how = (enum replace)i;
      return 0;
    }
  return -1;
}

/* Sets the thread count and the way of replacing from the command line; 0 when usable. */
static int parse_options(int argc, char** argv, int* threads) {
  for (int i = 1; i < argc; ++i) {
    if (i + 1 < argc && strcmp(argv[i], "--threads") == 0) {
      *threads = atoi(argv[++i]);
    } else if (i + 1 >= argc || strcmp(argv[i], "--replace") != 0 ||
               parse_replace(argv[++i]) != 0) {
      return -1;
    }
  }
  return *threads >= 1 && *threads <= kMaxThreads ? 0 : -1;
}

int main(int argc, char** argv) {
  int threads = 1;
  if (parse_options(argc, argv, &threads) != 0) {
    fprintf(stderr, "usage: files_floor [--threads N] [--replace aside|over|truncate] < LIST\n");
    return 2;
  }
  files = read_file_list(&file_count);
  replaced = calloc(file_count ? file_count : 1, 1);
  if (!replaced) exit(1);
  make_text();
  run_phase(make_file, threads);
  if (how != kTruncate && !atomic_load(&failed)) run_phase(commit_file, threads);
  return atomic_load(&failed) ? 1 : 0;
}
