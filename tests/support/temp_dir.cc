// Temporary directories for tests; see temp_dir.h.
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace peltrak::testing {

ScopedTempDir::ScopedTempDir() {
  // Kept as an absolute path, so the destructor can return here from wherever the test has moved
  // to.
  previous_ = fs::current_path().string();
  fs::path base = fs::temp_directory_path();
  std::random_device random;
  for (;;) {
    fs::path candidate = base / ("peltrak-test-" + std::to_string(random()));
    // False means the name is already taken, so the loop draws another number; other failures
    // throw.
    if (fs::create_directory(candidate)) {
      path_ = candidate.string();
      break;
    }
  }
  fs::current_path(path_);
}

ScopedTempDir::~ScopedTempDir() {
  // Leaves first, because Windows refuses to remove a process's current directory.
  fs::current_path(previous_);
  std::error_code ignored;
  // Gives back owner access that a test may have taken away, without which the entries could not
  // be deleted.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void write_file(const std::string& name, const std::string& bytes) {
  // Binary mode keeps CR LF and Ctrl-Z bytes exactly as given on Windows too.
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& name) {
  std::error_code ignored;
  // Doesn't follow links, so a dangling symbolic link counts as existing.
  return fs::symlink_status(name, ignored).type() != fs::file_type::not_found;
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> folder() {
  std::map<std::string, std::string> files;
  for (const std::string& name : list_dir()) files[name] = read_file(name);
  return files;
}

void make_dir(const std::string& name) {
  // Creates missing parents too, and accepts a directory that already exists.
  fs::create_directories(name);
}

}  // namespace peltrak::testing
