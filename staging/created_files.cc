// The files a run created; see created_files.h.
#include "staging/created_files.h"

namespace peltrak {

void CreatedFiles::add(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  paths_.insert(path);
}

void CreatedFiles::drop(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  paths_.erase(path);
}

bool CreatedFiles::holds(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paths_.count(path) != 0;
}

std::size_t CreatedFiles::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paths_.size();
}

std::vector<std::string> CreatedFiles::names() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<std::string>(paths_.begin(), paths_.end());
}

void CreatedFiles::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  paths_.clear();
}

// Holds the lock throughout, so that the run adds nothing meanwhile.
void CreatedFiles::remove_all(const std::function<void(const std::string&)>& remove) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& path : paths_) remove(path);
  paths_.clear();
}

}  // namespace peltrak
