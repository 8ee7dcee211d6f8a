/* The list of a run's files that the floor programs make: "SIZE NAME" lines on standard
 * input, as bench/run.sh writes them from peltrak's outputs, the largest first. Included
 * by each floor program, which is built from its one .c file. */
#ifndef PELTRAK_BENCH_FILE_LIST_H_
#define PELTRAK_BENCH_FILE_LIST_H_

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* One file of the list. */
struct listed_file {
  unsigned long long size;
  char* name;
};

/* Reads the list on standard input: its files, their number in *count. Ends the program
 * when there is no memory for it. */
static struct listed_file* read_file_list(size_t* count) {
  struct listed_file* files = NULL;
  size_t capacity = 0;
  unsigned long long size;
  char name[4096];
  *count = 0;
  while (scanf("%llu %4095s", &size, name) == 2) {
    if (*count == capacity) {
      capacity = capacity ? 2 * capacity : 1024;
      files = realloc(files, capacity * sizeof *files);
      if (!files) exit(1);
    }
    files[(*count)++] = (struct listed_file){size, strdup(name)};
  }
  return files;
}

#endif /* PELTRAK_BENCH_FILE_LIST_H_ */
