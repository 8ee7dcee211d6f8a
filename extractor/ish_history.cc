// The ish files of one pass; see ish_history.h.
#include "extractor/ish_history.h"

#include "names/names.h"

namespace peltrak {

void IshHistory::opened(const std::string& name, bool existed, std::int64_t line,
                        IshFileStore& store) {
  bool added = false;
  // The number indexes headers_, created_ and reserved_ alike, so each new name must append one
  // entry to all three or later lookups go astray.
  std::uint32_t number = names_.insert(store.name_key(name), &added);
  if (added) {
    headers_.push_back(line);
    // Set at the first opening only: a file this pass made still counts as created when a later
    // opening finds it existing.
    created_.push_back(!existed);
    reserved_.push_back(false);
  }
  if (existed && added) {
    held_ = name + " already exists and is replaced by the posting at line " + std::to_string(line);
  } else if (existed) {
    // A file from before the run is not emptied: its new text is begun again.
    const char* what = created_[number] ? " and is emptied" : " and is written again";
    held_ = name + " was written from line " + std::to_string(headers_[number]) + what +
            " for the posting at line " + std::to_string(line);
  }
  // Stored last, because the warning above still needs the earlier posting's line.
  headers_[number] = line;
}

void IshHistory::reserve(const std::string& name, std::int64_t line, IshFileStore& store) {
  bool added = false;
  names_.insert(store.name_key(name), &added);
  if (!added) return;  // a free name is none this pass wrote
  headers_.push_back(line);
  created_.push_back(false);
  reserved_.push_back(true);
}

bool IshHistory::is_reserved(const std::string& name, IshFileStore& store) const {
  // A negative result means the name is unknown, so it is tested before the cast to an unsigned
  // index.
  std::int64_t number = names_.find(store.name_key(name));
  return number >= 0 && reserved_[static_cast<std::size_t>(number)];
}

bool IshHistory::created_here(const std::string& name, IshFileStore& store) const {
  std::int64_t number = names_.find(store.name_key(name));
  return number >= 0 && created_[static_cast<std::size_t>(number)];
}

std::string IshHistory::unwritten_name(const std::string& name, IshFileStore& store) const {
  std::string other = name;
  // With FOO.ish and FOO.is2 held, the loop tries is2, then stops at FOO.is3. Only this pass's
  // names count, so the result may already exist on disk.
  for (char number = '2'; names_.find(store.name_key(other)) >= 0 && number <= '9'; ++number)
    other.back() = number;
  return other;
}

void IshHistory::warn_held(Console& console) {
  if (held_.empty()) return;
  console.warn("%s", held_.c_str());
  // Cleared so that a later call does not repeat it.
  held_.clear();
}

}  // namespace peltrak
