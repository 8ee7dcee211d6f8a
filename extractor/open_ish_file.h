// Naming and opening of the ish file of a recognised header.
#ifndef PELTRAK_EXTRACTOR_OPEN_ISH_FILE_H_
#define PELTRAK_EXTRACTOR_OPEN_ISH_FILE_H_

#include <cstddef>
#include <string>

#include "extractor/ish_output.h"
#include "extractor/pass_state.h"
#include "extractor/recognise_header.h"
#include "text/console.h"

namespace peltrak {

/// An ish-file name as the pass uses it.
struct IshName {
  std::string file;         // the file's name; empty when the header names no file
  std::size_t columns = 0;  // the columns it takes on a console: its length in Shift-JIS
  bool long_form = false;   // named after an encoder's title, its name too long for 8.3
};

/// The ish-file name that `header` gives by its name columns (or, for a form named by an
/// encoder's title, by its title), in UTF-8 when `store` names its files so, and sanitised
/// so that it names a file of the current directory.
IshName form_ish_name(const Header& header, IshFileStore& store);

/// Names, announces and opens the ish file of `header`: FOO.ish, or the first free volume
/// name FOO.iNN after a multi-volume header. A single-volume name this pass
/// wrote already becomes FOO.is2 to FOO.is9, the first this pass did not write (FOO.is9 again
/// when it wrote all). Closes the open ish file first. A header that names no file changes
/// nothing.
void open_ish_file(const Header& header, PassState& pass, IshOutput& ish, Console& console);

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_OPEN_ISH_FILE_H_
