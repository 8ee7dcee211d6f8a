// The recovery of an earlier run that was killed: after the command line is judged and before
// anything is read, the journal an earlier run left in the current directory (journal.h) is
// settled. A journal still locked is another run's, at work here: this run refuses. One whose
// run was stopped before its commit has every file it lists removed when the file is still
// the one that run made (by its identity; a file it made and had not yet noted is taken for
// its own only while it is still empty and newer than the journal), and the run goes on. One
// whose commit had begun changes nothing: the user is told which of the commit's files are
// where, the journal stays until they have looked, and this run refuses. A dry run says what
// it would remove and removes nothing.
#ifndef PELTRAK_DRIVER_RECOVERY_H_
#define PELTRAK_DRIVER_RECOVERY_H_

#include "driver/exit_status.h"
#include "platform/platform.h"
#include "text/console.h"

namespace peltrak {

/// Settles the journal of an earlier run, if one is here, as the file block above says, and
/// tells what it did on standard error. kOk when the run may go on, else kFailed (nothing was
/// changed then, except the files of a stopped run that were removed before a removal failed).
ExitStatus recover_earlier_run(Platform& platform, bool dry_run, Console& console);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_RECOVERY_H_
