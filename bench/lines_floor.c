/* lines_floor: the limit of any splitter that looks at every line of the log and writes the
 * run's files on four writer threads.
 *
 * The reading thread reads the log in blocks of 1 MiB, from a ring of 32, and finds every
 * line end in each block with memchr. It decides nothing about the lines: which bytes go
 * where is given by a list of the files a run made, "SIZE NAME" a line (as `find -printf
 * '%s %f\n'` prints them), the remainder among them under the name given as REMAINDER. As the
 * reading moves through the log, the files come due in proportion: once the reading has
 * passed a share s of the log, the remainder holds a share s of its size and every ish file
 * whose end lies within a share s of the ish files' bytes (in the order of the list) has
 * been handed over. Each block so yields a piece of the remainder (written with pwrite at its
 * place) and the ish files that came due while it was read (each created, written and closed
 * by one writer). The bytes are the log's own, taken from that block: a piece longer than
 * the block's bytes repeats them. A block is read again only when every job that writes from
 * it is done. With no writer threads (--threads 0) the reading thread carries out each block's
 * jobs itself before it reads the next: the same work with no hand-over, to tell what handing
 * the writes to other threads costs in processor time.
 *
 *   lines_floor [--threads N] LOG REMAINDER < LIST    (four writer threads by default)
 * Prints the number of lines found on standard error; exit status 0 on success, 1 when a
 * file could not be read or made, 2 for usage.
 */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_list.h"

enum { kBlock = 1 << 20, kBlocks = 32, kMaxThreads = 64 };

/* One file of the list. */

/* A writing job: a piece of the remainder at `offset`, or the whole ish file `file`. */
struct job {
  int block;
  long file; /* -1 for a piece of the remainder */
  unsigned long long offset, size;
};

/* The blocks, the queue of jobs and what the writers share; all under `lock`. */
static char blocks[kBlocks][kBlock];
static size_t block_bytes[kBlocks];
static int pending[kBlocks];
static struct job* queue;
static size_t queue_head, queue_count, queue_capacity;
static int reading_done, failed;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t job_ready = PTHREAD_COND_INITIALIZER;
static pthread_cond_t block_free = PTHREAD_COND_INITIALIZER;

static struct listed_file* files;
static size_t file_count;
static int remainder_fd = -1;

/* Reports that `what` failed on `name`; the run will end with status 1. */
static void fail(const char* what, const char* name) {
  fprintf(stderr, "lines_floor: %s %s: %s\n", what, name, strerror(errno));
  pthread_mutex_lock(&lock);
  failed = 1;
  pthread_mutex_unlock(&lock);
}

/* Writes `size` bytes of block `b` to `fd` (at `offset` when `at` is set), repeating them. */
static int put(int fd, int b, unsigned long long size, int at, unsigned long long offset) {
  while (size != 0) {
    size_t want = size < block_bytes[b] ? (size_t)size : block_bytes[b];
    ssize_t done = at ? pwrite(fd, blocks[b], want, (off_t)offset) : write(fd, blocks[b], want);
    if (done <= 0) return -1;
    size -= (unsigned long long)done;
    offset += (unsigned long long)done;
  }
  return 0;
}

/* Carries out one job. */
static void write_job(const struct job* j) {
  if (j->file < 0) {
    if (put(remainder_fd, j->block, j->size, 1, j->offset) != 0) fail("cannot write", "remainder");
    return;
  }
  const char* name = files[j->file].name;
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    fail("cannot create", name);
  } else {
    if (put(fd, j->block, j->size, 0, 0) != 0) fail("cannot write", name);
    if (close(fd) != 0) fail("cannot close", name);
  }
}

/* A writer: carries out jobs until the reading is done and the queue is empty. */
static void* writer(void* unused) {
  (void)unused;
  pthread_mutex_lock(&lock);
  for (;;) {
    while (queue_head == queue_count && !reading_done) pthread_cond_wait(&job_ready, &lock);
    if (queue_head == queue_count) break;
    struct job j = queue[queue_head++];
    pthread_mutex_unlock(&lock);
    write_job(&j);
    pthread_mutex_lock(&lock);
    if (--pending[j.block] == 0) pthread_cond_signal(&block_free);
  }
  pthread_mutex_unlock(&lock);
  return NULL;
}

/* Queues a job; the caller holds `lock`. */
static void push_job(struct job j) {
  if (queue_head == queue_count) queue_head = queue_count = 0;
  if (queue_count == queue_capacity) {
    queue_capacity = queue_capacity ? 2 * queue_capacity : 4096;
    queue = realloc(queue, queue_capacity * sizeof *queue);
    if (!queue) exit(1);
  }
  queue[queue_count++] = j;
  ++pending[j.block];
  pthread_cond_signal(&job_ready);
}

/* With no writers: carries out the jobs queued, on the reading thread. */
static void run_queued_here(void) {
  while (queue_head != queue_count) {
    struct job j = queue[queue_head++];
    write_job(&j);
    --pending[j.block];
  }
}

/* Counts the line ends in the `size` bytes at `bytes`. */
static unsigned long long count_lines(const char* bytes, size_t size) {
  unsigned long long lines = 0;
  const char* end = bytes + size;
  for (const char* p = bytes; (p = memchr(p, '\n', (size_t)(end - p))) != NULL; ++p) ++lines;
  return lines;
}

/* Fills block `b` from `in`; the bytes read, 0 at the end of the log. */
static size_t read_block(int in, int b, const char* log_name) {
  size_t got = 0;
  while (got < kBlock) {
    ssize_t n = read(in, blocks[b] + got, kBlock - got);
    if (n < 0) {
      fail("cannot read", log_name);
      exit(1);
    }
    if (n == 0) break;
    got += (size_t)n;
  }
  return got;
}

/* Where the split stands: the bytes read, and what has come due of each output. */
struct progress {
  unsigned long long log_size, read, remainder_size, remainder_due;
  unsigned long long ish_bytes, ish_due;
  long remainder, next_file;
};

/* Queues the jobs that came due while block `b` was read. */
static void hand_over(struct progress* p, int b) {
  long double share = (long double)p->read / p->log_size;
  unsigned long long remainder_target = (unsigned long long)(share * p->remainder_size);
  unsigned long long ish_target = (unsigned long long)(share * p->ish_bytes);
  if (p->read >= p->log_size) remainder_target = p->remainder_size, ish_target = p->ish_bytes;
  pthread_mutex_lock(&lock);
  if (remainder_target > p->remainder_due)
    push_job((struct job){b, -1, p->remainder_due, remainder_target - p->remainder_due});
  p->remainder_due = remainder_target;
  for (; p->next_file < (long)file_count; ++p->next_file) {
    if (p->next_file == p->remainder) continue;
    unsigned long long size = files[p->next_file].size;
    if (p->ish_due + size > ish_target) break;
    push_job((struct job){b, p->next_file, 0, size});
    p->ish_due += size;
  }
  pthread_mutex_unlock(&lock);
}

/* Reads the whole log, finding its line ends and handing the `writers` threads their jobs
 * (with none, carrying them out itself). */
static unsigned long long read_log(int in, const char* log_name, struct progress* p, int writers) {
  unsigned long long lines = 0;
  for (int b = 0;; b = (b + 1) % kBlocks) {
    pthread_mutex_lock(&lock);
    while (pending[b] != 0) pthread_cond_wait(&block_free, &lock);
    pthread_mutex_unlock(&lock);
    size_t got = read_block(in, b, log_name);
    block_bytes[b] = got;
    if (got == 0) return lines;
    lines += count_lines(blocks[b], got);
    p->read += got;
    hand_over(p, b);
    if (writers == 0) run_queued_here();
  }
}

/* Sets up where the split stands from the list and the log's size; 0 when usable. */
static int start_progress(struct progress* p, int in, const char* remainder_name) {
  struct stat st;
  if (fstat(in, &st) != 0 || st.st_size == 0) return -1;
  *p = (struct progress){(unsigned long long)st.st_size, 0, 0, 0, 0, 0, -1, 0};
  for (size_t i = 0; i < file_count; ++i) {
    if (p->remainder < 0 && strcmp(files[i].name, remainder_name) == 0) {
      p->remainder = (long)i;
      p->remainder_size = files[i].size;
    } else {
      p->ish_bytes += files[i].size;
    }
  }
  return p->remainder < 0 ? -1 : 0;
}

int main(int argc, char** argv) {
  int threads = 4, first = 1;
  if (argc == 5 && strcmp(argv[1], "--threads") == 0) threads = atoi(argv[2]), first = 3;
  if (argc - first != 2 || threads < 0 || threads > kMaxThreads) {
    fprintf(stderr, "usage: lines_floor [--threads N] LOG REMAINDER < LIST\n");
    return 2;
  }
  const char *log_name = argv[first], *remainder_name = argv[first + 1];
  int in = open(log_name, O_RDONLY);
  if (in < 0) fail("cannot open", log_name);
  files = read_file_list(&file_count);
  struct progress p;
  if (in < 0 || start_progress(&p, in, remainder_name) != 0) {
    fprintf(stderr, "lines_floor: an empty log, or %s is not in the list\n", remainder_name);
    return 1;
  }
  remainder_fd = open(remainder_name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (remainder_fd < 0) fail("cannot create", remainder_name);
  pthread_t writers[kMaxThreads];
  for (int i = 0; i < threads; ++i) pthread_create(&writers[i], NULL, writer, NULL);
  unsigned long long lines = read_log(in, log_name, &p, threads);
  pthread_mutex_lock(&lock);
  reading_done = 1;
  pthread_cond_broadcast(&job_ready);
  pthread_mutex_unlock(&lock);
  for (int i = 0; i < threads; ++i) pthread_join(writers[i], NULL);
  if (remainder_fd >= 0 && close(remainder_fd) != 0) fail("cannot close", remainder_name);
  fprintf(stderr, "%llu lines\n", lines);
  return failed ? 1 : 0;
}
