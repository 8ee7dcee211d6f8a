// Column windows: the columns of a line in which a stage looks for a field, a mark
// or a name's '.'. Columns are counted from 0, the first byte of the line.
#ifndef PELTRAK_EXTRACTOR_COLUMN_WINDOW_H_
#define PELTRAK_EXTRACTOR_COLUMN_WINDOW_H_

#include <cstddef>

namespace peltrak {

/// Columns `first` to `last` of a line, both included.
struct ColumnWindow {
  std::size_t first;
  std::size_t last;
};

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_COLUMN_WINDOW_H_
