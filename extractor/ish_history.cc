// The ish files of one pass; see ish_history.h.
#include "extractor/ish_history.h"

#include "platform/names.h"

namespace peltrak {

void IshHistory::opened(const std::string& name, bool existed, std::int64_t line) {
  auto [entry, added] = files_.try_emplace(fold_case(name), Written{line, !existed});
  if (existed && added) {
    held_ =
        name + " already existed and was emptied for the posting at line " + std::to_string(line);
  } else if (existed) {
    held_ = name + " was written from line " + std::to_string(entry->second.header) +
            " and is emptied for the posting at line " + std::to_string(line);
  }
  entry->second.header = line;
}

bool IshHistory::created_here(const std::string& name) const {
  auto found = files_.find(fold_case(name));
  return found != files_.end() && found->second.created;
}

void IshHistory::warn_held(Console& console) {
  if (held_.empty()) return;
  console.warn("%s", held_.c_str());
  held_.clear();
}

}  // namespace peltrak
