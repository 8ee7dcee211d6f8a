/* scan_floor: the limit of a pass that looks at every byte of the log but at no line on its
 * own, and copies the log to one file on a second thread.
 *
 * The reading thread reads the log in blocks of 128 KiB, from a ring of 16, and scans every
 * byte of each block with a loop the compiler vectorises: it counts the LFs, the line starts
 * that could open a header (a '<', '[' or ESC right after an LF), the LFs without a CR before
 * them and the Ctrl-Zs, as a pass outside the postings must know them. It decides nothing
 * else: the block is then handed to the writer thread, which writes it to OUT, and read into
 * again only once written. With --threads 0 the reading thread writes each block itself.
 *
 *   scan_floor [--threads 0|1] LOG OUT     (one writer thread by default)
 * Prints the counts on standard error; exit status 0 on success, 1 when a file could not be
 * read or written, 2 for usage.
 */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 128 * 1024, kBlocks = 16 };

static unsigned char blocks[kBlocks][kBlock + 1];
static size_t block_bytes[kBlocks];
static int full[kBlocks]; /* read and scanned, not yet written */
static int reading_done, failed, out_fd = -1;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t block_full = PTHREAD_COND_INITIALIZER;
static pthread_cond_t block_free = PTHREAD_COND_INITIALIZER;

/* The counts of the scan. */
struct counts {
  unsigned long long lfs, starts, lone_lfs, ctrl_zs;
};

/* Scans `size` bytes at `p`, `before` being the byte that came before them. Each sum is a
 * plain loop over the bytes that reads each byte and the one before it, with no branch and
 * no value carried from one byte to the next, which the compiler vectorises. */
static void scan(const unsigned char* p, size_t size, unsigned char before, struct counts* c) {
  unsigned lfs = p[0] == '\n', zs = p[0] == 0x1A;
  unsigned starts = (before == '\n') & ((p[0] == '<') | (p[0] == '[') | (p[0] == 0x1B));
  unsigned lone = (p[0] == '\n') & (before != '\r');
  for (size_t i = 1; i < size; ++i) {
    unsigned char b = p[i], prev = p[i - 1];
    lfs += b == '\n';
    starts += (prev == '\n') & ((b == '<') | (b == '[') | (b == 0x1B));
    lone += (b == '\n') & (prev != '\r');
    zs += b == 0x1A;
  }
  c->lfs += lfs;
  c->starts += starts;
  c->lone_lfs += lone;
  c->ctrl_zs += zs;
}

/* Writes `size` bytes; 0 on success. */
static int write_all(const unsigned char* p, size_t size) {
  while (size != 0) {
    ssize_t put = write(out_fd, p, size);
    if (put <= 0) return -1;
    p += put;
    size -= (size_t)put;
  }
  return 0;
}

/* The writer thread: writes the full blocks in turn until the reading is done. */
static void* writer(void* unused) {
  (void)unused;
  for (int at = 0;; at = (at + 1) % kBlocks) {
    pthread_mutex_lock(&lock);
    while (!full[at] && !reading_done) pthread_cond_wait(&block_full, &lock);
    if (!full[at]) {
      pthread_mutex_unlock(&lock);
      return NULL;
    }
    pthread_mutex_unlock(&lock);
    int error = write_all(blocks[at], block_bytes[at]);
    pthread_mutex_lock(&lock);
    failed |= error;
    full[at] = 0;
    pthread_cond_signal(&block_free);
    pthread_mutex_unlock(&lock);
  }
}

/* Reads, scans and hands over (or writes) every block of `in_fd`. */
static int read_all(int in_fd, int threads, struct counts* c) {
  unsigned char before = '\n';
  for (int at = 0;; at = (at + 1) % kBlocks) {
    pthread_mutex_lock(&lock);
    while (full[at]) pthread_cond_wait(&block_free, &lock);
    pthread_mutex_unlock(&lock);
    ssize_t got = read(in_fd, blocks[at], kBlock);
    if (got < 0) return -1;
    if (got == 0) return 0;
    scan(blocks[at], (size_t)got, before, c);
    before = blocks[at][got - 1];
    block_bytes[at] = (size_t)got;
    if (threads == 0) {
      if (write_all(blocks[at], (size_t)got) != 0) return -1;
      continue;
    }
    pthread_mutex_lock(&lock);
    full[at] = 1;
    pthread_cond_signal(&block_full);
    pthread_mutex_unlock(&lock);
  }
}

int main(int argc, char** argv) {
  int threads = 1, arg = 1;
  if (argc > 2 && strcmp(argv[1], "--threads") == 0) {
    threads = atoi(argv[2]);
    arg = 3;
  }
  if (argc - arg != 2 || threads < 0 || threads > 1) {
    fprintf(stderr, "usage: scan_floor [--threads 0|1] LOG OUT\n");
    return 2;
  }
  int in_fd = open(argv[arg], O_RDONLY);
  out_fd = open(argv[arg + 1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in_fd < 0 || out_fd < 0) {
    perror("scan_floor");
    return 1;
  }
  pthread_t thread;
  if (threads == 1 && pthread_create(&thread, NULL, writer, NULL) != 0) return 1;
  struct counts c = {0, 0, 0, 0};
  int error = read_all(in_fd, threads, &c);
  if (threads == 1) {
    pthread_mutex_lock(&lock);
    reading_done = 1;
    pthread_cond_broadcast(&block_full);
    pthread_mutex_unlock(&lock);
    pthread_join(thread, NULL);
  }
  if (close(out_fd) != 0) error = -1;
  fprintf(stderr, "%llu line ends, %llu line starts that could open a header, %llu lone LFs, %llu Ctrl-Zs\n",
          c.lfs, c.starts, c.lone_lfs, c.ctrl_zs);
  return error != 0 || failed ? 1 : 0;
}
