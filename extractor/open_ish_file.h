// Naming and opening of the ish file of a recognised header.
#ifndef PELTRAK_EXTRACTOR_OPEN_ISH_FILE_H_
#define PELTRAK_EXTRACTOR_OPEN_ISH_FILE_H_

#include <string>

#include "extractor/ish_output.h"
#include "extractor/pass_state.h"
#include "platform/console.h"

namespace peltrak {

/// The ish-file name that `header` gives with the columns of `pass`, sanitised so that it
/// names a file of the current directory; empty when the header names no file.
std::string form_ish_name(const LineView& header, const PassState& pass);

/// Names, announces and opens the ish file of the header line `header`: FOO.ish, or the
/// first free volume name FOO.iNN after a multi-volume header. Closes the open ish file
/// first. A header that names no file changes nothing.
void open_ish_file(const LineView& header, PassState& pass, IshOutput& ish, Console& console);

}  // namespace peltrak

#endif  // PELTRAK_EXTRACTOR_OPEN_ISH_FILE_H_
