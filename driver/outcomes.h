// How the steps of a run ended, told to the user. Each step returns an outcome and says
// nothing of it itself; the messages about how a step ended, and the exit status it leaves
// the run with, are made here from that outcome, so that what the user is told and what the
// status says can be read in one place.
#ifndef PELTRAK_DRIVER_OUTCOMES_H_
#define PELTRAK_DRIVER_OUTCOMES_H_

#include "driver/decoder.h"
#include "driver/exit_status.h"
#include "driver/replace_target.h"
#include "platform/console.h"

namespace peltrak {

/// Tells how the decoder step ended: "\n Not found ISH.COM ....\n" when there was nothing to
/// decode or no decoder, and on standard error why the decoding asked for did not happen.
/// Returns kOk when the step did what was asked (a log with no posting has nothing to
/// decode), kFailed when not: the user asked for the decoded files and does not have them.
ExitStatus report_decoder(const DecoderOutcome& outcome, Console& console);

/// Tells on standard error how the replacement of the target ended, when it was not simply
/// done; the backup's name is the commit's to tell.
void report_replacement(const ReplaceOutcome& outcome, Console& console);

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_OUTCOMES_H_
