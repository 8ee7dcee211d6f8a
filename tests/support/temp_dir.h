// A fresh temporary directory that is the current directory while it lives, and
// small helpers to make and read files in it.
#ifndef PELTRAK_TESTS_SUPPORT_TEMP_DIR_H_
#define PELTRAK_TESTS_SUPPORT_TEMP_DIR_H_

#include <map>
#include <string>
#include <vector>

namespace peltrak::testing {

/// Creates a temporary directory and enters it; leaves and removes it on destruction.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

/// Writes `bytes` to `name`, replacing it.
void write_file(const std::string& name, const std::string& bytes);
/// The bytes of `name`; empty when it cannot be read.
std::string read_file(const std::string& name);
/// True when `name` exists exactly as spelled.
bool file_exists(const std::string& name);
/// The names in `dir`, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& dir = ".");
/// Every file of the current directory by name, with its bytes: a folder to compare byte
/// for byte before and after a run.
std::map<std::string, std::string> folder();
/// Makes a directory.
void make_dir(const std::string& name);

}  // namespace peltrak::testing

#endif  // PELTRAK_TESTS_SUPPORT_TEMP_DIR_H_
