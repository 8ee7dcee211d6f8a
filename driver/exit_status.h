// The exit statuses of Peltrak.
#ifndef PELTRAK_DRIVER_EXIT_STATUS_H_
#define PELTRAK_DRIVER_EXIT_STATUS_H_

namespace peltrak {

/// How a run ended.
enum class ExitStatus : int {
  kOk = 0,      // the job is done (also when the log held no posting), or --help was answered
  kUsage = 1,   // the usage screen was shown for any other spelling, or for no argument
  kFailed = 2,  // the run refused, or could not complete the job; nothing of the user's was lost
  kInterrupted = 128,  // and the signal's number added: the run was interrupted, as a shell tells
};

/// The status of a run interrupted by `signal`: 128 + its number.
inline ExitStatus interrupted_status(int signal) {
  return static_cast<ExitStatus>(static_cast<int>(ExitStatus::kInterrupted) + signal);
}

}  // namespace peltrak

#endif  // PELTRAK_DRIVER_EXIT_STATUS_H_
