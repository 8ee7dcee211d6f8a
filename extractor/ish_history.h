// The single-volume ish files of one pass and the headers they were written for,
// so that a later posting of a name already written goes to a name of its own
// (FOO.is2 to FOO.is9), and a file emptied again can be named with the posting that
// wrote it first.
// Names are compared in the form the store gives them (IshFileStore::name_key), so that two
// names the system takes for one file are one name here too, and without regard to ASCII
// case. Volume files are never emptied (each is a name that did not exist) and are not
// kept here.
#ifndef PELTRAK_EXTRACTOR_ISH_HISTORY_H_
#define PELTRAK_EXTRACTOR_ISH_HISTORY_H_

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "extractor/ish_output.h"
#include "names/names.h"
#include "text/console.h"

namespace peltrak {

/// The ish files this pass emptied, by name as the store compares names.
class IshHistory {
 public:
  /// Notes that `name` was opened for the posting whose header is at `line`. When the name
  /// `existed`, holds a warning that the file is replaced, or emptied (written again, for a
  /// file from before the run) for it, naming the header of the earlier posting when one of
  /// this pass wrote it.
  void opened(const std::string& name, bool existed, std::int64_t line, IshFileStore& store);
  /// Notes that the free name `name` takes at the commit the text of the posting at `line`,
  /// whose own file was kept: no later posting writes it, and unwritten_name passes it over.
  void reserve(const std::string& name, std::int64_t line, IshFileStore& store);
  /// True when `name` was reserved so.
  bool is_reserved(const std::string& name, IshFileStore& store) const;
  /// True when this pass wrote or reserved `name`.
  bool holds(const std::string& name, IshFileStore& store) const {
    return names_.find(store.name_key(name)) >= 0;
  }
  /// True when this pass created `name` (it did not exist when first opened), so that
  /// emptying it again destroys nothing but this pass's own bytes.
  bool created_here(const std::string& name, IshFileStore& store) const;
  /// The name a single-volume posting of the formed name `name` (ending in "ish") is written
  /// to: `name` itself unless this pass wrote it; else the first of its ".is2" to ".is9" forms
  /// this pass did not write, ".is9" when it wrote them all. Names compare as `store` compares
  /// them, without regard to ASCII case.
  std::string unwritten_name(const std::string& name, IshFileStore& store) const;
  /// Gives the held warning, if any: the pass says it once the header's console report is
  /// done, so that it does not cut a console line in two.
  void warn_held(Console& console);

 private:
  FoldedIndex names_;                 // the files, by their names' keys without regard to case
  std::deque<std::int64_t> headers_;  // by number: the line of the last header it was opened for
  std::vector<bool> created_;         // by number: this pass created it
  std::vector<bool> reserved_;        // by number: a kept file's text takes it at the commit
  std::string held_;                  // the warning not yet given
};

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_ISH_HISTORY_H_
