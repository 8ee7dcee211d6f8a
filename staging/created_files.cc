// The files a run created; see created_files.h.
#include "staging/created_files.h"

#include <functional>
#include <stdexcept>

namespace peltrak {

namespace {

constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
constexpr std::uint32_t kDropped = 0xFFFFFFFE;  // and the most bytes names_ may hold

}  // namespace

void CreatedFiles::add(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if ((used_ + 1) * 4 > slots_.size() * 3) rebuild();
  if (slots_[slot_of(path)] == kEmpty) place(path);
}

void CreatedFiles::drop(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (held_ == 0) return;
  std::uint32_t& slot = slots_[slot_of(path)];
  if (slot == kEmpty) return;
  slot = kDropped;
  --held_;
}

bool CreatedFiles::holds(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_ != 0 && slots_[slot_of(path)] != kEmpty;
}

std::size_t CreatedFiles::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

std::vector<std::string> CreatedFiles::names() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  names.reserve(held_);
  for (std::uint32_t offset : slots_)
    if (offset < kDropped) names.emplace_back(name_at(offset));
  return names;
}

void CreatedFiles::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  names_ = std::string();
  slots_ = std::vector<std::uint32_t>();
  held_ = used_ = 0;
}

// Holds the lock throughout, so that the run adds nothing meanwhile.
void CreatedFiles::remove_all(const std::function<void(const std::string&)>& remove) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::uint32_t offset : slots_)
    if (offset < kDropped) remove(std::string(name_at(offset)));
  names_ = std::string();
  slots_ = std::vector<std::uint32_t>();
  held_ = used_ = 0;
}

// Linear probing from the name's hash; a dropped slot does not end the search.
std::size_t CreatedFiles::slot_of(std::string_view path) const {
  std::size_t mask = slots_.size() - 1;
  std::size_t start = std::hash<std::string_view>{}(path);
  for (std::size_t i = start & mask;; i = (i + 1) & mask) {
    std::uint32_t offset = slots_[i];
    if (offset == kEmpty || (offset != kDropped && name_at(offset) == path)) return i;
  }
}

std::string_view CreatedFiles::name_at(std::uint32_t offset) const {
  return std::string_view(names_.c_str() + offset);
}

void CreatedFiles::place(std::string_view path) {
  if (names_.size() + path.size() + 1 > kDropped)
    throw std::length_error("the names of the created files exceed 4 GiB");
  auto offset = static_cast<std::uint32_t>(names_.size());
  names_.append(path);
  names_.push_back('\0');
  index(offset);
}

void CreatedFiles::index(std::uint32_t offset) {
  slots_[slot_of(name_at(offset))] = offset;
  ++held_;
  ++used_;
}

// The table doubles while the names held would fill more than half of it. The names are
// copied only when some were dropped since the last rebuild; else they stay where they are.
void CreatedFiles::rebuild() {
  std::size_t count = 16;
  while (count < 2 * held_ + 2) count *= 2;
  bool compact = used_ != held_;
  std::vector<std::uint32_t> old_slots(count, kEmpty);
  old_slots.swap(slots_);
  std::string old_names;
  if (compact) old_names.swap(names_);
  held_ = used_ = 0;
  for (std::uint32_t offset : old_slots) {
    if (offset >= kDropped) continue;
    if (compact) {
      place(std::string_view(old_names.c_str() + offset));
    } else {
      index(offset);
    }
  }
}

}  // namespace peltrak
