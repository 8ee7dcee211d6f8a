// The system's side of a run, with no line work: reads a log in 128 KiB blocks and writes
// its bytes, in order, into files of the names and sizes listed on standard input ("SIZE
// NAME" a line, as `find -printf '%s %f\n'` prints them), each created or emptied,
// written and closed in turn. The outputs of a run hold more bytes than its log (a
// header line goes to both), so the log is read again from its start when it runs out. Given the files a run of peltrak made, it does the
// same reads, creates and writes, so its time is the floor that no splitter making those
// files on one thread can go below, however fast its line loop.
//
//   io_floor LOG < SIZES
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = 128 * 1024;

// Copies `size` bytes from `in` to `out` through `buffer`, going back to the start of `in`
// at its end; false on an error or an empty log.
bool copy_bytes(int in, int out, unsigned long long size, std::vector<char>& buffer) {
  while (size != 0) {
    std::size_t want = size < buffer.size() ? static_cast<std::size_t>(size) : buffer.size();
    ssize_t got = ::read(in, buffer.data(), want);
    if (got == 0 && ::lseek(in, 0, SEEK_SET) == 0) got = ::read(in, buffer.data(), want);
    if (got <= 0) return false;
    if (::write(out, buffer.data(), static_cast<std::size_t>(got)) != got) return false;
    size -= static_cast<unsigned long long>(got);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: io_floor LOG < SIZES\n");
    return 2;
  }
  int in = ::open(argv[1], O_RDONLY);
  if (in < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> buffer(kBlock);
  unsigned long long size;
  char name[4096];
  while (std::scanf("%llu %4095s", &size, name) == 2) {
    int out = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || !copy_bytes(in, out, size, buffer) || ::close(out) != 0) {
      std::perror(name);
      return 1;
    }
  }
  return 0;
}
