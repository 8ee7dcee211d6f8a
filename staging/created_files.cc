// The files a run created; see created_files.h.
#include "staging/created_files.h"

#include <functional>
#include <stdexcept>

namespace peltrak {

namespace {

constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
constexpr std::uint32_t kDropped = 0xFFFFFFFE;
constexpr std::size_t kChunk = 64 * 1024;    // a name starts below it in its string
constexpr std::size_t kMostChunks = 0xFFFF;  // so that no offset is kEmpty or kDropped

// The name at `offset` of `chunks`.
std::string_view name_in(const std::vector<std::string>& chunks, std::uint32_t offset) {
  return std::string_view(chunks[offset >> 16].c_str() + (offset & 0xFFFF));
}

}  // namespace

void CreatedFiles::add(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if ((used_ + 1) * 4 > slots_.size() * 3) rebuild();
  if (slots_[slot_of(path)] == kEmpty) place(path);
}

OsError CreatedFiles::note_creating(const std::string& path) {
  if (journal_) {
    if (OsError error = journal_->creating(path); error.failed()) return error;
  }
  add(path);
  return {};
}

OsError CreatedFiles::note_made(const std::string& path) {
  return journal_ ? journal_->created(path) : OsError{};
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
  chunks_ = std::vector<std::string>();
  slots_ = std::vector<std::uint32_t>();
  held_ = used_ = 0;
}

// Holds the lock throughout, so that the run adds nothing meanwhile.
void CreatedFiles::remove_all(const std::function<void(const std::string&)>& remove) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::uint32_t offset : slots_)
    if (offset < kDropped) remove(std::string(name_at(offset)));
  chunks_ = std::vector<std::string>();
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
  return name_in(chunks_, offset);
}

void CreatedFiles::place(std::string_view path) {
  if (chunks_.empty() || chunks_.back().size() + path.size() + 1 > kChunk) {
    if (chunks_.size() == kMostChunks)
      throw std::length_error("the names of the created files exceed 4 GiB");
    chunks_.emplace_back().reserve(path.size() + 1 > kChunk ? path.size() + 1 : kChunk);
  }
  std::string& chunk = chunks_.back();
  auto offset = static_cast<std::uint32_t>(((chunks_.size() - 1) << 16) | chunk.size());
  chunk.append(path);
  chunk.push_back('\0');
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
  std::vector<std::string> old_chunks;
  if (compact) old_chunks.swap(chunks_);
  held_ = used_ = 0;
  for (std::uint32_t offset : old_slots) {
    if (offset >= kDropped) continue;
    if (compact) {
      place(name_in(old_chunks, offset));
    } else {
      index(offset);
    }
  }
}

}  // namespace peltrak
