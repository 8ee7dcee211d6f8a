/* rusage: runs a command and writes its processor time and peak memory to a file, as GNU
 * time -f '%U %S %M' -o FILE does: user seconds, system seconds and the peak resident set
 * in KiB, on one line. The benchmark uses it where /usr/bin/time is missing.
 *
 *   rusage FILE COMMAND [ARGUMENT...]
 * Exit status: the command's, 127 when it could not be started, 2 for usage.
 */
#define _DEFAULT_SOURCE /* wait4 */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

/* A time as seconds with two decimals, as GNU time prints it. */
static double seconds(struct timeval t) {
  return (double)t.tv_sec + (double)t.tv_usec / 1e6;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: rusage FILE COMMAND [ARGUMENT...]\n");
    return 2;
  }
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (child < 0 || wait4(child, &status, 0, &usage) != child) {
    perror("rusage");
    return 127;
  }
  FILE* out = fopen(argv[1], "w");
  if (!out) {
    perror(argv[1]);
    return 127;
  }
  fprintf(out, "%.2f %.2f %ld\n", seconds(usage.ru_utime), seconds(usage.ru_stime),
          usage.ru_maxrss);
  fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
